// Note heads, dots, accidentals and ledger lines of chord columns; the step handlers.
#include <algorithm>
#include <array>

#include "core/doc/score_stream.h"
#include "render/draw_handlers.h"
#include "render/note_drawing.h"

namespace melodar::render {

using doc::Pos;

namespace {

// A length of 32 is a filled head without dots or flags. Length 100 misses the 112 row and takes
// 96: head kind 2 with one dot. The rows must stay in falling order, since the search stops at the
// first fit.
struct NoteValueRow {
  int32_t min_length;
  int32_t head_kind;
  int32_t dots;
};

// Searched from the top for the first row whose minimum is not above the length.
constexpr std::array<NoteValueRow, 23> kNoteValueTable = {{
    {256, 0, 0}, {224, 1, 2}, {192, 1, 1}, {128, 1, 0}, {112, 2, 2}, {96, 2, 1}, {64, 2, 0}, {56, 3, 2},
    {48, 3, 1},  {32, 3, 0},  {28, 3, 2},  {24, 3, 1},  {16, 3, 0},  {14, 3, 2}, {12, 3, 1}, {8, 3, 0},
    {7, 3, 2},   {6, 3, 1},   {4, 3, 0},   {3, 3, 1},   {2, 3, 0},   {1, 2, 0},  {0, 2, 0},
}};

// The index is the flag count: 12 is below 32 and 16 but reaches 8, at index 2, so it has two
// flags.
constexpr std::array<int32_t, 7> kFlagThresholds = {32, 16, 8, 4, 2, 1, 0};

// Accidental shapes by accidental 1-5: occupancy mask and the top of its range of codes (the
// range runs down to code - below).
struct AccidentalShape {
  // Each bit is one column of 2000 units; shifting the mask left by one moves the accidental one
  // column further from the heads.
  uint32_t mask;
  int32_t above;
  int32_t below;
};
// Indexed by accidental minus 1. The first row, placed at code 0x144, fills codes 0x142 to 0x147.
constexpr std::array<AccidentalShape, 5> kOrdinaryShapes = {{{0xF, 3, 2}, {0x7, 3, 0}, {0x7, 3, 2}, {0xF, 1, 0}, {0x1F, 3, 0}}};
constexpr std::array<AccidentalShape, 5> kAlternativeShapes = {{{0x3, 2, 1}, {0x3, 2, 0}, {0x3, 2, 1}, {0x7, 1, 0}, {0xF, 2, 0}}};

constexpr int32_t kGridWords = 770;
constexpr int32_t kFirstLimit = 639;
// The widest mask, 0x1F, still fits a 64-bit grid word when shifted by 32, so a higher limit needs
// checking against the word size.
constexpr int kMaxAccidentalColumn = 32;  // a column no note can need; ends a malformed search

constexpr GlyphSlot HeadSlot(bool percussion, bool alt, int32_t kind) {
  return (percussion ? glyph_row::kPercussionHeads : glyph_row::kNoteHeads) + (alt ? 4 : 0) + kind;
}

bool IsPercussionCode(uint8_t code) { return code == doc::EV_PERC_NOTE || code == doc::EV_TUPLET_PERC_NOTE; }
bool IsDrawnNoteCode(uint8_t code) {
  return code == doc::EV_NOTE || code == doc::EV_PERC_NOTE || code == doc::EV_TUPLET_NOTE || code == doc::EV_TUPLET_PERC_NOTE;
}

int32_t ColumnX(const DrawPass& pass) { return Wrap32(int64_t{pass.PenX()} + pass.notes.column.nudge); }

bool HasCode(const NoteColumnState& c, int32_t code) {
  return std::any_of(c.notes.begin(), c.notes.end(), [&](const ColumnNote& n) { return n.step == code; });
}

// The notes continuing an unbroken run from `code` downwards (or upwards), the note itself not
// counted; an odd count displaces the head.
bool IsDisplaced(const NoteColumnState& c, int32_t code, bool side_down) {
  int32_t count = 0;
  const int32_t dir = side_down ? 1 : -1;
  // Higher codes stand higher on the staff. With side_down and codes 0x144, 0x145 and 0x146 the
  // counts are 2, 1 and 0, so only 0x145 is displaced. Notes sharing a code count once and get the
  // same answer.
  for (int32_t k = code + dir; HasCode(c, k) && count < static_cast<int32_t>(kMaxColumnNotes); k += dir) ++count;
  return (count & 1) != 0;
}

// An explicit value turns the side round: a stem-down column with one is counted from its lowest
// note, as a plain stem-up column is.
bool EffectiveSideDown(const NoteColumnState& c) { return (c.stem_down != 0) != (c.explicit_value != 0); }

// Algorithms of the column: values, displacement flags and offsets.
void AnalyseColumn(DrawPass& pass, Pos ev) {
  // The steps build on each other: the D0 or D4 gives the stem side and lengths, these give the
  // head kind and reference head, and the displacement flags then decide the offsets. The results
  // stay in pass.notes.column for the other notes of the column, until `analysed` is cleared.
  const auto& s = pass.stream();
  NoteColumnState& c = pass.notes.column;
  c.first_note = ev;
  c.notes.clear();
  const auto step = ColumnStepOf(s, ev);
  c.step = step.value_or(0);
  for (Pos p = ev; s.At(p) != doc::EV_END && s.At(p) != doc::EV_STEP && s.At(p) != doc::EV_TUPLET_STEP;
       p = doc::SkipEvent(s, p)) {
    if (!IsColumnNoteCode(s.At(p)) || c.notes.size() >= kMaxColumnNotes) continue;
    c.notes.push_back({p, s.At(p), NoteStepCode(s, p), doc::EventByte(s, p, 2), doc::EventByte(s, p, 3)});
  }
  c.nudge = step ? NudgeToPixels(pass.view, doc::EventByte(s, *step, 4, doc::NUDGE_BIAS) - doc::NUDGE_BIAS) : 0;
  c.stem_down = step ? ColumnStemDownAt(pass, *step) : 0;
  // A two-column tremolo shows the value of both columns together on each.
  const int32_t nominal = TremoloHeadValue(pass).value_or(step ? StepLength(s, *step) : 32);
  // Zero means that no value is written; otherwise the length is the byte plus 1, so 63 stands for
  // 64.
  const uint8_t written = step ? doc::EventByte(s, *step, 3) : 0;
  c.explicit_value = written != 0;
  const NoteValue nv = LookUpNoteValue(nominal);
  c.head_kind = nv.head_kind;
  c.dots = nv.dots;
  c.reference_head = -1;
  if (c.explicit_value) {
    const NoteValue wv = LookUpNoteValue(written + 1);
    // The longer value gives the head and the larger count gives the dots: nominal 48 with written
    // 64 shows head kind 2, from 64, and one dot, from 48.
    const NoteValue big = written + 1 > nominal ? wv : nv;
    c.head_kind = big.head_kind;
    c.dots = std::max(nv.dots, wv.dots);
    // The reference head: the nominal value's head of the note the stem starts from.
    const ColumnNote* ref = nullptr;
    for (const ColumnNote& n : c.notes) {
      if (!ref || (c.stem_down ? n.step < ref->step : n.step > ref->step)) ref = &n;
    }
    if (ref) c.reference_head = HeadSlot(false, ref->alt_set(), nv.head_kind);
  }
  const bool side_down = EffectiveSideDown(c);
  c.any_displaced = c.normal_displaced = c.normal_undisplaced = 0;
  for (const ColumnNote& n : c.notes) {
    if (IsDisplaced(c, n.step, side_down)) {
      c.any_displaced = 1;
      if (!n.alt_set()) c.normal_displaced = 1;
    } else if (!n.alt_set()) {
      c.normal_undisplaced = 1;
    }
  }
  const auto U = [&](int32_t u) { return pass.U(u); };
  // A zero flag means that no ordinary head stands in that position, so the narrower choice falls
  // to the alternative head's own width.
  const auto W = [&](uint8_t flag) { return pass.GlyphWidth(HeadSlot(false, flag == 0, c.head_kind)); };
  const int32_t wref = c.reference_head >= 0 ? pass.GlyphWidth(c.reference_head) : 0;
  // These offsets follow the head positions of HeadX and must change with them. With the stem up,
  // undisplaced heads end about 7500 units from the column's x, so their left edge is 7500 less
  // the width. With the stem down they start at the column's x, and a displaced head reaches left
  // of it. Accidentals are then set leftwards from this offset.
  if (!c.stem_down) {
    if (!c.explicit_value) {
      c.accidental_offset = U(500) + U(7000) - W(c.normal_undisplaced);
    } else if (!c.any_displaced) {
      c.accidental_offset = U(500) + U(7000) - wref;
    } else {
      c.accidental_offset = U(500) + U(7000) - wref + U(500) - W(c.normal_displaced);
    }
  } else if (!c.explicit_value) {
    c.accidental_offset = c.any_displaced ? U(500) - W(c.normal_displaced) : 0;
  } else {
    c.accidental_offset = wref - W(c.normal_undisplaced);
  }
  c.dot_offset = 0;
  // The dots stand 3000 units past the right edge of the rightmost heads. For a plain stem-up
  // column that edge is at 7500 units, or at 7000 plus the head width once a head is displaced to
  // the right.
  if (c.dots > 0) {
    if (!c.stem_down) {
      if (c.explicit_value) {
        c.dot_offset = U(500) + U(7000) - wref + W(c.normal_undisplaced) + U(3000);
      } else if (!c.any_displaced) {
        c.dot_offset = U(500) + U(7000) + U(3000);
      } else {
        c.dot_offset = U(7000) + W(c.normal_displaced) + U(3000);
      }
    } else if (!c.explicit_value) {
      c.dot_offset = W(c.normal_undisplaced) + U(3000);
    } else if (!c.any_displaced) {
      c.dot_offset = wref + U(3000);
    } else {
      c.dot_offset = -U(500) + wref + W(c.normal_displaced) + U(3000);
    }
  }
  c.analysed = true;
}

int32_t HeadX(const DrawPass& pass, const ColumnNote& n, bool displaced, GlyphSlot slot) {
  const NoteColumnState& c = pass.notes.column;
  const auto U = [&](int32_t u) { return pass.U(u); };
  const int32_t base = ColumnX(pass);
  const int32_t w = pass.GlyphWidth(slot);
  const int32_t wref = c.reference_head >= 0 ? pass.GlyphWidth(c.reference_head) : 0;
  // Breves and wholes have no stem to line up with, so they are centred 4000 units from the
  // column's x. A displaced head is set beside an ordinary head of that kind, on the left or right
  // by the effective side.
  if (c.head_kind <= 1) {
    const int32_t centre = base + U(4000);
    const int32_t wn = pass.GlyphWidth(HeadSlot(false, false, c.head_kind));
    if (!displaced) return centre - w / 2;
    return EffectiveSideDown(c) ? centre - wn / 2 - w : centre + wn / 2;
  }
  (void)n;
  if (!c.stem_down) {
    // Undisplaced heads share a right edge whatever their width, while a displaced one starts
    // beyond the stem. With base 100, U(500) = 1, U(7000) = 14 and a width of 14, they start at
    // 102 and 114.
    if (!c.explicit_value) return displaced ? base + U(7000) : base + U(500) + U(7000) - w + 1;
    return displaced ? base + U(500) + U(7000) - wref + U(500) - w + 1 : base + U(500) + U(7000) - wref + 1;
  }
  if (!c.explicit_value) return displaced ? base + U(500) - w + 1 : base;
  return displaced ? base - U(500) + wref : base + wref - w;
}

void DrawNoteDots(DrawPass& pass, const ColumnNote& n, int32_t head_y) {
  const NoteColumnState& c = pass.notes.column;
  if (c.dots <= 0) return;
  int32_t y = head_y + pass.U(1500);
  if ((n.step & 1) == 0) {
    // Even codes lie on lines, so the dot moves to a space, by default the one above. It goes down
    // when a note at step + 1 holds that space, or when notes at step + 2 and step + 3 do: the dot
    // of step + 2 is then itself pushed down into it.
    const bool down = HasCode(c, n.step + 1) || (HasCode(c, n.step + 2) && HasCode(c, n.step + 3));
    y += down ? pass.U(3000) : -pass.U(3000);
  }
  const GlyphSlot slot = n.alt_set() ? glyph_row::kDots + 1 : glyph_row::kDots;
  const int32_t x = ColumnX(pass) + c.dot_offset;
  if (c.dots >= 2) pass.Glyph(kBlack, slot, x + pass.U(3000), y);
  pass.Glyph(kBlack, slot, x, y);
}

// Bit grid of the accidental columns taken at each code; codes outside it take nothing.
class AccidentalGrid {
 public:
  bool Meets(const AccidentalShape& sh, int32_t code, uint64_t bits) const {
    // Near code 0 the span can run below the grid, so each word is range-checked before it is
    // read.
    for (int32_t k = code - sh.below; k <= code + sh.above; ++k) {
      if (k >= 0 && k < kGridWords && (words_[static_cast<size_t>(k)] & bits)) return true;
    }
    return false;
  }
  void Set(const AccidentalShape& sh, int32_t code, uint64_t bits) {
    for (int32_t k = code - sh.below; k <= code + sh.above; ++k) {
      if (k >= 0 && k < kGridWords) words_[static_cast<size_t>(k)] |= bits;
    }
  }

 private:
  std::array<uint64_t, kGridWords> words_{};
};

const AccidentalShape* ShapeOf(const ColumnNote& n) {
  const uint8_t a = n.flags & doc::NOTE_ACCIDENTAL_MASK;
  if (a < 1 || a > 5) return nullptr;  // no glyph for 6 and 7
  return &(n.alt_set() ? kAlternativeShapes : kOrdinaryShapes)[a - 1];
}

// The accidental column of `target`: the higher notes' accidentals take the columns first.
int AccidentalColumn(const NoteColumnState& c, const ColumnNote& target) {
  // Replays the placement from an empty grid for each target, so the result does not depend on the
  // order in which notes are drawn. Two accidentals of the first ordinary shape at 0x146 and 0x144
  // overlap in codes 0x144 to 0x147: the upper takes shift 0, and the lower must clear mask 0xF
  // and takes shift 4. At 0x146 and 0x13F the spans do not meet and both take 0.
  AccidentalGrid grid;
  int32_t limit = kFirstLimit;
  for (size_t round = 0; round <= c.notes.size(); ++round) {
    const ColumnNote* pick = nullptr;
    for (const ColumnNote& n : c.notes) {
      if (!IsDrawnNoteCode(n.code) || !ShapeOf(n) || n.step > limit) continue;
      if (!pick || n.step > pick->step) pick = &n;
    }
    if (!pick) return 0;
    const AccidentalShape& sh = *ShapeOf(*pick);
    int shift = 0;
    while (shift < kMaxAccidentalColumn && grid.Meets(sh, pick->step, uint64_t{sh.mask} << shift)) ++shift;
    if (pick->pos == target.pos) return shift;
    grid.Set(sh, pick->step, uint64_t{sh.mask} << shift);
    // Moves below the code just placed, so the picks only go down and notes sharing a code take
    // one place in the grid.
    limit = pick->step - 1;
  }
  return 0;
}

// On drum staves a note's accidental only spells its drum-map row for the playback; no
// accidental stands before a percussion head either.
bool ShowsAccidentals(const DrawPass& pass, const ColumnNote& n) {
  return !pass.IsPercussion() && !IsPercussionCode(n.code);
}

void DrawNoteAccidental(DrawPass& pass, const ColumnNote& n, int32_t head_y) {
  const uint8_t a = n.flags & doc::NOTE_ACCIDENTAL_MASK;
  if (a == 0 || a > 5 || !ShowsAccidentals(pass, n)) return;
  const NoteColumnState& c = pass.notes.column;
  // A note past the column's table stands alone.
  const bool listed = std::any_of(c.notes.begin(), c.notes.end(), [&](const ColumnNote& m) { return m.pos == n.pos; });
  const int shift = listed ? AccidentalColumn(c, n) : 0;
  // Five ordinary glyphs come first and five alternative ones follow: accidental 1 is slot
  // kAccidentals, or kAccidentals + 5 when the alternative is set.
  const GlyphSlot slot = (n.alt_set() ? glyph_row::kAccidentals + 4 : glyph_row::kAccidentals - 1) + a;
  // Glyph x is a left edge, so the glyph's width is taken off as well, and a further 2000 units
  // keep it clear of the heads.
  const int32_t x = Wrap32(int64_t{ColumnX(pass)} + c.accidental_offset - int64_t{shift} * pass.U(2000) -
                           pass.GlyphWidth(slot) - pass.U(2000));
  pass.Glyph(kBlack, slot, x, head_y);
}

void DrawNoteEvent(DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  const uint8_t code = s.At(ev);
  NoteColumnState& c = pass.notes.column;
  DrawTremoloStrokes(pass, ev);
  // When the pending run takes the note, its head, accidental, dots and ties are skipped, but a
  // tuplet note must still be tracked or the bracket would miss it.
  if (DrawPendingRun(pass, ev)) {
    if (code == doc::EV_TUPLET_NOTE || code == doc::EV_TUPLET_PERC_NOTE) TrackTupletMember(pass, ev);
    return;
  }
  if (!c.analysed) AnalyseColumn(pass, ev);
  // Read afresh from the event, not looked up in c.notes, because a note past kMaxColumnNotes is
  // not in that list and is still drawn.
  ColumnNote n{ev, code, NoteStepCode(s, ev), doc::EventByte(s, ev, 2), doc::EventByte(s, ev, 3)};
  const bool displaced = IsDisplaced(c, n.step, EffectiveSideDown(c));
  const int32_t head_y = pass.StaffStepY(n.step);
  // Drawn before the head, so that the head lies over the lines.
  DrawLedgerLinesAt(pass, n.step, ColumnX(pass));
  DrawNoteAccidental(pass, n, head_y);
  const GlyphSlot slot = HeadSlot(IsPercussionCode(code), n.alt_set(), c.head_kind);
  pass.Glyph(NoteColour(pass, ev), slot, HeadX(pass, n, displaced, slot), head_y);
  DrawNoteDots(pass, n, head_y);
  if (code == doc::EV_NOTE || code == doc::EV_TUPLET_NOTE) {
    if (n.flags & doc::NOTE_TIE_START) DrawTieStart(pass, ev);
    if (n.flags & doc::NOTE_TIE_END) DrawTieEnd(pass, ev);
  }
  if (code == doc::EV_TUPLET_NOTE || code == doc::EV_TUPLET_PERC_NOTE) TrackTupletMember(pass, ev);
}

}  // namespace

bool IsColumnNoteCode(uint8_t code) {
  return IsDrawnNoteCode(code) || code == doc::EV_TAB_NOTE || code == doc::EV_TUPLET_TAB_NOTE;
}

int32_t NoteStepCode(const doc::StreamView& s, Pos ev) {
  const uint8_t step = doc::EventByte(s, ev, 1);
  const uint8_t code = s.At(ev);
  if (code == doc::EV_TAB_NOTE || code == doc::EV_TUPLET_TAB_NOTE) return 0x100 + step;
  // Step 0x44 becomes 0x244 one row up, 0x44 one row down and 0x144 on its own staff. The rows are
  // 0x100 apart, so notes of different rows can be compared in one column.
  switch (doc::EventByte(s, ev, 3) & doc::NOTE_ATTR_PARTNER_MASK) {
    case 0x20: return 0x200 + step;
    case 0x40: return step;
    default: return 0x100 + step;
  }
}

std::optional<Pos> ColumnStepOf(const doc::StreamView& s, Pos from) {
  for (Pos p = from; s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    if (s.At(p) == doc::EV_STEP || s.At(p) == doc::EV_TUPLET_STEP) return p;
  }
  return std::nullopt;
}

// The top bit is not part of the length: 0x1F and 0x9F both give 32, and the range is 1 to 128.
int32_t StepByteLength(const doc::StreamView& s, Pos step) { return (doc::EventByte(s, step, 1) & 0x7F) + 1; }

uint8_t NoteColour(const DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  const uint8_t code = s.At(ev);
  const bool note = IsColumnNoteCode(code) || code == 0xC3;
  if (!note || !(doc::EventByte(s, ev, 2) & doc::NOTE_CUE)) return kBlack;
  return pass.view.PageLayout() ? kBlack : kBlue;
}

NoteValue LookUpNoteValue(int32_t length) {
  for (const NoteValueRow& r : kNoteValueTable) {
    // The last row's minimum is 0, so only a negative length gets past the loop.
    if (r.min_length <= length) return {r.head_kind, r.dots};
  }
  return {kNoteValueTable.back().head_kind, kNoteValueTable.back().dots};
}

int32_t FlagCount(int32_t length) {
  for (size_t i = 0; i < kFlagThresholds.size(); ++i) {
    if (kFlagThresholds[i] <= length) return static_cast<int32_t>(i);
  }
  return 0;  // negative lengths do not occur; nothing to flag
}

void DrawLedgerLinesAt(DrawPass& pass, int32_t code, int32_t x) {
  if (pass.IsTab()) return;
  const auto U = [&](int32_t u) { return pass.U(u); };
  // The low byte is the step and the rest names the staff row. Step 0x44 is the top line; two
  // steps make one line distance of 6000 units.
  const int32_t step = code & 0xFF;
  const int32_t left = x - U(2000);
  const int32_t right = x - U(2000) + U(12000) - 1;
  if (left >= pass.ctx.view_limit_x || right < 0) return;
  const auto line = [&](int32_t y) { pass.FillRect(left, y, right, y + U(500)); };
  // The top line's upper edge on the staff the code names.
  const int32_t top = pass.StaffStepY((code & ~0xFF) | 0x44) - U(250);
  if ((pass.staff_type & 0xF07F) == 0x2011) {
    // At most one ledger line on each side: steps 2 and 3 away share it, and steps further out get
    // none.
    if (step == 0x44 - 2 || step == 0x44 - 3) line(top + U(6000));
    if (step == 0x44 + 2 || step == 0x44 + 3) line(top - U(6000));
    return;
  }
  // Every other staff kind counts its lines as a five-line staff does: the drum staves too,
  // whose notes stand far above and below them.
  const int32_t below = 0x44 - step;
  if (below >= 10 && below < 24) {
    // The bottom line is 8 steps down, so the first ledger line is due at 10. At 13 below, (13 -
    // 10) / 2 + 1 = 2 lines stand 30000 and 36000 units under the top line.
    for (int32_t i = 1; i <= (below - 10) / 2 + 1; ++i) line(top + U(24000) + i * U(6000));
  }
  const int32_t above = step - 0x44;
  if (above >= 2 && above < 16) {
    for (int32_t i = 1; i <= (above - 2) / 2 + 1; ++i) line(top - i * U(6000));
  }
}

void DrawNote(DrawPass& pass, Pos ev) { DrawNoteEvent(pass, ev); }
void DrawPercNote(DrawPass& pass, Pos ev) { DrawNoteEvent(pass, ev); }
void DrawTupletNote(DrawPass& pass, Pos ev) { DrawNoteEvent(pass, ev); }
void DrawTupletPercNote(DrawPass& pass, Pos ev) { DrawNoteEvent(pass, ev); }

void DrawStepEvent(DrawPass& pass, Pos) {
  pass.StaffLinesStart(pass.PenX());
  pass.ctx.first_column_pending = 0;
  FinishTremoloColumn(pass);
}

void DrawTupletStep(DrawPass& pass, Pos) {
  // Cleared at the end of each tuplet column, so that the next column starts with no member seen.
  pass.notes.tuplet.member_seen = false;
  pass.StaffLinesStart(pass.PenX());
  pass.ctx.first_column_pending = 0;
  FinishTremoloColumn(pass);
}

}  // namespace melodar::render
