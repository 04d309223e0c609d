// Writers of the timed event streams (system-exclusive, tempo, channel events), all through the
// edit primitives. Each names its stream by the directory entry, since the section moves with
// every primitive; positions are offsets into the image inside that section.
#pragma once

#include <cstdint>
#include <span>

#include "core/doc/document.h"
#include "core/doc/edit.h"
#include "core/doc/undo_log.h"

namespace melodar::doc {

// Inserts a copy of the event (its length by SkipMidiEvent) at the absolute tick, after every
// event already at that tick and always in front of the end of track.
EditOutcome InsertTimedEvent(Document& doc, const UndoCursor& at, Pos entry, uint32_t tick,
                           std::span<const uint8_t> event);
// Removes the delta at p and its event, adding the delta to the next one. The end of track is
// never removed.
EditOutcome DeleteTimedEvent(Document& doc, const UndoCursor& at, Pos entry, Pos p);
// The same for tempo records (two bytes after the delta, or a meta event).
EditOutcome DeleteTempoRecord(Document& doc, const UndoCursor& at, Pos entry, Pos p);
// Adds ticks (which may be negative) to the delta at p; refused when the result is below 0 or
// above kMaxDeltaValue.
EditOutcome AddToTimedDelta(Document& doc, const UndoCursor& at, Pos entry, Pos p, int64_t ticks);

// Replaces the delta at p, whose event is at `event`, by these bytes; the room is checked
// before anything is deleted.
EditOutcome ReplaceTimedDelta(Document& doc, const UndoCursor& at, Pos p, Pos event, std::span<const uint8_t> bytes);

}  // namespace melodar::doc
