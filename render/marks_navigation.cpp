// Navigation marks, repeat controls with their running bracket lines, pedal and tempo marks.
// Navigation marks and repeat controls belong to the whole score: black above its first
// staff (or below its last), grey on other staves of the plain screen, absent elsewhere.
#include <algorithm>
#include <array>
#include <string_view>

#include "core/doc/header_blocks.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "render/draw_pass.h"
#include "render/marks.h"

namespace melodar::render {

using doc::Pos;

namespace {

constexpr GlyphSlot kFirstImageSlot = 24;  // slots 24-35 hold images no handler draws
// The repeat row fills slots 39-50 and the loop row starts right behind it at 51, so a value of 12
// or more would leave its row. DrawConditions tests kConditionCount for this.
constexpr GlyphSlot kRepeatConditions = 39;
constexpr GlyphSlot kLoopConditions = 51;
constexpr int32_t kConditionCount = 12;
constexpr int32_t kLoopCountMarks = 3;

// Runs from fastest to slowest, while the limits below rise from slow to fast. Both need 18
// entries in these opposite orders, because TempoTermWord takes word 17 - i for limit i.
constexpr std::array<std::u16string_view, 18> kTempoTermWords = {
    u"Prestissimo", u"Vivacissimo", u"Allegrissimo", u"Presto",  u"Vivace",     u"Allegro",
    u"Allegretto",  u"Moderato",    u"Andantino",    u"Andante", u"Adagietto",  u"Larghetto",
    u"Adagio",      u"Largo",       u"Lento",        u"Adagissimo", u"Larghissimo", u"Lentissimo",
};
// The values of a new document, for documents without the table.
constexpr std::array<uint8_t, 18> kDefaultTempoTerms = {25, 30, 35, 40, 50, 67, 72, 77, 81,
                                                         92, 104, 118, 132, 139, 147, 157, 167, 177};

// The sum is formed in 64 bits before Wrap32, so it does not overflow as a signed int. Callers
// negate as -int64_t{...} because the lowest int32_t has no positive counterpart.
int32_t Add(int64_t a, int64_t b) { return Wrap32(a + b); }

// On its own staff a mark is black unless the overlay staff is being drawn. In the remaining cases
// it is grey on the plain screen and absent in page layout. An empty result means draw nothing.
std::optional<uint8_t> MarkColour(const DrawPass& pass, bool own_staff) {
  const OverlayColour oc = pass.OverlayStaffColour();
  if (!oc.draw) return std::nullopt;
  if (own_staff && !pass.ctx.overlay_staff) return kBlack;
  if (pass.view.PageLayout()) return std::nullopt;
  return kGrey;
}

// A filled rectangle in a score-mark colour.
void ScoreMarkRect(DrawPass& pass, uint8_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Nothing left or above the device is drawn: no colour change for it either.
  if (std::max(left, right) < 0 || std::max(top, bottom) < 0) return;
  platform::Canvas& c = pass.canvas;
  const platform::Pen pen = c.GetPen();
  const platform::Brush brush = c.GetBrush();
  // The upper four bits of a colour other than black are its palette index. Black draws with the
  // pen and brush already set.
  if (colour != kBlack) {
    const platform::Rgb rgb = GetControlPaletteColour(colour >> 4);
    c.SetPen(platform::Pen{rgb, 1, true});
    c.SetBrush(platform::Brush{rgb, false});
  }
  pass.FillRect(left, top, right, bottom);
  // Without this restore the next black rectangle would come out in the palette colour.
  if (colour != kBlack) {
    c.SetPen(pen);
    c.SetBrush(brush);
  }
}

// Bracket geometry of a repeat control at its anchor.
struct Bracket {
  int32_t x = 0, y = 0;     // anchor
  int32_t line_y = 0;       // L
  int32_t hook_bottom = 0;  // lower end of a hook
};

// The caller picks the left edge: an opening hook starts at the anchor, a closing one starts 500
// units before it and so ends there.
void Hook(DrawPass& pass, uint8_t colour, const Bracket& b, int32_t left) {
  ScoreMarkRect(pass, colour, left, b.line_y, Add(left, pass.U(500)), b.hook_bottom);
}

// This short piece does not depend on the RunningLine state, so an end shows some line even when
// no running line is on.
void LineEnd(DrawPass& pass, uint8_t colour, const Bracket& b) {
  ScoreMarkRect(pass, colour, Add(b.x, -int64_t{pass.U(8000)}), b.line_y, b.x, Add(b.line_y, pass.U(500)));
}

// Closes a running line at x and draws its stretch, clipped to the view. With start_x -50, x 300
// and a limit of 200 it runs from 0 to 199.
void FinishLine(DrawPass& pass, RunningLine& line, int32_t x) {
  if (!line.active) return;
  // Cleared before the early returns, so a line that is off or has no colour is closed too and a
  // second call does nothing.
  line.active = 0;
  line.end_x = x;
  if (!line.on) return;
  const std::optional<uint8_t> colour = ScoreMarkColour(pass);
  if (!colour) return;
  const int32_t limit = pass.ctx.view_limit_x;
  if (x <= 0 || line.start_x >= limit) return;
  const int32_t x0 = std::max(line.start_x, 0);
  const int32_t x1 = Add(std::min(x, limit), -1);
  if (x1 <= x0) return;
  ScoreMarkRect(pass, *colour, x0, line.y, x1, Add(line.y, pass.U(500)));
}

// Overwrites the old start, so a line still running must go through FinishLine first or its
// stretch is lost.
void StartLine(RunningLine& line, int32_t x, int32_t y) {
  line.start_x = x;
  line.y = y;
  line.active = 1;
  line.on = 1;
}

void DrawConditions(DrawPass& pass, uint8_t colour, const Bracket& b, GlyphSlot row, uint8_t value) {
  const int32_t y = Add(b.y, -int64_t{pass.U(pass.sm->mark_offset)});
  const int32_t upper = Add(y, -int64_t{pass.U(12000)});
  // Conditions 9 and 10 are drawn as two lines: 9 = slot 5 over slot 6, 10 = slot 4 over 7.
  if (value == 9) {
    pass.Glyph(colour, row + 5, b.x, upper);
    pass.Glyph(colour, row + 6, b.x, y);
  } else if (value == 10) {
    pass.Glyph(colour, row + 4, b.x, upper);
    pass.Glyph(colour, row + 7, b.x, y);
  } else if (value < kConditionCount) {
    pass.Glyph(colour, row + value, b.x, y);
  }
}

}  // namespace

std::optional<uint8_t> ScoreMarkColour(const DrawPass& pass) { return MarkColour(pass, pass.ctx.first_staff); }
std::optional<uint8_t> ScoreMarkColourBelow(const DrawPass& pass) { return MarkColour(pass, pass.ctx.last_staff); }

// Sets neither y nor on: a line closed by FinishRunningLines goes on at its old height, and one
// that is off runs unseen. A line already active keeps its start.
void StartRunningLines(DrawPass& pass, int32_t x) {
  for (RunningLine* line : {&pass.marks.volta, &pass.marks.loop}) {
    if (line->active) continue;
    line->start_x = x;
    line->active = 1;
  }
}

void FinishRunningLines(DrawPass& pass, int32_t x) {
  FinishLine(pass, pass.marks.volta, x);
  FinishLine(pass, pass.marks.loop, x);
}

void DrawNavMark(DrawPass& pass, Pos ev) {
  if (pass.cursor().nav_marks_hidden) return;
  const uint8_t b = doc::EventByte(pass.stream(), ev, 1);
  int32_t x = pass.PenX();
  int32_t y = pass.ctx.staff_top_y;
  pass.ApplyEventNudge(ev, 2, x, y);
  const int32_t offset = pass.U(pass.sm->mark_offset);
  if (b < 0x20) {
    // Kinds 0x0D-0x0F name no mark; kinds whose slot is an image draw nothing.
    const GlyphSlot slot = b < 0x10 ? b : 13 + (b - 0x10);
    // Needed before the slot is used: 0x0D would otherwise pick slot 13, which belongs to kind
    // 0x10.
    if (b >= 0x0D && b < 0x10) return;
    if (slot >= kFirstImageSlot) return;
    if (const auto colour = ScoreMarkColour(pass)) pass.Glyph(*colour, slot, x, Add(y, -int64_t{offset}));
    return;
  }
  if (b >= 0x30) return;
  const auto colour = ScoreMarkColourBelow(pass);
  if (!colour) return;
  const int32_t below = Add(int64_t{y} + pass.U(pass.sm->staff_height()), offset);
  // These two kinds take two glyphs, 20 over 22 or 21 over 23. The formula further down would give
  // them 24 and 25, which are image slots.
  if (b == 0x28 || b == 0x29) {
    pass.Glyph(*colour, b == 0x28 ? 20 : 21, x, below);
    pass.Glyph(*colour, b == 0x28 ? 22 : 23, x, Add(below, pass.U(14000)));
    return;
  }
  const GlyphSlot slot = 16 + (b - 0x20);
  if (slot < kFirstImageSlot) pass.Glyph(*colour, slot, x, below);
}

void DrawRepeatControl(DrawPass& pass, Pos ev) {
  if (pass.cursor().nav_marks_hidden) return;
  const doc::StreamView& s = pass.stream();
  const uint8_t kind = doc::EventByte(s, ev, 1);
  if (kind > 3) return;  // the kind table has four entries
  // No early return without a colour: the running lines must start and stop on such a staff too,
  // so each drawing step tests the colour itself.
  const std::optional<uint8_t> colour = ScoreMarkColour(pass);
  Bracket b;
  b.x = pass.PenX();
  b.y = pass.ctx.staff_top_y;
  // The nudge of bytes 4-5 is read as two single nudges, x then y.
  const uint8_t nx = doc::EventByte(s, ev, 4, 0x40), ny = doc::EventByte(s, ev, 5, 0x40);
  b.x = Add(b.x, NudgeToPixels(pass.view, nx - doc::NUDGE_BIAS));
  b.y = Add(b.y, NudgeToPixels(pass.view, ny - doc::NUDGE_BIAS));
  const int32_t offset = pass.U(pass.sm->mark_offset);
  b.line_y = Add(int64_t{b.y} - pass.U(24000), -int64_t{offset});
  b.hook_bottom = Add(int64_t{b.y} - pass.U(9000), -int64_t{offset});
  const uint8_t b2 = doc::EventByte(s, ev, 2);
  const uint8_t b3 = doc::EventByte(s, ev, 3);
  MarkPassState& m = pass.marks;
  switch (kind) {
    case 0: {
      // The test comes down to b3 below 0x40, which opens a bracket; larger values close one.
      if ((b2 | b3 << 8) < 0x4000) {
        FinishLine(pass, m.volta, b.x);
        if (colour) Hook(pass, *colour, b, b.x);
        StartLine(m.volta, b.x, b.line_y);
        if (!colour) return;
        int32_t x = Add(b.x, pass.U(4000));
        // Bit n - 1 stands for pass n: b2 gives passes 1-7 and the low bits of b3 give 8 and 9.
        // With b2 = 5 and b3 = 1 the digits 1, 3 and 8 are drawn side by side.
        const uint32_t passes = (b2 & 0x7F) | (b3 & 3) << 7;
        for (int32_t n = 1; n <= 9; ++n) {
          if (!(passes & (1u << (n - 1)))) continue;
          const GlyphSlot slot = glyph_row::kRepeatDigits + n;
          pass.Glyph(*colour, slot, x, Add(b.y, -int64_t{offset}));
          x = Add(x, pass.GlyphWidth(slot));
        }
      } else {
        if (colour) {
          // With b2 = 1 the bracket ends without a hook, its line left open.
          if (b2 != 1) Hook(pass, *colour, b, Add(b.x, -int64_t{pass.U(500)}));
          LineEnd(pass, *colour, b);
        }
        // FinishLine draws only while on is set, so on is cleared after it. Left set,
        // StartRunningLines would carry the ended bracket on.
        FinishLine(pass, m.volta, b.x);
        m.volta.on = 0;
      }
      return;
    }
    case 1:
      if (b2 == 3) {
        if (colour) {
          Hook(pass, *colour, b, Add(b.x, -int64_t{pass.U(500)}));
          LineEnd(pass, *colour, b);
        }
        FinishLine(pass, m.loop, b.x);
        m.loop.on = 0;
        return;
      }
      // Any b2 other than 3 opens a loop, so a loop line still running is drawn up to here first.
      FinishLine(pass, m.loop, b.x);
      if (colour) Hook(pass, *colour, b, b.x);
      StartLine(m.loop, b.x, b.line_y);
      // Counts beyond the three loop marks have no glyph.
      if (colour && b2 < kLoopCountMarks) pass.Glyph(*colour, glyph_row::kRepeatControls + b2, b.x, Add(b.y, -int64_t{offset}));
      return;
    case 2:
      if (colour) DrawConditions(pass, *colour, b, kRepeatConditions, b2);
      return;
    default:
      if (colour) DrawConditions(pass, *colour, b, kLoopConditions, b2);
      return;
  }
}

void DrawPedal(DrawPass& pass, Pos ev) {
  const uint8_t b = doc::EventByte(pass.stream(), ev, 1);
  int32_t x = pass.PenX();
  int32_t y = Add(int64_t{pass.ctx.staff_top_y} + pass.U(pass.sm->staff_height()), pass.U(pass.sm->mark_offset));
  pass.ApplyEventNudge(ev, 2, x, y);
  pass.Glyph(kBlack, b == 8 ? glyph_row::kPedalMarks + 2 : glyph_row::kPedalMarks + (b & 1), x, y);
}

namespace {

// The cases are lengths less one: 0x7F is 128, 0x1F is 32. A length outside the list gets index 8.
int32_t TempoBeatIndex(uint8_t beat) {
  switch (beat) {
    case 0x7F: return 0;
    case 0x5F: return 1;
    case 0x3F: return 2;
    case 0x2F: return 3;
    case 0x1F: return 4;
    case 0x17: return 5;
    case 0x0F: return 6;
    default: return 8;
  }
}

}  // namespace

// A beat length of 32 leaves the tempo unscaled: factor 1024 and base 120 give 120 for beat 0x1F
// and 240 for 0x0F. The clamp keeps the result to two or three digits, which DrawTempo relies on.
int32_t TempoMarkBpm(uint8_t beat, int32_t factor, uint8_t base_tempo) {
  const int64_t bpm = int64_t{factor} * base_tempo * 32 / ((int64_t{beat} + 1) * 1024);
  return static_cast<int32_t>(std::clamp<int64_t>(bpm, 10, 999));
}

// Climbs the limits while the midpoint to the next one is below the tempo. With the default table,
// 120 passes 111 but not 125, stops at i = 11 and gives word 6, Allegretto. A tempo equal to a
// midpoint keeps the slower word.
std::u16string_view TempoTermWord(const doc::Document& doc, int32_t factor, uint8_t base_tempo) {
  std::array<uint8_t, 18> terms = kDefaultTempoTerms;
  if (const auto block = doc::GetTempoTermTable(doc)) {
    for (uint32_t i = 0; i < terms.size(); ++i) terms[i] = doc.U8(uint64_t{block->data} + i);
  }
  const int64_t v = int64_t{factor} * base_tempo / 1024;
  size_t i = 0;
  while (i < 17 && (terms[i] + terms[i + 1]) / 2 < v) ++i;
  return kTempoTermWords[17 - i];
}

void DrawTempo(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  const uint8_t beat = doc::EventByte(s, ev, 1);
  // The factor comes in steps of 7 bits: bytes 0 and 8 give 1024, which leaves the base tempo as
  // it is.
  const int32_t factor = doc::EventByte(s, ev, 2) | doc::EventByte(s, ev, 3) << 7;
  const uint8_t base = doc::SongHeader(pass.doc).Tempo();
  int32_t x = pass.PenX();
  int32_t y = pass.ctx.staff_top_y;
  pass.ApplyEventNudge(ev, 4, x, y);
  const int32_t offset = pass.U(pass.sm->mark_offset);
  const int32_t text_y = Add(int64_t{y} - pass.U(14000), -int64_t{offset});
  if (beat == 0) {
    DrawMarkText(pass.canvas, pass.view.zoom, kBlack, TempoTermWord(pass.doc, factor, base), x, text_y);
    return;
  }
  const GlyphSlot note = glyph_row::kTempoNoteValues + TempoBeatIndex(beat);
  pass.Glyph(kBlack, note, x, Add(y, -int64_t{offset}));
  const int32_t bpm = TempoMarkBpm(beat, factor, base);
  int32_t dx = Add(x, pass.GlyphWidth(note));
  const auto digit = [&](int32_t d) {
    const GlyphSlot slot = glyph_row::kTempoDigits + d;
    pass.Glyph(kBlack, slot, dx, text_y);
    dx = Add(dx, pass.GlyphWidth(slot));
  };
  if (bpm >= 100) digit(bpm / 100);
  digit(bpm / 10 % 10);
  digit(bpm % 10);
}

}  // namespace melodar::render
