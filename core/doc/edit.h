// The edit primitives: the only way the open document changes. Each one moves the bytes, keeps
// every directory offset right, records the change in the document's undo log and marks the
// document modified. Positions are offsets into the image; after an insertion or deletion every
// position behind it moves, so a caller re-locates its positions after each primitive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/doc/document.h"
#include "core/doc/section.h"
#include "core/doc/undo_log.h"

namespace melodar::doc {

// The result of an edit made of several primitives.
enum class EditOutcome {
  kDone,
  kNothing,  // nothing to do: past the end of the stream, an empty range, not the expected event
  kRefused,  // malformed input, a value with no encoding, no room: nothing changed
};

// True when the document can grow by `growth` bytes and still fit the image together with the
// byte after its end. Every edit that deletes before it inserts asks this first, so a refused
// edit leaves the document as it was.
bool HasRoomFor(const Document& doc, uint64_t growth);

// Opens a gap of count zero bytes at position; the caller fills it. Refused (nothing changes)
// when the document would outgrow the image or the position lies outside the sections.
bool InsertDocBytes(Document& doc, const UndoCursor& at, Pos position, uint32_t count);
// Removes count bytes at position. Refused when the bytes are not all inside the sections.
bool DeleteDocBytes(Document& doc, const UndoCursor& at, Pos position, uint32_t count);
// Records the count bytes at position before the caller overwrites them in place.
bool RecordOverwrite(Document& doc, const UndoCursor& at, Pos position, uint32_t count);

// The same moves and directory fix-up, without record and without the modified flag.
bool InsertDocBytesNoUndo(Document& doc, Pos position, uint32_t count);
bool DeleteDocBytesNoUndo(Document& doc, Pos position, uint32_t count);

// Convenience over the primitives: insert these bytes, or overwrite with them (recorded first).
// The bytes may come from the image itself.
bool InsertDocData(Document& doc, const UndoCursor& at, Pos position, std::span<const uint8_t> bytes);
bool OverwriteDocData(Document& doc, const UndoCursor& at, Pos position, std::span<const uint8_t> bytes);

// Deletes, or records for overwriting, the score event whose code byte is at p (code and data
// bytes). Returns the event's length, 0 when nothing was done.
uint32_t DeleteScoreEvent(Document& doc, const UndoCursor& at, const StreamView& s, Pos p);
uint32_t RecordEventOverwrite(Document& doc, const UndoCursor& at, const StreamView& s, Pos p);
// Unless a new step is pending, records the one byte at the cursor event.
bool RecordCursorByte(Document& doc, const UndoCursor& at);

// Every user action that may change the document begins a step first.
void BeginUndoStep(Document& doc);
// Empties the log; called when the view is created and whenever a document is loaded.
void ResetUndo(Document& doc);

// Undoes the last step; gives the part entry and cursor stored with its first record, nothing
// when there was nothing to undo. A step that does not match the document is not replayed at
// all: the log is emptied instead.
std::optional<UndoCursor> Undo(Document& doc);
// Redoes the next step; gives the part entry and cursor of its last record.
std::optional<UndoCursor> Redo(Document& doc);

}  // namespace melodar::doc
