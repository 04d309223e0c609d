/*
 * Moves notes between columns of one staff by copying each note into the target column first and
 * only then removing the original, so a refused insertion loses nothing. MoveDraggedNote moves the
 * single DraggedEvent, and MoveCursorChord repeats the same move for the notes at the cursor.
 * Since insertions and removals shift the bytes behind them, the note, target and cursor positions
 * are corrected along the way.
 */
#include "editing/drag_columns.h"

#include <vector>

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/measures.h"
#include "core/doc/score_stream.h"

namespace melodar::editing {

namespace {

using doc::Pos;

constexpr bool IsMovableNote(uint8_t c) {
  return c == doc::EV_NOTE || c == doc::EV_PERC_NOTE || c == doc::EV_TAB_NOTE || c == doc::EV_TUPLET_NOTE ||
         c == doc::EV_TUPLET_PERC_NOTE || c == doc::EV_TUPLET_TAB_NOTE;
}
constexpr uint8_t kTupletCodeOffset = 4;

// A position equal to `at` stays, so a target column whose first event was pushed back now starts
// with the inserted note. With at 100 and delta 5, 120 becomes 125 and 100 stays.
void Shift(Pos& p, Pos at, int delta) {
  if (p > at) p = static_cast<Pos>(static_cast<int64_t>(p) + delta);
}

std::optional<Pos> FirstNote(const doc::StreamView& s, Pos column) {
  return FindModeEvent(s, column, [](const doc::StreamView& v, Pos p) { return IsMovableNote(v.At(p)); });
}

// The target column under the mouse and whether it is a tuplet member; nothing when refused.
std::optional<std::pair<Pos, bool>> MoveTarget(const DragContext& ctx, const ColumnMoveEnv& env) {
  if (env.playing || env.lyrics_mode || !env.column_at_x) return std::nullopt;
  const auto target = env.column_at_x(ctx.state.LastMousePos.x);
  const doc::StreamView s = doc::EntryStream(ctx.doc, ctx.cursor.entry);
  // The cursor's own column is no move, and a position outside the staff must not reach
  // SeekNoteOrRest.
  if (!target || *target == ctx.cursor.event || !s.Contains(*target)) return std::nullopt;
  const doc::ColumnHit hit = doc::SeekNoteOrRest(s, *target);
  if (!hit.found) return std::nullopt;
  return std::make_pair(*target, hit.tuplet);
}

// Moves one note into the target column; `target` and the cursor follow the byte changes.
// Gives the new note's place.
std::optional<Pos> MoveOneNote(DragContext& ctx, Pos note, Pos& target, bool tuplet) {
  const doc::StreamView s = doc::EntryStream(ctx.doc, ctx.cursor.entry);
  const uint32_t length = doc::GetEventLength(s, note);
  const auto bytes = s.bytes().subspan(note, length);
  // Copied out because making room shifts image bytes under the view `s`.
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  const auto room = MakeRoomInColumn(ctx.doc, ctx.At(), ctx.cursor.entry, target, length);
  if (!room) return std::nullopt;
  // Say a 6-byte note at 200 moves to a 2-byte rest at 100: the room changes by 4, the note goes
  // to 204, and its removal leaves the copy at 100. With the target at 300 instead, the removal
  // pulls both the copy and the target back.
  Pos placed = room->place;
  auto image = ctx.doc.Image();
  // The log keeps no data for inserted bytes until Undo fills it, so filling them here and
  // changing the code below needs no further record.
  std::copy(copy.begin(), copy.end(), image.begin() + placed);
  AdjustNoteTupletCode(ctx.doc, placed, tuplet);
  // The room moved what lies behind the target.
  Shift(note, room->place, room->change);
  Shift(ctx.cursor.event, room->place, room->change);
  const int removed = RemoveNoteFromColumn(ctx.doc, ctx.At(), ctx.cursor.entry, note, ctx.cursor.event);
  // The removal moved what lies behind the old column.
  Shift(placed, note, removed);
  Shift(target, note, removed);
  return placed;
}

void FinishMove(DragContext& ctx, const ColumnMoveEnv& env, Pos target) {
  ctx.state.DragChanged = true;
  ctx.cursor.event = target;
  if (env.compute_cursor) env.compute_cursor();
  // Only x is re-anchored; a vertical distance already dragged still counts.
  ctx.state.DragAnchor.x = ctx.state.LastMousePos.x;
}

}  // namespace

std::optional<ColumnRoom> MakeRoomInColumn(doc::Document& d, const doc::UndoCursor& at, Pos entry, Pos position,
                                           uint32_t n) {
  const doc::StreamView s = doc::EntryStream(d, entry);
  const auto hit = FindModeEvent(s, position, [](const doc::StreamView& v, Pos p) {
    const uint8_t c = v.At(p);
    return c == doc::EV_REST || c == doc::EV_TUPLET_REST || IsMovableNote(c);
  });
  if (!hit) return std::nullopt;
  const uint8_t code = s.At(*hit);
  if (code == doc::EV_REST || code == doc::EV_TUPLET_REST) {
    // A replay mark shares the rest codes and would otherwise be deleted here as an ordinary rest.
    if (doc::IsReplayMark(s, *hit)) return std::nullopt;
    // Both lengths are unsigned, so n > rest must be tested before n - rest is formed, or the
    // difference would wrap.
    const uint32_t rest = doc::GetEventLength(s, *hit);
    // Asked before the delete, so a refusal leaves the rest in place.
    if (n > rest && !doc::HasRoomFor(d, n - rest)) return std::nullopt;
    if (doc::DeleteScoreEvent(d, at, s, *hit) != rest) return std::nullopt;
    if (!doc::InsertDocBytes(d, at, *hit, n)) return std::nullopt;
    return ColumnRoom{*hit, static_cast<int>(n) - static_cast<int>(rest)};
  }
  if (!doc::InsertDocBytes(d, at, *hit, n)) return std::nullopt;
  return ColumnRoom{*hit, static_cast<int>(n)};
}

void AdjustNoteTupletCode(doc::Document& d, Pos note, bool tuplet_target) {
  auto image = d.Image();
  if (note >= image.size()) return;
  const uint8_t c = image[note];
  if (tuplet_target && (c == doc::EV_NOTE || c == doc::EV_PERC_NOTE || c == doc::EV_TAB_NOTE)) {
    image[note] = static_cast<uint8_t>(c + kTupletCodeOffset);
  } else if (!tuplet_target &&
             (c == doc::EV_TUPLET_NOTE || c == doc::EV_TUPLET_PERC_NOTE || c == doc::EV_TUPLET_TAB_NOTE)) {
    image[note] = static_cast<uint8_t>(c - kTupletCodeOffset);
  }
}

bool MoveDraggedNote(DragContext& ctx, const ColumnMoveEnv& env) {
  ctx.state.DragChanged = false;
  const Pos note = ctx.state.DraggedEvent;
  if (note == 0) return false;
  auto target = MoveTarget(ctx, env);
  if (!target) return false;
  const doc::StreamView s = doc::EntryStream(ctx.doc, ctx.cursor.entry);
  // The remembered position is tested again: it must still lie in the staff and hold a note.
  if (!s.Contains(note) || !IsMovableNote(s.At(note))) return false;
  if (FindNoteInColumn(s, target->first, {doc::EventByte(s, note, 1), 0})) return false;
  const auto placed = MoveOneNote(ctx, note, target->first, target->second);
  if (!placed) return false;
  // Follows the note, so the next step of the same drag picks it up at its new place.
  ctx.state.DraggedEvent = *placed;
  FinishMove(ctx, env, target->first);
  return true;
}

bool MoveCursorChord(DragContext& ctx, const ColumnMoveEnv& env) {
  ctx.state.DragChanged = false;
  if (ctx.state.LastMousePos.x < 0) return false;
  auto target = MoveTarget(ctx, env);
  if (!target) return false;
  const doc::StreamView s = doc::EntryStream(ctx.doc, ctx.cursor.entry);
  // Every note must find its step free before the first one moves.
  uint32_t count = 0;
  // Sums the full length of each copy and leaves out what the removals and the target's rest give
  // back, so the room asked for is on the high side.
  uint64_t growth = 0;
  for (auto p = FirstNote(s, ctx.cursor.event); p;) {
    if (FindNoteInColumn(s, target->first, {doc::EventByte(s, *p, 1), 0})) return false;
    ++count;
    growth += doc::GetEventLength(s, *p);
    const doc::ColumnStep next = doc::StepTowardColumnEnd(s, *p);
    if (next.column_end) break;
    p = FirstNote(s, next.pos);
  }
  // Room for every copy at once, so the chord never moves only in part.
  if (count == 0 || !doc::HasRoomFor(ctx.doc, growth)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // Looked up afresh on each pass: the last move shifted bytes and took a note out, so the first
    // note left in the column is the next one to go.
    const auto note = FirstNote(doc::EntryStream(ctx.doc, ctx.cursor.entry), ctx.cursor.event);
    if (!note || !MoveOneNote(ctx, *note, target->first, target->second)) break;
  }
  FinishMove(ctx, env, target->first);
  return true;
}

}  // namespace melodar::editing
