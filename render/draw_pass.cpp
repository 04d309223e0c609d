#include "render/draw_pass.h"

#include <algorithm>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "render/draw_handlers.h"
#include "render/note_drawing.h"
#include "render/pagination.h"
#include "render/staff_records.h"

namespace melodar::render {

using doc::Pos;
using platform::Point;

namespace {

constexpr Pos kFirstPartEntry = doc::kDirOffset + doc::kPartGroupSize;  // group 1, entry 0

}  // namespace

DrawPass::DrawPass(const DrawInputs& in, ViewState& v)
    : doc(in.doc), view(v), canvas(in.canvas), glyphs(in.glyphs), header(in.header) {}

bool DrawPass::InFirstRow() const {
  const auto where = doc::DirEntryPosition(ctx.staff_entry);
  return where && where->group >= 1 && where->row == 1;
}

void DrawPass::DrawScore() {
  const PageGeometry& g = view.page;
  Pos entry = doc::kDirOffset;
  ctx = DrawContext{};
  ctx.running_y = PageTopPixels(view);
  ctx.view_origin_x = view.scroll_x;
  ctx.view_origin_y = view.scroll_y;
  if (view.PageLayout()) {
    ctx.view_limit_x = Wrap32(int64_t{g.outer_gap_x} + g.unprintable_left + g.printable_width);
    ctx.view_limit_y = Wrap32(int64_t{g.outer_gap_y} + g.unprintable_top + g.printable_height);
  } else {
    ctx.view_limit_x = view.client_width;
    ctx.view_limit_y = view.client_height;
  }
  for (;;) {
    entry = SkipHiddenParts(view, entry);
    if (entry >= doc::kEndEntry || int64_t{ctx.view_origin_y} + ctx.view_limit_y < ctx.running_y) break;
    ctx.staff_entry = entry;
    ctx.staff_top_y = Wrap32(int64_t{ctx.running_y} + VerticalUnitsToPixels(view, doc::EntryGap(doc, entry)) -
                             ctx.view_origin_y);
    if (IsStaffRecord(doc, entry)) DrawStaffRecord();
    else if (doc::EntryType(doc, entry) == doc::SEC_LYRIC_LINE) DrawLyricRecord(*this);
    ctx.running_y = Wrap32(int64_t{ctx.running_y} + VerticalUnitsToPixels(view, StaffRecordHeight(doc, view, entry)));
    entry += doc::kDirEntrySize;
  }
}

void DrawPass::SetStaffOrderFlags(Pos entry) {
  ctx.staff_counter += 1;
  ctx.first_staff = ctx.staff_counter == 1;
  ctx.last_staff = 0;
  ctx.last_staff_no_overlay = 1;
  for (Pos e = NextVisibleEntry(view, entry);; e = NextVisibleEntry(view, e)) {
    if (e >= doc::kEndEntry) {
      ctx.last_staff = 1;
      return;
    }
    const uint16_t t = doc::EntryType(doc, e);
    if (!doc::IsStaffType(t)) continue;
    if (!doc::IsOverlayType(t)) {
      ctx.last_staff = ctx.last_staff_no_overlay = 0;
      return;
    }
    ctx.last_staff_no_overlay = 0;
  }
}

void DrawPass::DrawStaffRecord() {
  const Pos entry = ctx.staff_entry;
  staff_type = doc::EntryType(doc, entry);
  const int32_t gap = VerticalUnitsToPixels(view, doc::EntryGap(doc, entry));
  ctx.system_y_offset = 0;
  ctx.system_number = 1;
  ctx.view_origin_x = view.scroll_x;
  ctx.compact_staff = view.compact_screen && !view.PageLayout();
  ctx.overlay_staff = doc::IsOverlayType(staff_type);
  SetStaffOrderFlags(entry);
  const doc::StreamView stream = doc::EntryStream(doc, entry);
  LayoutWalk w(doc, view, stream);
  walk = &w;
  const int64_t reach = int64_t{VerticalUnitsToPixels(view, 60)} + gap + U(1030000);
  SystemBreakWalk breaks;
  std::vector<int32_t> factors;
  int32_t factors_first = 0;
  while (int64_t{ctx.running_y} + ctx.system_y_offset < int64_t{ctx.view_origin_y} + ctx.view_limit_y) {
    ctx.staff_top_y = Wrap32(int64_t{ctx.running_y} + gap - ctx.view_origin_y + ctx.system_y_offset);
    if (int64_t{ctx.running_y} + reach + ctx.system_y_offset >= ctx.view_origin_y &&
        ctx.system_number - 1 >= view.first_system) {
      const int32_t saved_measure = view.measure_justification;
      const int32_t saved_system = view.system_justification;
      // The stretches of all the page's systems come from one walk.
      const int32_t system = ctx.system_number - 1;
      if (factors.empty() && view.end_system > system) {
        factors_first = system;
        factors = SystemJustifyFactors(doc, view, entry, system, static_cast<size_t>(view.end_system - system));
      }
      const int64_t i = int64_t{system} - factors_first;
      ctx.system_justify_base = i >= 0 && i < static_cast<int64_t>(factors.size())
                                    ? factors[static_cast<size_t>(i)]
                                    : SystemJustifyFactor(doc, view, entry, system);
      DrawStaffOnSystem();
      view.measure_justification = saved_measure;
      view.system_justification = saved_system;
    }
    const auto [reached, start_x] = NextSystemStart(breaks);
    if (view.end_system == reached || reached < ctx.system_number) break;
    if (ctx.system_number - 1 >= view.first_system) {
      ctx.system_y_offset = Wrap32(int64_t{ctx.system_y_offset} + SystemGapPixels(view) + view.row_height);
    }
    ctx.view_origin_x = Wrap32(int64_t{start_x} + ctx.view_origin_x + view.scroll_x);
    ctx.system_number += 1;
  }
  walk = nullptr;
}

int32_t DrawPass::DrawStaffOnSystem() {
  LayoutWalk& w = *walk;
  const doc::StreamView& s = w.stream();
  ctx.stream_start = s.begin();
  ctx.part_number = static_cast<int32_t>((ctx.staff_entry - kFirstPartEntry) / doc::kPartGroupSize) + 1;
  ctx.header_pending = 1;
  ctx.header_resume = 0;
  ctx.first_column_pending = 1;
  ctx.staff_lines_on = 0;
  ctx.staff_lines_drawn = false;
  marks.ResetSpans();
  sm = &SelectStaffMetrics(staff_type);
  notes.Reset();
  w.Reset();
  w.cursor().pen_x = Wrap32(int64_t{w.cursor().pen_x} - ctx.view_origin_x);
  Pos p = s.begin();
  for (; s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    LayoutCursor& c = w.cursor();
    if (view.Paged()) {
      if (c.system_index == ctx.system_number) break;
      if (c.system_index == ctx.system_number - 1 && ctx.system_justify_base != -1) {
        view.measure_justification = view.system_justification = ctx.system_justify_base;
        ctx.system_justify_base = -1;
      }
    } else if (c.pen_x >= ctx.view_limit_x) {
      break;
    }
    if (ctx.header_pending) {
      ctx.header_pending = 0;
      ctx.header_resume = 1;
      DrawSystemHeader(p, HeaderStep::PartNumber,
                       Wrap32(int64_t{c.pen_x} + MarginUnitsToPixels(view, view.left_indent) + view.page.outer_gap_x +
                              view.page.unprintable_left));
    }
    w.SystemStart(p);
    BeamPrePass(*this, p);
    // Data bytes at the stream start belong to no event and draw nothing.
    if (const uint8_t code = s.At(p); code >= 0x80) kDrawHandlerTable[code - 0x80](*this, p);
    w.Advance(p);
  }
  // A staff without events still shows its lines from the system's start.
  if (s.At(p) == doc::EV_END && !ctx.staff_lines_drawn && !ctx.staff_lines_on) {
    w.SystemStart(p);
    StaffLinesStart(Wrap32(int64_t{w.cursor().system_start_x} + MarginUnitsToPixels(view, view.left_indent) +
                           view.page.outer_gap_x + view.page.unprintable_left));
  }
  FinishStaffLines(w.cursor().pen_x);
  return w.cursor().system_start_x;
}

DrawPass::SystemEnd DrawPass::NextSystemStart(SystemBreakWalk& b) {
  SystemEnd end;
  if (view.Paged()) {
    // Every pass adds the same widths whatever its start x, so the breaks of one walk give
    // each system's start without walking the stream again per system.
    if (!b.walked) b.breaks = SystemBreaks(), b.walked = true;
    end.reached = static_cast<size_t>(ctx.system_number) <= b.breaks.size() ? ctx.system_number
                                                                             : static_cast<int32_t>(b.breaks.size());
    if (end.reached == ctx.system_number)
      end.start_x = Wrap32(int64_t{b.breaks[static_cast<size_t>(end.reached - 1)]} - ctx.view_origin_x);
  } else {
    SkipToSystemEnd();
    end.reached = walk->cursor().system_index;
    end.start_x = walk->cursor().system_start_x;
  }
  return end;
}

std::vector<int32_t> DrawPass::SystemBreaks() {
  LayoutWalk& w = *walk;
  const doc::StreamView& s = w.stream();
  std::vector<int32_t> out;
  w.Reset();
  for (Pos p = s.begin();; p = doc::SkipEvent(s, p)) {
    w.SystemStart(p);
    w.Advance(p);
    if (static_cast<size_t>(w.cursor().system_index) > out.size()) {
      out.push_back(w.cursor().system_start_x);
      if (static_cast<int64_t>(out.size()) >= view.end_system) return out;  // nothing later is drawn
    }
    if (s.At(p) == doc::EV_END) return out;
  }
}

void DrawPass::SkipToSystemEnd() {
  LayoutWalk& w = *walk;
  const doc::StreamView& s = w.stream();
  w.Reset();
  w.cursor().pen_x = Wrap32(int64_t{w.cursor().pen_x} - ctx.view_origin_x);
  for (Pos p = s.begin();; p = doc::SkipEvent(s, p)) {
    if (view.Paged() ? w.cursor().system_index == ctx.system_number : w.cursor().pen_x >= ctx.view_limit_x) return;
    w.SystemStart(p);
    w.Advance(p);
    if (s.At(p) == doc::EV_END) return;
  }
}

// --- drawing helpers ----------------------------------------------------------------------

DrawPass::RecordTop DrawPass::StaffRecordTopY(Pos entry) const {
  RecordTop r;
  int64_t y = PageTopPixels(view);
  Pos e = SkipHiddenParts(view, doc::kDirOffset);
  for (; e < entry; e = NextVisibleEntry(view, e)) {
    if (e >= doc::kEndEntry) {
      r.past_end = true;
      break;
    }
    y += VerticalUnitsToPixels(view, StaffRecordHeight(doc, view, e));
  }
  r.y = Wrap32(y + VerticalUnitsToPixels(view, doc::EntryGap(doc, entry)) - view.scroll_y);
  return r;
}

int32_t DrawPass::StaffStepY(int32_t code) const {
  const int32_t s = code & 0xFF;
  if (IsTab()) {
    return Wrap32(int64_t{ctx.staff_top_y} + U((0x44 - (code - 0x100)) * 8000) + U(250));
  }
  const int32_t offset = U((0x44 - s) * 3000) + U(250);
  if (code >= 0x100 && code < 0x200) return Wrap32(int64_t{ctx.staff_top_y} + offset);
  const Pos other = code >= 0x200 ? ctx.staff_entry - 4 * doc::kDirEntrySize : ctx.staff_entry + 4 * doc::kDirEntrySize;
  return Wrap32(int64_t{ctx.staff_top_y} + StaffRecordTopY(other).y - StaffRecordTopY(ctx.staff_entry).y + offset);
}

OverlayColour DrawPass::OverlayStaffColour() const {
  if (!ctx.overlay_staff) return {kBlack, true};
  if (ctx.compact_staff) return {kBlue, true};
  return {kBlack, false};
}

void DrawPass::StaffLinesStart(int32_t x) {
  StartRunningLines(*this, x);
  if (!ctx.staff_lines_on) ctx.staff_lines_start_x = x;
  ctx.staff_lines_on = 1;
}

void DrawPass::FinishStaffLines(int32_t x) {
  FinishRunningLines(*this, x);
  if (!ctx.staff_lines_on) return;
  ctx.staff_lines_on = 0;
  ctx.staff_lines_end_x = x;
  const OverlayColour oc = OverlayStaffColour();
  if (!oc.draw) return;
  const int32_t start = ctx.staff_lines_start_x;
  if (start >= ctx.view_limit_x || x <= 0) return;
  const platform::Pen saved = canvas.GetPen();
  if (oc.colour == kBlue) canvas.SetPen(platform::Pen{GetControlPaletteColour(1), 1, false});
  const int32_t x0 = std::max(start, 0);
  const int32_t x1 = std::min(x, ctx.view_limit_x);
  for (int32_t i = 0; i < sm->line_count(); ++i) {
    const int32_t top = Wrap32(int64_t{ctx.staff_top_y} + U(i * sm->line_spacing()));
    FillRect(x0, top, x1, Wrap32(int64_t{top} + U(sm->line_thickness())));
  }
  ctx.staff_lines_drawn = true;
  if (oc.colour == kBlue) canvas.SetPen(saved);
}

void DrawPass::FillPolygon(int n) {
  const auto pts = std::span<const Point>(ctx.polygon_points.data(), static_cast<size_t>(n));
  int32_t right = INT32_MIN, bottom = INT32_MIN;
  for (const Point& p : pts) {
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
  }
  if (right < 0 || bottom < 0) return;
  canvas.DrawPolygon(pts);
  canvas.DrawPolyline(pts);
}

void DrawPass::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  ctx.polygon_points[0] = {left, top};
  ctx.polygon_points[1] = {right, top};
  ctx.polygon_points[2] = {right, bottom};
  ctx.polygon_points[3] = {left, bottom};
  FillPolygon(4);
}

void DrawPass::Glyph(uint8_t colour, GlyphSlot slot, int32_t x, int32_t y) const {
  DrawGlyph(canvas, glyphs, colour, slot, x, y);
}

void DrawPass::ApplyEventNudge(Pos ev, uint32_t i, int32_t& x, int32_t& y) const {
  if (!doc::EventHasByte(stream(), ev, i + 1)) return;
  const uint8_t bx = doc::EventByte(stream(), ev, i);
  if (bx >= 0x80) return;
  x = Wrap32(int64_t{x} + NudgeToPixels(view, bx - doc::NUDGE_BIAS));
  y = Wrap32(int64_t{y} + NudgeToPixels(view, doc::EventByte(stream(), ev, i + 1) - doc::NUDGE_BIAS));
}

void DrawPass::DigitsRightAligned(uint8_t colour, GlyphSlot row, uint32_t value, int32_t right, int32_t y) const {
  int32_t x = right;
  do {
    const GlyphSlot slot = row + static_cast<GlyphSlot>(value % 10);
    x -= GlyphWidth(slot);
    Glyph(colour, slot, x, y);
    value /= 10;
  } while (value > 0);
}

}  // namespace melodar::render
