/*
 * Checks lookups in the document's list of header blocks and the fallbacks used when a block is
 * absent or too short. Each test writes a list through HeaderBlocksBuilder, builds a document
 * around it and asks the typed getters, which search the list by id. Fonts, drum maps and fret
 * tables then have built-in values, while the other getters return nothing.
 */
#include "core/doc/header_blocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/doc/bytes.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::HeaderBlocksBuilder;

// Lays out a 40-byte font block: height at 0, the bold flag at 4 and the face name in bytes 8 to
// 39. A name of 32 or more bytes fills its field and leaves no terminating zero.
Bytes Font(uint32_t height, uint8_t bold, const std::string& face) {
  Bytes b(40, 0);
  StoreU32(b, 0, height);
  b[4] = bold;
  std::memcpy(b.data() + 8, face.data(), std::min<size_t>(face.size(), 32));
  return b;
}

TEST(HeaderBlockList, EndRecordOnlyGivesFallbacks) {
  Document doc;
  DocBuilder().BuildInto(doc);
  const FontRecord title = GetTitleFont(doc);
  EXPECT_EQ(title.height, 24);
  // The weight is derived from the bold flag: 700 when it is set and 400, as for the lyrics font
  // below, when it is not.
  EXPECT_EQ(title.Weight(), 700);
  EXPECT_EQ(title.italic, 0);
  const std::string pmincho = "\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9";  // "ＭＳ Ｐ明朝"
  EXPECT_EQ(std::string(title.FaceBytes().begin(), title.FaceBytes().end()), pmincho);
  EXPECT_EQ(GetCreditsFont(doc).height, 12);
  EXPECT_EQ(GetLyricsFont(doc).height, 16);
  EXPECT_EQ(GetLyricsFont(doc).Weight(), 400);
  EXPECT_EQ(GetDrumMap(doc, 5), kDefaultDrumMap);
  EXPECT_FALSE(GetLyricistText(doc));
  EXPECT_FALSE(GetPrintSettingsBlock(doc));
  EXPECT_FALSE(GetMeterRecord(doc, 4, 3));
  // Id 0xFF finds the end record itself, which has no data.
  auto end = FindHeaderBlock(doc, HB_END);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->size, 0u);
}

// The list need not be sorted by id. Drum maps have one id per part, counted from zero, so
// HB_DRUM_MAP + 15 serves part 16 and part 15 still gets the default.
TEST(HeaderBlockList, FindsBlocksByIdInOrder) {
  Document doc;
  DocBuilder()
      .HeaderBlocks(HeaderBlocksBuilder()
                        .Add(HB_LYRICS_FONT, Font(20, 0, "Face"))
                        .Add(HB_EXPRESSION, {99})
                        .Add(HB_DRUM_MAP + 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
                        .bytes())
      .BuildInto(doc);
  EXPECT_EQ(GetLyricsFont(doc).height, 20);
  auto ex = GetExpressionSetting(doc);
  ASSERT_TRUE(ex);
  EXPECT_EQ(doc.U8(ex->data), 99);
  EXPECT_EQ(GetDrumMap(doc, 16)[9], 10);   // part 16 is id 0x2011000F
  EXPECT_EQ(GetDrumMap(doc, 15), kDefaultDrumMap);
  EXPECT_EQ(GetTitleFont(doc).height, 24);
}

TEST(HeaderBlockList, FaceNameWithoutTerminatorStopsAtField) {
  Document doc;
  DocBuilder().HeaderBlocks(HeaderBlocksBuilder().Add(HB_TITLE_FONT, Font(30, 1, std::string(32, 'A'))).Add(0x999, {'B', 'B'}).bytes())
      .BuildInto(doc);
  EXPECT_EQ(GetTitleFont(doc).FaceBytes().size(), 32u);
}

// A block smaller than its record counts as absent, so the 3-byte title font gives the default
// instead of a partly read one.
TEST(HeaderBlockList, ShortBlockIsNotFound) {
  Document doc;
  DocBuilder().HeaderBlocks(HeaderBlocksBuilder().Add(HB_TITLE_FONT, {1, 2, 3}).Add(HB_ARTIC_GATE, Bytes(12)).bytes()).BuildInto(doc);
  EXPECT_EQ(GetTitleFont(doc), DefaultTitleFont());
  EXPECT_FALSE(GetArticulationGateTable(doc));
}

TEST(HeaderBlockList, WalkStaysInsideItsSection) {
  // A size that points past the section: the walk ends with not found instead of reading on.
  Bytes list = HeaderBlocksBuilder().Add(0x1234, {1, 2}).bytes();
  // Offset 4 holds the first block's size, right behind its id. The block's own id matches in the
  // second search below, but it is still not found because its data would leave the section.
  StoreU32(list, 4, 0x7FFFFFF0);
  Document doc;
  DocBuilder().HeaderBlocks(list).BuildInto(doc);
  EXPECT_FALSE(FindHeaderBlock(doc, HB_EXPRESSION));
  EXPECT_FALSE(FindHeaderBlock(doc, 0x1234));
  EXPECT_EQ(GetTitleFont(doc), DefaultTitleFont());
}

// Records are 18 bytes, and the denominators 2, 4, 8 and 16 have 4, 8, 16 and 32 of them, starting
// at 0, 72, 216 and 504. So 6/8 lies at 216 + 5 * 18 = 306. Other denominators count from 0, as
// 2/3 gives 18. A numerator of 33 over 16 would begin at 1080, behind the table.
TEST(MeterRecords, OffsetsByDenominator) {
  struct Case { int den, num; uint32_t offset; };
  const Case cases[] = {{2, 1, 0}, {2, 4, 54}, {4, 1, 72}, {4, 3, 108}, {8, 6, 306}, {16, 1, 504}, {16, 32, 1062}, {3, 2, 18}, {0, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(MeterRecordOffset(c.den, c.num), c.offset) << c.den << "/" << c.num;

  Document doc;
  DocBuilder().HeaderBlocks(HeaderBlocksBuilder().Add(HB_METER_TABLE, Bytes(kMeterTableSize)).bytes()).BuildInto(doc);
  auto table = FindHeaderBlock(doc, HB_METER_TABLE);
  ASSERT_TRUE(table);
  EXPECT_EQ(GetMeterRecord(doc, 4, 3), table->data + 108);
  EXPECT_EQ(GetMeterRecord(doc, 8, 6), table->data + 306);
  EXPECT_FALSE(GetMeterRecord(doc, 16, 33));  // past the table
  EXPECT_FALSE(GetMeterRecord(doc, 4, 0));
}

TEST(FretTables, BuiltInTablesAndStringLines) {
  Document doc;
  DocBuilder().BuildInto(doc);
  const FretTable six = GetFretTable(doc, 6, 1);
  EXPECT_EQ(FretKey(six, 0x44, 0), 76);
  EXPECT_EQ(FretKey(six, 0x3F, 3), 55);
  EXPECT_EQ(FretKey(six, 0x3E, 0), 0);  // no seventh string
  EXPECT_EQ(FretKey(GetFretTable(doc, 4, 2), 0x41, 31), 40 + 31);
  EXPECT_EQ(FretKey(GetFretTable(doc, 5, 2), 0x40, 0), 35);

  Bytes custom(192, 0);
  custom[5 * 32 + 3] = 99;
  Document d2;
  DocBuilder().HeaderBlocks(HeaderBlocksBuilder().Add(HB_FRET_TABLE_6 + 0, custom).bytes()).BuildInto(d2);
  EXPECT_EQ(FretKey(GetFretTable(d2, 6, 1), 0x3F, 3), 99);  // part 1 is id 0x30060000
  EXPECT_EQ(FretKey(GetFretTable(d2, 6, 2), 0x3F, 3), 55);
}

}  // namespace
}  // namespace melodar::doc
