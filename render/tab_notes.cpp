// Tablature notes: fret numbers on their string lines, their dots, and the oval that marks a
// column of a half note or longer.
#include <algorithm>
#include <array>
#include <optional>

#include "core/doc/score_stream.h"
#include "render/draw_handlers.h"
#include "render/marks.h"
#include "render/note_drawing.h"

namespace melodar::render {

using doc::Pos;

namespace {

constexpr GlyphSlot kFretDigits = glyph_row::kFretDigits;
constexpr GlyphSlot kDot = glyph_row::kDots;

bool IsTabNoteCode(uint8_t c) { return c == doc::EV_TAB_NOTE || c == doc::EV_TUPLET_TAB_NOTE; }
bool IsStep(uint8_t c) { return c == doc::EV_STEP || c == doc::EV_TUPLET_STEP; }
bool EndsColumn(uint8_t c) { return IsStep(c) || c == doc::EV_TUPLET_END || c == doc::EV_BAR_LINE; }

// Adds in 64 bits and wraps the result, so extreme coordinates do not overflow a signed int.
int32_t Add(int64_t a, int64_t b) { return Wrap32(a + b); }

int32_t StepNudgePixels(const DrawPass& pass, std::optional<Pos> step) {
  if (!step) return 0;
  const uint8_t b4 = doc::EventByte(pass.stream(), *step, 4, 0x40);
  return NudgeToPixels(pass.view, b4 - doc::NUDGE_BIAS);
}

// The value the column shows: its length, or a longer written value; under a two-column
// tremolo the value of both columns.
int32_t ColumnValue(const DrawPass& pass, Pos step) {
  if (const auto v = TremoloHeadValue(pass)) return *v;
  const doc::StreamView& s = pass.stream();
  // The byte holds the written value minus one, and 0 means unset: 63 reads as 64.
  const int32_t shown = doc::EventByte(s, step, 3) & 0x7F;
  return std::max(StepLength(s, step), shown != 0 ? shown + 1 : 0);
}

// Looks back to the previous column's end. Another tab note on the way means the column's marks
// were already left to that note, so a chord gets its oval only once.
bool FirstTabNoteOfColumn(const doc::StreamView& s, Pos ev) {
  for (Pos p = ev; p > s.begin();) {
    p = doc::PrevEvent(s, p);
    const uint8_t c = s.At(p);
    if (EndsColumn(c)) return true;
    if (IsTabNoteCode(c)) return false;
  }
  return true;
}

// Draws the fret number centred on its string and then the column's dots. Without a step there is
// no nudge, no stem shift and no dots.
void DrawFretNumber(DrawPass& pass, Pos ev, std::optional<Pos> step, int32_t note_y) {
  const doc::StreamView& s = pass.stream();
  const int32_t x0 = Add(pass.PenX(), StepNudgePixels(pass, step));
  const bool down = step && ColumnStemDownAt(pass, *step);
  const int32_t x = Add(x0, pass.U(down ? pass.sm->f[2] : pass.sm->f[1]));
  const int32_t y = Add(note_y, pass.U(4000));
  uint32_t fret = doc::EventByte(s, ev, 4);
  std::array<GlyphSlot, 3> digits{};
  size_t n = 0;
  uint32_t width = 0;
  // The digits are stored last one first, so 12 becomes 2, 1. The body runs once for fret 0, which
  // therefore shows a digit.
  do {
    digits[n] = kFretDigits + static_cast<GlyphSlot>(fret % 10);
    width += static_cast<uint32_t>(pass.GlyphWidth(digits[n]));
    ++n;
    fret /= 10;
  } while (fret > 0 && n < digits.size());
  // Centred on x: the last digit first, leftwards from the right edge.
  int32_t right = Add(x, width / 2);
  const uint8_t colour = NoteColour(pass, ev);
  for (size_t i = 0; i < n; ++i) {
    // A glyph is placed by its left edge, so its width comes off before it is drawn.
    right = Add(right, -int64_t{pass.GlyphWidth(digits[i])});
    pass.Glyph(colour, digits[i], right, y);
  }
  if (!step) return;
  const int32_t dots = LookUpNoteValue(ColumnValue(pass, *step)).dots;
  if (dots <= 0) return;
  // The dots sit above the string line and are measured from x0, so the stem shift of the number
  // does not move them.
  const int32_t dot_y = Add(note_y, -int64_t{pass.U(3000)});
  pass.Glyph(kBlack, kDot, Add(x0, pass.U(12000)), dot_y);
  if (dots >= 2) pass.Glyph(kBlack, kDot, Add(x0, pass.U(15000)), dot_y);
}

void DrawTabNoteEvent(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  const bool tuplet = s.At(ev) == doc::EV_TUPLET_TAB_NOTE;
  DrawTremoloStrokes(pass, ev);
  // When DrawPendingRun returns true the number, marks and ties are left out, but the tuplet below
  // must still count the note.
  if (!DrawPendingRun(pass, ev)) {
    const std::optional<Pos> step = ColumnStepOf(s, ev);
    const int32_t note_y = pass.StaffStepY(NoteStepCode(s, ev));
    DrawFretNumber(pass, ev, step, note_y);
    if (step && FirstTabNoteOfColumn(s, ev)) DrawTabValueMarks(pass, ev, pass.PenX());
    const uint8_t flags = doc::EventByte(s, ev, 2);
    if (flags & doc::NOTE_TIE_START) DrawTieStart(pass, ev);
    if (flags & doc::NOTE_TIE_END) DrawTieEnd(pass, ev);
  }
  if (tuplet) TrackTupletMember(pass, ev);
}

}  // namespace

// Draws the oval around all fret numbers of a column. It walks forward from column to the step
// that closes it, so column must be the first tab note or the lower and upper ends may be missed.
// Nothing is drawn if the stream ends before a step.
void DrawTabValueMarks(DrawPass& pass, Pos column, int32_t column_x) {
  const doc::StreamView& s = pass.stream();
  std::optional<uint8_t> hi, lo;
  Pos p = column;
  for (; !IsStep(s.At(p)) && s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    if (!IsTabNoteCode(s.At(p))) continue;
    const uint8_t line = doc::EventByte(s, p, 1);
    hi = std::max(hi.value_or(line), line);
    lo = std::min(lo.value_or(line), line);
  }
  if (!hi || !IsStep(s.At(p))) return;
  const int32_t value = ColumnValue(pass, p);
  // In these units 64 is a half note and 256 a breve.
  if (value < 64) return;
  const int32_t xl = Add(column_x, -int64_t{pass.U(3000)});
  const int32_t xr = Add(xl, pass.U(14000));
  const int32_t top = Add(pass.ctx.staff_top_y, pass.U((0x44 - *hi) * 8000));
  const int32_t yt = Add(top, -int64_t{pass.U(7000)});
  const int32_t yb = Add(int64_t{top} + pass.U(7000) + pass.U((*hi - *lo) * 8000), pass.U(500));
  if (xl < 0 && xr < 0) return;
  platform::Canvas& c = pass.canvas;
  const platform::Pen saved = c.GetPen();
  c.SetPen(platform::Pen{{0, 0, 0}, pass.U(250) + 1, false});
  const int32_t h = pass.U(14000), r = pass.U(7000);
  // Each cap is half of an ellipse 14000 units high, and the two lines that follow join the caps
  // at the height of their centres.
  c.DrawArc(platform::Rect{xl, yt, xr - xl, h}, {xr, Add(yt, r)}, {xl, Add(yt, r)});
  c.DrawArc(platform::Rect{xl, Add(yb, -int64_t{h}), xr - xl, h}, {xl, Add(yb, -int64_t{r})}, {xr, Add(yb, -int64_t{r})});
  c.DrawLine({xl, Add(yt, r)}, {xl, Add(yb, -int64_t{r})});
  c.DrawLine({xr, Add(yb, -int64_t{r})}, {xr, Add(yt, r)});
  // The canvas is shared with the other drawing code, so the pen has to be put back.
  c.SetPen(saved);
  if (value < 256) return;
  // A breve: thick sides.
  const int32_t w = pass.U(500);
  // The bars lie outside the oval and leave the room for the numbers unchanged.
  pass.FillRect(Add(xl, -int64_t{w}), yt, xl, yb);
  pass.FillRect(xr, yt, Add(xr, w), yb);
}

void DrawTabNote(DrawPass& pass, Pos ev) { DrawTabNoteEvent(pass, ev); }
void DrawTupletTabNote(DrawPass& pass, Pos ev) { DrawTabNoteEvent(pass, ev); }

}  // namespace melodar::render
