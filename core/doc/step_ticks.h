// Time of steps and columns in MIDI ticks (96 per quarter, 3 per NoteLength), including the real
// length of tuplet members.
#pragma once

#include <cstdint>

#include "core/doc/format.h"
#include "core/doc/section.h"

namespace melodar::doc {

constexpr int64_t LengthToTicks(int64_t length) { return length * kTicksPerNoteLength; }

int64_t StepTicks(const StreamView& s, Pos p);       // D0: its length; else 0
int64_t NoteValueTicks(const StreamView& s, Pos p);  // D0: its shown note value; else 0
int64_t ColumnEndTicks(const StreamView& s, Pos p);  // D0 length, D2 span; else 0
int64_t GetStepTicks(const StreamView& s, Pos p);    // D0 length, D4 real length; else 0

// The real length of the tuplet member whose D4 is at `p`. The group's span T is shared among its
// members in proportion to their nominal lengths against the nominal span N of the group: a
// member lasts the difference of the rounded-down scaled positions of its end and its start, so
// the members add up to the span without drift.
//
// When the members hold more than N (the group overfills), the elapsed nominal time N - S is
// negative; the carry is then taken modulo N into [0, N), which keeps each member at its scaled
// length (never negative) and lets the group last past its written span by the overfill scaled
// the same way. A group that is never closed by a D2 lasts its nominal lengths unscaled.
// 0 when `p` is not a D4.
int64_t GetTupletStepTicks(const StreamView& s, Pos p);
// The same computation with the member's shown note value in place of its nominal length.
int64_t GetTupletNoteValueTicks(const StreamView& s, Pos p);

// Sum of ColumnEndTicks from `p` to EV_END.
int64_t TicksToStreamEnd(const StreamView& s, Pos p);
// Sum of GetStepTicks of the events from `p` up to (not including) `bound`, or to EV_END.
int64_t TicksBetween(const StreamView& s, Pos p, Pos bound);

}  // namespace melodar::doc
