// Dynamics, accents, octave shifts, articulations, hairpins and slurs: marks at fixed
// heights from the staff, and the two spans measured along the layout.
#include <algorithm>
#include <array>

#include "core/doc/score_stream.h"
#include "render/draw_pass.h"
#include "render/marks.h"

namespace melodar::render {

using doc::Pos;
using platform::Point;

namespace {

// Slots of each row that the document's indexes may reach.
constexpr int32_t kDynamicCount = 12;
// The glyph rows follow one another: accents above take slots 78 to 83, those below 84 to 89, and
// sforzandos 90 to 95. The counts keep an index read from the document inside its row.
constexpr GlyphSlot kAccentsAbove = 78;
constexpr GlyphSlot kAccentsBelow = 84;
constexpr int32_t kAccentCount = 6;
constexpr GlyphSlot kSforzando = 90;
constexpr int32_t kSforzandoCount = 6;
constexpr int32_t kOctaveShiftCount = 20;
constexpr GlyphSlot kArticulationsBelow = 126;
constexpr int32_t kArticulationCount = 10;

// Y offsets of the four curve points of a slur by direction x 4 + shape variant.
constexpr std::array<std::array<int32_t, 4>, 8> kSlurShapeTable = {{
    {-10000, -42000, -42000, -10000},
    {-20000, -42000, -42000, -20000},
    {-10000, -42000, -50000, -18000},
    {-10000, -42000, -22000, -2000},
    {10000, 42000, 42000, 10000},
    {20000, 42000, 42000, 20000},
    {10000, 42000, 50000, 18000},
    {10000, 42000, 22000, 2000},
}};

int32_t Add(int64_t a, int64_t b) { return Wrap32(a + b); }

// Below the staff: StaffTopY + u + staff height + mark offset, each converted by itself.
int32_t BelowY(const DrawPass& p, int32_t y, int32_t units) {
  return Add(int64_t{y} + p.U(units), int64_t{p.U(p.sm->staff_height())} + p.U(p.sm->mark_offset));
}
// Above the staff: StaffTopY + u - mark offset.
int32_t AboveY(const DrawPass& p, int32_t y, int32_t units) {
  return Add(int64_t{y} + p.U(units), -int64_t{p.U(p.sm->mark_offset)});
}

// Joins two bytes, low part first, seven bits apart: bytes 0x10 and 0x02 give 16 + 256 = 272.
int32_t Span14(const doc::StreamView& s, Pos ev) {
  return doc::EventByte(s, ev, 1) | doc::EventByte(s, ev, 2) << 7;
}

// Nudge bytes at i, i + 1 used as written, without the valid-first-byte rule: the y nudges of
// a slur's control points.
int32_t StepNudge(const DrawPass& p, Pos ev, uint32_t i) {
  // An absent byte means no nudge; it must not reach the subtraction, where a byte equal to
  // NUDGE_BIAS is what stands for zero.
  if (!doc::EventHasByte(p.stream(), ev, i)) return 0;
  return NudgeToPixels(p.view, doc::EventByte(p.stream(), ev, i) - doc::NUDGE_BIAS);
}

// Sets a pen for one scope and restores the former one on every way out. It can't be copied, as a
// copy would restore the pen a second time.
class SavedPen {
 public:
  SavedPen(platform::Canvas& c, const platform::Pen& pen) : c_(c), saved_(c.GetPen()) { c.SetPen(pen); }
  ~SavedPen() { c_.SetPen(saved_); }
  SavedPen(const SavedPen&) = delete;
  SavedPen& operator=(const SavedPen&) = delete;

 private:
  platform::Canvas& c_;
  platform::Pen saved_;
};

}  // namespace

void DrawDynamic(DrawPass& pass, Pos ev) {
  const uint8_t b = doc::EventByte(pass.stream(), ev, 1);
  int32_t x = pass.PenX();
  int32_t y = pass.ctx.staff_top_y;
  pass.ApplyEventNudge(ev, 2, x, y);
  const int32_t low = b & 0x0F;
  const auto glyph = [&](GlyphSlot slot, int32_t at) { pass.Glyph(kBlack, slot, x, at); };
  // Bits 4 to 6 of the byte choose the group and its side of the staff, the low four bits the
  // glyph in the group: 0x43 is dynamic 3 above the staff.
  switch (b & 0x70) {
    case 0x00:
      if (low < kDynamicCount) glyph(glyph_row::kDynamics + low, BelowY(pass, y, 16000));
      return;
    case 0x40:
      if (low < kDynamicCount) glyph(glyph_row::kDynamics + low, AboveY(pass, y, -8000));
      return;
    case 0x10:
    case 0x50: {
      if (low >= kAccentCount) return;
      // Bit 0x40 has the opposite sense here: for accents it means below, for dynamics and
      // sforzandos above.
      const bool above = (b & 0x40) == 0;
      const GlyphSlot slot = (above ? kAccentsAbove : kAccentsBelow) + low;
      // Even indexes are a single glyph. Odd ones repeat theirs low / 2 + 1 times, so 1, 3 and 5
      // give one, two and three copies; index 5 above the staff stands at -19000, -25000 and
      // -31000 units.
      if (low % 2 == 0) {
        glyph(slot, above ? AboveY(pass, y, -19000) : BelowY(pass, y, 25000));
        return;
      }
      // Stacked accents grow away from the staff.
      int32_t at = above ? AboveY(pass, y, -19000) : BelowY(pass, y, 19000);
      for (int32_t n = 0; n < low / 2 + 1; ++n) {
        glyph(slot, at);
        at = Add(at, above ? -pass.U(6000) : pass.U(6000));
      }
      return;
    }
    case 0x20:
      if (low < kSforzandoCount) glyph(kSforzando + low, BelowY(pass, y, 16000));
      return;
    case 0x60:
      if (low < kSforzandoCount) glyph(kSforzando + low, AboveY(pass, y, -8000));
      return;
    default:
      // 0x30-0x3F lie between the groups and 0x70 on has no mark: nothing.
      return;
  }
}

void DrawOctaveShift(DrawPass& pass, Pos ev) {
  const uint8_t kind = doc::EventByte(pass.stream(), ev, 1);
  if (kind >= kOctaveShiftCount) return;
  int32_t x = pass.PenX();
  int32_t y = pass.ctx.staff_top_y;
  // Odd kinds are placed from the bottom of the staff, even ones from its top.
  if (kind & 1) y = Add(y, pass.U(pass.sm->staff_height()));
  pass.ApplyEventNudge(ev, 2, x, y);
  pass.Glyph(kBlack, glyph_row::kOctaveShifts + kind, x, y);
}

void DrawArticulation(DrawPass& pass, Pos ev) {
  const uint8_t b = doc::EventByte(pass.stream(), ev, 1);
  int32_t x = pass.PenX();
  int32_t y = pass.ctx.staff_top_y;
  pass.ApplyEventNudge(ev, 2, x, y);
  if (b < 0x40) {
    if (b < kArticulationCount) pass.Glyph(kBlack, glyph_row::kArticulations + b, x, AboveY(pass, y, -19000));
  } else if (b - 0x40 < kArticulationCount) {
    // Values from 0x40 are the marks below the staff: 0x43 is the fourth of them, slot 129.
    pass.Glyph(kBlack, kArticulationsBelow + (b - 0x40), x, BelowY(pass, y, 19000));
  }
}

// Walks the events after the mark until their step lengths use up the span. Lengths are collected
// in t and turned into pixels at each bar line or measure width, because the factor j can change
// there; the fixed slot widths are added as they are met.
SpanResult SpanWidth(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  const ViewState& v = pass.view;
  SpanResult r;
  int64_t remaining = Span14(s, ev);
  int64_t j = v.measure_justification;
  int64_t t = 0;
  int64_t w = 0;
  // Zoom and factor are both in thousandths: a length of 480 at zoom 1000 and factor 1000 is 960
  // pixels, and 1056 at factor 1100.
  const auto measure = [&](int64_t lengths) { return int64_t{MulDiv(2 * lengths * v.zoom, j, 1000000)}; };
  Pos p = doc::SkipEvent(s, ev);
  for (; s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    const uint8_t c = s.At(p);
    if (c == doc::EV_STEP || c == doc::EV_TUPLET_END) {
      const int32_t len = StepLength(s, p);
      // Leaves before subtracting, so remaining is the part used of this last step. A span of 300
      // over steps of 240 stops in the second step with 60 left; a span of 480 stops there with
      // 240 left, exactly at the step's end.
      if (remaining <= len) {
        r.ends_at_step = remaining == len;
        break;
      }
      remaining -= len;
      t += len;
    } else if (c == doc::EV_BAR_LINE || c == doc::EV_MEASURE_WIDTH) {
      w += measure(t);
      t = 0;
      if (c == doc::EV_BAR_LINE) {
        // A new measure starts with the system's factor, and a measure width event then scales it:
        // 1500 with a system factor of 1200 gives 1800.
        j = v.system_justification;
        if (doc::IsCountingBarLine(s, p)) r.bars_counted += 1;
      } else {
        j = MulDiv(Span14(s, p), v.system_justification, 1000);
      }
    }
    w += pass.walk->SlotWidth(p);
  }
  r.end = p;
  // Converts the last, partly filled measure. If the stream ended first, the unused length is
  // included too, at the factor last in force.
  w += measure(remaining + t);
  r.width = Wrap32(w);
  return r;
}

void DrawHairpin(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  const int32_t w = SpanWidth(pass, ev).width;
  int32_t x0 = Add(pass.PenX(), pass.U(4000));
  int32_t y0 = pass.ctx.staff_top_y;
  pass.ApplyEventNudge(ev, 10, x0, y0);
  const bool above = doc::EventByte(s, ev, 3) == 0;
  const int32_t off = above ? -pass.U(20000) - pass.U(pass.sm->mark_offset)
                            : pass.U(20000) + pass.U(pass.sm->staff_height()) + pass.U(pass.sm->mark_offset);
  // Skips a hairpin wholly right or left of the view; the sum is 64-bit so that a long span can't
  // overflow.
  if (x0 >= pass.ctx.view_limit_x || int64_t{x0} + w < 0) return;
  const int32_t mid = Add(y0, off);
  const int32_t x1 = Add(x0, w);
  const int32_t h = pass.U(4000);
  std::array<Point, 3> pts;
  if (doc::EventByte(s, ev, 4) == 0) {
    pts = {Point{x1, mid - h}, Point{x0, mid}, Point{x1, mid + h}};  // opening
  } else {
    pts = {Point{x0, mid - h}, Point{x1, mid}, Point{x0, mid + h}};  // closing
  }
  // The added pixel keeps the line visible when 500 units come to 0 pixels at a small zoom.
  SavedPen pen(pass.canvas, platform::Pen{{0, 0, 0}, pass.U(500) + 1, false});
  pass.canvas.DrawPolyline(pts);
}

namespace {

// After a span that ends exactly at a step: the widths up to the next column end, or the
// short tail of a system-ending bar line.
int32_t SlurTail(DrawPass& pass, const SpanResult& span) {
  const doc::StreamView& s = pass.stream();
  const LayoutCursor& c = pass.cursor();
  int64_t w = 0;
  // The cursor still stands at the slur's own event, so the bar lines inside the span have to be
  // counted in addition to its measure_count.
  int32_t counted = span.bars_counted;
  for (Pos p = doc::SkipEvent(s, span.end); s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    const uint8_t code = s.At(p);
    if (code == doc::EV_STEP || code == doc::EV_TUPLET_END) break;
    if (pass.view.Paged() && doc::IsCountingBarLine(s, p)) {
      // An absent byte reads as 0x80, which the test below takes as no system end.
      const uint8_t b2 = doc::EventByte(s, p, 2, 0x80);
      counted += 1;
      // A bar line ends the system by its flag or by the measure count: with measure_count 4, one
      // bar in the span and this one, 6 reaches a break_measure of 6. The slur then runs 8000
      // units further, instead of the bar line's full width.
      if ((b2 < 0x80 && (b2 & 1)) || int64_t{c.measure_count} + counted >= c.break_measure) {
        return Wrap32(w + pass.U(8000));
      }
    }
    w += pass.walk->SlotWidth(p);
  }
  return Wrap32(w);
}

}  // namespace

void DrawSlur(DrawPass& pass, Pos ev) {
  // The pass can walk events of other systems too; only slurs that start on the system being drawn
  // are wanted.
  if (pass.ctx.system_number - 1 != pass.cursor().system_index) return;
  const doc::StreamView& s = pass.stream();
  const SpanResult span = SpanWidth(pass, ev);
  int32_t w = span.width;
  // Only a span ending exactly at a plain step is lengthened; one that stops inside a step or at a
  // tuplet end keeps its width.
  if (span.ends_at_step && s.At(span.end) == doc::EV_STEP) w = Add(w, SlurTail(pass, span));
  const uint8_t dir = doc::EventByte(s, ev, 3);
  const uint8_t variant = doc::EventByte(s, ev, 4);
  // Directions and variants outside the table have no shape.
  if (dir > 1 || variant > 3) return;
  // Direction 1 with variant 2 takes row 6, for example; the check above keeps the index within
  // the eight rows.
  const auto& shape = kSlurShapeTable[static_cast<size_t>(dir * 4 + variant)];
  int32_t x0 = Add(pass.PenX(), pass.U(4000));
  int32_t ybase = dir == 0 ? Add(pass.ctx.staff_top_y, -int64_t{pass.U(pass.sm->mark_offset)})
                           : BelowY(pass, pass.ctx.staff_top_y, 0);
  pass.ApplyEventNudge(ev, 10, x0, ybase);
  const int32_t e = Add(int64_t{x0} + w, -1);
  if (x0 >= pass.ctx.view_limit_x || e < 0) return;
  // The control points lie a quarter of the width in from each end.
  const int32_t q = w / 4;
  const int32_t dy7 = StepNudge(pass, ev, 7), dy8 = StepNudge(pass, ev, 8), dy9 = StepNudge(pass, ev, 9);
  // Bytes 5 and 6 add thickness in hundreds of units at the left and right control points: a 3 in
  // byte 5 puts the two edges' left control points 500 + 300 units either side of the middle.
  const int32_t h5 = pass.U(doc::EventByte(s, ev, 5) * 100), h6 = pass.U(doc::EventByte(s, ev, 6) * 100);
  const auto Y = [&](int64_t a) { return Wrap32(int64_t{ybase} + a); };
  const Point p0{x0, Y(pass.U(shape[0]))};
  const Point p3{e, Y(int64_t{pass.U(shape[3])} + dy9)};
  platform::Path path;
  // One edge runs from p0 to p3 and the other comes back. They share both end points and differ
  // only in their control points, so the filled shape is thick in the middle and tapers to the
  // ends.
  path.MoveTo(p0)
      .CubicTo({Add(x0, q), Y(int64_t{pass.U(shape[1])} - pass.U(500) + dy7 - h5)},
               {Add(e, -int64_t{q}), Y(int64_t{pass.U(shape[2])} - pass.U(500) + dy8 - h6)}, p3)
      .CubicTo({Add(e, -int64_t{q}), Y(int64_t{pass.U(shape[2])} + pass.U(500) + dy8 + h6)},
               {Add(x0, q), Y(int64_t{pass.U(shape[1])} + pass.U(500) + dy7 + h5)}, p0)
      .Close();
  pass.canvas.StrokeAndFillPath(path);
}

}  // namespace melodar::render
