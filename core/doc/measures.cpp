/*
 * Navigates a staff stream by measure, converts measures to ticks, and finds neighbouring clefs,
 * key signatures and notes. Forward walks move from event to event and stop at EV_END, while
 * backward searches scan single bytes. Measures are delimited by counting bar lines only, and the
 * length of a measure is summed from its steps and tuplet ends. Start positions for forward walks
 * must therefore be event starts.
 */
#include "core/doc/measures.h"

#include <algorithm>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"
#include "core/doc/step_ticks.h"

namespace melodar::doc {

namespace {

// The stream length of D0 steps and D2 spans, in NoteLength.
int ColumnEndLength(const StreamView& s, Pos p) {
  // Tuplet steps (D4) add nothing because the tuplet end carries the length of the whole span;
  // adding both would count that time twice.
  const uint8_t c = s.At(p);
  if (c == EV_STEP || c == EV_TUPLET_END) return GetStepEventLength(s, p).value_or(0);
  return 0;
}

// Walks from `p` past counting bar lines until measure `n` starts or the stream ends; then it
// reports EV_END's position or the event after the last counting bar line.
MeasureSeek Advance(const StreamView& s, Pos p, int n, bool report_end) {
  // The starting position is taken as measure 1, so n is relative to p and any n up to 1 succeeds
  // at once.
  MeasureSeek r{p, 1, false};
  Pos after_last_bar = p;
  while (r.measure < n) {
    if (s.At(p) == EV_END) {
      r.pos = report_end ? p : after_last_bar;
      return r;
    }
    // Tested before the skip, since p then no longer points at the bar line.
    const bool bar = IsCountingBarLine(s, p);
    p = SkipEvent(s, p);
    if (bar) {
      ++r.measure;
      after_last_bar = p;
    }
  }
  r.pos = p;
  r.found = true;
  return r;
}

// Stops on EV_END when nothing matches, so callers must check the code at the result.
template <typename Match>
Pos SkipTo(const StreamView& s, Pos p, Match match) {
  while (s.At(p) != EV_END && !match(s, p)) p = SkipEvent(s, p);
  return p;
}

// The range C0 to C6 includes grace notes; the tab codes lie outside it and are tested separately.
bool IsNoteOrRestCode(uint8_t c) { return (c >= EV_REST && c <= EV_TUPLET_PERC_NOTE) || c == EV_TAB_NOTE || c == EV_TUPLET_TAB_NOTE; }

// Backward byte search for a code: data bytes are below 0x80, so a byte equal to a code byte
// always starts an event.
std::optional<Pos> FindPrevCode(const StreamView& s, Pos lower_bound, Pos p, uint8_t code) {
  const Pos lower = ClampToStream(s, lower_bound);
  // Searches strictly before p and includes the lower bound. Comparing before the decrement keeps
  // the unsigned position from wrapping at 0.
  for (Pos q = ClampToStream(s, p); q > lower;) {
    --q;
    if (s.At(q) == code) return q;
  }
  return std::nullopt;
}

}  // namespace

// A bar line at p itself is not counted; the position just after the first counting bar is in
// measure 2.
int GetMeasureNumberAt(const StreamView& s, Pos p) {
  int n = 1;
  for (Pos q = s.begin(); q < p && s.At(q) != EV_END; q = SkipEvent(s, q))
    if (IsCountingBarLine(s, q)) ++n;
  return n;
}

// When the measure is missing, this one reports the start of the last measure reached, while
// SkipToMeasure reports EV_END.
MeasureSeek FindMeasureStart(const StreamView& s, int n) { return Advance(s, s.begin(), n, false); }
MeasureSeek SkipToMeasure(const StreamView& s, Pos p, int n) { return Advance(s, p, n, true); }

// Gives 0 both when no clef precedes p and when the clef found has value 0.
uint8_t FindPrevClef(const StreamView& s, Pos lower_bound, Pos p) {
  auto at = FindPrevCode(s, lower_bound, p, EV_CLEF);
  return at ? EventByte(s, *at, 1) : 0;
}

KeySignature FindPrevKeySignature(const StreamView& s, Pos lower_bound, Pos p) {
  auto at = FindPrevCode(s, lower_bound, p, EV_KEY_SIGNATURE);
  if (!at) return {};
  return {EventByte(s, *at, 1), EventByte(s, *at, 2)};
}

bool IsReplayMark(const StreamView& s, Pos p) {
  const uint8_t c = s.At(p);
  return (c == EV_REST || c == EV_TUPLET_REST) && EventByte(s, p, 1) >= 0x10;
}

// Sums the first m complete measures. If the stream ends first, found stays false but the ticks
// and bars gathered so far are returned.
MeasureTicks TicksToMeasure(const StreamView& s, int m) {
  MeasureTicks r{0, 0, m <= 0};
  for (Pos p = s.begin(); r.bars < m; p = SkipEvent(s, p)) {
    if (s.At(p) == EV_END) return r;
    r.ticks += LengthToTicks(ColumnEndLength(s, p));
    if (IsCountingBarLine(s, p)) ++r.bars;
  }
  r.found = true;
  return r;
}

MeasureTicks PartRangeTick(const Document& doc, int part, int m) {
  // Rejected before the part number is used to look up a directory entry.
  if (part < 1 || part > static_cast<int>(kPartCount)) return {};
  return TicksToMeasure(EntryStream(doc, GetPartEntry(part)), m);
}

MeasureTicks FirstUsedPartTick(const Document& doc, int m) { return PartRangeTick(doc, FirstNonEmptyPart(doc), m); }

// Measures from p onward, so a start inside a measure gives only the remainder. The result is in
// note-length units: four steps of 32 give 128.
int MeasureLength(const StreamView& s, Pos p) {
  int sum = 0;
  for (; s.At(p) != EV_END && !IsCountingBarLine(s, p); p = SkipEvent(s, p)) sum += ColumnEndLength(s, p);
  return sum;
}

int64_t StepTicksUpTo(const StreamView& s, Pos p, Pos bound) { return TicksBetween(s, p, bound); }

Pos SkipToNoteOrRest(const StreamView& s, Pos p) {
  return SkipTo(s, p, [](const StreamView& v, Pos q) { return IsNoteOrRestCode(v.At(q)); });
}

Pos SkipToNoteOrBar(const StreamView& s, Pos p) {
  return SkipTo(s, p, [](const StreamView& v, Pos q) {
    const uint8_t c = v.At(q);
    // Grace notes are passed over, unlike in SkipToNoteOrRest, and a counting bar line stops the
    // search from running into the next measure.
    return (IsNoteOrRestCode(c) && c != EV_GRACE_NOTE) || IsCountingBarLine(v, q);
  });
}

}  // namespace melodar::doc
