// The mark drag modes 5-33: the kind, value and LayoutNudge position of dynamics, articulations,
// clefs, rehearsal and text marks, octave shifts, navigation marks, pedals, repeat controls,
// spaces, measure widths, slurs, key and time signatures, bar lines, braces and ornaments, and
// the height of a staff row. Each mode edits the first event of its kind in the cursor's column;
// the linked ones write every staff at the same layout position (drag_linked.h).
#pragma once

#include <array>
#include <cstdint>

#include "editing/drag_linked.h"
#include "editing/drag_note.h"

namespace melodar::editing {

inline constexpr uint32_t kFirstMarkMode = 5;
inline constexpr uint32_t kLastMarkMode = 33;
inline constexpr uint32_t kRowSpacingMode = 19;

// What a mark step needs beyond the note context: the three DragEditOptions bytes, the view's
// layout for the linked modes, and the lyric line being edited (mode 19 in lyrics mode).
struct MarkDragEnv {
  std::array<uint8_t, 3> edit_options{};
  LinkedLayout* layout = nullptr;
  std::optional<doc::Pos> lyric_entry;
};

// The begin step of a mark mode; only mode 21 keeps its event (the note).
void BeginMarkDrag(DragState& state, uint32_t mode, doc::Pos note = 0);

// The move step of mode 5-33. Returns DragChanged: when set the view reports the position
// change; local modes also want a repaint, mode 19 a new layout and the edit position revealed
// (the linked modes' cursor follow-up repaints through LinkedLayout).
bool MarkDragStep(DragContext& ctx, const MarkDragEnv& env, uint32_t mode);

// The directory entry whose height gives the space above the current row (mode 19).
doc::Pos RowSpacingEntry(doc::Pos current_part_entry);

}  // namespace melodar::editing
