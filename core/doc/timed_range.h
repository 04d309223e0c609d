// Range operations over the timed event streams, by absolute ticks: the callers convert measures
// to ticks on a staff first. Tempo streams are read as tempo records, the others as MIDI
// events. Every walk stops at the end of track; a range that starts after it does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/doc/document.h"
#include "core/doc/section.h"
#include "core/doc/timed_edit.h"
#include "core/doc/timed_stream.h"
#include "core/doc/undo_log.h"

namespace melodar::doc {

struct TimedEventAt {
  uint32_t tick = 0;
  Pos delta = 0;  // where its record starts
  Pos event = 0;  // its status byte
};

struct TickRange {
  uint32_t start = 0;
  uint32_t end = 0;
};
// The ticks at which measures first and end (numbered from 1) start: on the part's first staff
// for a channel-event stream, otherwise on the first part whose staff is not empty. A measure
// past the end of the staff gives the staff's end.
TickRange MeasureRangeTicks(const Document& doc, Pos timed_entry, int first_measure, int end_measure);

// The reader for a stream of this section type.
TimedRecordReader TimedReaderFor(uint16_t section_type);

// Calls `visit` for each event whose tick lies in [start, end), before the end of track. False
// when the stream is malformed before the walk ends.
bool WalkTimedEvents(const StreamView& s, TimedRecordReader read, uint32_t start, uint32_t end,
                     const std::function<void(const TimedEventAt&)>& visit);

// Deletes each event in [start, end) that `test` accepts (given its tick, the stream and the
// event); the walk continues at the same position. The number deleted, or nothing when the
// stream is malformed (what was deleted before stays deleted, as recorded steps of the caller).
std::optional<uint32_t> DeleteTimedEventsIf(Document& doc, const UndoCursor& at, Pos entry, uint32_t start,
                                            uint32_t end,
                                            const std::function<bool(uint32_t tick, const StreamView&, Pos event)>& test);

// Removes the events of [start, end) and the time of the range: later events move earlier by
// the span (the delta after the gap does not go below 0).
EditOutcome RemoveTimedSpan(Document& doc, const UndoCursor& at, Pos entry, uint32_t start, uint32_t end);

// Writes the events of [start, end) into `out` as a stream of its own: first delta from the
// range start, the events with their deltas, a delta to the range end and FF 2F 00. The size
// written; 0 when the range starts after the end of track; nothing when `out` is too small or
// the stream is malformed.
std::optional<uint32_t> CopyTimedRange(const StreamView& s, TimedRecordReader read, uint32_t start, uint32_t end,
                                       std::span<uint8_t> out);

// Inserts a stream written by CopyTimedRange at the tick, in front of the events already there:
// its events take their times from the tick, and every later event moves later by the copied
// span (the sum of the copied deltas, its end-of-track delta included).
EditOutcome InsertCopiedTimed(Document& doc, const UndoCursor& at, Pos entry, uint32_t tick,
                            std::span<const uint8_t> copied);

}  // namespace melodar::doc
