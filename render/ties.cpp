// Ties, drawn by the notes themselves: in full by the start when its partner is on the same
// system, else as far as the system end, and as a short incoming tie by a partner no start
// on its system reaches.
#include <algorithm>

#include "core/doc/score_stream.h"
#include "render/note_drawing.h"

namespace melodar::render {

using doc::Pos;

namespace {

constexpr int32_t kLongestTieSearch = 257;  // NoteLength units looked back for a tie start
constexpr int32_t kMaxTieWalk = 4096;       // events; ends a walk over a malformed stream

// The written value of a column's step: b3 + 1 when set, else the nominal length.
int32_t WrittenValue(const doc::StreamView& s, Pos step) {
  const uint8_t b3 = doc::EventByte(s, step, 3);
  return b3 ? b3 + 1 : StepLength(s, step);
}

bool IsStep(uint8_t code) { return code == doc::EV_STEP || code == doc::EV_TUPLET_STEP; }

int32_t StepNudge(const DrawPass& pass, std::optional<Pos> step) {
  if (!step) return 0;
  return NudgeToPixels(pass.view, doc::EventByte(pass.stream(), *step, 4, doc::NUDGE_BIAS) - doc::NUDGE_BIAS);
}

// Rule 5: the extreme tied note of a chord of several ties goes on the stem's side.
bool TieBelow(const DrawPass& pass, Pos ev, uint8_t bit) {
  const auto& s = pass.stream();
  const NoteColumnState& c = pass.notes.column;
  const bool down = c.stem_down != 0;
  const int32_t code = NoteStepCode(s, ev);
  int count = 0;
  int32_t extreme = 0;
  for (const ColumnNote& n : c.notes) {
    if (!(n.flags & bit)) continue;
    if (count == 0 || (down ? n.step < extreme : n.step > extreme)) extreme = n.step;
    ++count;
  }
  bool below = down ? false : true;
  if (count >= 2 && code == extreme) below = down;
  if (doc::EventByte(s, ev, 2) & doc::NOTE_TIE_FLIP) below = !below;
  return below;
}

struct Partner {
  Pos note = 0;
  bool found = false;
};

// Algorithm 1: the note the tie reaches, after steps that add up to the written value.
Partner FindPartner(const doc::StreamView& s, Pos ev, int32_t code) {
  const auto own = ColumnStepOf(s, ev);
  if (!own) return {};
  int32_t remaining = WrittenValue(s, *own);
  Pos p = ev;
  for (int i = 0; i < kMaxTieWalk; ++i, p = doc::SkipEvent(s, p)) {
    if (s.At(p) == doc::EV_END) return {};
    if (!IsStep(s.At(p))) continue;
    const int32_t len = StepLength(s, p);
    if (len > remaining) return {};
    if (len < remaining) {
      remaining -= len;
      continue;
    }
    for (Pos q = doc::SkipEvent(s, p); s.At(q) != doc::EV_END && !IsStep(s.At(q)); q = doc::SkipEvent(s, q)) {
      if (IsColumnNoteCode(s.At(q)) && NoteStepCode(s, q) == code && (doc::EventByte(s, q, 2) & doc::NOTE_TIE_END)) {
        return {q, true};
      }
    }
    return {};
  }
  return {};
}

bool IsCountingKind(uint8_t b1) {
  const uint8_t kind = b1 & 0x7C;
  return kind >= 0x40 && kind <= 0x68 && kind != 0x5C;
}

}  // namespace

void DrawTieStart(DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  const auto U = [&](int32_t u) { return pass.U(u); };
  const int32_t code = NoteStepCode(s, ev);
  const Partner partner = FindPartner(s, ev, code);
  const int32_t start_nudge = StepNudge(pass, ColumnStepOf(s, ev));
  int32_t w = U(12000);
  if (partner.found) {
    const LayoutCursor& c = pass.cursor();
    bool broken = false;
    int64_t fixed = 0, time = 0;
    for (Pos p = doc::SkipEvent(s, ev); p < partner.note && s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
      const uint8_t e = s.At(p);
      if (e == doc::EV_BAR_LINE && pass.view.Paged() && IsCountingKind(doc::EventByte(s, p, 1))) {
        if ((doc::EventByte(s, p, 2) & 1) || c.measure_count == c.break_measure - 1) broken = true;
      }
      if (IsStep(e)) time += pass.walk->StepEventTimeUnits(p);
      fixed += pass.walk->SlotWidth(p);
    }
    const int32_t t = Wrap32(time);
    const int32_t time_part = JustifyX(pass.view, Wrap32(int64_t{c.time_position} + t)) -
                              JustifyX(pass.view, c.time_position) - start_nudge;
    if (broken) {
      w = U(12000) + time_part;
    } else {
      w = Wrap32(fixed + StepNudge(pass, ColumnStepOf(s, partner.note)) + time_part);
    }
  }
  DrawTieCurve(pass, Wrap32(int64_t{pass.PenX()} + start_nudge), w, pass.StaffStepY(code),
               TieBelow(pass, ev, doc::NOTE_TIE_START));
}

void DrawTieEnd(DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  const int32_t code = NoteStepCode(s, ev);
  bool incoming = pass.ctx.first_column_pending != 0;
  if (!incoming) {
    int32_t total = 0;
    bool checking = false;
    Pos p = ev;
    for (int i = 0;; ++i) {
      if (p == s.begin() || i >= kMaxTieWalk) {
        incoming = true;
        break;
      }
      p = doc::PrevEvent(s, p);
      const uint8_t e = s.At(p);
      if (IsStep(e)) {
        total += StepLength(s, p);
        if (total >= kLongestTieSearch) {
          incoming = true;
          break;
        }
        checking = WrittenValue(s, p) == total;
        continue;
      }
      if (checking && IsColumnNoteCode(e) && NoteStepCode(s, p) == code &&
          (doc::EventByte(s, p, 2) & doc::NOTE_TIE_START)) {
        return;  // that start draws the tie
      }
    }
  }
  if (!incoming) return;
  const int32_t nudge = StepNudge(pass, ColumnStepOf(s, ev));
  DrawTieCurve(pass, pass.PenX() - pass.U(12000), pass.U(12000) + nudge, pass.StaffStepY(code),
               TieBelow(pass, ev, doc::NOTE_TIE_END));
}

void DrawTieCurve(DrawPass& pass, int32_t x0, int32_t w, int32_t y, bool below) {
  const auto U = [&](int32_t u) { return pass.U(u); };
  if (w < 0) {
    x0 = Wrap32(int64_t{x0} + w);
    w = Wrap32(-int64_t{w});
  }
  if (w < U(16000)) {
    x0 += U(4000);
  } else {
    x0 += U(10000);
    w -= U(10000);
  }
  w -= U(2000);
  const int32_t e = Wrap32(int64_t{x0} + w - 1);
  if (x0 >= pass.ctx.view_limit_x || e < 0) return;
  const int32_t q = w / 8;
  const int32_t s = below ? 1 : -1;
  const int32_t y4 = y + s * U(4000), y8 = y + s * U(8000), y9 = y + s * U(9000);
  platform::Path path;
  path.MoveTo({x0, y4})
      .CubicTo({x0 + q, y8}, {e - q, y8}, {e, y4})
      .CubicTo({e - q, y9}, {x0 + q, y9}, {x0, y4})
      .Close();
  pass.canvas.StrokeAndFillPath(path);
}

}  // namespace melodar::render
