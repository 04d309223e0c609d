// Tuplet brackets and numbers: the members' outline is followed while they are drawn and the
// bracket is drawn at the group's closing event.
#include <algorithm>

#include "core/doc/header_blocks.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"
#include "render/draw_handlers.h"
#include "render/note_drawing.h"

namespace melodar::render {

using doc::Pos;

namespace {

constexpr int32_t kMaxTupletNumber = 32;  // slots 280-312

// Attachment point of one member in device pixels. y grows downward, so top is never greater than
// bottom for a measured note column.
struct Extent {
  int32_t x = 0, top = 0, bottom = 0;
};

// Measures one tuplet member at the current pen position. A rest gets a fixed band starting at the
// staff top. For a note column one end lies U(3000) beyond the outermost note and the other at the
// stem's end; when StemEndY yields nothing, both ends coincide.
Extent MemberExtent(DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  const auto U = [&](int32_t u) { return pass.U(u); };
  Extent e;
  if (s.At(ev) == doc::EV_TUPLET_REST) {
    e.x = pass.PenX() + U(4000);
    e.top = pass.ctx.staff_top_y;
    e.bottom = pass.ctx.staff_top_y + U(24500);
    return e;
  }
  const auto step = ColumnStepOf(s, ev);
  const int32_t nudge =
      step ? NudgeToPixels(pass.view, doc::EventByte(s, *step, 4, doc::NUDGE_BIAS) - doc::NUDGE_BIAS) : 0;
  // The sentinels survive if the column holds no note; both codes then become 0x140 below, so
  // StaffStepY never receives INT32_MAX.
  int32_t low = INT32_MAX, high = INT32_MIN;
  for (Pos p = ev; s.At(p) != doc::EV_END && s.At(p) != doc::EV_STEP && s.At(p) != doc::EV_TUPLET_STEP;
       p = doc::SkipEvent(s, p)) {
    if (!IsColumnNoteCode(s.At(p))) continue;
    low = std::min(low, NoteStepCode(s, p));
    high = std::max(high, NoteStepCode(s, p));
  }
  if (low == INT32_MAX) low = high = 0x140;
  const bool down = step && ColumnStemDownAt(pass, *step);
  int32_t y1 = 0, y2 = 0;
  // y2 is the end away from the stem: the highest code with the stem down, the lowest with it up.
  // x has to be settled here because StemEndY takes it.
  if (down) {
    e.x = pass.PenX() + U(pass.sm->f[2]) + U(500) + nudge;
    y2 = pass.StaffStepY(high) - U(3000);
  } else {
    e.x = pass.PenX() + U(pass.sm->f[1]) + nudge;
    y2 = pass.StaffStepY(low) + U(3000);
  }
  y1 = step ? StemEndY(pass, *step, e.x).value_or(y2) : y2;
  e.top = std::min(y1, y2);
  e.bottom = std::max(y1, y2);
  return e;
}

// The outline's prediction at x: the line from the first member through the pivot.
int32_t Predicted(int32_t first_y, int32_t pivot_y, int32_t dx, int32_t first_x, int32_t x) {
  // With first_y 100, pivot_y 90, dx 11 and x 21 pixels right of first_x, the result is 100 - 10 *
  // 21 / 11 = 81, the quotient being truncated.
  if (dx == 0) return pivot_y;
  return Wrap32(int64_t{first_y} + MulDiv(int64_t{pivot_y} - first_y, int64_t{x} - first_x, dx));
}

struct Ends {
  int32_t x1 = 0, x2 = 0, yl = 0, yr = 0;
};

// Chooses between a slanted bracket from the first to the last member and a level one. The pivot
// is the member between them that stands out furthest, seen from the first, so comparing the last
// member with the pivot line is enough; the members need not be kept.
Ends BracketEnds(const TupletBracketState& t) {
  Ends e;
  e.x1 = t.first_x;
  e.x2 = t.last_x > t.first_x ? t.last_x : t.first_x;
  if (t.side == 0) {
    // Take a first top of 80 and a prediction of 75. A last top of 70 lies above the pivot line,
    // so the slant from 80 to 70 clears the pivot. A last top of 78 would let the pivot poke
    // through, and the bracket goes level at the smallest of the three tops.
    const int32_t p = Predicted(t.first_top, t.pivot_top, t.pivot_top_dx, t.first_x, e.x2);
    if (e.x2 == e.x1) {
      e.yl = e.yr = t.first_top;
    } else if (p >= t.last_top) {
      e.yl = t.first_top, e.yr = t.last_top;
    } else {
      e.yl = e.yr = std::min({t.pivot_top, t.first_top, t.last_top});
    }
  } else {
    // Mirror image of the upper side: larger y is further out, so the comparison turns round and
    // min becomes max.
    const int32_t p = Predicted(t.first_bottom, t.pivot_bottom, t.pivot_bottom_dx, t.first_x, e.x2);
    if (e.x2 == e.x1) {
      e.yl = e.yr = t.first_bottom;
    } else if (t.last_bottom >= p) {
      e.yl = t.first_bottom, e.yr = t.last_bottom;
    } else {
      e.yl = e.yr = std::max({t.pivot_bottom, t.first_bottom, t.last_bottom});
    }
  }
  // The nudges are added last and separately, so they can tilt a bracket that was chosen level.
  e.yl += t.nudge_left;
  e.yr += t.nudge_right;
  return e;
}

// Draws the bracket in one of three shapes and then its number. Multiplying the distances by s
// lets one set of formulas serve both sides. Side 2 must not arrive here, as it would be drawn
// below; DrawTupletEnd filters it out.
void DrawBracket(DrawPass& pass, const TupletBracketState& t, uint32_t style) {
  const auto U = [&](int32_t u) { return pass.U(u); };
  const Ends e = BracketEnds(t);
  const int32_t s = t.side == 0 ? -1 : 1;  // away from the notes
  const int32_t tt = U(500), h = U(2000);
  const int32_t xr = e.x2 + tt;
  const auto bar_y = [&](int32_t x) {
    return xr == e.x1 ? e.yl : Wrap32(int64_t{e.yl} + MulDiv(int64_t{e.yr} - e.yl, int64_t{x} - e.x1, int64_t{xr} - e.x1));
  };
  // The point buffer belongs to the context and is reused, so the left piece must be filled before
  // the right piece overwrites its points.
  auto& pt = pass.ctx.polygon_points;
  if (style == 0) {
    const int32_t d = U(8000);
    // The bar stops U(8000) either side of its middle to leave room for the number. With x1 0, xr
    // 100 and a gap of 16 pixels, the pieces end at 42 and start again at 58.
    const int32_t xm1 = e.x1 + (xr - e.x1 - U(16000)) / 2;
    const int32_t xm2 = e.x1 + (xr - e.x1 + U(16000)) / 2;
    // The bar's edge nearer the notes lies h beyond the hook tips, the far edge t further.
    const auto near = [&](int32_t x) { return bar_y(x) + s * (d + h); };
    const auto far = [&](int32_t x) { return bar_y(x) + s * (d + h + tt); };
    pt[0] = {e.x1, e.yl + s * d};
    pt[1] = {e.x1, far(e.x1)};
    pt[2] = {xm1, far(xm1)};
    pt[3] = {xm1, near(xm1)};
    pt[4] = {e.x1 + tt, near(e.x1 + tt)};
    pt[5] = {e.x1 + tt, e.yl + s * d};
    pass.FillPolygon(6);
    pt[0] = {xm2, far(xm2)};
    pt[1] = {xr, far(xr)};
    pt[2] = {xr, e.yr + s * d};
    pt[3] = {xr - tt, e.yr + s * d};
    pt[4] = {xr - tt, near(xr - tt)};
    pt[5] = {xm2, near(xm2)};
    pass.FillPolygon(6);
  } else if (style == 1) {
    const int32_t d = U(15000);
    const auto near = [&](int32_t x) { return bar_y(x) + s * (d + h); };
    const auto far = [&](int32_t x) { return bar_y(x) + s * (d + h + tt); };
    pt[0] = {e.x1, e.yl + s * d};
    pt[1] = {e.x1, far(e.x1)};
    pt[2] = {xr, far(xr)};
    pt[3] = {xr, e.yr + s * d};
    pt[4] = {xr - tt, e.yr + s * d};
    pt[5] = {xr - tt, near(xr - tt)};
    pt[6] = {e.x1 + tt, near(e.x1 + tt)};
    pt[7] = {e.x1 + tt, e.yl + s * d};
    pass.FillPolygon(8);
  } else {
    // Two curves share their end points and differ only in their control points, which makes a
    // crescent. For a level bracket the middle lies at (9 + 3 * 17 + 3 * 17 + 9) / 8 = 15 thousand
    // units on the way out and 15.75 thousand on the way back.
    platform::Path path;
    path.MoveTo({e.x1, e.yl + s * U(9000)})
        .CubicTo({e.x1 + tt + U(1000), e.yl + s * U(17000)}, {e.x2 - U(1000), e.yr + s * U(17000)},
                 {xr, e.yr + s * U(9000)})
        .CubicTo({e.x2 - U(1000), e.yr + s * U(18000)}, {e.x1 + tt + U(1000), e.yl + s * U(18000)},
                 {e.x1, e.yl + s * U(9000)})
        .Close();
    pass.canvas.StrokeAndFillPath(path);
  }
  // Only the number is dropped here; the bracket has already been drawn.
  if (t.count < 0 || t.count > kMaxTupletNumber) return;  // no glyph for larger counts
  const GlyphSlot slot = glyph_row::kTupletNumbers + t.count;
  const int32_t mid = style == 0 ? e.x1 + (e.x2 - e.x1) / 2 : e.x1 + (xr - e.x1) / 2;
  const int32_t y = e.yl + (e.yr - e.yl) / 2 + (t.side == 0 ? -U(14000) : U(4000));
  pass.Glyph(kBlack, slot, mid - pass.GlyphWidth(slot) / 2, y);
}

// The member's tuplet step is followed directly by the closing event.
bool IsLastMember(const doc::StreamView& s, Pos ev) {
  const auto step = doc::SeekTupletStep(s, ev);
  return step && s.At(doc::SkipEvent(s, *step)) == doc::EV_TUPLET_END;
}

}  // namespace

// Feeds one member into the running outline. The first event of a member supplies its extent and
// sets member_seen; until that flag is cleared, further calls return at once, so it must be
// cleared before the next member.
void TrackTupletMember(DrawPass& pass, Pos ev) {
  TupletBracketState& t = pass.notes.tuplet;
  if (t.member_seen) return;
  t.member_seen = true;
  const auto& s = pass.stream();
  const Extent e = MemberExtent(pass, ev);
  if (!t.started) {
    // The assignment also wipes the member_seen set above, hence both flags are set again.
    t = TupletBracketState{};
    t.started = t.member_seen = true;
    const auto end = doc::SeekTupletEnd(s, ev);
    // Two bits of the closing event select the side: 0x04 above, 0x08 below, 0x0C no bracket. A
    // byte of 0x0B, for example, masks to 0x08 and gives side 1. Zero, or no closing event, leaves
    // the choice to the stem.
    const uint8_t placement = end ? doc::EventByte(s, *end, 2) & 0x0C : 0;
    if (placement == 0x0C) {
      t.side = 2;
    } else if (placement == 0x08) {
      t.side = 1;
    } else if (placement == 0x04 || s.At(ev) == doc::EV_TUPLET_REST) {
      t.side = 0;
    } else {
      const auto step = ColumnStepOf(s, ev);
      t.side = step && ColumnStemDownAt(pass, *step) ? 1 : 0;
    }
    if (end) {
      t.nudge_left = NudgeToPixels(pass.view, doc::EventByte(s, *end, 3, doc::NUDGE_BIAS) - doc::NUDGE_BIAS);
      t.nudge_right = NudgeToPixels(pass.view, doc::EventByte(s, *end, 4, doc::NUDGE_BIAS) - doc::NUDGE_BIAS);
    }
    const auto step = doc::SeekTupletStep(s, ev);
    t.count = step ? doc::EventByte(*&s, *step, 5) : 0;
    t.first_x = t.last_x = e.x;
    t.first_top = t.last_top = e.top;
    t.first_bottom = t.last_bottom = e.bottom;
    // The starting pivot sits one pixel from the first member and so makes a steep line. With a
    // first top of 80 and a pivot of 100, the prediction 20 pixels on is 80 + 20 * 20 = 480, and a
    // member with top 90 replaces the pivot.
    t.pivot_top = t.pivot_bottom = pass.ctx.staff_top_y + pass.U(12500);
    t.pivot_top_dx = t.pivot_bottom_dx = 1;
    return;
  }
  // The last member is kept out of the pivot, because BracketEnds compares it with the line
  // through the pivot.
  if (IsLastMember(s, ev)) {
    t.last_x = e.x;
    t.last_top = e.top;
    t.last_bottom = e.bottom;
    return;
  }
  // Skipping members not to the right of the first keeps dx at 2 or more, so the line's direction
  // never flips.
  if (e.x <= t.first_x) return;
  const int32_t dx = Wrap32(int64_t{e.x} - t.first_x + 1);
  if (e.top < Predicted(t.first_top, t.pivot_top, t.pivot_top_dx, t.first_x, e.x)) {
    t.pivot_top = e.top;
    t.pivot_top_dx = dx;
  }
  if (e.bottom > Predicted(t.first_bottom, t.pivot_bottom, t.pivot_bottom_dx, t.first_x, e.x)) {
    t.pivot_bottom = e.bottom;
    t.pivot_bottom_dx = dx;
  }
}

void DrawTupletEnd(DrawPass& pass, Pos) {
  TupletBracketState& t = pass.notes.tuplet;
  // An absent style block means style 0, and a style above 2 draws neither bracket nor number. The
  // state is cleared in either case, so that the next group starts afresh.
  if (t.started && t.side != 2) {
    const auto hb = doc::GetTupletStyle(pass.doc);
    const uint32_t style = hb ? pass.doc.U32(hb->data) : 0;
    if (style <= 2) DrawBracket(pass, t, style);
  }
  t = TupletBracketState{};
  FinishTremoloColumn(pass);
}

}  // namespace melodar::render
