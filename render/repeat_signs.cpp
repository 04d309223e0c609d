// Slash and measure-repeat signs: rest kinds 0x10 and above replay earlier music.
#include <array>

#include "core/doc/score_stream.h"
#include "render/draw_pass.h"
#include "render/marks.h"

namespace melodar::render {

using doc::Pos;

namespace {

// Where the sign is centred: Middle is half-way through the rest's step, End lies past the step's
// full width, and AfterBar also adds the fixed slots that follow. None draws nothing.
enum class Anchor : uint8_t { None, Middle, AfterBar, End };

struct RepeatSignForm {
  int32_t slashes;
  bool dots;
  Anchor anchor;
};

// By rest kind - 0x10; kinds past the table draw nothing.
constexpr std::array<RepeatSignForm, 13> kRepeatSignForms = {{
    {1, false, Anchor::Middle},
    {2, false, Anchor::Middle},
    {1, true, Anchor::Middle},
    {2, true, Anchor::Middle},
    {2, true, Anchor::AfterBar},
    {0, false, Anchor::None},
    {0, false, Anchor::None},
    {3, true, Anchor::Middle},
    {0, false, Anchor::None},
    {0, false, Anchor::None},
    {4, true, Anchor::End},
    {0, false, Anchor::None},
    {0, false, Anchor::None},
}};

// Adds in 64 bits and narrows through Wrap32, because overflow in a plain int32_t sum would be
// undefined.
int32_t Add(int64_t a, int64_t b) { return Wrap32(a + b); }

// Clefs, key accidentals and time signatures between the rest's step and the next bar line
// or step: the sign of kind 0x14 stands over the bar line beyond them.
int32_t FixedWidthsAfter(DrawPass& pass, Pos step) {
  const doc::StreamView& s = pass.stream();
  int64_t w = 0;
  // Other events are passed over without adding width, and the stream end also stops the walk.
  for (Pos p = doc::SkipEvent(s, step); s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    const uint8_t c = s.At(p);
    if (c == doc::EV_BAR_LINE || c == doc::EV_STEP || c == doc::EV_TUPLET_STEP) break;
    if (c == doc::EV_CLEF || c == doc::EV_KEY_ACCIDENTAL || c == doc::EV_TIME_SIGNATURE) w += pass.walk->SlotWidth(p);
  }
  return Wrap32(w);
}

}  // namespace

// Kind 0x14, for example, is table row 4: two slashes with dots, placed AfterBar.
void DrawRepeatSign(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  const uint8_t kind = doc::EventByte(s, ev, 1);
  // The lower bound is tested first because the subtraction would go negative below 0x10. The
  // table covers 0x10 to 0x1C.
  if (kind < 0x10 || static_cast<size_t>(kind - 0x10) >= kRepeatSignForms.size()) return;
  const RepeatSignForm& form = kRepeatSignForms[kind - 0x10];
  if (form.anchor == Anchor::None || !pass.OverlayStaffColour().draw) return;
  Pos step = doc::SkipEvent(s, ev);
  while (s.At(step) != doc::EV_END && s.At(step) != doc::EV_STEP) step = doc::SkipEvent(s, step);
  // Without a step before the stream end the span is 0, and Middle falls on the pen position.
  const int32_t span = s.At(step) == doc::EV_STEP ? pass.walk->StepWidthAt(StepLength(s, step)) : 0;
  int32_t x = pass.PenX();
  switch (form.anchor) {
    case Anchor::Middle: x = Add(x, span / 2); break;
    case Anchor::AfterBar:
      x = Add(int64_t{x} + span + FixedWidthsAfter(pass, step) + pass.U(12000), -int64_t{pass.U(750)});
      break;
    default: x = Add(int64_t{x} + span + pass.U(12000), -int64_t{pass.U(750)}); break;
  }
  int32_t y = pass.ctx.staff_top_y;
  pass.ApplyEventNudge(ev, 2, x, y);
  const int32_t sp = pass.U(pass.sm->line_spacing());
  const int32_t off = pass.sm->repeat_sign_y;
  // Slant, gaps and thickness together. With a spacing of 6000, two slashes take 12000 + 4000 +
  // 2000 = 18000 score units, so the sign starts 9000 left of its anchor.
  const int32_t total = 2 * sp + pass.U(4000) * (form.slashes - 1) + pass.U(2000);
  int32_t x0 = Add(x, -int64_t{total / 2});
  const int32_t first_x = x0;
  const int32_t yt = Add(y, pass.U(off));
  const int32_t yb = Add(int64_t{y} + pass.U(off + 2 * pass.sm->line_spacing()), pass.U(500));
  auto& pt = pass.ctx.polygon_points;
  for (int32_t i = 0; i < form.slashes; ++i) {
    // The corners run round the outline, bottom edge first and then the top edge backwards, so
    // that the sides don't cross.
    pt[0] = {x0, yb};
    pt[1] = {Add(x0, pass.U(2000)), yb};
    pt[2] = {Add(int64_t{x0} + 2 * sp, pass.U(2000)), yt};
    pt[3] = {Add(x0, 2 * sp), yt};
    pass.FillPolygon(4);
    // Not advanced after the last slash, since the second dot is placed from that slash's left
    // edge.
    if (i + 1 < form.slashes) x0 = Add(x0, pass.U(4000));
  }
  if (!form.dots) return;
  const int32_t spacing = pass.sm->line_spacing();
  const GlyphSlot dot = glyph_row::kRepeatSignDot;
  // The first dot sits in the upper space at the left; the second is one spacing lower, ending
  // half a space inside the last slash's right edge.
  pass.Glyph(kBlack, dot, Add(first_x, sp / 2), Add(y, pass.U(spacing / 2 + off)));
  const int32_t top_right = Add(int64_t{x0} + 2 * sp, pass.U(2000));
  pass.Glyph(kBlack, dot, Add(int64_t{top_right} - sp / 2, -int64_t{pass.GlyphWidth(dot)}),
             Add(y, pass.U(spacing / 2 + off + spacing)));
}

}  // namespace melodar::render
