// Structural edits of score streams shared by the editing operations: clearing a measure range
// and writing or removing a key signature. All go through the edit primitives, so they are
// undone with the caller's step.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "core/doc/edit.h"
#include "core/doc/section.h"
#include "core/doc/undo_log.h"

namespace melodar::doc {

// Filled by the caller: the staff (group, row, column), the measures [first, end), whether to
// remove the events or turn the notes into rests, and where the range starts in its first
// measure (0 at the measure start, 2 at its first note, rest or counting bar line, any other
// value like 2 for measure 1 only).
struct ClearRequest {
  uint8_t group = 0, row = 0, column = 0;
  uint32_t first_measure = 0;
  uint32_t end_measure = 0;
  uint8_t delete_events = 0;  // 1 remove the events, 0 replace notes by rests
  uint8_t start_mode = 1;
};

// Clears the range; leaves the request's start mode at 1 afterwards.
EditOutcome ClearMeasureRange(Document& doc, const UndoCursor& at, ClearRequest& request);

// Turns every chord of [start, end) of the staff into a rest of the same length, and every
// tuplet group (from its first note to its end) into a rest of the group's span. Rests, marks
// and bar lines stay. The room is checked before anything changes.
EditOutcome ReplaceNotesWithRests(Document& doc, const UndoCursor& at, Pos entry, Pos start, Pos end);

// Inserts a key signature for a staff of this type and clef at the position: A5 count kind,
// then the accidentals in signature order at the clef's steps, then one empty accidental per
// unit of bits 3-6 of count. The bytes inserted; 0 when refused (no room, a clef kind outside
// 0-6, a kind outside 0-3, count not a data byte).
uint32_t InsertKeySignature(Document& doc, const UndoCursor& at, Pos position, uint16_t staff_type, uint8_t count,
                            uint8_t kind, uint8_t clef_kind);
// Removes the key signature at p with its accidentals. The bytes removed; 0 when the event at p
// is not a key signature.
uint32_t DeleteKeySignature(Document& doc, const UndoCursor& at, const StreamView& s, Pos p);

}  // namespace melodar::doc
