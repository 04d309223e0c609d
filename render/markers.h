// The position overlays painted after the page: the cursor marker of the current part (short
// red bars at the cursor event) and the playback bar that follows the playing position.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "platform/gfx/canvas.h"
#include "render/view_state.h"

namespace melodar::render {

// Updates CursorX/Y (unjustified) and CursorViewX/Y (justified, page coordinates) from the
// cursor event of the current part, and draws the marker when it is on the current page.
void DrawStaffCursor(const doc::Document& doc, ViewState& view, platform::Canvas& canvas);

// A one-pixel column over the cursor's system row, inverted so that a second paint removes it.
class PlaybackBar {
 public:
  void Show(const doc::Document& doc, const ViewState& view, platform::Canvas& canvas);
  void Erase(platform::Canvas& canvas);
  bool drawn() const { return drawn_; }

 private:
  void Invert(platform::Canvas& canvas) const;
  bool drawn_ = false;
  int32_t x_ = 0, y_ = 0, height_ = 0;
};

}  // namespace melodar::render
