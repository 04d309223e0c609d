// Staff records of the directory as the renderer sees them: visible entries, their heights in
// layout steps, and the walk from entry 0 to the end entry.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "render/view_state.h"

namespace melodar::render {

// The default height of a staff kind, in layout steps.
int32_t DefaultStaffHeight(uint16_t type);
// The entry's height in layout steps (its signed height word, or the compact screen rule).
int32_t StaffRecordHeight(const doc::Document& doc, const ViewState& view, doc::Pos entry);
// The first entry at or after `entry` that is not in a hidden part; never beyond the end entry.
doc::Pos SkipHiddenParts(const ViewState& view, doc::Pos entry);
// The next visible entry after `entry` (the end entry stays).
doc::Pos NextVisibleEntry(const ViewState& view, doc::Pos entry);
// Whether the entry is a staff or tablature record (class 0x2000 or 0x3000).
bool IsStaffRecord(const doc::Document& doc, doc::Pos entry);

}  // namespace melodar::render
