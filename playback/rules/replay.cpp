/*
 * Finds the music that a repeat-sign rest replays and keeps track of when to come back. Start
 * measures a distance back from the rest, looks for the column that begins exactly there, and
 * records the ticks to play and the place after the rest. The player must report finished columns
 * to EndColumn, which counts the innermost level down and hands out the return position.
 */
#include "playback/rules/replay.h"

#include "core/doc/columns.h"
#include "core/doc/format.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_ticks.h"
#include "playback/rules/note_column.h"

namespace melodar::playback {

using namespace melodar::doc;

namespace {

uint32_t ClampedSub(uint32_t a, uint32_t b) { return b > a ? 0 : a - b; }

// Column lengths in ticks for the replay: EV_STEP and EV_TUPLET_END events.
bool IsSpanStep(const StreamView& s, Pos q) { return s.At(q) == EV_STEP || s.At(q) == EV_TUPLET_END; }

// A count of 0 gives 0 ticks; a stream that ends too soon gives nothing, and the rest stays
// silent.
std::optional<uint32_t> FollowingSpan(const StreamView& s, Pos from, int count) {
  uint32_t sum = 0;
  Pos q = from;
  for (int k = 0; k < count; ++k) {
    while (s.At(q) != EV_END && !IsSpanStep(s, q)) q = SkipEvent(s, q);
    if (s.At(q) == EV_END) return std::nullopt;
    sum += static_cast<uint32_t>(ColumnEndTicks(s, q));
    q = SkipEvent(s, q);
  }
  return sum;
}

// The step events before `p`, nearest first.
std::optional<Pos> PrevSpanStep(const StreamView& s, Pos p) {
  while (p > s.begin()) {
    const Pos q = PrevEvent(s, p);
    if (q >= p) break;
    if (IsSpanStep(s, q)) return q;
    p = q;
  }
  return std::nullopt;
}

std::optional<uint32_t> PrecedingSpan(const StreamView& s, Pos rest, int count) {
  uint32_t sum = 0;
  Pos q = rest;
  for (int k = 0; k < count; ++k) {
    const auto prev = PrevSpanStep(s, q);
    if (!prev) return std::nullopt;
    sum += static_cast<uint32_t>(ColumnEndTicks(s, *prev));
    q = *prev;
  }
  return sum;
}

// RestKind 0x14-0x1C: how many columns after (+) and before (-) the rest also count.
struct ReplaySpan {
  int after;
  int before;
};
constexpr std::array<ReplaySpan, 9> kReplaySpans = {{{1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}}};

}  // namespace

std::optional<Pos> ReplayStack::Start(const StreamView& s, Pos p) {
  const uint8_t kind = EventByte(s, p, 1);
  // The nesting test also keeps levels[nesting] within the array.
  if (kind < 0x10 || kind > 0x7F || nesting >= kMaxReplayNesting) return std::nullopt;
  const ColumnStepInfo own = NextColumnStep(s, p);
  if (!own.found || own.ticks == 0) return std::nullopt;
  const uint32_t l0 = own.ticks;
  const Pos ret = SkipEvent(s, own.step);
  uint32_t b = l0;
  if (kind >= 0x14 && kind <= 0x1C) {
    // The span is the distance back, not the length played. After columns A and B of 96 ticks,
    // rests of kinds 0x14 and 0x15 both reach back 192, so the first replays A and the second B.
    const ReplaySpan span = kReplaySpans[kind - 0x14];
    const auto after = FollowingSpan(s, ret, span.after);
    const auto before = PrecedingSpan(s, p, span.before);
    if (!after || !before) return std::nullopt;
    b += *after + *before;
  }
  // Back from the rest until the column steps add up to exactly B.
  uint32_t sum = 0;
  Pos q = p;
  std::optional<Pos> start;
  while (auto prev = PrevSpanStep(s, q)) {
    sum += static_cast<uint32_t>(ColumnEndTicks(s, *prev));
    q = *prev;
    if (sum == b) {
      start = FindColumnStart(s, s.begin(), *prev);
      break;
    }
    if (sum > b) break;
  }
  if (!start) return std::nullopt;
  if (nesting == 0) {
    levels[0] = {l0, ret};
    nesting = 1;
  } else {
    ReplayLevel& outer = levels[nesting - 1];
    // With 192 ticks left outside and a rest of 96, the outer level keeps 96 and a new one gets
    // 96. If the outer level has exactly the rest's length left, it is reused: both would end
    // together, and its return position is the one that counts.
    if (outer.ticks_left != l0) {
      outer.ticks_left = ClampedSub(outer.ticks_left, l0);
      levels[nesting] = {l0, ret};
      ++nesting;
    }
  }
  return start;
}

std::optional<Pos> ReplayStack::EndColumn(uint32_t ticks) {
  if (nesting == 0) return std::nullopt;
  ReplayLevel& inner = levels[nesting - 1];
  if (inner.ticks_left > ticks) {
    inner.ticks_left -= ticks;
    return std::nullopt;
  }
  inner.ticks_left = 0;
  Pos back = inner.return_position;
  // Levels used up at the same moment are left together, and the outermost of them gives the
  // position.
  while (nesting > 0 && levels[nesting - 1].ticks_left == 0) {
    back = levels[nesting - 1].return_position;
    --nesting;
  }
  return back;
}

}  // namespace melodar::playback
