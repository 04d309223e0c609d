// Measures of a score stream: numbers, starts, lengths and tick positions, the clef and key in
// force, and the skips to the next note, rest or bar line. Measures count counting bar lines
// only. Every walk stops at EV_END or the section end.
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/section.h"

namespace melodar::doc {

// 1 + the counting bar lines from the stream start up to (not including) `p`, or to EV_END.
int GetMeasureNumberAt(const StreamView& s, Pos p);

struct MeasureSeek {
  Pos pos = 0;
  int measure = 1;     // the measure number reached
  bool found = false;
};
// The first event of measure n (the stream start for n <= 1). When the stream ends first: the
// event after the last counting bar line, not found, and the number of the last measure.
MeasureSeek FindMeasureStart(const StreamView& s, int n);
// The same from a position in measure 1; when the stream ends first: not found at EV_END.
MeasureSeek SkipToMeasure(const StreamView& s, Pos p, int n);

// b1 of the nearest EV_CLEF before `p`, searched byte by byte down to the lower bound; 0 when none.
uint8_t FindPrevClef(const StreamView& s, Pos lower_bound, Pos p);
struct KeySignature {
  uint8_t count = 0;  // b1
  uint8_t kind = 0;   // b2
  bool operator==(const KeySignature&) const = default;
};
// b1, b2 of the nearest EV_KEY_SIGNATURE before `p`; 0, 0 when none.
KeySignature FindPrevKeySignature(const StreamView& s, Pos lower_bound, Pos p);

// A rest whose kind is a repeat sign (0x10 or more).
bool IsReplayMark(const StreamView& s, Pos p);

struct MeasureTicks {
  int64_t ticks = 0;
  int bars = 0;         // counting bar lines passed
  bool found = false;   // false when EV_END came before the m-th bar line
};
// The tick at which the (m + 1)-th measure starts: step lengths and tuplet spans summed over the
// first m measures (tuplet members are not added).
MeasureTicks TicksToMeasure(const StreamView& s, int m);
// TicksToMeasure on the first staff of a part (1-16), or of the first part that is not empty.
MeasureTicks PartRangeTick(const Document& doc, int part, int m);
MeasureTicks FirstUsedPartTick(const Document& doc, int m);

// Step lengths and tuplet spans (NoteLength) from `p` to the next counting bar line or EV_END.
int MeasureLength(const StreamView& s, Pos p);
// GetStepTicks summed from `p` up to `bound`.
int64_t StepTicksUpTo(const StreamView& s, Pos p, Pos bound);

// The next note or rest (C0-C6, C9, CD) at or after `p`, else EV_END's position.
Pos SkipToNoteOrRest(const StreamView& s, Pos p);
// The next note or rest other than a grace note (C0-C2, C4-C6, C9, CD) or counting bar line at
// or after `p`, else EV_END's position.
Pos SkipToNoteOrBar(const StreamView& s, Pos p);

}  // namespace melodar::doc
