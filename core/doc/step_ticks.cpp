/*
 * Turns step fields into ticks. Plain steps scale their length directly; tuplet members go through
 * TupletTicks, which scans ahead to the group's D2 for the span. The two sums walk a stream with
 * different rules: TicksToStreamEnd counts a group once, at its D2, while TicksBetween counts it
 * member by member.
 */
#include "core/doc/step_ticks.h"

#include <optional>

#include "core/doc/note_lengths.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"

namespace melodar::doc {

namespace {

int64_t Ticks(std::optional<int> length) { return length ? LengthToTicks(*length) : 0; }

// Floor division and modulo for a positive divisor.
int64_t FloorMod(int64_t a, int64_t n) {
  // C++ gives a remainder the sign of the dividend, which is negative when a group overfills.
  const int64_t r = a % n;
  return r < 0 ? r + n : r;
}

// The member's real ticks for the member length `member` (NoteLength) of the D4 at p.
int64_t TupletTicks(const StreamView& s, Pos p, int member) {
  const int n = GetTupletCount(s, p);
  int64_t nominal_rest = 0;  // S: this member and every following member up to the D2
  Pos q = p;
  std::optional<int> span;
  for (;;) {
    const uint8_t c = s.At(q);
    if (c == EV_END) break;
    // Adds nominal lengths even when the caller passes a shown note value, since the member's
    // place in the group depends on them.
    if (c == EV_TUPLET_STEP) nominal_rest += GetTupletStepLength(s, q).value_or(0);
    if (c == EV_TUPLET_END) {
      span = GetTupletSpan(s, q);
      break;
    }
    q = SkipEvent(s, q);
  }
  if (!span) return LengthToTicks(member);
  const int64_t L = LengthToTicks(member);
  const int64_t S = LengthToTicks(nominal_rest);
  const int64_t T = LengthToTicks(*span);
  const int64_t N = LengthToTicks(TupletNominalSpan(*span, n));  // at least 2 units
  // The carry is the fraction left over by earlier members. With five members of 3 ticks, N = 15
  // and T = 12, the carries are 0, 6, 12, 3 and 9, giving 2, 2, 3, 2 and 3 ticks: 12 in all.
  const int64_t carry = FloorMod((N - S) * T, N);
  return (L * T + carry) / N;
}

}  // namespace

int64_t StepTicks(const StreamView& s, Pos p) { return Ticks(GetStepLength(s, p)); }
int64_t NoteValueTicks(const StreamView& s, Pos p) { return Ticks(GetNoteValueLength(s, p)); }

int64_t ColumnEndTicks(const StreamView& s, Pos p) {
  const uint8_t c = s.At(p);
  if (c == EV_STEP) return Ticks(GetStepLength(s, p));
  if (c == EV_TUPLET_END) return Ticks(GetTupletSpan(s, p));
  return 0;
}

int64_t GetStepTicks(const StreamView& s, Pos p) {
  const uint8_t c = s.At(p);
  if (c == EV_STEP) return Ticks(GetStepLength(s, p));
  if (c == EV_TUPLET_STEP) return GetTupletStepTicks(s, p);
  return 0;
}

int64_t GetTupletStepTicks(const StreamView& s, Pos p) {
  auto length = GetTupletStepLength(s, p);
  return length ? TupletTicks(s, p, *length) : 0;
}

int64_t GetTupletNoteValueTicks(const StreamView& s, Pos p) {
  auto value = GetTupletNoteValueLength(s, p);
  return value ? TupletTicks(s, p, *value) : 0;
}

int64_t TicksToStreamEnd(const StreamView& s, Pos p) {
  int64_t sum = 0;
  for (; s.At(p) != EV_END; p = SkipEvent(s, p)) sum += ColumnEndTicks(s, p);
  return sum;
}

int64_t TicksBetween(const StreamView& s, Pos p, Pos bound) {
  int64_t sum = 0;
  for (; p < bound && s.At(p) != EV_END; p = SkipEvent(s, p)) sum += GetStepTicks(s, p);
  return sum;
}

}  // namespace melodar::doc
