/*
 * Turns a click into a staff, a system and a column. FindClickedStaff compares the page y with a
 * band around each candidate staff, scaled to pixels; FindEventAtX then walks that staff's events
 * with the layout cursor until the column under x is reached. The two are separate calls, linked
 * by the entry and system of the ClickHit.
 */
#include "app/click_locate.h"

#include <algorithm>

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/score_stream.h"
#include "render/layout_cursor.h"
#include "render/pagination.h"
#include "render/staff_records.h"

namespace melodar::app {
namespace {

struct TabBand {
  int strings;
  render::ScoreUnit bottom;
};
constexpr TabBand kTabBands[] = {{6, 44000}, {5, 36000}, {4, 28000}, {3, 20000}};
constexpr render::ScoreUnit kTabTop = -4000;

std::optional<StaffBand> TabStaffBand(uint16_t type) {
  const int strings = type & doc::STAFF_LINES_MASK;
  for (const TabBand& b : kTabBands) {
    if (b.strings == strings) return StaffBand{kTabTop, b.bottom};
  }
  return std::nullopt;
}

// Band heights scale like the staff heights: with the page fit, then the zoom.
int32_t BandPixels(const render::ViewState& v, render::ScoreUnit u) {
  // With page_fit and zoom both 1000, 44000 units stay 44000 after the fit and become 44 pixels.
  return render::MulDiv(render::Wrap32(int64_t{u} * v.page_fit / 1000), v.zoom, 1000000);
}

bool Hits(const doc::Document& doc, const render::ViewState& view, doc::Pos entry, int32_t system, int64_t y,
          const StaffBand& band) {
  const int64_t staff_y = int64_t{render::SystemToPageY(view, system).y} + render::StaffYOffset(doc, view, entry);
  return y >= staff_y + BandPixels(view, band.top) && y < staff_y + BandPixels(view, band.bottom);
}

std::optional<StaffBand> FiveOrOneLineBand(uint16_t type, StaffBand five, StaffBand one) {
  if ((type & doc::kTypeClassMask) != doc::SEC_STAFF) return std::nullopt;
  switch (type & doc::STAFF_LINES_MASK) {
    case 5: return five;
    case 1: return one;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<StaffBand> CurrentStaffBand(uint16_t type) {
  if (doc::IsTabStaffType(type)) return TabStaffBand(type);
  return FiveOrOneLineBand(type, {-33000, 57000}, {-9000, 9000});
}

std::optional<StaffBand> OtherStaffBand(uint16_t type) {
  if (doc::IsTabStaffType(type)) return TabStaffBand(type);
  return FiveOrOneLineBand(type, {0, 24500}, {-9000, 9500});
}

std::optional<ClickHit> FindClickedStaff(const doc::Document& doc, const render::ViewState& view, int32_t client_y) {
  const int64_t y = int64_t{client_y} + view.scroll_y;
  const int32_t first = view.first_system;
  const int32_t end = std::min(view.end_system, view.system_count);
  const doc::Pos current = view.current_part_entry;
  // The current staff is tried first because its tall band can overlap its neighbours, and a click
  // on its ledger lines must not go to them.
  if (const auto band = CurrentStaffBand(doc::EntryType(doc, current))) {
    for (int32_t s = first; s < end; ++s) {
      if (Hits(doc, view, current, s, y, *band)) return ClickHit{current, s};
    }
  }
  for (doc::Pos e = render::SkipHiddenParts(view, doc::kDirOffset); e < doc::kEndEntry;
       e = render::NextVisibleEntry(view, e)) {
    const uint16_t type = doc::EntryType(doc, e);
    if (e == current || doc::DirEntryGroup(e) < 1 || !doc::IsStaffType(type) || doc::IsOverlayType(type)) continue;
    const auto band = OtherStaffBand(type);
    if (!band) continue;
    for (int32_t s = first; s < end; ++s) {
      if (Hits(doc, view, e, s, y, *band)) return ClickHit{e, s};
    }
  }
  return std::nullopt;
}

doc::Pos FindEventAtX(const doc::Document& doc, render::ViewState& view, doc::Pos entry, int32_t client_x,
                      int32_t system) {
  render::LayoutWalk w(doc, view, doc::EntryStream(doc, entry));
  const doc::StreamView& s = w.stream();
  render::LayoutCursor& c = w.cursor();
  const int64_t x = int64_t{client_x} + view.scroll_x;
  w.Reset();
  doc::Pos column = s.begin();
  int32_t column_x = 0;
  int32_t seen = 0;
  bool column_starts = true;
  for (doc::Pos p = s.begin();; p = doc::SkipEvent(s, p)) {
    w.SystemStart(p);
    if (c.system_index > system) return column;
    if (column_starts) {
      column = p;
      column_x = c.pen_x;
      column_starts = false;
    }
    const uint8_t code = s.At(p);
    // Taken before Advance, which may move the cursor to the next system; the event still belongs
    // to the one it started on.
    const int32_t event_system = c.system_index;
    w.Advance(p);
    const int32_t reached = c.pen_x;
    if (code == doc::EV_END) return column;
    // The pen starts again at zero on a new system. The column's right edge was saved in reached
    // beforehand, so the last column of the old system is still measured correctly.
    if (c.system_index > seen) {
      c.pen_x = 0;
      c.fixed_width = 0;
      seen = c.system_index;
    }
    // Events that do not close a column share the start and x of the one being gathered.
    if (!doc::ClosesColumn(s, p)) continue;
    if (event_system == system) {
      if (code == doc::EV_STEP || code == doc::EV_TUPLET_STEP) {
        // For a step from x 100 to 180 the limit is 100 + 80 * 3 / 4 = 160: x 159 picks this
        // column, x 160 goes on to the next.
        if (x < column_x + int64_t{reached - column_x} * 3 / 4) return column;
      } else if (x < reached) {
        return column;
      }
    }
    column_starts = true;
  }
}

}  // namespace melodar::app
