// The position markers painted after the page: the cursor (short red bars at the cursor event
// of the current part, by its staff kind) and the playback bar.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "platform/gfx/canvas.h"
#include "render/view_state.h"

namespace melodar::render {

// Updates CursorX/Y (unjustified) and CursorViewX/Y (justified, page coordinates) from the
// cursor event of the current part, and draws the marker when it is on the current page.
void DrawStaffCursor(const doc::Document& doc, ViewState& view, platform::Canvas& canvas);

inline constexpr platform::Rgb kPlaybackBarColour{0, 255, 255};

// The playback bar: a one-pixel vertical bar over the cursor's system, drawn by inverting with
// cyan so that a second drawing removes it. The view draws it again after every repaint while
// the follow shows it.
class PlaybackBar {
 public:
  // Puts the bar at the cursor's view position (view x and y as the cursor computation left them).
  void Place(const doc::Document& doc, const ViewState& view);
  // Inverts the bar's pixels; twice leaves the canvas as it was.
  void Draw(platform::Canvas& canvas) const;
  // Drawn only when not drawn, erased only when drawn.
  void Show(platform::Canvas& canvas);
  void Erase(platform::Canvas& canvas);
  bool drawn() const { return drawn_; }
  platform::Rect rect() const { return rect_; }

 private:
  platform::Rect rect_{};
  bool drawn_ = false;
};

}  // namespace melodar::render
