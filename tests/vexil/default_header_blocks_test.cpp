/*
 * Checks the default header-block section against bytes that expected_blocks.h spells out by hand.
 * Print settings go in, an OutputWriter over a test buffer takes the section, and the result is
 * compared with ExpectedSection for the same settings. Buffers prefilled with 0xEE show where
 * writing stopped.
 */
#include "vexil/default_header_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vexil/expected_blocks.h"

namespace vexil {
namespace {

using namespace expected;

TEST(DefaultHeaderBlocks, SectionIsTheDocumentedList) {
  const PrintSettingsBlock print = DefaultPrintSettings();
  EXPECT_EQ(Bytes(print.begin(), print.end()), DefaultPrint());

  const Bytes expected = ExpectedSection(DefaultPrint());
  // 82 records make 82 × 8 = 656 header bytes and 9,303 data bytes; the end record adds 8.
  ASSERT_EQ(expected.size(), 9967u);
  Bytes buffer(12000, 0xEE);
  OutputWriter out(buffer);
  ASSERT_EQ(WriteHeaderBlockSection(print, out), 9967u);
  EXPECT_EQ(out.pos(), 9967u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 9967), expected);
  EXPECT_EQ(buffer[9967], 0xEE);
}

TEST(DefaultHeaderBlocks, CarriesTheGivenPrintSettings) {
  PrintSettingsBlock print = DefaultPrintSettings();
  print[0] = 1;
  print[9] = 1;
  Bytes buffer(9967);
  OutputWriter out(buffer);
  ASSERT_TRUE(WriteHeaderBlockSection(print, out).has_value());
  EXPECT_EQ(buffer, ExpectedSection(Bytes(print.begin(), print.end())));
}

TEST(DefaultHeaderBlocks, RefusesTooLittleRoomAndWritesNothing) {
  for (std::uint32_t room : {0u, 8u, 9966u}) {
    SCOPED_TRACE(room);
    Bytes buffer(12000, 0xEE);
    OutputWriter out(buffer);
    // The buffer itself is big enough, so the refusal comes from the room limit; 9,966 is one byte
    // short.
    out.SetRoom(room);
    EXPECT_FALSE(WriteHeaderBlockSection(DefaultPrintSettings(), out).has_value());
    EXPECT_EQ(out.pos(), 0u);
    EXPECT_EQ(buffer[0], 0xEE);
  }
}

TEST(DefaultHeaderBlocks, MeterRecordsSitAtTheirGroupOffsets) {
  PropBag bag;
  AddAllDefaultBlocks(bag, DefaultPrintSettings());
  EXPECT_EQ(bag.count(), 82u);
  const PropItem* meter = bag.Find(melodar::doc::HB_METER_TABLE);
  ASSERT_NE(meter, nullptr);
  auto word = [&](std::size_t at) { return meter->data[at] | meter->data[at + 1] << 8; };
  // Groups of 4, 8, 16 and 32 records, 18 bytes each: quarters start at 4 × 18 = 72, eighths at 72
  // + 8 × 18 = 216.
  EXPECT_EQ(word(72 + 2 * 18), 96);   // 3/4
  EXPECT_EQ(word(216 + 5 * 18), 96);  // 6/8
  EXPECT_EQ(word(216 + 5 * 18 + 4), 48);
  const PropItem* frets6 = bag.Find(melodar::doc::HB_FRET_TABLE_6);
  ASSERT_NE(frets6, nullptr);
  EXPECT_EQ(frets6->data[(0x44 - 0x44) * 32 + 0], 76);
  // Row 5 is the string with open key 52, so fret 3 holds 55.
  EXPECT_EQ(frets6->data[(0x44 - 0x3F) * 32 + 3], 55);
}

}  // namespace
}  // namespace vexil
