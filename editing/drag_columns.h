// Moving notes sideways within a staff: the dragged note, or the whole chord of the cursor's
// column, into the column under the mouse. The target's rest gives way, a column left without
// notes gets a rest, and a note takes the tuplet form of its code inside a tuplet group and the
// plain form outside one. Which column lies under the mouse is the view's layout knowledge.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/undo_log.h"
#include "editing/drag_note.h"

namespace melodar::editing {

struct ColumnMoveEnv {
  bool playing = false;      // PlayingFlag
  bool lyrics_mode = false;  // LyricsMode
  // The event of the current staff at a mouse x (on the cursor's system, justified as drawn).
  std::function<std::optional<doc::Pos>(int32_t mouse_x)> column_at_x;
  // ComputeCursorPosition after the cursor event changed.
  std::function<void()> compute_cursor;
};

struct ColumnRoom {
  doc::Pos place = 0;
  int change = 0;  // n minus the length of a rest that gave way
};

// n bytes in the column from `position`: at its rest (deleted), or in front of its first note.
// Refused at a replay mark, at the column end and when the document has no room.
std::optional<ColumnRoom> MakeRoomInColumn(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry,
                                           doc::Pos position, uint32_t n);
// Rewrites the code of a freshly inserted note to its tuplet form or its plain form.
void AdjustNoteTupletCode(doc::Document& doc, doc::Pos note, bool tuplet_target);

// Each returns DragChanged; every refusal leaves the document as it was.
bool MoveDraggedNote(DragContext& ctx, const ColumnMoveEnv& env);
bool MoveCursorChord(DragContext& ctx, const ColumnMoveEnv& env);

}  // namespace melodar::editing
