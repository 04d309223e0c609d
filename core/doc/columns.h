// Columns of a score stream: the events up to and including one column end. A key signature and
// the accidentals that follow it form one column, as do a tuplet step and the tuplet ends that
// directly follow it. Every walk stays inside [lower bound or stream start, EV_END].
#pragma once

#include <cstdint>

#include "core/doc/section.h"

namespace melodar::doc {

// D0, D4, D2, EV_SPACE, EV_CLEF below 8, A2, A4, A5 and EV_END.
bool IsColumnEnd(const StreamView& s, Pos p);

// Whether the event at `p` closes its column when walking forward: as IsColumnEnd, except that
// A5 and A1 close only when no A1 follows, D4 and D2 only when no D2 follows; a lone A1 run
// closes too.
bool ClosesColumn(const StreamView& s, Pos p);

struct ColumnStep {
  Pos pos = 0;
  uint8_t code = EV_END;
  bool column_end = false;
};
// At a column end: reports it and stays. Otherwise moves to the next event and reports its code.
ColumnStep StepTowardColumnEnd(const StreamView& s, Pos p);

struct ColumnWalk {
  Pos pos = 0;
  bool ended = false;  // NextColumn: the stream ended; PrevColumn: the lower bound was reached
};
// To the first event after the next column end (key and tuplet groups taken whole).
ColumnWalk NextColumn(const StreamView& s, Pos p);
// To the start of the column before the one holding `p`.
ColumnWalk PrevColumn(const StreamView& s, Pos lower_bound, Pos p);
// Back to the first event after the previous column end; a D4 does not count as one, so inside
// a tuplet group this is the start of the group's first member.
Pos FindColumnStart(const StreamView& s, Pos lower_bound, Pos p);

struct ColumnEventStep {
  Pos pos = 0;
  bool column_ended = false;  // the event closed its column, or EV_END was reached
};
ColumnEventStep StepOverColumnEvent(const StreamView& s, Pos p);

struct ColumnHit {
  Pos pos = 0;
  bool found = false;
  bool tuplet = false;  // the hit is one of the tuplet codes C4-C6, CD
};
// The first rest or note of the column from `p` (C0-C2, C4-C6, C9, CD); a rest that is a replay
// mark counts as not found.
ColumnHit SeekNoteOrRest(const StreamView& s, Pos p);
// The same with grace notes (C3, CB) accepted.
ColumnHit SeekNoteOrRestInColumn(const StreamView& s, Pos p);
ColumnHit SeekRestInColumn(const StreamView& s, Pos p);        // C0
ColumnHit SeekTupletRestInColumn(const StreamView& s, Pos p);  // C4

// The mean fret (integer division) of the tablature notes of the last column before `p` that has
// any; 8 when there is none down to the lower bound.
int AverageFretBefore(const StreamView& s, Pos lower_bound, Pos p);

}  // namespace melodar::doc
