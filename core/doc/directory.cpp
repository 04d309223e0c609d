/*
 * Converts between entry addresses and group, row and column, and reads entry fields straight from
 * the document image. A section's extent is not stored: it runs from the entry's own offset to
 * that of the next entry, so the stream functions depend on the order of the directory. Most staff
 * and part queries first turn an address into a position or a part number into an address, then
 * read the type or the first event. Nothing here changes the document.
 */
#include "core/doc/directory.h"

#include <algorithm>
#include <array>

#include "core/doc/song_header.h"

namespace melodar::doc {

// For 0x280, rel is 0x240: group 0x240 / 0x200 = 1, row 0x40 / 0x40 = 1, column 0. The end entry
// has no position.
std::optional<EntryPosition> DirEntryPosition(Pos entry) {
  if (!IsEntryAddress(entry) || entry >= kEndEntry) return std::nullopt;
  const uint32_t index = EntryIndex(entry);
  // Head entries have no columns; the row is the plain entry index, as DirEntryAddress expects for
  // group 0.
  if (index < kHeadGroupEntries) return EntryPosition{0, static_cast<int>(index), 0};
  const uint32_t rel = entry - kDirOffset;
  return EntryPosition{static_cast<int>(rel / kPartGroupSize), static_cast<int>(rel % kPartGroupSize / kRowSize),
                       static_cast<int>(rel % kRowSize / kDirEntrySize)};
}

// An invalid address gives 0, the same as a head entry.
int DirEntryGroup(Pos entry) {
  auto p = DirEntryPosition(entry);
  return p ? p->group : 0;
}

uint16_t EntryType(const Document& doc, Pos entry) { return doc.U16(uint64_t{entry} + kEntryTypeField); }
Pos DirEntryStream(const Document& doc, Pos entry) { return doc.U32(uint64_t{entry} + kEntryOffsetField); }
int16_t EntryHeight(const Document& doc, Pos entry) { return doc.S16(uint64_t{entry} + kEntryHeightField); }
uint16_t EntryGap(const Document& doc, Pos entry) { return doc.U16(uint64_t{entry} + kEntryGapField); }

Section EntrySection(const Document& doc, Pos entry) {
  if (!IsEntryAddress(entry) || entry >= kEndEntry) return {};
  Pos begin = DirEntryStream(doc, entry);
  Pos end = DirEntryStream(doc, entry + kDirEntrySize);
  end = std::min<Pos>(end, doc.Length());
  // Offsets that fall give an empty section at begin, never a negative size.
  if (end < begin) end = begin;
  return {begin, end};
}

StreamView EntryStream(const Document& doc, Pos entry) { return StreamView(doc, EntrySection(doc, entry)); }

uint32_t DocumentLength(const Document& doc) { return doc.Length(); }

Pos EntryOwningAddress(const Document& doc, Pos address) {
  Pos owner = EntryAtIndex(0);
  for (uint32_t i = 0; i < kEndEntryIndex; ++i) {
    const Pos e = EntryAtIndex(i);
    // On equal offsets the later entry wins: with offsets 100, 200, 200, 300, address 200 belongs
    // to index 2. An address below all offsets gives index 0.
    if (DirEntryStream(doc, e) <= address) owner = e;
    else break;  // offsets never decrease in a valid document
  }
  return owner;
}

// For a head entry the group is 0, so the result is entry index 1, at 0x50.
Pos GroupFirstStaffEntry(Pos entry) { return DirEntryAddress(DirEntryGroup(entry), 1, 0); }

Pos RowStartEntry(Pos entry) {
  auto p = DirEntryPosition(entry);
  if (!p) return entry;
  return DirEntryAddress(p->group, p->row, 0);
}

Chunk GetChunk(const Document& doc, int group, int row) {
  const Pos e = DirEntryAddress(group, row, 0);
  return {EntryType(doc, e), DirEntryStream(doc, e)};
}

// The index counts from 0 but GetPartEntry from 1, hence the + 1.
uint16_t GetPartChunkKind(const Document& doc, int part_index) {
  return EntryType(doc, GetPartEntry(part_index + 1));
}

int EntryToPartNumber(Pos entry) { return DirEntryGroup(entry); }

bool IsStaffEntry(const Document& doc, Pos entry) { return IsStaffType(EntryType(doc, entry)); }

bool IsNonEmptyStaffEntry(const Document& doc, Pos entry) {
  if (!IsStaffEntry(doc, entry)) return false;
  const StreamView s = EntryStream(doc, entry);
  return s.At(s.begin()) != EV_END;
}

bool IsLyricLineEntry(const Document& doc, Pos entry) { return EntryType(doc, entry) == SEC_LYRIC_LINE; }

// Looks only at row 1, column 0 of each part, whatever its type; events in other rows do not make
// a part count as non-empty.
int FirstNonEmptyPart(const Document& doc) {
  for (int part = 1; part <= static_cast<int>(kPartCount); ++part) {
    const StreamView s = EntryStream(doc, GetPartEntry(part));
    if (s.At(s.begin()) != EV_END) return part;
  }
  return kPartCount + 1;
}

PartProgram GetPartProgram(const Document& doc, int part) {
  const SongHeader sh(doc);
  return {sh.Setup(part, kSetupProgram), sh.Setup(part, kSetupBankMsb), sh.Setup(part, kSetupBankLsb)};
}

namespace {
// The neighbouring entry for a partner code: 1 the row above, 2 the row below.
std::optional<Pos> PartnerNeighbour(Pos entry, int code) {
  auto p = DirEntryPosition(entry);
  if (!p || p->group == 0) return std::nullopt;
  // Rows outside the group give no neighbour, so a partner is never taken from the next part.
  const int row = code == 1 ? p->row - 1 : p->row + 1;
  if (row < 0 || row >= static_cast<int>(kPartRows)) return std::nullopt;
  return DirEntryAddress(p->group, row, p->column);
}

// Types that differ only in bits outside kTypeKindMask count as the same kind.
bool SameStaffKind(const Document& doc, Pos a, Pos b) {
  return (EntryType(doc, a) & kTypeKindMask) == (EntryType(doc, b) & kTypeKindMask);
}
}  // namespace

// Code 0 has two meanings, told apart by ok: true when no partner was asked for, false when the
// wanted neighbour is absent or of another kind.
PartnerResult GetPartnerStaff(const Document& doc, Pos entry, int partner_option) {
  if (partner_option != 1 && partner_option != 2) return {0, true};
  auto n = PartnerNeighbour(entry, partner_option);
  if (n && SameStaffKind(doc, entry, *n)) return {partner_option, true};
  return {0, false};
}

// Code 0 matches under any option; another code must equal the option and still have a matching
// neighbour.
bool IsPartnerStaffMatch(const Document& doc, int code, Pos entry, int partner_option) {
  if (code == 0) return true;
  if (code != partner_option) return false;
  auto n = PartnerNeighbour(entry, code);
  return n && SameStaffKind(doc, entry, *n);
}

namespace {
constexpr std::array<uint8_t, 5> kDrumPositions = {0x39, 0x3B, 0x3C, 0x3E, 0x40};
constexpr uint8_t kFirstDrumSlot = 0x42;
}  // namespace

// The index links both directions: 0x3C is at index 2, so its slot is 0x42 + 2 = 0x44. An unknown
// position gets that same slot, with ok false.
DrumMapping DrumPositionToSlot(uint8_t position) {
  for (size_t i = 0; i < kDrumPositions.size(); ++i)
    if (kDrumPositions[i] == position) return {static_cast<uint8_t>(kFirstDrumSlot + i), true};
  return {0x44, false};
}

DrumMapping DrumSlotToPosition(uint8_t slot) {
  if (slot >= kFirstDrumSlot && slot < kFirstDrumSlot + kDrumPositions.size())
    return {kDrumPositions[slot - kFirstDrumSlot], true};
  return {0x3C, false};
}

}  // namespace melodar::doc
