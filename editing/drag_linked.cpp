/*
 * Writes one edit into matching places of several staves and returns the cursor to where it was.
 * PropagateLinked takes the layout position of the edited event first, walks the entries that
 * ScopeEntries lists and calls the store for each staff with a fitting event there. Without a
 * store it only restores the cursor and records the cursor byte.
 */
#include "editing/drag_linked.h"

#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"

namespace melodar::editing {

namespace {

constexpr int kFirstStaffRow = 1;
constexpr int kLastStaffRow = 4;

std::vector<doc::Pos> ScopeEntries(doc::Pos current, LinkScope scope) {
  std::vector<doc::Pos> entries;
  const auto where = doc::DirEntryPosition(current);
  // A group below 1 gives an empty list, so nothing is stored.
  if (!where || where->group < 1) return entries;
  const auto rows_of = [&entries](int group, int first_row, int last_row) {
    for (int row = first_row; row <= last_row; ++row) {
      for (int column = 0; column < static_cast<int>(doc::kRowColumns); ++column) {
        entries.push_back(doc::DirEntryAddress(group, row, column));
      }
    }
  };
  switch (scope) {
    case LinkScope::kRow: rows_of(where->group, where->row, where->row); break;
    // Rows 1 to 4 count here, whichever row the cursor is on.
    case LinkScope::kPartBlock: rows_of(where->group, kFirstStaffRow, kLastStaffRow); break;
    case LinkScope::kAllStaves:
      for (int group = 1; group <= static_cast<int>(doc::kPartCount); ++group) {
        rows_of(group, kFirstStaffRow, kLastStaffRow);
      }
      break;
  }
  return entries;
}

}  // namespace

void PropagateLinked(doc::Document& doc, LinkedLayout& layout, NoteCursor& cursor, LinkScope scope,
                     const LinkedStore& store) {
  const auto at = layout.LocateEvent(cursor.entry, cursor.event);
  if (!at) return;
  const int32_t cursor_x = layout.CursorX();
  for (const doc::Pos entry : ScopeEntries(cursor.entry, scope)) {
    if (!doc::IsNonEmptyStaffEntry(doc, entry)) continue;
    const auto hit = layout.FindEventAtSystemPos(entry, *at);
    // The x must equal the view's cursor x exactly; a merely nearby event is skipped.
    if (!hit || hit->in_tuplet || hit->x != cursor_x) continue;
    // Every store overwrites bytes of equal length, so the positions of later staves hold.
    if (store) store(entry, hit->event);
  }
  layout.PlaceCursor(cursor.entry, *at, cursor);
  doc::RecordCursorByte(doc, {cursor.entry, cursor.event});
}

}  // namespace melodar::editing
