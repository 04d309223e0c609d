// Note entry with the mouse: one click on the cursor's column enters, re-marks or deletes a note,
// rest, chord or grace note of the current staff, from the note-input choices. The routines make
// the edits only; starting the drag that follows and sounding the new note are the view's, from
// the result. The caller opens the undo step.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/edit.h"
#include "core/doc/pitch.h"
#include "core/doc/undo_log.h"
#include "editing/entry_rows.h"
#include "editing/note_editing.h"

namespace melodar::editing {

inline constexpr uint8_t kEntryLeftButton = 0x20;
inline constexpr uint8_t kEntryRightButton = 0x80;

struct EntryClick {
  NoteCursor cursor;
  uint8_t button = kEntryLeftButton;
  int32_t staff_y = 0;  // the staff's top line on the clicked system, pixels
  int32_t click_y = 0;
  bool lyrics_mode = false;
};

enum class EntryDrag : uint8_t { kNone = 0, kTabNote = 1, kNote = 2, kRightButton = 4 };

struct EntryResult {
  doc::EditOutcome outcome = doc::EditOutcome::kNothing;
  EntryDrag drag = EntryDrag::kNone;
  std::optional<doc::Pos> note;  // the note the drag starts with
  bool audition = false;         // the note is new: sound it
};

EntryResult EnterNoteFiveLine(doc::Document& doc, const doc::UndoCursor& at, const NoteInputState& input,
                              const EntryClick& click, const UnitsToPixels& px);
EntryResult EnterNoteOneLine(doc::Document& doc, const doc::UndoCursor& at, const NoteInputState& input,
                             const EntryClick& click, const UnitsToPixels& px);
// `strings` is the staff's string count (3-6).
EntryResult EnterNoteTab(doc::Document& doc, const doc::UndoCursor& at, const NoteInputState& input,
                         const EntryClick& click, int strings, const UnitsToPixels& px);

// The first event of the named kinds in the column from p; nothing when the column ends first.
std::optional<doc::Pos> FindColumnGraceOrStep(const doc::StreamView& s, doc::Pos p);
std::optional<doc::Pos> FindColumnNoteOrRest(const doc::StreamView& s, doc::Pos p);  // C0, C1, C2
std::optional<doc::Pos> FindColumnStep(const doc::StreamView& s, doc::Pos p);        // D0, D4
// Deletes every grace note of the column from p.
doc::EditOutcome DeleteColumnGraceNotes(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos p);

// The bytes of the input chord's members, lowest first, each spelt with the first accidental
// code 0-7 that gives its key; nothing when a member has no such spelling.
std::optional<std::vector<uint8_t>> BuildChordNotes(const doc::Document& doc, doc::Pos entry,
                                                    const doc::PitchContext& ctx, const NoteInputState& input,
                                                    int root_step, int root_key, uint8_t partner);
// The members of the input chord at p, lowest first, each spelt with the first accidental code
// 0-7 that gives its key. Refused, with nothing written, when a member has no such spelling or
// the document has no room.
doc::EditOutcome InsertChord(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry,
                             const doc::PitchContext& ctx, const NoteInputState& input, doc::Pos p, int root_step,
                             int root_key, uint8_t partner);

}  // namespace melodar::editing
