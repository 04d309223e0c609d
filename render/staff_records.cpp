/*
 * Works out how tall a directory entry is for layout and which entry follows it once hidden parts
 * are left out. An entry's own height word counts unless the compact screen rule applies, which
 * can put the default for a staff kind in its place. The walk steps one entry at a time, jumps
 * over a hidden part as a whole group, and stops at the end entry.
 */
#include "render/staff_records.h"

#include <algorithm>

#include "core/doc/directory.h"

namespace melodar::render {

using doc::Pos;

int32_t DefaultStaffHeight(uint16_t type) {
  switch (type & doc::kTypeKindMask) {
    case 0x2011: return 38;
    case 0x3004: return 50;
    case 0x3005: return 58;
    case 0x3006: return 66;
    default: return 50;
  }
}

bool IsStaffRecord(const doc::Document& doc, Pos entry) { return doc::IsStaffType(doc::EntryType(doc, entry)); }

int32_t StaffRecordHeight(const doc::Document& doc, const ViewState& view, Pos entry) {
  const int32_t own = doc::EntryHeight(doc, entry);
  if (!view.compact_screen || view.PageLayout()) return own;
  const auto where = doc::DirEntryPosition(entry);
  if (!where || where->group < 1) return own;
  const uint16_t type = doc::EntryType(doc, entry);
  if (where->row >= 1 && where->row <= 4) {
    if (where->column == 3) {
      // Three entries back from column 3 is column 0 of the same row.
      const Pos first = entry - 3 * doc::kDirEntrySize;
      if (IsStaffRecord(doc, first)) return std::max(own, DefaultStaffHeight(doc::EntryType(doc, first)));
    }
    if (doc::IsStaffType(type) && IsStaffRecord(doc, entry + doc::kDirEntrySize)) {
      return DefaultStaffHeight(type);
    }
  }
  if (type == doc::SEC_LYRIC_LINE && where->row >= 5) return std::max<int32_t>(own, 16);
  return own;
}

Pos SkipHiddenParts(const ViewState& view, Pos entry) {
  while (view.part_visibility_on && entry < doc::kEndEntry) {
    const int group = doc::DirEntryGroup(entry);
    // Group 0 and groups beyond kPartCount have no visibility flag, so they end the skipping.
    if (group < 1 || group > static_cast<int>(doc::kPartCount) || view.part_visible[group - 1] != 0) break;
    entry += doc::kPartGroupSize;
  }
  return std::min(entry, doc::kEndEntry);
}

Pos NextVisibleEntry(const ViewState& view, Pos entry) {
  if (entry >= doc::kEndEntry) return doc::kEndEntry;
  return SkipHiddenParts(view, entry + doc::kDirEntrySize);
}

}  // namespace melodar::render
