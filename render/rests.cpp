// Ordinary rests and tuplet rests with their dots.
#include <array>

#include "core/doc/score_stream.h"
#include "render/draw_handlers.h"
#include "render/marks.h"
#include "render/note_drawing.h"

namespace melodar::render {

using doc::Pos;

namespace {

struct RestValue {
  int32_t min_length;
  int32_t index;  // 0 breve rest .. 7 sixty-fourth
  int32_t dots;
};

// Searched from the top for the first row whose minimum is not above the length.
constexpr std::array<RestValue, 22> kRestValueTable = {{
    {256, 0, 0}, {224, 1, 2}, {192, 1, 1}, {128, 1, 0}, {112, 2, 2}, {96, 2, 1}, {64, 2, 0}, {56, 3, 2},
    {48, 3, 1},  {32, 3, 0},  {28, 4, 2},  {24, 4, 1},  {16, 4, 0},  {14, 5, 2}, {12, 5, 1}, {8, 5, 0},
    {7, 6, 2},   {6, 6, 1},   {4, 6, 0},   {3, 7, 1},   {2, 7, 0},   {1, 7, 2},
}};

constexpr GlyphSlot kDotSlot = glyph_row::kDots;
constexpr int32_t kOverlayRestNudge = 12;  // layout steps, as the lower drum voice's rests

}  // namespace

RestValue LookUpRest(int32_t length) {
  for (const RestValue& r : kRestValueTable) {
    if (r.min_length <= length) return r;
  }
  return kRestValueTable.back();
}

namespace {

// The next event of `code` (the rest's own step), or the stream end.
Pos SeekCode(const doc::StreamView& s, Pos from, uint8_t code) {
  Pos p = doc::SkipEvent(s, from);
  while (s.At(p) != doc::EV_END && s.At(p) != code) p = doc::SkipEvent(s, p);
  return p;
}

bool RestVisible(DrawPass& pass, uint8_t kind, uint8_t& colour) {
  colour = kBlack;
  if (kind != 1) return true;
  // Hidden rests show only on the plain screen view, never in the page view or in print.
  colour = kMagenta;
  return pass.OverlayStaffColour().draw && !pass.view.PageLayout();
}

void DrawRestGlyph(DrawPass& pass, uint8_t colour, int32_t index, int32_t dots, int32_t x, int32_t y) {
  const size_t i = static_cast<size_t>(index);
  const GlyphSlot slot = pass.sm->first_rest + index;
  y += pass.U(pass.sm->rest_y[i]);
  pass.Glyph(colour, slot, x, y);
  y += pass.U(pass.sm->rest_dot_y[i]);
  const int32_t rest_w = pass.GlyphWidth(slot);
  const int32_t dot_w = pass.GlyphWidth(kDotSlot);
  if (dots == 1) {
    pass.Glyph(colour, kDotSlot, x + rest_w + dot_w, y);
  } else if (dots == 2) {
    pass.Glyph(colour, kDotSlot, x + rest_w + 2 * dot_w + dot_w / 2, y);
    pass.Glyph(colour, kDotSlot, x + rest_w + dot_w, y);
  }
}

// An overlay staff's voice shares the lines of the staff it lies over: a rest given no height
// of its own goes two spaces down, off the main voice's notes, as the import places the rests
// of the lower drum voice.
void KeepOverlayRestClear(DrawPass& pass, Pos ev, int32_t& y) {
  if (!pass.ctx.overlay_staff) return;
  const auto& s = pass.stream();
  if (doc::EventByte(s, ev, 2, 0x80) >= 0x80 || doc::EventByte(s, ev, 3, 0) != doc::NUDGE_BIAS) return;
  y += NudgeToPixels(pass.view, kOverlayRestNudge);
}

}  // namespace

void DrawRest(DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  const uint8_t kind = doc::EventByte(s, ev, 1);
  if (kind >= 0x10) {
    DrawRepeatSign(pass, ev);
    return;
  }
  uint8_t colour = kBlack;
  if (!RestVisible(pass, kind, colour)) return;
  const Pos step = SeekCode(s, ev, doc::EV_STEP);
  const int32_t len = s.At(step) == doc::EV_STEP ? StepLength(s, step) : 32;
  int32_t x = pass.PenX();
  int32_t y = pass.ctx.staff_top_y;
  pass.ApplyEventNudge(ev, 2, x, y);
  KeepOverlayRestClear(pass, ev, y);
  const bool centred = s.At(step) == doc::EV_STEP && (doc::EventByte(s, step, 2) & 0x40);
  if (centred) {
    // A whole-measure rest, centred in its span whatever the length.
    x += pass.walk->StepWidthAt(len) / 2 - pass.GlyphWidth(pass.sm->first_rest + 1) / 2;
    DrawRestGlyph(pass, colour, 1, 0, x, y);
    return;
  }
  const RestValue r = LookUpRest(len);
  if (len >= 64) x += pass.walk->StepWidthAt(len) / 2 - pass.GlyphWidth(pass.sm->first_rest + r.index) / 2;
  DrawRestGlyph(pass, colour, r.index, r.dots, x, y);
}

void DrawTupletRest(DrawPass& pass, Pos ev) {
  TrackTupletMember(pass, ev);  // hidden members still shape the bracket
  const auto& s = pass.stream();
  const uint8_t kind = doc::EventByte(s, ev, 1);
  if (kind >= 0x10) return;
  uint8_t colour = kBlack;
  if (!RestVisible(pass, kind, colour)) return;
  const Pos step = SeekCode(s, ev, doc::EV_TUPLET_STEP);
  const int32_t len = s.At(step) == doc::EV_TUPLET_STEP ? StepLength(s, step) : 32;
  int32_t x = pass.PenX();
  if (len >= 64 && s.At(step) == doc::EV_TUPLET_STEP) {
    const LayoutCursor& c = pass.cursor();
    const int32_t w = pass.walk->TupletStepTimeUnits(step);
    x += (JustifyX(pass.view, Wrap32(int64_t{c.time_position} + w)) - JustifyX(pass.view, c.time_position)) / 2;
  }
  int32_t y = pass.ctx.staff_top_y;
  pass.ApplyEventNudge(ev, 2, x, y);
  KeepOverlayRestClear(pass, ev, y);
  const RestValue r = LookUpRest(len);
  DrawRestGlyph(pass, colour, r.index, r.dots, x, y);
}

}  // namespace melodar::render
