/*
 * Computes where the cursor event stands on the page and paints two markers from it: red bars that
 * depend on the staff type, and an inverting vertical bar for playback. DrawStaffCursor leaves the
 * justified position in the view, and PlaybackBar::Place reads it from there, so the cursor has to
 * be computed first. The playback bar remembers whether it is on the canvas, because painting it a
 * second time removes it.
 */
#include "render/markers.h"

#include <array>
#include <span>

#include "core/doc/directory.h"
#include "render/pagination.h"
#include "render/units.h"

namespace melodar::render {

namespace {

// Offsets from the staff's y in layout units, negative upwards: five bars going up from -6000 and
// five going down from 30000, with none in between.
constexpr std::array<int32_t, 10> kFiveLineBars = {-6000, -12000, -18000, -24000, -30000,
                                                   30000, 36000,  42000,  48000,  54000};
constexpr std::array<int32_t, 2> kOneLineBars = {-6000, 6000};
constexpr int32_t kStringSpacing = 8000;

void DrawBars(const ViewState& view, platform::Canvas& canvas, int32_t x, int32_t y, std::span<const int32_t> bars) {
  // The bar starts 2000 units left of the event and is 12000 units wide; the -1 makes x1 its last
  // pixel.
  const int32_t x0 = Wrap32(int64_t{x} - UnitsToPixels(view, 2000));
  const int32_t x1 = Wrap32(int64_t{x0} + UnitsToPixels(view, 12000) - 1);
  // A marker left of the view is skipped bar by bar.
  if (x1 < 0) return;
  for (const int32_t offset : bars) {
    const int32_t y0 = Wrap32(int64_t{y} + UnitsToPixels(view, offset));
    const int32_t y1 = Wrap32(int64_t{y0} + UnitsToPixels(view, 500));
    const std::array<platform::Point, 4> pts{{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
    canvas.DrawPolygon(pts);
    canvas.DrawPolyline(pts);
  }
}

}  // namespace

void DrawStaffCursor(const doc::Document& doc, ViewState& view, platform::Canvas& canvas) {
  const doc::Pos entry = view.current_part_entry;
  const ScreenXY at = EventToScreenXY(doc, view, entry, view.cursor_event);
  view.cursor_x = at.x;
  view.cursor_y = at.y;
  // On another page only cursor_x and cursor_y have been updated; the justified position keeps its
  // earlier values.
  if (at.page != view.current_page) return;
  const int32_t saved_measure = view.measure_justification, saved_system = view.system_justification;
  // The factor depends on the system, which is known only after the first, unjustified
  // computation; hence the position is computed twice.
  view.measure_justification = view.system_justification = SystemJustifyFactor(doc, view, entry, at.system);
  const ScreenXY justified = EventToScreenXY(doc, view, entry, view.cursor_event);
  view.measure_justification = saved_measure;
  view.system_justification = saved_system;
  view.cursor_view_x = justified.x;
  view.cursor_view_y = justified.y;
  const int32_t x = Wrap32(int64_t{justified.x} - view.scroll_x);
  const int32_t y = Wrap32(int64_t{justified.y} - view.scroll_y);

  const platform::Pen saved = canvas.GetPen();
  canvas.SetPen(platform::Pen{{255, 0, 0}, 1, true});
  const uint16_t type = doc::EntryType(doc, entry);
  if ((type & 0xF000) == 0x3000) {
    // Tablature of 3-6 strings: one bar on each string line; other string counts get none.
    const uint16_t form = type & 0xF07F;
    if (form >= 0x3003 && form <= 0x3006) {
      std::array<int32_t, 6> bars{};
      const int32_t strings = form - 0x3000;
      for (int32_t i = 0; i < strings; ++i) bars[static_cast<size_t>(i)] = i * kStringSpacing;
      DrawBars(view, canvas, x, y, std::span<const int32_t>(bars.data(), static_cast<size_t>(strings)));
    }
  } else if ((type & 0x0F) == 5) {
    DrawBars(view, canvas, x, y, kFiveLineBars);
  } else {
    DrawBars(view, canvas, x, y, kOneLineBars);
  }
  canvas.SetPen(saved);
}

void PlaybackBar::Place(const doc::Document& doc, const ViewState& view) {
  // Taking off the staff's offset moves the bar from the current staff up to the top of the
  // system, from where it spans the whole row height.
  const int32_t staff = StaffYOffset(doc, view, view.current_part_entry);
  rect_ = {Wrap32(int64_t{view.cursor_view_x} - view.scroll_x), Wrap32(int64_t{view.cursor_view_y} - view.scroll_y - staff),
           1, view.row_height};
}

// On white, XOR with cyan gives (255, 0, 0), and a second time gives white again. A canvas that
// refuses XOR is left alone, since a plain fill couldn't be undone this way.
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
  // Erasing inverts the current rect_, so a bar on the canvas must be erased before Place moves
  // it.
  if (!drawn_) return;
  Draw(canvas);
  drawn_ = false;
}

}  // namespace melodar::render
