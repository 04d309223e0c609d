/*
 * Measures how wide and high the systems of a score are, shares them out over pages, and converts
 * between events and positions. Widths come from walking a staff's event stream with a LayoutWalk;
 * heights come from adding up the visible directory entries. The results are kept in ViewState,
 * where later steps read them: PaginateSystems measures and sets systems per page, page count and
 * fit, SelectPage turns a page into a range of systems, and SystemToPageY relies on those same
 * values. Pagination must therefore come before page selection or page positions.
 */
#include "render/pagination.h"

#include <algorithm>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "render/layout_cursor.h"
#include "render/staff_records.h"
#include "render/units.h"

namespace melodar::render {

using doc::Pos;

namespace {

// A measuring pass: every system is measured from its own start. `visit` is called before each
// event's advance with the walk; it returns false to stop. `at_break` sees every system break.
template <class Visit, class AtBreak>
void MeasuringWalk(LayoutWalk& w, Visit&& visit, AtBreak&& at_break) {
  const doc::StreamView& s = w.stream();
  LayoutCursor& c = w.cursor();
  int32_t seen = 0;
  w.Reset();
  for (Pos p = s.begin();; p = doc::SkipEvent(s, p)) {
    w.SystemStart(p);
    if (!visit(p)) return;
    w.Advance(p);
    // Advance has just moved the cursor into a new system. The callback has to run before the
    // resets below, because it reads the width of the system that ended.
    if (c.system_index > seen) {
      if (!at_break()) return;
      // Without these resets, each system's width would include those of the systems before it.
      c.pen_x = 0;
      c.fixed_width = 0;
      seen = c.system_index;
    }
    if (s.At(p) == doc::EV_END) return;
  }
}

// Column ends, where a walk by columns stops.
bool EndsColumn(const doc::StreamView& s, Pos p) {
  switch (s.At(p)) {
    case doc::EV_STEP: case doc::EV_SPACE: case doc::EV_TIME_SIGNATURE: case doc::EV_BAR_LINE:
    case doc::EV_TUPLET_END: case doc::EV_END:
      return true;
    case doc::EV_CLEF:
      // Only clef events whose first data byte is below 8 close a column.
      return doc::EventByte(s, p, 1) < 8;
    case doc::EV_KEY_ACCIDENTAL:
      // In a run of key accidentals only the last one ends the column, so the run is treated as
      // one.
      return s.At(doc::SkipEvent(s, p)) != doc::EV_KEY_ACCIDENTAL;
    case doc::EV_TUPLET_STEP:
      // Directly before a tuplet end the step leaves the column open, and the end event closes it.
      return s.At(doc::SkipEvent(s, p)) != doc::EV_TUPLET_END;
    default:
      return false;
  }
}

bool IsTupletMember(uint8_t c) {
  return c == doc::EV_TUPLET_REST || c == doc::EV_TUPLET_NOTE || c == doc::EV_TUPLET_PERC_NOTE ||
         c == doc::EV_TUPLET_TAB_NOTE;
}

// The callback also receives the end entry, since the test comes after the call. Its height
// therefore counts in the row.
template <class F>
void ForEachVisibleEntry(const ViewState& view, F&& f) {
  for (Pos e = SkipHiddenParts(view, doc::kDirOffset);; e = NextVisibleEntry(view, e)) {
    f(e);
    if (e >= doc::kEndEntry) return;
  }
}

}  // namespace

// Returns the widest system of one staff, the widest fixed part and the zero-based index of the
// last system.
StaffMeasure MeasureStaffStream(const doc::Document& doc, ViewState& view, Pos entry) {
  LayoutWalk w(doc, view, doc::EntryStream(doc, entry));
  StaffMeasure m;
  uint32_t widest = 0;
  MeasuringWalk(w, [](Pos) { return true; }, [&] {
    widest = std::max(widest, static_cast<uint32_t>(std::max(0, w.cursor().system_start_x)));
    m.widest_fixed = std::max(m.widest_fixed, w.cursor().fixed_width);
    return true;
  });
  // The last system has no break after it, so its width is taken from the pen once the walk is
  // over.
  widest = std::max(widest, static_cast<uint32_t>(w.cursor().pen_x));
  m.widest = Wrap32(widest);
  m.widest_fixed = std::max(m.widest_fixed, w.cursor().fixed_width);
  m.last_system = w.cursor().system_index;
  return m;
}

// Measures n systems from `first` in a single walk, which costs far less than one walk per system.
std::vector<SystemWidth> MeasureSystemWidths(const doc::Document& doc, ViewState& view, Pos entry, int32_t first,
                                             size_t n) {
  std::vector<SystemWidth> r(n);
  std::vector<bool> found(n, false);
  size_t missing = n;
  LayoutWalk w(doc, view, doc::EntryStream(doc, entry));
  if (n == 0) return r;
  MeasuringWalk(w, [](Pos) { return true; }, [&] {
    // At a break the index already names the new system, so the one that ended is one lower. With
    // first = 4, the break into system 5 fills slot 0.
    const int64_t i = int64_t{w.cursor().system_index} - 1 - first;
    if (i >= 0 && static_cast<size_t>(i) < n && !found[static_cast<size_t>(i)]) {
      r[static_cast<size_t>(i)] = {w.cursor().system_start_x, w.cursor().fixed_width};
      found[static_cast<size_t>(i)] = true;
      missing -= 1;
    }
    // Stops as soon as the last wanted system is known, without reading the rest of the stream.
    return missing > 0;
  });
  // Systems whose break never came end with the stream.
  for (size_t i = 0; i < n; ++i)
    if (!found[i]) r[i] = {w.cursor().pen_x, w.cursor().fixed_width};
  return r;
}

SystemWidth MeasureSystemWidth(const doc::Document& doc, ViewState& view, Pos entry, int32_t system) {
  return MeasureSystemWidths(doc, view, entry, system, 1).front();
}

// Gives each system the factor, in thousandths, that stretches its variable part to fill the page
// width. Outside paged layouts the factor is 1000, which means no stretch.
std::vector<int32_t> SystemJustifyFactors(const doc::Document& doc, ViewState& view, Pos entry, int32_t first,
                                          size_t n) {
  if (!view.Paged()) return std::vector<int32_t>(n, 1000);
  const int32_t saved_measure = view.measure_justification;
  const int32_t saved_system = view.system_justification;
  // Widths must be measured without justification, or an earlier stretch would enter the new
  // factor. The caller's values come back right after the walk.
  view.measure_justification = view.system_justification = 1000;
  const std::vector<SystemWidth> widths = MeasureSystemWidths(doc, view, entry, first, n);
  view.measure_justification = saved_measure;
  view.system_justification = saved_system;
  const PageGeometry& g = view.page;
  std::vector<int32_t> out;
  out.reserve(n);
  for (const SystemWidth& w : widths) {
    const int64_t available =
        int64_t{g.outer_gap_x} + g.unprintable_left + g.printable_width + g.unprintable_right - w.fixed;
    const int64_t stretch = int64_t{w.natural} - w.fixed;
    // Only the part beyond the fixed width can stretch. With a page width of 800, fixed 200 and
    // natural 600, the factor is 600 * 1000 / 400 = 1500. It is 0 when nothing can stretch or the
    // fixed part alone is too wide.
    out.push_back(available < 0 || stretch <= 0 ? 0 : Wrap32(available * 1000 / stretch));
  }
  return out;
}

int32_t SystemJustifyFactor(const doc::Document& doc, ViewState& view, Pos entry, int32_t system) {
  return SystemJustifyFactors(doc, view, entry, system, 1).front();
}

// Each visible entry adds to the row height, but only staff records have a stream to measure. The
// system count and both widths are the maxima over the staves.
void MeasureLayout(const doc::Document& doc, ViewState& view) {
  int64_t row = 0;
  int32_t systems = 1, widest = 0, widest_fixed = 0;
  ForEachVisibleEntry(view, [&](Pos e) {
    row += VerticalUnitsToPixels(view, StaffRecordHeight(doc, view, e));
    if (!IsStaffRecord(doc, e)) return;
    const StaffMeasure m = MeasureStaffStream(doc, view, e);
    // last_system counts from zero, hence the one added.
    systems = std::max(systems, m.last_system + 1);
    widest = std::max(widest, m.widest);
    widest_fixed = std::max(widest_fixed, m.widest_fixed);
  });
  view.row_height = Wrap32(row);
  view.system_count = std::max(systems, 1);
  view.document_width = widest;
  view.widest_fixed_width = widest_fixed;
}

// Leaves both factors at 1000 in the view, unlike SystemJustifyFactors, which puts the old ones
// back.
void MeasureLayoutUnjustified(const doc::Document& doc, ViewState& view) {
  view.measure_justification = view.system_justification = 1000;
  MeasureLayout(doc, view);
}

int32_t SystemGapPixels(const ViewState& view) { return UnitsToPixels(view, view.system_gap); }

int32_t PageTopPixels(const ViewState& view) {
  return Wrap32(int64_t{MarginUnitsToPixels(view, view.top_margin)} + view.page.outer_gap_y + view.page.unprintable_top);
}

namespace {

// Top and bottom margins with the outer gap and the unprintable margins.
int64_t VerticalMargins(const ViewState& v) {
  return int64_t{PageTopPixels(v)} + MarginUnitsToPixels(v, v.bottom_margin) + v.page.unprintable_bottom;
}

}  // namespace

// Measures the whole document again, then derives its size in pixels. It resets the justification
// factors to 1000 and, in paged layouts, limits the selected system range to the systems that
// exist.
void RecomputeDocumentExtent(const doc::Document& doc, ViewState& view) {
  const PageGeometry& g = view.page;
  const int64_t gap = SystemGapPixels(view);
  if (!view.Paged()) {
    view.measure_justification = view.system_justification = 1000;
    MeasureLayout(doc, view);
    const int64_t n = view.system_count;
    // There is one gap fewer than there are systems: 3 rows of 100 with gaps of 20 take 340, plus
    // the margins.
    view.document_height = Wrap32(n * view.row_height + (n - 1) * gap + VerticalMargins(view));
    return;
  }
  MeasureLayoutUnjustified(doc, view);
  // The measurement may have changed the number of systems. MeasureLayout keeps it at 1 or more,
  // so the upper bound is never negative.
  view.first_system = std::clamp(view.first_system, 0, view.system_count - 1);
  view.end_system = std::clamp(view.end_system, view.first_system, view.system_count);
  const int64_t k = view.end_system - view.first_system;
  view.document_height = Wrap32(k * view.row_height + (k - 1) * gap + VerticalMargins(view) + g.outer_gap_y);
  view.document_width =
      Wrap32(int64_t{2} * g.outer_gap_x + g.unprintable_left + g.printable_width + g.unprintable_right);
  // In the page view the extent is the whole sheet with its outer gaps, however few systems the
  // page holds.
  if (view.page_view) {
    view.document_height =
        Wrap32(int64_t{2} * g.outer_gap_y + g.unprintable_top + g.printable_height + g.unprintable_bottom);
  }
}

// Scales by the zoom alone, without the pixel conversion MeasureLayout uses. Each entry is
// truncated separately: a height of 33 at zoom 50 gives 1.
int32_t NominalSystemHeight(const doc::Document& doc, const ViewState& view) {
  int64_t sum = 0;
  ForEachVisibleEntry(view, [&](Pos e) {
    sum += int64_t{StaffRecordHeight(doc, view, e)} * 1000 * view.zoom / 1000000;
  });
  return Wrap32(sum);
}

namespace {

// (printable - fixed) x 1000 / divisor, kept positive; 1000 when there is nothing to divide by.
int32_t FitFactor(int64_t printable, int64_t fixed, int64_t divisor) {
  if (divisor <= 0) return 1000;
  // With 1000 printable, 300 fixed and a divisor of 800 the factor is 875. If the fixed part
  // leaves no room, the clamp gives 1, not zero or a negative factor.
  const int64_t f = (printable - fixed) * 1000 / divisor;
  return static_cast<int32_t>(std::clamp<int64_t>(f, 1, INT32_MAX));
}

}  // namespace

void PaginateSystems(const doc::Document& doc, ViewState& view, const PrintLayoutSettings& print) {
  // Measuring starts from the neutral fit, so an earlier pagination has no influence on this one.
  // The final fit is set after the measurement; SelectPage then measures again with it.
  view.page_fit = 1000;
  RecomputeDocumentExtent(doc, view);
  const int64_t gap = SystemGapPixels(view);
  const int64_t printable = view.page.printable_height;
  const int64_t margins = VerticalMargins(view);
  int64_t fixed = margins;
  int64_t total = fixed + view.row_height;
  int32_t n = 1;
  for (int32_t i = 0; i < view.system_count - 1; ++i) {
    // The test comes before adding, so the last system added may overshoot the page. The fit
    // factor then shrinks the rows to make up for it.
    if (total >= printable) break;
    fixed += gap;
    total += gap + view.row_height;
    ++n;
  }
  if (print.systems_mode == 1) {
    // A setting of 0 counts as one system per page. In this mode the fit is not capped at 1250,
    // and the number of systems is not lowered.
    n = static_cast<int32_t>(std::clamp<uint32_t>(print.systems_per_page, 1, 1000));
    fixed = margins + (n - 1) * gap;
    view.page_fit = FitFactor(printable, fixed, int64_t{NominalSystemHeight(doc, view)} * n);
  } else {
    auto automatic = [&] { return std::min(FitFactor(printable, fixed, int64_t{n} * view.row_height), 1250); };
    view.page_fit = automatic();
    // Shrinking below three quarters is avoided by moving one system to the next page. With 1000
    // printable, margins 200, rows 350 and gaps 50, three systems need a fit of 666, so two are
    // kept and fit at 1071.
    if (view.page_fit < 750 && n > 1) {
      --n;
      fixed -= gap;
      view.page_fit = automatic();
    }
  }
  view.systems_per_page = n;
  // Rounds up, so a partly filled last page counts: 7 systems at 3 per page make (7 + 2) / 3 = 3
  // pages.
  view.page_count = Wrap32((int64_t{view.system_count} + n - 1) / n);
}

// Page numbers outside the document are clamped, not refused; callers compare current_page to
// notice. Page 3 at 4 per page covers systems 8 to 10 of 10 as first 8 and end 10, the end being
// exclusive.
void SelectPage(const doc::Document& doc, ViewState& view, int32_t page) {
  view.current_page = std::clamp(page, 1, std::max(view.page_count, 1));
  const int32_t per = std::max(view.systems_per_page, 1);
  view.first_system = Wrap32(int64_t{view.current_page - 1} * per);
  view.end_system = static_cast<int32_t>(std::min<int64_t>(int64_t{view.first_system} + per, view.system_count));
  RecomputeDocumentExtent(doc, view);
}

// Systems count from zero and pages from one. At 4 per page, system 5 is on page 2 in the second
// slot, one row and one gap below the page top.
PageY SystemToPageY(const ViewState& view, int32_t system) {
  const int32_t per = std::max(view.systems_per_page, 1);
  PageY r;
  r.page = system / per + 1;
  r.y = Wrap32(int64_t{system % per} * (int64_t{SystemGapPixels(view)} + view.row_height) + PageTopPixels(view));
  r.end_system = static_cast<int32_t>(std::min<int64_t>(int64_t{r.page - 1} * per + per, view.system_count));
  return r;
}

// Adds the visible entries above this one, each converted to pixels separately as in
// MeasureLayout, so the offsets agree with the row height.
int32_t StaffYOffset(const doc::Document& doc, const ViewState& view, Pos entry) {
  int64_t y = 0;
  for (Pos e = SkipHiddenParts(view, doc::kDirOffset); e < entry && e < doc::kEndEntry; e = NextVisibleEntry(view, e)) {
    y += VerticalUnitsToPixels(view, StaffRecordHeight(doc, view, e));
  }
  return Wrap32(y + VerticalUnitsToPixels(view, doc::EntryGap(doc, entry)));
}

SystemPos LocateEvent(const doc::Document& doc, ViewState& view, Pos entry, Pos event) {
  LayoutWalk w(doc, view, doc::EntryStream(doc, entry));
  SystemPos r;
  MeasuringWalk(w, [&](Pos p) {
    // Taken before the event's advance, so this is where the event starts. An event that is not in
    // the stream yields the position of the end event.
    r = {w.cursor().system_index, w.cursor().pen_x};
    return p != event;
  }, [] { return true; });
  return r;
}

// Finds the first column in the system that starts at or right of x. With columns at 0, 40 and 80,
// an x of 50 selects the one at 80. Right of them all, it returns the last event before the next
// system, or the end event.
EventAtPos FindEventAtSystemPos(const doc::Document& doc, ViewState& view, Pos entry, int32_t system, int32_t x) {
  LayoutWalk w(doc, view, doc::EntryStream(doc, entry));
  const doc::StreamView& s = w.stream();
  EventAtPos remembered{s.begin(), 0, 0, false};
  bool column_start = true;
  bool in_tuplet = false;
  MeasuringWalk(w, [&](Pos p) {
    const uint8_t code = s.At(p);
    if (IsTupletMember(code)) in_tuplet = true;
    // Cleared before `here` is built, so the tuplet end itself is reported as outside the tuplet.
    if (code == doc::EV_TUPLET_END) in_tuplet = false;
    const EventAtPos here{p, w.cursor().system_index, w.cursor().pen_x, in_tuplet};
    // Only the start of a column can match, so the result never points into the middle of one.
    if (column_start) {
      if (here.system > system) {
        return false;
      }
      if (here.system == system && here.x >= x) {
        remembered = here;
        return false;
      }
    }
    remembered = here;
    column_start = EndsColumn(s, p);
    return true;
  }, [] { return true; });
  return remembered;
}

// Gives the page, the system and the position on that page; scrolling is not subtracted. The
// vertical part uses the row height and systems per page that are in the view at the time.
ScreenXY EventToScreenXY(const doc::Document& doc, ViewState& view, Pos entry, Pos event) {
  const SystemPos at = LocateEvent(doc, view, entry, event);
  const PageY py = SystemToPageY(view, at.system);
  return {py.page, at.x, Wrap32(int64_t{py.y} + StaffYOffset(doc, view, entry)), at.system};
}

}  // namespace melodar::render
