// Ornaments before a column: arpeggio lines, glissando lines and written-out runs, tremolo
// strokes on one stem, and ornament signs above the staff. A mark that does not fit its
// column names itself in red.
#include <algorithm>
#include <optional>

#include "core/doc/note_lengths.h"
#include "core/doc/score_stream.h"
#include "render/draw_pass.h"
#include "render/marks.h"
#include "render/note_drawing.h"

namespace melodar::render {

using doc::Pos;

namespace {

constexpr GlyphSlot kArpeggioSegment = glyph_row::kOrnaments;      // 136
constexpr GlyphSlot kArpeggioUpArrow = glyph_row::kOrnaments + 1;  // 137
constexpr GlyphSlot kArpeggioDownArrow = glyph_row::kOrnaments + 2;
constexpr GlyphSlot kTrillSign = 141;
constexpr GlyphSlot kTrillWave = 142;
constexpr GlyphSlot kFilledHead = 221;
constexpr uint8_t kLastAccidental = 5;
constexpr uint8_t kKindCount = 12;
constexpr uint8_t kShownOnly = 0x40;

int32_t Add(int64_t a, int64_t b) { return Wrap32(a + b); }

bool IsStep(uint8_t c) { return c == doc::EV_STEP || c == doc::EV_TUPLET_STEP; }

// A clef ends the column only when its byte 1 is below 8. EV_END counts as an end too, which stops
// the scan in CheckTremolo at the end of the stream.
bool IsColumnEnd(const doc::StreamView& s, Pos p) {
  switch (s.At(p)) {
    case doc::EV_STEP: case doc::EV_TUPLET_STEP: case doc::EV_TUPLET_END: case doc::EV_SPACE:
    case doc::EV_TIME_SIGNATURE: case doc::EV_BAR_LINE: case doc::EV_KEY_SIGNATURE: case doc::EV_END:
      return true;
    case doc::EV_CLEF:
      return doc::EventByte(s, p, 1) < 8;
    default:
      return false;
  }
}

struct Nudge {
  int32_t x = 0, y = 0;
};
// Both bytes are stored with NUDGE_BIAS added, so a byte equal to the bias stands for no shift.
Nudge OrnamentNudge(const DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  return {NudgeToPixels(pass.view, doc::EventByte(s, ev, 4, 0x40) - doc::NUDGE_BIAS),
          NudgeToPixels(pass.view, doc::EventByte(s, ev, 5, 0x40) - doc::NUDGE_BIAS)};
}

void RedWord(DrawPass& pass, std::u16string_view word, int32_t x, int32_t y) {
  DrawMarkText(pass.canvas, pass.view.zoom, kRed, word, x, y);
}

int32_t MarkTop(const DrawPass& pass) { return Add(pass.ctx.staff_top_y, -int64_t{pass.U(pass.sm->mark_offset)}); }

// The justified width of the column closed by `step`, from the current time position.
int32_t ColumnWidth(DrawPass& pass, Pos step) {
  // The width is the difference of two justified positions, so it agrees with where JustifyX puts
  // both columns. The start is the cursor's time, so the cursor must still stand at this column.
  const LayoutCursor& c = pass.cursor();
  const int32_t t = pass.walk->StepEventTimeUnits(step);
  return Add(JustifyX(pass.view, Add(c.time_position, t)), -int64_t{JustifyX(pass.view, c.time_position)});
}

// The single plain note (C1 or C5) of the column from `from` to its step.
struct SingleNote {
  bool ok = false;
  Pos note = 0;
  Pos step = 0;
};
// Scans to the step and counts EV_NOTE and EV_TUPLET_NOTE. With several notes the last one stays
// in r.note, so the fields count only when ok is true. A stream that ends before a step leaves ok
// false.
SingleNote SingleNoteColumn(const doc::StreamView& s, Pos from) {
  SingleNote r;
  int count = 0;
  Pos p = from;
  for (; !IsStep(s.At(p)); p = doc::SkipEvent(s, p)) {
    if (s.At(p) == doc::EV_END) return r;
    if (s.At(p) == doc::EV_NOTE || s.At(p) == doc::EV_TUPLET_NOTE) {
      ++count;
      r.note = p;
    }
  }
  r.step = p;
  r.ok = count == 1;
  return r;
}

bool OnOwnStaff(int32_t code) { return code >= 0x100 && code < 0x200; }

void DrawAccidentalCentred(DrawPass& pass, uint8_t a, int32_t x, int32_t y) {
  // Zero means no accidental, and values above 5 are dropped because they would reach slots beyond
  // the accidental row. Value 1 maps to the first slot of the row.
  if (a == 0 || a > kLastAccidental) return;
  const GlyphSlot slot = glyph_row::kAccidentals - 1 + a;
  pass.Glyph(kBlack, slot, Add(x, -int64_t{pass.GlyphWidth(slot) / 2}), Add(y, -int64_t{pass.U(3000)}));
}

// Finds the lowest and highest note code up to the step and stacks wave segments over that span.
// The arrow forms add one glyph at the first or last segment.
void DrawArpeggio(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  std::optional<uint32_t> low, high;
  Pos p = ev;
  for (; !IsStep(s.At(p)) && s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    if (!IsColumnNoteCode(s.At(p))) continue;
    const uint32_t code = static_cast<uint32_t>(NoteStepCode(s, p));
    low = std::min(low.value_or(code), code);
    high = std::max(high.value_or(code), code);
  }
  if (s.At(p) == doc::EV_END || !low) {
    RedWord(pass, u"Arpeggiare", pass.PenX(), MarkTop(pass));
    return;
  }
  const int32_t ya = pass.StaffStepY(static_cast<int32_t>(*low)), yb = pass.StaffStepY(static_cast<int32_t>(*high));
  // The two heights are compared again here, so the result does not depend on whether larger codes
  // lie higher or lower on the canvas.
  const int32_t top = std::min(ya, yb), span = std::max(ya, yb) - top;
  const int32_t g = pass.U(9000);
  int32_t count = 1, y = top;
  // At a small zoom g can round to 0, and the division must then be skipped; one segment at the
  // top remains.
  if (g > 0) {
    count = span / g + 1;
    // With g = 9 and span = 20 there are 3 segments, 7 longer than the span in all. The first goes
    // to top + 9 - 3, so about half of the surplus falls on each end.
    y = Add(int64_t{top} + g, -int64_t{(g - span % g) / 2});
  }
  const Nudge n = OrnamentNudge(pass, ev);
  const int32_t x = Add(int64_t{pass.PenX()} - pass.U(10000), n.x);
  y = Add(y, n.y);
  const uint8_t form = doc::EventByte(s, ev, 2);
  if (form > 2) return;
  if (form == 1) pass.Glyph(kBlack, kArpeggioUpArrow, x, y);
  for (int32_t i = 0; i < count; ++i) pass.Glyph(kBlack, kArpeggioSegment, x, Add(y, int64_t{g} * i));
  if (form == 2) pass.Glyph(kBlack, kArpeggioDownArrow, x, Add(y, int64_t{g} * (count - 1)));
}

struct GlissColumns {
  bool ok = false;
  Pos note_a = 0;
  int32_t a = 0, b = 0;  // staff position codes
  int32_t width = 0;
};
// Both columns must hold exactly one plain note. The second scan starts just behind the first
// step, and the width is that of the first column, the distance the line or run has to fill.
GlissColumns CheckGlissando(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  GlissColumns g;
  const SingleNote first = SingleNoteColumn(s, ev);
  if (!first.ok) return g;
  const SingleNote second = SingleNoteColumn(s, doc::SkipEvent(s, first.step));
  if (!second.ok) return g;
  g.ok = true;
  g.note_a = first.note;
  g.a = NoteStepCode(s, first.note);
  g.b = NoteStepCode(s, second.note);
  g.width = ColumnWidth(pass, first.step);
  return g;
}

// The slope is that of a straight line from the first head to the second, with gaps left at both
// heads.
void DrawGlissandoLine(DrawPass& pass, Pos ev) {
  const GlissColumns g = CheckGlissando(pass, ev);
  const int32_t pen = pass.PenX();
  if (!g.ok) {
    RedWord(pass, u"gliss.", pen, pass.ctx.staff_top_y);
    return;
  }
  const int32_t ya = pass.StaffStepY(g.a), d = pass.StaffStepY(g.b) - ya;
  const int32_t w = g.width;
  // A column without width has no slope: the line stays level.
  const auto rise = [&](int64_t dx) { return w > 0 ? MulDiv(dx, d, w) : 0; };
  const int32_t x0 = Add(pen, pass.U(16000)), x2 = Add(int64_t{pen} + w, -int64_t{pass.U(8000)});
  const int32_t y0 = Add(ya, rise(pass.U(12000))), y2 = Add(ya, rise(int64_t{w} - pass.U(12000)));
  const int32_t half = pass.U(500);
  // A column narrower than the two gaps together, 24000 units, leaves no room for a line. The word
  // is still drawn.
  if (x2 >= x0) {
    auto& pt = pass.ctx.polygon_points;
    pt[0] = {x0, y0 - half};
    pt[1] = {x0, y0 + half};
    pt[2] = {x2, y2 + half};
    pt[3] = {x2, y2 - half};
    pass.FillPolygon(4);
  }
  // The nudge moves the word alone; the line stays tied to the two heads.
  const Nudge n = OrnamentNudge(pass, ev);
  const int32_t lx = Add(int64_t{x0} + ((int64_t{x2} - x0) >> 1) - pass.U(18000), n.x);
  const int64_t p0y = int64_t{y0} - half, p2y = int64_t{y2} + half;
  const int32_t ly = Add(p0y + ((p2y - p0y) >> 1) - pass.U(1000), n.y);
  DrawMarkText(pass.canvas, pass.view.zoom, kBlack, u"gliss.", lx, ly);
}

// Checks the run when the ornament event is met and stores it; DrawPendingRun draws it once the
// note is reached. Codes less than 2 apart are refused, as no step lies between the notes.
void CheckGlissandoRun(DrawPass& pass, Pos ev) {
  const GlissColumns g = CheckGlissando(pass, ev);
  if (!g.ok || !OnOwnStaff(g.a) || !OnOwnStaff(g.b) || std::abs(g.b - g.a) < 2) {
    // Clears an earlier run still waiting, so it cannot be drawn in place of this failed one.
    pass.marks.ornament.run_pending = false;
    RedWord(pass, u"glissando", pass.PenX(), pass.ctx.staff_top_y);
    return;
  }
  OrnamentDrawState& o = pass.marks.ornament;
  o.run_pending = true;
  o.run_ornament = ev;
  o.run_first = g.a;
  o.run_second = g.b;
  o.run_note = g.note_a;
}

// Draws n equally spaced heads from the first note up to the step before the second, under three
// beams. Codes 0x110 to 0x114 give four heads, 0x110 to 0x113; the second note is left to its own
// column.
void DrawGlissandoRun(DrawPass& pass, Pos note, int32_t w) {
  const OrnamentDrawState& o = pass.marks.ornament;
  const int32_t a = o.run_first, b = o.run_second;
  const bool rising = b >= a;
  const int32_t lift = pass.U(21000);
  int32_t n = 0, yl = 0, yr = 0;
  if (rising) {
    const int32_t last = b - 1;
    n = b - a;
    yr = Add(pass.StaffStepY(last), -int64_t{lift});
    // The beam height is taken from the end with the larger code, and the other end may differ by
    // at most 6 steps. A run from 0x110 to 0x120 takes its left end from 0x119, not 0x110, so long
    // runs do not get a steep beam.
    yl = Add(pass.StaffStepY(last - std::min(last - a, 6)), -int64_t{lift});
  } else {
    const int32_t last = b + 1;
    n = a - b;
    yl = Add(pass.StaffStepY(a), -int64_t{lift});
    yr = Add(pass.StaffStepY(a - std::min(a - last, 6)), -int64_t{lift});
  }
  const int32_t pen = pass.PenX();
  const int32_t xl = Add(pen, pass.U(7000));
  // This is the right edge of the last stem, the same sum as x1 for i = n - 1, so the beams end
  // flush with it.
  const int32_t xr = Add(int64_t{pen} + MulDiv(n - 1, w, n) + pass.U(7000), pass.U(500));
  // Interpolates along the top edge of the first beam, so each stem meets the slanted beam. Equal
  // ends would divide by zero and give the left height.
  const auto beam_y = [&](int32_t x) {
    return xr == xl ? yl : Add(yl, -int64_t{MulDiv(int64_t{x} - xl, int64_t{yl} - yr, int64_t{xr} - xl)});
  };
  auto& pt = pass.ctx.polygon_points;
  for (int32_t j = 0; j < 3; ++j) {
    const int32_t d = pass.U(4500) * j;
    pt[0] = {xl, Add(yl, d)};
    pt[1] = {xl, Add(int64_t{yl} + d, pass.U(2999))};
    pt[2] = {xr, Add(int64_t{yr} + d, pass.U(2999))};
    pt[3] = {xr, Add(yr, d)};
    pass.FillPolygon(4);
  }
  const uint8_t colour = NoteColour(pass, note);
  const uint8_t accidental = doc::EventByte(pass.stream(), note, 2) & 7;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c = rising ? a + i : a - i;
    const int32_t y = pass.StaffStepY(c);
    const int32_t x0 = Add(int64_t{pen} + MulDiv(i, w, n), pass.U(7000)), x1 = Add(x0, pass.U(500));
    pt[0] = {x0, beam_y(x0)};
    pt[1] = {x0, Add(y, -int64_t{pass.U(750)})};
    pt[2] = {x1, Add(y, -int64_t{pass.U(750)})};
    pt[3] = {x1, beam_y(x1)};
    pass.FillPolygon(4);
    // The head is set back by its width so that its right side meets the stem, overlapping by one
    // pixel.
    pass.Glyph(colour, kFilledHead, Add(int64_t{x1} - pass.GlyphWidth(kFilledHead), 1), y);
    DrawLedgerLinesAt(pass, c, Add(x1, -int64_t{pass.U(7000)}));
    // Only the first head is the written note, so it alone can show that note's accidental.
    if (i == 0 && accidental != 0 && accidental <= kLastAccidental) {
      const GlyphSlot slot = glyph_row::kAccidentals - 1 + accidental;
      pass.Glyph(kBlack, slot, Add(int64_t{x1} - pass.U(8000), -int64_t{pass.GlyphWidth(slot)}), y);
    }
  }
  const int32_t m = Add(xl, (int64_t{xr} - xl) >> 1);
  // The beam height is read 30000 units towards its higher end, so the word is placed by the side
  // where the beam comes closest to it.
  const int32_t probe = rising ? Add(m, pass.U(30000)) : Add(m, -int64_t{pass.U(30000)});
  const Nudge nd = OrnamentNudge(pass, o.run_ornament);
  DrawMarkText(pass.canvas, pass.view.zoom, kBlack, u"glissando", Add(int64_t{m} - pass.U(30000), nd.x),
               Add(int64_t{beam_y(probe)} - pass.U(2000), nd.y));
}

// The step that ends the column from `from` and whether the column held a note before any
// rest; nothing when a bar line or the stream end comes first.
struct TremoloColumn {
  bool ok = false;
  Pos step = 0;
};
// A tuplet step makes the column fail even when it holds a note. With note_before_rest set, a rest
// ahead of the first note fails it too, while a rest behind a note does no harm.
TremoloColumn TremoloColumnAt(const doc::StreamView& s, Pos from, bool note_before_rest) {
  TremoloColumn c;
  bool note = false;
  for (Pos p = from;; p = doc::SkipEvent(s, p)) {
    const uint8_t code = s.At(p);
    if (IsStep(code)) {
      c.ok = note && code == doc::EV_STEP;
      c.step = p;
      return c;
    }
    if (code == doc::EV_END || code == doc::EV_BAR_LINE) return c;
    if (IsColumnNoteCode(code)) note = true;
    if (note_before_rest && !note && (code == doc::EV_REST || code == doc::EV_TUPLET_REST)) return c;
  }
}

// Only checks and stores the tremolo; DrawTremoloStrokes draws it when the notes and their stems
// are known. Stroke values from 8 up mean the form between two columns, lower ones the form on one
// stem.
void CheckTremolo(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  OrnamentDrawState& o = pass.marks.ornament;
  const auto fail = [&] { RedWord(pass, u"tremolo", pass.PenX(), MarkTop(pass)); };
  // A second tremolo is refused here, and the one still waiting keeps its stored state.
  if (o.tremolo_pending) return fail();
  const uint8_t strokes = doc::EventByte(s, ev, 2);
  if (strokes >= 8) {
    // Between two columns: each column a note and a plain step, the two lengths together a
    // value a note can show.
    const TremoloColumn first = TremoloColumnAt(s, doc::SkipEvent(s, ev), false);
    if (!first.ok) return fail();
    const Pos second_start = doc::SkipEvent(s, first.step);
    const TremoloColumn second = TremoloColumnAt(s, second_start, true);
    if (!second.ok) return fail();
    const int32_t total = StepLength(s, first.step) + StepLength(s, second.step);
    if (!doc::IsStandardLongLength(total)) return fail();
    o.tremolo_pending = true;
    o.tremolo_event = ev;
    o.second_column_start = second_start;
    o.tremolo_total = total;
    o.tremolo_phase = 0;
    // Makes TremoloHeadValue give both columns the joint length for their heads: two columns of 32
    // show heads of 64.
    o.tremolo_head_flag = true;
    // Shared with the beam drawing. DrawTremoloStrokes sets the mode back to 0 at the second
    // column.
    pass.notes.beam.tremolo_mode = 3;
    pass.notes.beam.tremolo_end = doc::SkipEvent(s, second.step);
    return;
  }
  int notes = 0;
  Pos p = doc::SkipEvent(s, ev);
  for (; !IsStep(s.At(p)); p = doc::SkipEvent(s, p)) {
    if (IsColumnEnd(s, p)) return fail();
    if (IsColumnNoteCode(s.At(p))) ++notes;
  }
  // The loop ends on a step, so p is valid for StepLength. A column without notes or shorter than
  // 32 gets no strokes.
  if (notes == 0 || StepLength(s, p) < 32) return fail();
  o.tremolo_pending = true;
  o.tremolo_event = ev;
}

void DrawOrnamentSign(DrawPass& pass, Pos ev, uint8_t kind) {
  const doc::StreamView& s = pass.stream();
  const uint8_t b2 = doc::EventByte(s, ev, 2);
  // One byte packs both accidentals: 0x0B gives lower 3 and upper 1. Upper can reach 31, and
  // DrawAccidentalCentred drops what is above 5.
  const uint8_t lower = b2 & 7, upper = b2 >> 3;
  int32_t width = 0;
  // Only the trill with a wave and kinds 10 and 11, which stand half a column later, need the
  // width. It stays 0 when no step follows.
  if (kind == 7 || kind >= 10) {
    Pos step = ev;
    while (!IsStep(s.At(step)) && s.At(step) != doc::EV_END) step = doc::SkipEvent(s, step);
    if (IsStep(s.At(step))) width = ColumnWidth(pass, step);
  }
  int32_t x = Add(pass.PenX(), pass.U(3500));
  if (kind >= 10) x = Add(x, static_cast<int32_t>(static_cast<uint32_t>(width) / 2));
  int32_t y = pass.ctx.staff_top_y;
  const Nudge n = OrnamentNudge(pass, ev);
  x = Add(x, n.x);
  y = Add(y, n.y);
  const int32_t u3 = pass.U(3000), u9 = pass.U(9000);
  if (kind == 6 || kind == 7) {
    pass.Glyph(kBlack, kTrillSign, Add(x, -int64_t{pass.GlyphWidth(kTrillSign) / 2}), Add(y, -int64_t{u3}));
    if (kind == 7) {
      // At least 1, so a unit rounded to 0 does not divide by zero. With a width of 60, 12 kept
      // for the sign and a step of 9, five waves follow.
      const int32_t step = std::max(u9, 1);
      const int32_t count = std::max(Add(width, -int64_t{pass.U(12000)}), 0) / step;
      for (int32_t j = 0; j < count; ++j) {
        pass.Glyph(kBlack, kTrillWave, Add(int64_t{x} + pass.U(12000), int64_t{j} * u9), Add(y, -int64_t{u9}));
      }
    }
    DrawAccidentalCentred(pass, upper, x, Add(y, -int64_t{pass.U(15000)}));
    return;
  }
  // Mordents (4, 5) and turns (8-11) carry an accidental below and above.
  const GlyphSlot sign = kind <= 5 ? 139 + (kind - 4) : 143 + ((kind - 8) & 1);
  // A lower accidental takes the sign's place, and y moves up so that the sign and the upper
  // accidental stack above it.
  if (lower != 0 && lower <= kLastAccidental) {
    DrawAccidentalCentred(pass, lower, x, y);
    y = Add(y, -int64_t{u9});
  }
  pass.Glyph(kBlack, sign, x, Add(y, -int64_t{u3}));
  y = Add(y, -int64_t{u9});
  DrawAccidentalCentred(pass, upper, x, y);
}

}  // namespace

void DrawOrnament(DrawPass& pass, Pos ev) {
  uint8_t kind = doc::EventByte(pass.stream(), ev, 1);
  // The shown-only forms look like the played ones.
  if (kind & kShownOnly) kind &= static_cast<uint8_t>(~kShownOnly);
  if (kind >= kKindCount) return;
  switch (kind) {
    case 0: DrawArpeggio(pass, ev); return;
    case 1:
      if (doc::EventByte(pass.stream(), ev, 2) == 1) CheckGlissandoRun(pass, ev);
      else DrawGlissandoLine(pass, ev);
      return;
    case 2: CheckTremolo(pass, ev); return;
    case 3: return;
    default: DrawOrnamentSign(pass, ev, kind); return;
  }
}

// Returns true when the run was drawn. The pending flag is cleared first, so one run is tried
// once, even when no step is found.
bool DrawPendingRun(DrawPass& pass, Pos note) {
  OrnamentDrawState& o = pass.marks.ornament;
  if (!o.run_pending) return false;
  o.run_pending = false;
  const doc::StreamView& s = pass.stream();
  Pos step = o.run_ornament;
  while (!IsStep(s.At(step)) && s.At(step) != doc::EV_END) step = doc::SkipEvent(s, step);
  if (!IsStep(s.At(step))) return false;
  // Colour and accidental come from the note stored by CheckGlissandoRun, whichever note led to
  // this call.
  DrawGlissandoRun(pass, o.run_note == note ? note : o.run_note, ColumnWidth(pass, step));
  return true;
}

namespace {

int32_t StepNudge(const DrawPass& pass, Pos step) {
  return NudgeToPixels(pass.view, doc::EventByte(pass.stream(), step, 4, 0x40) - doc::NUDGE_BIAS);
}

// The middle of the heads of the column from `from`: half way between its highest and lowest.
int32_t ColumnMiddleY(const DrawPass& pass, Pos from) {
  const doc::StreamView& s = pass.stream();
  std::optional<int32_t> top, bottom;
  for (Pos p = from; !IsStep(s.At(p)) && s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    if (!IsColumnNoteCode(s.At(p))) continue;
    const int32_t y = pass.StaffStepY(NoteStepCode(s, p));
    top = std::min(top.value_or(y), y);
    bottom = std::max(bottom.value_or(y), y);
  }
  // A column without notes has no middle, and the top of the staff stands in for it.
  return top ? Add(*top, (int64_t{*bottom} - *top) / 2) : pass.ctx.staff_top_y;
}

// A negative thick is allowed and makes the stroke grow upwards from y0 and y2.
void Stroke(DrawPass& pass, int32_t x0, int32_t y0, int32_t x2, int32_t y2, int32_t thick) {
  auto& pt = pass.ctx.polygon_points;
  pt[0] = {x0, y0};
  pt[1] = {x0, Add(y0, thick)};
  pt[2] = {x2, Add(y2, thick)};
  pt[3] = {x2, y2};
  pass.FillPolygon(4);
}

// The strokes between the two columns, drawn at the second column's first note.
void DrawTwoColumnStrokes(DrawPass& pass) {
  // Reads the geometry that DrawTremoloStrokes gathered over both columns. Without stems the
  // strokes follow the chord middles, otherwise the beam line.
  const OrnamentDrawState& o = pass.marks.ornament;
  const StaffMetrics& sm = *pass.sm;
  const BeamGroupState& b = pass.notes.beam;
  const uint8_t b2 = doc::EventByte(pass.stream(), o.tremolo_event, 2);
  const int32_t count = b2 == 8 ? 1 : b2 == 9 ? 2 : 3;
  // Offsets of the further strokes from the first, towards the notes.
  const std::array<int32_t, 3> offsets = {0, pass.U(sm.f[20]), pass.U(sm.f[21])};
  int32_t x0 = 0, x2 = 0, lx = 0, ly = 0, rx = 0, ry = 0, thick = 0;
  bool down = false;
  if (o.tremolo_total >= 128) {
    // No stems: the strokes stand between the chords, on the line through their middles.
    lx = Add(o.first_column_x, pass.U(7500));
    rx = o.second_column_x;
    ly = ColumnMiddleY(pass, o.tremolo_event);
    ry = ColumnMiddleY(pass, o.second_column_start);
    x0 = Add(lx, pass.U(8000));
    x2 = Add(rx, -int64_t{pass.U(8000)});
    // Half the height of the whole stack: with two strokes that is the spacing f[20] plus one
    // thickness f[15], halved. Lifting by it centres the stack on the line between the chords.
    const int32_t lift = b2 == 8 ? pass.U(sm.f[15] / 2) : b2 == 9 ? pass.U((sm.f[20] + sm.f[15]) / 2)
                                                                   : pass.U((sm.f[21] + sm.f[15]) / 2);
    ly = Add(ly, -int64_t{lift});
    ry = Add(ry, -int64_t{lift});
    thick = pass.U(sm.f[15] - 1);
  } else {
    down = b.stem_down;
    lx = o.first_stem_x;
    rx = o.second_stem_x;
    ly = b.left_y;
    ry = b.right_y;
    // An end whose own stem points the other way meets the strokes further in.
    const int32_t shift = b2 == 8 ? 0 : b2 == 9 ? pass.U(sm.f[20]) : pass.U(sm.f[21]);
    if (o.first_stem_down != down) ly = Add(ly, down ? shift : -int64_t{shift});
    if (o.second_stem_down != down) ry = Add(ry, down ? shift : -int64_t{shift});
    x0 = lx, x2 = rx;
    // Below a joint length of 64 the strokes keep 8000 units away from both stems; from 64 up they
    // touch them.
    if (o.tremolo_total < 64) {
      x0 = Add(lx, pass.U(8000));
      x2 = Add(rx, -int64_t{pass.U(8000)});
    }
    // With stems down the notes lie above the beam line, so thickness and stroke offsets both turn
    // negative and the stack grows upwards.
    thick = down ? -pass.U(sm.f[15] - 1) : pass.U(sm.f[15] - 1);
  }
  // Measured between the full ends lx and rx, so strokes that were shortened keep the slope of the
  // whole line.
  const auto line_y = [&](int32_t x) {
    return rx == lx ? ly : Add(ly, MulDiv(int64_t{x} - lx, int64_t{ry} - ly, int64_t{rx} - lx));
  };
  const Nudge n = OrnamentNudge(pass, o.tremolo_event);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t d = down ? -offsets[static_cast<size_t>(i)] : offsets[static_cast<size_t>(i)];
    Stroke(pass, Add(x0, n.x), Add(int64_t{line_y(x0)} + d, n.y), Add(x2, n.x), Add(int64_t{line_y(x2)} + d, n.y), thick);
  }
}

}  // namespace

// An empty result leaves the heads to their own length. The joint length is capped at 256.
std::optional<int32_t> TremoloHeadValue(const DrawPass& pass) {
  const OrnamentDrawState& o = pass.marks.ornament;
  if (!o.tremolo_head_flag) return std::nullopt;
  return std::min(o.tremolo_total, 256);
}

// After the first column the tremolo is still pending, so the flag survives for the second.
// DrawTremoloStrokes must therefore run before this call in the second column.
void FinishTremoloColumn(DrawPass& pass) {
  OrnamentDrawState& o = pass.marks.ornament;
  if (!o.tremolo_pending) o.tremolo_head_flag = false;
}

void DrawTremoloStrokes(DrawPass& pass, Pos note) {
  OrnamentDrawState& o = pass.marks.ornament;
  if (!o.tremolo_pending) return;
  const doc::StreamView& s = pass.stream();
  const StaffMetrics& sm = *pass.sm;
  if (doc::EventByte(s, o.tremolo_event, 2) >= 8) {
    const std::optional<Pos> step = ColumnStepOf(s, note);
    if (!step) return;
    const bool down = ColumnStemDownAt(pass, *step);
    const int32_t column_x = Add(pass.PenX(), StepNudge(pass, *step));
    const int32_t stem_x = Add(column_x, pass.U(down ? sm.f[2] : sm.f[1]));
    // The strokes need both stems, so the first column is only remembered here and the tremolo
    // stays pending.
    if (o.tremolo_phase == 0) {
      o.first_column_x = column_x;
      o.first_stem_down = down;
      o.first_stem_x = stem_x;
      o.tremolo_phase = 1;
      return;
    }
    // Further notes of the first chord also arrive in phase 1. They must not be taken for the
    // second column.
    if (note < o.second_column_start) return;
    o.tremolo_phase = 0;
    o.tremolo_pending = false;
    pass.notes.beam.tremolo_mode = 0;
    o.second_column_x = column_x;
    o.second_stem_down = down;
    // The extra 500 units are the stem width, so a touching stroke covers the second stem as well.
    o.second_stem_x = Add(stem_x, pass.U(500));
    DrawTwoColumnStrokes(pass);
    return;
  }
  // Cleared before anything can fail, so the other notes of a chord do not draw the strokes again.
  o.tremolo_pending = false;
  const std::optional<Pos> step = ColumnStepOf(s, note);
  if (!step) return;
  const bool down = ColumnStemDownAt(pass, *step);
  const int32_t column_x = Add(pass.PenX(), StepNudge(pass, *step));
  const int32_t stem_x = Add(column_x, pass.U(down ? sm.f[2] : sm.f[1]));
  const std::optional<int32_t> stem_end = StemEndY(pass, *step, stem_x);
  if (!stem_end) return;
  const Nudge n = OrnamentNudge(pass, o.tremolo_event);
  // A stroke is 7499 units wide and starts 3500 left of the stem; with the 500 of the stem itself
  // nearly the same width remains on its right.
  const int32_t x = Add(int64_t{column_x} + pass.U((down ? sm.f[2] : sm.f[1]) - 3500), n.x);
  int32_t y = Add(*stem_end, n.y);
  // The low three bits hold the count less one: a value of 2 draws three strokes.
  const int32_t strokes = (doc::EventByte(s, o.tremolo_event, 2) & 7) + 1;
  const int32_t wide = pass.U(7499), rise = pass.U(3001), thick = pass.U(2999);
  const int32_t step_y = pass.U(sm.f[20]);
  auto& pt = pass.ctx.polygon_points;
  for (int32_t i = 0; i < strokes; ++i) {
    // Strokes start at the stem end and move towards the heads, upwards for a stem that points
    // down. In both cases the left side lies lower, so the strokes rise to the right whatever the
    // stem direction.
    if (down) {
      pt[0] = {x, y - thick};
      pt[1] = {x, y};
      pt[2] = {x + wide, y - rise};
      pt[3] = {x + wide, y - rise - thick};
      y = Add(y, -int64_t{step_y});
    } else {
      pt[0] = {x, y + rise};
      pt[1] = {x, y + rise + thick};
      pt[2] = {x + wide, y + thick};
      pt[3] = {x + wide, y};
      y = Add(y, step_y);
    }
    pass.FillPolygon(4);
  }
}

}  // namespace melodar::render
