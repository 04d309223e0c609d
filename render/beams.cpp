// Stems, flags and beams: the pre-pass that groups the notes of a staff under beams and draws
// each group when its first note is met, so that the heads drawn later know their stem side.
#include <algorithm>
#include <array>

#include "core/doc/header_blocks.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"
#include "render/note_drawing.h"

namespace melodar::render {

using doc::Pos;

namespace {

constexpr int32_t kBeamLevels = 4;
constexpr std::array<int32_t, 3> kInnerThresholds = {16, 8, 4};  // levels 2, 3, 4
constexpr std::array<int32_t, 3> kPartialUnits = {8, 4, 2};

struct BeatGroup {
  int32_t begin = 0, end = 256;
  int32_t at = 0;  // the position reduced into the record's measure
};

// The beat group of the meter record in force that holds `pos`; the built-in one group per 256
// while the default grouping is on. A record of length 0 or without a boundary above the
// position falls back to the whole measure.
BeatGroup FindBeatGroup(const DrawPass& pass, int32_t pos) {
  const LayoutCursor& c = pass.walk->cursor();
  if (c.default_beat_grouping || !c.meter_record) return {0, 256, pos % 256};
  const Pos rec = *c.meter_record;
  const int32_t length = pass.doc.U16(rec);
  if (length == 0) return {0, 256, pos % 256};
  const int32_t at = pos % length;
  int32_t prev = 0;
  for (uint32_t i = 1; i < 9; ++i) {
    const int32_t b = pass.doc.U16(uint64_t{rec} + 2 * i);
    if (b > at) return {prev, b, at};
    prev = b;
  }
  return {prev, std::max(prev + 1, length), at};
}

bool EndsGroup(uint8_t code) {
  switch (code) {
    case doc::EV_CLEF:
    case doc::EV_KEY_ACCIDENTAL:
    case doc::EV_TIME_SIGNATURE:
    case doc::EV_BAR_LINE:
    case doc::EV_SPACE:
    case doc::EV_MEASURE_WIDTH:
    case doc::EV_END:
      return true;
    default:
      return false;
  }
}

int32_t StepShare(const doc::StreamView& s, Pos step) {
  return s.At(step) == doc::EV_TUPLET_STEP ? static_cast<int32_t>(TupletStepNoteLengths(s, step))
                                           : StepByteLength(s, step);
}

int32_t ExtraLevel(int32_t length) { return length >= 8 ? 0 : length >= 4 ? 1 : 2; }

bool BeamOptionsPlain(const DrawPass& pass) {
  const auto hb = doc::GetBeamOptions(pass.doc);
  return hb && pass.doc.U8(hb->data) == 1;
}

// A column's notes: the lowest and highest stem codes.
void ReadColumnCodes(const doc::StreamView& s, Pos first, BeamColumn& col, std::vector<int32_t>& all) {
  col.low = INT32_MAX;
  col.high = INT32_MIN;
  for (Pos p = first; s.At(p) != doc::EV_END && s.At(p) != doc::EV_STEP && s.At(p) != doc::EV_TUPLET_STEP;
       p = doc::SkipEvent(s, p)) {
    if (!IsColumnNoteCode(s.At(p))) continue;
    int32_t code = NoteStepCode(s, p);
    if (s.At(p) == doc::EV_TAB_NOTE || s.At(p) == doc::EV_TUPLET_TAB_NOTE) code = 0x100 + 0x44 + 2 * ((code & 0xFF) - 0x44);
    col.low = std::min(col.low, code);
    col.high = std::max(col.high, code);
    all.push_back(code);
  }
}

struct Extent {
  std::vector<BeamColumn> columns;
  std::vector<int32_t> codes;
  Pos end = 0;
};

// The columns of the group that starts at `first` (Algorithm 2).
Extent FindGroupExtent(DrawPass& pass, Pos first, BeatGroup beat) {
  const auto& s = pass.stream();
  LayoutWalk& w = *pass.walk;
  Extent ex;
  const int32_t start_pos = pass.notes.beam.measure_pos;
  int32_t pos = start_pos;
  int32_t time = 0;
  bool column_open = false;
  bool end_after_next = pass.walk->cursor().beam_break_pending != 0;
  bool stop = false;
  // Under a two-column tremolo the group runs to its end whatever the lengths.
  const BeamGroupState& b = pass.notes.beam;
  const bool tremolo = b.tremolo_mode != 0;
  // A position as the meter record counts it.
  const auto rec_pos = [&](int32_t p) { return p - start_pos + beat.at; };
  for (Pos p = first; !stop && ex.columns.size() < kMaxBeamColumns; p = doc::SkipEvent(s, p)) {
    const uint8_t code = s.At(p);
    if (EndsGroup(code) || (tremolo && p >= b.tremolo_end)) break;
    if (code == doc::EV_LAYOUT_SETTING) {
      const uint8_t kind = doc::EventByte(s, p, 1);
      if (kind == 3) break;
      if (kind == 4 && doc::EventByte(s, p, 2) == 1) end_after_next = true;
      continue;
    }
    if (code == doc::EV_STEP || code == doc::EV_TUPLET_STEP) {
      pos += StepShare(s, p);
      time += w.StepEventTimeUnits(p);
      column_open = false;
      continue;
    }
    const bool rest = code == doc::EV_REST || code == doc::EV_TUPLET_REST;
    if ((!rest && !IsColumnNoteCode(code)) || column_open) continue;
    column_open = true;
    const auto step = ColumnStepOf(s, p);
    if (!step) break;
    const int32_t len = StepByteLength(s, *step);
    if (rest) {
      if (len >= 32 && !tremolo) break;
      continue;
    }
    const bool first_column = ex.columns.empty();
    if (!tremolo && !first_column && (len >= 32 || rec_pos(pos) + StepShare(s, *step) > beat.end)) break;
    BeamColumn col;
    col.first = p;
    col.step = *step;
    col.length = len;
    col.time_x = JustifyX(pass.view, Wrap32(int64_t{w.cursor().time_position} + time)) -
                 JustifyX(pass.view, w.cursor().time_position);
    col.nudge = NudgeToPixels(pass.view, doc::EventByte(s, *step, 4, doc::NUDGE_BIAS) - doc::NUDGE_BIAS);
    col.measure_pos = pos;
    col.stem_adjust = doc::GetStemAdjust(s, *step);
    const uint8_t written = doc::EventByte(s, *step, 3);
    col.explicit_value = written ? written + 1 : 0;
    ReadColumnCodes(s, p, col, ex.codes);
    ex.columns.push_back(col);
    ex.end = *step;
    if (tremolo) continue;
    if (first_column && len >= 32) break;  // a long note stands alone
    if (end_after_next) break;
  }
  return ex;
}

struct EndCodes {
  int32_t left = 0, right = 0;
};

// A falling line of stems up (F >= L): the left end high, the right end at most 2 lower.
EndCodes FallingEndCodes(int32_t F, int32_t Fl, int32_t L, int32_t Ll, int32_t M) {
  EndCodes e;
  if (F - L > 2) {
    e.left = std::max(F + Fl, M);
    e.right = e.left - 2;
    if (e.right < L + Ll) {
      const int32_t d = L + Ll - e.right;
      e.left += d, e.right += d;
    }
  } else {
    const int32_t g = std::max(Fl, Ll);
    e.left = std::max(g + F, M);
    e.right = g + L + (M > g + F ? M - (g + F) : 0);
  }
  return e;
}

// Algorithm 4 for stems up; stems down run it on negated codes.
EndCodes UpEndCodes(int32_t F, int32_t Fl, int32_t L, int32_t Ll, bool has_middle, int32_t Mx, int32_t M,
                    int32_t floor) {
  EndCodes e;
  if (!has_middle) Mx = INT32_MIN / 2, M = INT32_MIN / 2;
  if ((F < L && Mx >= L) || (F >= L && Mx >= F)) {
    e.left = e.right = std::max({F + Fl, M, L + Ll});
  } else if (F >= L) {
    e = FallingEndCodes(F, Fl, L, Ll, M);
  } else {
    const EndCodes r = FallingEndCodes(L, Ll, F, Fl, M);  // rising: the same, mirrored
    e.left = r.right, e.right = r.left;
  }
  e.left = std::max(e.left, floor);
  e.right = std::max(e.right, floor);
  return e;
}

EndCodes BeamEndCodes(const DrawPass& pass, const std::vector<BeamColumn>& cols, bool down) {
  const BeamColumn& f = cols.front();
  const BeamColumn& l = cols.back();
  const int32_t sign = down ? -1 : 1;
  const auto extreme = [&](const BeamColumn& c) { return down ? -c.low : c.high; };
  bool has_middle = cols.size() > 2;
  int32_t Mx = INT32_MIN, M = INT32_MIN;
  for (size_t i = 1; i + 1 < cols.size(); ++i) {
    Mx = std::max(Mx, extreme(cols[i]));
    M = std::max(M, extreme(cols[i]) + ExtraLevel(cols[i].length));
  }
  const int32_t limit = down ? -pass.sm->f[9] : pass.sm->f[12];
  EndCodes e = UpEndCodes(extreme(f), ExtraLevel(f.length), extreme(l), ExtraLevel(l.length), has_middle, Mx, M, limit);
  e.left = sign * e.left + f.stem_adjust;
  e.right = sign * e.right + l.stem_adjust;
  return e;
}

// The y of a stem-end code: measured on the staff the code names.
int32_t CodeY(const DrawPass& pass, int32_t code, bool down) {
  const auto U = [&](int32_t u) { return pass.U(u); };
  const int32_t side = down ? U(500) - U(250) : U(250);
  if (code >= 0x180 || code < 0x80) return pass.StaffStepY(code) - U(250) + side;
  return Wrap32(int64_t{pass.ctx.staff_top_y} + U((0x144 - code) * pass.sm->f[18]) + side);
}

int32_t ColumnX(const DrawPass& pass, const BeamColumn& c) {
  return Wrap32(int64_t{pass.notes.beam.pen_x} + c.time_x + c.nudge);
}

int32_t StemX(const DrawPass& pass, const BeamColumn& c, bool down) {
  return Wrap32(int64_t{ColumnX(pass, c)} + pass.U(down ? pass.sm->f[2] : pass.sm->f[1]));
}

void Quad(DrawPass& pass, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness) {
  auto& pt = pass.ctx.polygon_points;
  pt[0] = {x1, y1};
  pt[1] = {x2, y2};
  pt[2] = {x2, y2 + thickness};
  pt[3] = {x1, y1 + thickness};
  pass.FillPolygon(4);
}

void DrawFlag(DrawPass& pass, const BeamColumn& c, bool down, int32_t length, int32_t x, int32_t y) {
  const int32_t n = FlagCount(length);
  if (n == 0) return;
  pass.Glyph(kBlack, (down ? glyph_row::kFlagsDown : glyph_row::kFlagsUp) - 1 + n, x, y);
  (void)c;
}

int32_t FilledHeadWidth(const DrawPass& pass) { return pass.GlyphWidth(glyph_row::kNoteHeads + 3); }

// The nominal value's head width of the column, for the second stem.
int32_t ReferenceHeadWidth(const DrawPass& pass, const BeamColumn& c) {
  return pass.GlyphWidth(glyph_row::kNoteHeads + LookUpNoteValue(c.length).head_kind);
}

void DrawRowMarks(DrawPass& pass, const BeamColumn& c, bool down, int32_t stem_x) {
  const auto& s = pass.stream();
  const BeamGroupState& b = pass.notes.beam;
  for (Pos p = c.first; s.At(p) != doc::EV_END && p < c.step; p = doc::SkipEvent(s, p)) {
    if (s.At(p) != doc::EV_PERC_NOTE && s.At(p) != doc::EV_TUPLET_PERC_NOTE) continue;
    const uint8_t row = doc::EventByte(s, p, 4);
    if (row == 0 || row > 2) continue;  // rows past the table have no mark
    const GlyphSlot slot = (down ? glyph_row::kStemEndMarks + 3 : glyph_row::kStemEndMarks) + row;
    const int32_t y = b.LineY(stem_x) + (down ? pass.U(4000) : -pass.U(4000));
    pass.Glyph(kBlack, slot, stem_x - pass.GlyphWidth(slot) / 2, y);
  }
}

void DrawStem(DrawPass& pass, const BeamColumn& c, bool down) {
  if (c.length >= 128) return;
  // A tremolo between two columns of a whole note or more together has no stems.
  if (pass.notes.beam.tremolo_mode != 0 && TremoloHeadValue(pass).value_or(0) >= 128) return;
  const auto U = [&](int32_t u) { return pass.U(u); };
  const BeamGroupState& b = pass.notes.beam;
  const int32_t x = StemX(pass, c, down);
  const int32_t x2 = x + U(500) - 1;
  auto& pt = pass.ctx.polygon_points;
  // On tablature, and with a second written value, the stem starts from the note nearest the
  // beam; tablature stems stop short of the fret numbers (SM[0]).
  const bool tab = pass.IsTab();
  int32_t from_code = c.explicit_value || tab ? (down ? c.low : c.high) : (down ? c.high : c.low);
  if (tab) from_code = 0x100 + 0x44 + (from_code - 0x144) / 2;  // back to the string line
  const int32_t gap = U(pass.sm->f[0]);
  // A stem reversed in a split group reaches through the primary beam to its far edge.
  const int32_t through = down == b.stem_down ? 0 : U(2999);
  if (!down) {
    const int32_t bottom = pass.StaffStepY(from_code) - gap;
    pt[0] = {x, b.LineY(x) + 1 - through};
    pt[1] = {x2, b.LineY(x2) + 1 - through};
    pt[2] = {x2, bottom};
    pt[3] = {x, bottom};
  } else {
    const int32_t top = pass.StaffStepY(from_code) + gap;
    pt[0] = {x, top};
    pt[1] = {x2, top};
    pt[2] = {x2, b.LineY(x2) - 1 + through};
    pt[3] = {x, b.LineY(x) - 1 + through};
  }
  pass.FillPolygon(4);
  if (c.explicit_value && !pass.IsTab()) {
    const int32_t v = c.explicit_value;
    const int32_t extra = v < 4 ? U(6000) : v < 8 ? U(3000) : 0;
    const int32_t wref = ReferenceHeadWidth(pass, c);
    const int32_t cx = ColumnX(pass, c);
    if (!down) {
      const int32_t sx = cx + U(500) + U(7000) - wref + 1;
      const int32_t top = pass.StaffStepY(c.high);
      const int32_t end = pass.StaffStepY(c.low) + U(20999) + extra;
      pass.FillRect(sx, top, sx + U(500) - 1, end);
      DrawFlag(pass, c, true, v, sx, end);
    } else {
      const int32_t sx = cx - U(500) + wref - 1;
      const int32_t bottom = pass.StaffStepY(c.low);
      const int32_t end = pass.StaffStepY(c.high) - U(20999) - extra;
      pass.FillRect(sx, end, sx + U(500) - 1, bottom);
      DrawFlag(pass, c, false, v, cx - FilledHeadWidth(pass) + wref, end);
    }
  }
  DrawRowMarks(pass, c, down, x);
}

// One beam segment `level` levels from the primary beam, from x1 to x2: towards the group's
// notes, or on the far side of the primary beam for the reversed stems of a split group.
void DrawBeamSegment(DrawPass& pass, int32_t level, int32_t x1, int32_t x2, bool far_side = false) {
  const BeamGroupState& b = pass.notes.beam;
  const bool down = b.stem_down;
  const int32_t shift = level == 1 ? 0 : pass.U(pass.sm->f[static_cast<size_t>(19 + level - 1)]);
  const int32_t towards = (down != far_side) ? -shift : shift;
  const int32_t thick = down ? pass.U(pass.sm->f[16]) + 1 : pass.U(pass.sm->f[15]) - 1;
  Quad(pass, x1, b.LineY(x1) + towards, x2, b.LineY(x2) + towards, thick);
}

enum class Partial : uint8_t { None, Left, Right };

using Runs = std::vector<std::array<int32_t, 3>>;

// The runs of levels 2-4: a run id per column and level, -1 outside every run.
Runs InnerRuns(const DrawPass& pass, const BeatGroup& beat) {
  const auto& cols = pass.notes.beam.columns;
  const size_t n = cols.size();
  const bool plain = BeamOptionsPlain(pass);
  const bool all_equal = std::all_of(cols.begin(), cols.end(), [&](const BeamColumn& c) { return c.length == cols[0].length; });
  const int32_t beat_len = beat.end - beat.begin;
  const int32_t unit = (beat_len % 32 == 0 && beat_len >= 64)   ? 32
                       : (beat_len % 16 == 0 && beat_len >= 32) ? 16
                       : (beat_len % 8 == 0 && beat_len >= 16)  ? 8
                                                                : 4;
  Runs run(n, {-1, -1, -1});
  for (int32_t li = 0; li < 3; ++li) {
    int32_t id = -1;
    for (size_t i = 0; i < n; ++i) {
      if (cols[i].length >= kInnerThresholds[static_cast<size_t>(li)] ||
          (li > 0 && run[i][static_cast<size_t>(li - 1)] < 0)) {
        continue;
      }
      bool cut = i == 0 || run[i - 1][static_cast<size_t>(li)] < 0;
      if (!cut && li > 0) cut = run[i][static_cast<size_t>(li - 1)] != run[i - 1][static_cast<size_t>(li - 1)];
      if (!cut && !plain) {
        if (li == 0) {
          if (!all_equal || cols[0].length < 8) cut = (cols[i].measure_pos - beat.begin) % unit == 0;
        } else {
          cut = cols[i].measure_pos % 16 == 0;
        }
      }
      if (cut) ++id;
      run[i][static_cast<size_t>(li)] = id;
    }
  }
  return run;
}


// Algorithm 9: the inner beams, level by level, with the partial beams of single columns.
void DrawInnerBeams(DrawPass& pass, const BeatGroup& beat) {
  const BeamGroupState& b = pass.notes.beam;
  const auto& cols = b.columns;
  const size_t n = cols.size();
  const Runs run = InnerRuns(pass, beat);
  std::vector<std::array<Partial, 3>> side(n, {Partial::None, Partial::None, Partial::None});
  const auto x_of = [&](size_t i) { return StemX(pass, cols[i], cols[i].stem_down); };
  // Split groups: each run lies on the side its columns point to, its depth counted per side.
  std::vector<std::array<bool, 3>> far(n, {false, false, false});
  for (int32_t li = 0; li < 3; ++li) {
    const int32_t level = li + 2;
    // Draw each run.
    for (size_t i = 0; i < n;) {
      const int32_t r = run[i][static_cast<size_t>(li)];
      if (r < 0) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j + 1 < n && run[j + 1][static_cast<size_t>(li)] == r) ++j;
      // On the far side when no column of the run points the group's way.
      bool is_far = true;
      for (size_t k = i; k <= j; ++k) is_far &= cols[k].stem_down != b.stem_down;
      int32_t depth = 2;
      for (int32_t lower = 0; lower < li; ++lower) depth += far[i][static_cast<size_t>(lower)] == is_far;
      for (size_t k = i; k <= j; ++k) far[k][static_cast<size_t>(li)] = is_far;
      (void)level;
      if (j > i) {
        DrawBeamSegment(pass, depth, x_of(i), x_of(j) + pass.U(500), is_far);
      } else {
        // The enclosing runs of the levels above.
        const auto enclosing = [&](int32_t upper, size_t& first, size_t& last) {
          const int32_t ur = run[i][static_cast<size_t>(upper)];
          first = last = i;
          while (first > 0 && run[first - 1][static_cast<size_t>(upper)] == ur) --first;
          while (last + 1 < n && run[last + 1][static_cast<size_t>(upper)] == ur) ++last;
        };
        Partial p = Partial::None;
        if (li > 0) {
          size_t f = 0, l = 0;
          enclosing(li - 1, f, l);
          if (f == l && side[i][static_cast<size_t>(li - 1)] != Partial::None) p = side[i][static_cast<size_t>(li - 1)];
        }
        if (p == Partial::None && i == 0) p = Partial::Right;
        if (p == Partial::None && i == n - 1) p = Partial::Left;
        for (int32_t upper = 0; p == Partial::None && upper < li; ++upper) {
          size_t f = 0, l = 0;
          enclosing(upper, f, l);
          if (f == l) continue;
          if (i == f) p = Partial::Right;
          else if (i == l) p = Partial::Left;
        }
        if (p == Partial::None) {
          const int32_t u2 = 2 * kPartialUnits[static_cast<size_t>(li)];
          p = cols[i].measure_pos % u2 == 0 ? Partial::Right : Partial::Left;
        }
        side[i][static_cast<size_t>(li)] = p;
        const int32_t x = x_of(i);
        if (p == Partial::Right) {
          DrawBeamSegment(pass, depth, x, x + pass.U(4500), is_far);
        } else {
          DrawBeamSegment(pass, depth, x + pass.U(500) - pass.U(4000), x + pass.U(500), is_far);
        }
      }
      i = j + 1;
    }
  }
}

// A split beam: the group's columns stand wholly on one side or the other of a split code S,
// and the beam runs between them, each column's stem pointing to it.
struct SplitPlan {
  EndCodes codes;
  bool middle = false;       // S is the middle line: the reversed end moves by the level offset
  bool first_above = false;  // the first column is at or above S
  bool last_above = false;
};

std::optional<SplitPlan> PlanSplitBeam(const DrawPass& pass, const std::vector<BeamColumn>& cols,
                                       const std::vector<int32_t>& codes, bool down) {
  const auto& f = pass.sm->f;
  std::optional<int32_t> own_low, own_high, above_low, below_high;
  for (const int32_t c : codes) {
    if (c >= 0x200) {
      above_low = std::min(above_low.value_or(c), c);
    } else if (c < 0x100) {
      below_high = std::max(below_high.value_or(c), c);
    } else {
      own_low = std::min(own_low.value_or(c), c);
      own_high = std::max(own_high.value_or(c), c);
    }
  }
  // Notes on no staff of its own leave nothing to split the beam against: it stays whole.
  if (!own_low) return std::nullopt;
  const bool with_above = above_low && !below_high, with_below = below_high && !above_low;
  const int32_t S = with_above ? (*above_low + *own_high) / 2 : with_below ? (*own_low + *below_high) / 2 : f[11];
  bool any_below = false, any_above = false;
  for (const BeamColumn& c : cols) {
    if (c.low < S && c.high >= S) return std::nullopt;  // a column on both sides
    (c.high < S ? any_below : any_above) = true;
  }
  if (!any_below || !any_above) return std::nullopt;
  const BeamColumn& fc = cols.front();
  const BeamColumn& lc = cols.back();
  SplitPlan plan;
  plan.first_above = fc.low >= S;
  plan.last_above = lc.low >= S;
  const bool same = plan.first_above == plan.last_above;
  const bool first_below = !plan.first_above;
  EndCodes& e = plan.codes;
  const auto both = [&](int32_t v) { e.left = e.right = v; };
  if (!with_above && !with_below) {
    plan.middle = true;
    if (same) {
      both(first_below ? (down ? f[9] : f[13]) : (down ? f[10] : f[12]));
    } else if (first_below) {
      e.left = std::max(fc.high, f[12]) + (down ? f[14] : 0);
      e.right = std::min(lc.low, f[9]) - (down ? 0 : f[14]);
    } else {
      e.left = std::min(fc.low, f[9]) - (down ? 0 : f[14]);
      e.right = std::max(lc.high, f[12]) + (down ? f[14] : 0);
    }
  } else {
    const int32_t P = with_above ? *own_high + 8 : *own_low - 8;
    if (same) {
      both(first_below ? (down ? P + 7 : P - 6) : (down ? P + 6 : P - 7));
    } else if (with_above && first_below) {
      e.left = *own_high + (down ? f[14] : 0);
      e.right = *above_low - (down ? 0 : f[14]);
    } else if (with_below && first_below) {
      e.left = down ? P + 5 : P - 8;
      e.right = down ? P + 8 : P - 5;
    } else {
      e.left = down ? P + 8 : P - 5;
      e.right = down ? P + 5 : P - 8;
    }
  }
  e.left += fc.stem_adjust;
  e.right += lc.stem_adjust;
  return plan;
}

// The level offset by which the reversed end of a split beam on the middle line moves: as many
// levels as the inner beams run as one run each, all on one side.
int32_t SplitLevelShift(const DrawPass& pass, const BeatGroup& beat) {
  const auto& cols = pass.notes.beam.columns;
  int32_t longest = 0;
  for (const BeamColumn& c : cols) longest = std::max(longest, c.length);
  const int32_t top = longest >= 16 ? 0 : longest >= 8 ? 1 : longest >= 4 ? 2 : 3;
  const Runs run = InnerRuns(pass, beat);
  int32_t k = 0;
  std::optional<bool> side;
  for (int32_t d = 1; d <= top; ++d) {
    const size_t li = static_cast<size_t>(d - 1);
    std::optional<int32_t> id;
    bool one = true;
    for (size_t i = 0; i < cols.size() && one; ++i) {
      if (run[i][li] < 0) continue;
      if (id && *id != run[i][li]) one = false;
      id = run[i][li];
      if (side && *side != cols[i].stem_down) one = false;
      side = cols[i].stem_down;
    }
    if (!id || !one) break;
    k = d;
  }
  return k == 0 ? 0 : pass.U(pass.sm->f[static_cast<size_t>(19 + k)]);
}

void LayOutGroup(DrawPass& pass, Pos first) {
  BeamGroupState& b = pass.notes.beam;
  const BeatGroup beat = FindBeatGroup(pass, b.measure_pos);
  Extent ex = FindGroupExtent(pass, first, beat);
  if (ex.columns.empty()) return;
  b.active = true;
  b.start = first;
  b.end = ex.end;
  b.beat_begin = beat.begin;
  b.beat_end = beat.end;
  b.beamed = ex.columns.size() > 1;
  b.pen_x = pass.PenX();
  b.columns = std::move(ex.columns);
  uint8_t mode = pass.walk->cursor().stem_mode;
  if (mode > 5) mode = 3;
  bool down = false;
  if (mode == 1 || mode == 4) {
    down = false;
  } else if (mode == 2 || mode == 5) {
    down = true;
  } else if (!ex.codes.empty()) {
    int64_t sum = 0;
    for (int32_t c : ex.codes) sum += c;
    down = sum / static_cast<int64_t>(ex.codes.size()) >= pass.sm->f[11];
  }
  b.stem_down = down;
  for (BeamColumn& c : b.columns) {
    c.stem_down = down;
    if (c.low == INT32_MAX) c.low = c.high = 0x140;
  }
  // Stem modes 3-5 may split the beam between notes above and below it.
  std::optional<SplitPlan> split;
  if (mode >= 3 && b.beamed && !pass.IsTab()) split = PlanSplitBeam(pass, b.columns, ex.codes, down);
  const EndCodes e = split ? split->codes : BeamEndCodes(pass, b.columns, down);
  b.left_code = e.left;
  b.right_code = e.right;
  b.first_stem_x = StemX(pass, b.columns.front(), down);
  b.last_stem_x = StemX(pass, b.columns.back(), down);
  int32_t yl = CodeY(pass, e.left, down);
  int32_t yr = CodeY(pass, e.right, down);
  if (yl == yr || b.first_stem_x == b.last_stem_x) yl = yr = down ? std::min(yl, yr) : std::max(yl, yr);
  // The stem length: 3.5 spaces on staves, 28000u on tablature.
  const int32_t move = down ? pass.U(pass.sm->f[6] - 1) : pass.U(pass.sm->f[5] + 1);
  b.left_y = yl + move;
  b.right_y = yr + move;
  if (split) {
    // Each column's stem points to the beam: down where the beam passes at or below the
    // middle of its heads.
    for (BeamColumn& c : b.columns) {
      const int32_t mid = (pass.StaffStepY(c.low) + pass.StaffStepY(c.high)) / 2;
      c.stem_down = b.LineY(StemX(pass, c, down)) >= mid;
    }
    if (split->middle) {
      const int32_t shift = SplitLevelShift(pass, beat);
      const bool same = split->first_above == split->last_above;
      bool left = false, right = false;
      if (!down) {
        left = (same && split->first_above) || (split->first_above && !split->last_above);
        right = (same && split->first_above) || (!split->first_above && split->last_above);
      } else {
        left = (same && !split->first_above) || (!split->first_above && split->last_above);
        right = (same && !split->first_above) || (split->first_above && !split->last_above);
      }
      const int32_t d = down ? shift : -shift;
      if (left) b.left_y += d;
      if (right) b.right_y += d;
    }
  }
  if (!b.beamed) {
    const BeamColumn& c = b.columns.front();
    const int32_t cx = ColumnX(pass, c);
    const int32_t fx = down ? cx + pass.U(pass.sm->f[2])
                            : cx + pass.U(pass.sm->f[3]) + pass.U(pass.sm->f[1]) - FilledHeadWidth(pass) + 1;
    DrawFlag(pass, c, down, c.length, fx, b.LineY(StemX(pass, c, down)));
    DrawStem(pass, c, down);
    return;
  }
  // The tremolo's strokes stand in place of the primary beam.
  // Ends at a reversed stem meet that stem on the other side of its head.
  const BeamColumn& fc = b.columns.front();
  const BeamColumn& lc = b.columns.back();
  if (b.tremolo_mode == 0) DrawBeamSegment(pass, 1, StemX(pass, fc, fc.stem_down), StemX(pass, lc, lc.stem_down) + pass.U(500));
  DrawInnerBeams(pass, beat);
  for (const BeamColumn& c : b.columns) {
    if (c.length > 1) DrawStem(pass, c, c.stem_down);
  }
}

}  // namespace

int32_t BeamGroupState::LineY(int32_t x) const {
  if (last_stem_x == first_stem_x) return left_y;
  return Wrap32(int64_t{left_y} + MulDiv(int64_t{right_y} - left_y, int64_t{x} - first_stem_x,
                                         int64_t{last_stem_x} - first_stem_x));
}

const BeamColumn* BeamGroupState::Find(Pos step) const {
  for (const BeamColumn& c : columns) {
    if (c.step == step) return &c;
  }
  return nullptr;
}

void BeamPrePass(DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  BeamGroupState& b = pass.notes.beam;
  const uint8_t code = s.At(ev);
  if (b.active && ev > b.end) b.active = false;
  switch (code) {
    case doc::EV_BAR_LINE:
      b.active = false;
      b.measure_pos = 0;
      pass.notes.column.analysed = false;
      return;
    case doc::EV_STEP:
    case doc::EV_TUPLET_STEP:
      b.measure_pos = Wrap32(int64_t{b.measure_pos} + StepShare(s, ev)) & 0xFFFF;
      pass.notes.column.analysed = false;
      return;
    default:
      break;
  }
  if (IsColumnNoteCode(code) && !b.active) LayOutGroup(pass, ev);
}

bool ColumnStemDownAt(const DrawPass& pass, Pos step) {
  const BeamGroupState& b = pass.notes.beam;
  if (const BeamColumn* c = b.Find(step)) return c->stem_down;
  return false;
}

std::optional<int32_t> StemEndY(const DrawPass& pass, Pos step, int32_t x) {
  const BeamGroupState& b = pass.notes.beam;
  if (!b.Find(step)) return std::nullopt;
  return b.LineY(x);
}

}  // namespace melodar::render
