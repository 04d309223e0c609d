// Editing operations on the notes and rests of one staff: changing the length at the cursor,
// filling time with rests, making and dissolving tuplet groups, turning a column into a rest and
// stamping the input choices onto a note. Every change goes through the edit primitives and the
// caller opens the undo step. Positions are places in the staff named by its directory entry.
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/note_fields.h"
#include "core/doc/tuplet_tables.h"
#include "core/doc/undo_log.h"

namespace melodar::editing {

// The note-input choices; the defaults are the choices in force, since nothing changes them.
struct NoteInputState {
  uint8_t input_code = doc::EV_NOTE;  // 0xC1 notes, 0xC0 rests
  uint8_t accidental = 0;             // 0-5
  int32_t length = 32;                // NoteLength, -1 none
  uint8_t note_kind = 0xC1;           // 0xC1 plain, 0xC2 with a head byte on percussion staves
  uint8_t head = 0;
  uint8_t tuplet_input = 0;
  uint8_t chord_type = 0;
  uint8_t chord_voicing = 0;
  uint8_t tuplet_count = 3;
  uint8_t grace_input = 0;
  uint8_t grace_form = 0;
  uint8_t grace_value = 0;
  uint8_t attr_bits = 0;  // bit 0x10: alternative glyphs
  uint8_t flag_bits = 0;  // bit 0x08: cue note
  uint8_t partner_mode = 0;
};

// The staff and the cursor event in it.
struct NoteCursor {
  doc::Pos entry = 0;
  doc::Pos event = 0;
};

// The note of the cursor's column on the staff row at the mouse (its staff step, or string
// line, and PartnerStaff); nothing when no note of the column is there.
std::optional<doc::Pos> FindNoteAtMouseRow(const doc::Document& doc, const NoteCursor& cursor, doc::NoteStep row);

// Plain rests filling `length` at p, the smallest first. Refused for a length above what the
// document has room for; nothing for a length of 0 or less.
doc::EditOutcome InsertRests(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos p, int length);
// The same with tuplet rests of count n (1-127).
doc::EditOutcome InsertTupletRests(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos p,
                                   int length, int count);
// n tuplet rests of the member value the span calls for, and the group's end with span S (1-256).
doc::EditOutcome InsertTupletGroup(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos p,
                                   int count, int span);

// The cursor's rest, or the chord of the cursor's column, to n NoteLength units: shorter fills
// the rest of the time with rests, longer takes in the plain rests that follow. -1 does nothing;
// lengths outside 1-256 are refused.
doc::EditOutcome SetNoteLengthAtCursor(doc::Document& doc, const doc::UndoCursor& at, const NoteCursor& cursor,
                                       int length);
doc::EditOutcome SetTupletNoteLengthAtCursor(doc::Document& doc, const doc::UndoCursor& at, const NoteCursor& cursor,
                                             int length);

// The cursor column's rest becomes a tuplet group of the input count and length.
doc::EditOutcome MakeTupletAtCursor(doc::Document& doc, const doc::UndoCursor& at, const NoteCursor& cursor,
                                    const NoteInputState& input, doc::TupletSpanTable table);
// The next tuplet group from p becomes one rest of its span.
doc::EditOutcome DissolveTuplet(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos p);
// DissolveTuplet from the start of the cursor's column (a tuplet group counts as one column);
// putting the cursor back where it was is the view's.
doc::EditOutcome DissolveTupletAtCursor(doc::Document& doc, const doc::UndoCursor& at, const NoteCursor& cursor);
// The notes of the column from p become one rest with the column's step.
doc::EditOutcome TurnColumnIntoRest(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos p);

// Stamps the input accidental (not on tablature notes), cue bit and glyph bit onto the note.
doc::EditOutcome ApplyNoteInputFlags(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos note,
                                     const NoteInputState& input);
// Only the cue and glyph bits, on plain and percussion notes and their tuplet forms.
doc::EditOutcome ApplyNoteMarkFlags(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos note,
                                    const NoteInputState& input);

}  // namespace melodar::editing
