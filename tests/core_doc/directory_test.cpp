/*
 * Checks the document directory: how a group, row and column turn into an entry address and back,
 * and how entries lead to part numbers, staff sections and neighbouring staves. Further tests
 * cover values read from the song header and the drum position mapping. Those that need a document
 * build a small one in memory with DocBuilder, so no test depends on another.
 */
#include "core/doc/directory.h"

#include <gtest/gtest.h>

#include "core/doc/song_header.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::DocBuilder;
using testing::StreamBuilder;

TEST(DirectoryAddress, RoundTripsOverEveryEntry) {
  int seen = 0;
  for (uint32_t i = 0; i < kEndEntryIndex; ++i) {
    const Pos e = EntryAtIndex(i);
    auto p = DirEntryPosition(e);
    ASSERT_TRUE(p) << i;
    EXPECT_EQ(DirEntryAddress(p->group, p->row, p->column), e) << i;
    EXPECT_EQ(p->group == 0, i < kHeadGroupEntries);
    ++seen;
  }
  // The literal count catches a change to kEndEntryIndex, which the loop alone would follow
  // silently.
  EXPECT_EQ(seen, 544);
  EXPECT_FALSE(DirEntryPosition(kEndEntry));  // the end entry names no section
  // 0x41 falls inside an entry rather than on its start.
  EXPECT_FALSE(DirEntryPosition(0x41));
  EXPECT_FALSE(DirEntryPosition(0x30));
}

TEST(DirectoryAddress, Examples) {
  // These values fit a table starting at 0x40 with 16-byte entries, four to a row and eight rows
  // to a group: 0x40 + 3 * 0x200 + 0x40 = 0x680, and 0x40 + 0x200 + 0x40 + 3 * 0x10 = 0x2B0.
  EXPECT_EQ(DirEntryAddress(3, 1, 0), 0x680u);
  EXPECT_EQ(DirEntryPosition(0x2B0), (EntryPosition{1, 1, 3}));
  EXPECT_EQ(DirEntryAddress(0, 3, 0), kHeaderBlocksEntry);
  EXPECT_EQ(GetPartEntry(1), DirEntryAddress(1, 1, 0));
  EXPECT_EQ(GetPartEntry(16), DirEntryAddress(16, 1, 0));
  EXPECT_EQ(EntryToPartNumber(DirEntryAddress(7, 4, 2)), 7);
  EXPECT_EQ(RowStartEntry(DirEntryAddress(7, 4, 2)), DirEntryAddress(7, 4, 0));
  EXPECT_EQ(GroupFirstStaffEntry(DirEntryAddress(7, 4, 2)), DirEntryAddress(7, 1, 0));
}

// The 0x10 bit alone does not make a staff percussion: 0x3015 has it and is still an ordinary
// staff, while 0x2015 and 0x2915 both count.
TEST(StaffTypes, PercussionPredicate) {
  struct Case { uint16_t type; bool percussion; bool staff; };
  const Case cases[] = {
      {0x2015, true, true}, {0x2011, true, true}, {0x2005, false, true}, {0x3005, false, true},
      {0x2915, true, true}, {0x3015, false, true}, {0x1000, false, false}, {0x4020, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPercussionType(c.type), c.percussion) << std::hex << c.type;
    EXPECT_EQ(IsStaffType(c.type), c.staff) << std::hex << c.type;
  }
}

TEST(SongHeaderTest, TranspositionCodes) {
  const int expected[16] = {0, 5, -2, 3, -12, 12, 8, 1, -3, -7, -9, -14, -21, -26, 0, 0};
  // Only the low four bits select the transposition, so 0x12 gives -2 just as 2 does. The counter
  // is an int because a uint8_t would wrap before reaching 256.
  for (int code = 0; code < 256; ++code) EXPECT_EQ(TransposeSemitones(static_cast<uint8_t>(code)), expected[code & 15]) << code;
}

TEST(SongHeaderTest, ReadsThroughHeadEntryZero) {
  Document doc;
  // Part numbers start at 1 and the records are eight bytes apart, so 8 * 4 reaches part 5.
  DocBuilder().SongHeaderByte(sh::kTempo, 96).SongHeaderByte(0x20 + 8 * 4, 7).BuildInto(doc);
  const SongHeader h(doc);
  EXPECT_EQ(h.base(), kLibrarySongHeaderOffset);
  EXPECT_EQ(h.Tempo(), 96);
  EXPECT_EQ(h.InstrumentType(5), 7);
  EXPECT_EQ(h.MasterTune(), 440);
  EXPECT_EQ(h.Gate(1), 6400);
  EXPECT_EQ(h.PercussionKey(0, 45), 36);
  EXPECT_EQ(h.PercussionKey(3, 62), 49);
  EXPECT_EQ(h.PercussionKey(4, 62), 0);
  EXPECT_EQ(h.KeyShift(), 0);
}

TEST(DirectoryParts, FirstNonEmptyPartAndSections) {
  Document doc;
  DocBuilder().Staff(3, StreamBuilder().N(0x40, 32).End()).BuildInto(doc);
  EXPECT_EQ(FirstNonEmptyPart(doc), 3);
  EXPECT_TRUE(IsNonEmptyStaffEntry(doc, GetPartEntry(3)));
  EXPECT_FALSE(IsNonEmptyStaffEntry(doc, GetPartEntry(2)));
  EXPECT_TRUE(IsStaffEntry(doc, GetPartEntry(2)));
  const Section s = EntrySection(doc, GetPartEntry(3));
  // Nine bytes for the note with its step, then one for the end event.
  EXPECT_EQ(s.Size(), 4u + 5u + 1u);
  EXPECT_EQ(EntryOwningAddress(doc, s.begin + 3), GetPartEntry(3));
  EXPECT_EQ(EntryOwningAddress(doc, s.begin), GetPartEntry(3));

  Document empty;
  DocBuilder().BuildInto(empty);
  // With no notes anywhere the result is one past the last part, 16, so callers must check it
  // before using it as a part.
  EXPECT_EQ(FirstNonEmptyPart(empty), 17);
}

TEST(DirectoryParts, PartnerStaffNeedsSameKindNeighbour) {
  Document doc;
  DocBuilder().Staff(1, StreamBuilder().End(), 0x2105, 1).Staff(1, StreamBuilder().End(), 0x2305, 2)
      .Staff(2, StreamBuilder().End(), 0x2015, 2).BuildInto(doc);
  // The last argument picks the direction: 2 looks at the row below, 1 at the row above, and 0
  // finds no partner.
  EXPECT_EQ(GetPartnerStaff(doc, DirEntryAddress(1, 1, 0), 2).code, 2);   // group position ignored
  EXPECT_EQ(GetPartnerStaff(doc, DirEntryAddress(1, 2, 0), 1).code, 1);
  PartnerResult r = GetPartnerStaff(doc, DirEntryAddress(1, 1, 0), 1);  // row 0 is channel events
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(GetPartnerStaff(doc, DirEntryAddress(2, 1, 0), 2).ok);  // five-line vs percussion
  EXPECT_EQ(GetPartnerStaff(doc, DirEntryAddress(2, 1, 0), 0).code, 0);
}

TEST(DirectoryParts, PartProgramFromChannelSetup) {
  Document doc;
  DocBuilder().SongHeaderByte(sh::kChannelSetup + 8 * 2 + kSetupProgram, 41)
      .SongHeaderByte(sh::kChannelSetup + 8 * 2 + kSetupBankMsb, 8)
      .SongHeaderByte(sh::kChannelSetup + 8 * 2 + kSetupBankLsb, 3)
      .SongHeaderByte(sh::kChannelSetup + 8 * 15 + kSetupProgram, 99)
      .BuildInto(doc);
  const PartProgram p3 = GetPartProgram(doc, 3);
  EXPECT_EQ(p3.program, 41);
  EXPECT_EQ(p3.bank_msb, 8);
  EXPECT_EQ(p3.bank_lsb, 3);
  EXPECT_EQ(GetPartProgram(doc, 1).program, 0);
  EXPECT_EQ(GetPartProgram(doc, 16).program, 99);
  // Part 40 is clamped to 16, hence program 99.
  EXPECT_EQ(GetPartProgram(doc, 40).program, 99);  // out of range reads the nearest part
}

TEST(DrumSlots, MapBothWays) {
  const uint8_t positions[] = {0x39, 0x3B, 0x3C, 0x3E, 0x40};
  for (int i = 0; i < 5; ++i) {
    auto s = DrumPositionToSlot(positions[i]);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.value, 0x42 + i);
    EXPECT_EQ(DrumSlotToPosition(s.value).value, positions[i]);
  }
  // An unmapped value still returns the middle pair, slot 0x44 and position 0x3C, so only ok tells
  // a fallback from a real match.
  EXPECT_EQ(DrumPositionToSlot(0x3A).value, 0x44);
  EXPECT_FALSE(DrumPositionToSlot(0x3A).ok);
  EXPECT_EQ(DrumSlotToPosition(0x47).value, 0x3C);
  EXPECT_FALSE(DrumSlotToPosition(0x47).ok);
}

}  // namespace
}  // namespace melodar::doc
