// Directory entries: addressing by group, row and column, their fields, sections and kinds.
// An entry is named by its position in the image (0x40 + 16 * index).
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/section.h"

namespace melodar::doc {

struct EntryPosition {
  int group = 0;   // 0 head group, 1-16 parts
  int row = 0;     // head group: entry index 0-31
  int column = 0;
  bool operator==(const EntryPosition&) const = default;
};

// Group 0: 0x40 + 0x10 * row (row = entry index); groups 1-16: 0x40 + 0x200 * g + 0x40 * r + 0x10 * c.
constexpr Pos DirEntryAddress(int group, int row, int column) {
  if (group == 0) return kDirOffset + kDirEntrySize * static_cast<uint32_t>(row);
  return kDirOffset + kPartGroupSize * static_cast<uint32_t>(group) + kRowSize * static_cast<uint32_t>(row) +
         kDirEntrySize * static_cast<uint32_t>(column);
}
constexpr bool IsEntryAddress(Pos entry) {
  return entry >= kDirOffset && entry <= kEndEntry && (entry - kDirOffset) % kDirEntrySize == 0;
}
constexpr uint32_t EntryIndex(Pos entry) { return (entry - kDirOffset) / kDirEntrySize; }
constexpr Pos EntryAtIndex(uint32_t index) { return kDirOffset + kDirEntrySize * index; }

// Inverse of DirEntryAddress; nothing for an address that is not an entry of groups 0-16.
std::optional<EntryPosition> DirEntryPosition(Pos entry);
int DirEntryGroup(Pos entry);

uint16_t EntryType(const Document& doc, Pos entry);
Pos DirEntryStream(const Document& doc, Pos entry);  // offset of the entry's section
int16_t EntryHeight(const Document& doc, Pos entry);
uint16_t EntryGap(const Document& doc, Pos entry);
// [offset of the entry, offset of the next entry); the end entry owns an empty section.
Section EntrySection(const Document& doc, Pos entry);
StreamView EntryStream(const Document& doc, Pos entry);

uint32_t DocumentLength(const Document& doc);
// The last entry in directory order whose section starts at or before the address.
Pos EntryOwningAddress(const Document& doc, Pos address);

Pos GroupFirstStaffEntry(Pos entry);  // row 1 column 0 of the entry's group
Pos RowStartEntry(Pos entry);         // column 0 of the entry's row

struct Chunk {
  uint16_t type = 0;
  Pos section = 0;
};
Chunk GetChunk(const Document& doc, int group, int row);
uint16_t GetPartChunkKind(const Document& doc, int part_index);  // part index 0-15
constexpr Pos GetPartEntry(int part) { return 0x280 + kPartGroupSize * static_cast<uint32_t>(part - 1); }
int EntryToPartNumber(Pos entry);
// The first part (1-16) whose first staff is not empty; 17 when every part is empty.
int FirstNonEmptyPart(const Document& doc);

struct PartProgram {
  uint8_t program = 0;
  uint8_t bank_msb = 0;
  uint8_t bank_lsb = 0;
};
PartProgram GetPartProgram(const Document& doc, int part);

bool IsStaffEntry(const Document& doc, Pos entry);
bool IsNonEmptyStaffEntry(const Document& doc, Pos entry);
bool IsLyricLineEntry(const Document& doc, Pos entry);

// The PartnerStaff code for new notes: option 1 (above) or 2 (below) is given when the
// neighbouring row of the same group holds the same kind of staff; option 0 gives 0.
struct PartnerResult {
  int code = 0;
  bool ok = true;
};
PartnerResult GetPartnerStaff(const Document& doc, Pos entry, int partner_option);
bool IsPartnerStaffMatch(const Document& doc, int code, Pos entry, int partner_option);

// Staff positions of the one-line percussion staff and their drum-map slots.
struct DrumMapping {
  uint8_t value = 0;
  bool ok = false;
};
DrumMapping DrumPositionToSlot(uint8_t position);
DrumMapping DrumSlotToPosition(uint8_t slot);

}  // namespace melodar::doc
