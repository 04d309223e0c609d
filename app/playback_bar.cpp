/*
 * Paints the playback bar by XOR, so filling the same rectangle a second time brings back the
 * pixels beneath. Erase must therefore run before Place moves the rectangle, and drawn_ keeps a
 * repeated Show or Erase from flipping the bar again.
 */
#include "app/playback_bar.h"

#include "render/pagination.h"
#include "render/units.h"

namespace melodar::app {

void PlaybackBar::Place(const doc::Document& doc, const render::ViewState& view) {
  const int32_t staff = render::StaffYOffset(doc, view, view.current_part_entry);
  // Subtracting in 64 bits avoids overflow before Wrap32 narrows the result.
  rect_ = {render::Wrap32(int64_t{view.cursor_view_x} - view.scroll_x),
           render::Wrap32(int64_t{view.cursor_view_y} - view.scroll_y - staff), 1, view.row_height};
}

void PlaybackBar::Draw(platform::Canvas& canvas) const {
  const platform::RasterMode old = canvas.GetRasterMode();
  if (!canvas.SetRasterMode(platform::RasterMode::Xor)) return;
  canvas.FillRect(rect_, kPlaybackBarColour);
  canvas.SetRasterMode(old);
}

void PlaybackBar::Show(platform::Canvas& canvas) {
  if (drawn_) return;
  Draw(canvas);
  drawn_ = true;
}

void PlaybackBar::Erase(platform::Canvas& canvas) {
  if (!drawn_) return;
  Draw(canvas);
  drawn_ = false;
}

}  // namespace melodar::app
