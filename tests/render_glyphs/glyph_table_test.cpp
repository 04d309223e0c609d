#include "render/glyph_table.h"

#include <gtest/gtest.h>

#include "platform/fonts/font_library.h"

namespace melodar::render {
namespace {

TEST(GlyphTable, EveryCodePointExistsInTheMusicFont) {
  platform::FontLibrary fonts(MELODAR_BRAVURA_OTF);
  ASSERT_TRUE(fonts.MusicFontAvailable()) << fonts.MusicFontError();
  int glyphs = 0;
  for (GlyphSlot slot = 0; slot < kGlyphSlotCount; ++slot) {
    for (char16_t cp : GlyphDefFor(slot).glyphs) {
      EXPECT_TRUE(fonts.HasMusicGlyph(cp)) << "slot " << slot << " U+" << std::hex << int(cp);
      ++glyphs;
    }
  }
  EXPECT_GT(glyphs, 300);
}

TEST(GlyphTable, EverySlotDrawsSomethingUnlessNoHandlerDoes) {
  // Slots that no handler draws: image records and the never-drawn conditions and marks.
  const auto undrawn = [](GlyphSlot s) {
    return (s >= 24 && s <= 35) || s == 48 || s == 49 || s == 60 || s == 61 || s == 155 || s == 244 ||
           s == 247 || s == 331;
  };
  for (GlyphSlot slot = 0; slot < kGlyphSlotCount; ++slot) {
    const GlyphDef& d = GlyphDefFor(slot);
    const bool empty = d.glyphs.empty() && d.text_before.empty() && d.text_after.empty();
    EXPECT_EQ(empty, undrawn(slot)) << "slot " << slot;
  }
}

TEST(GlyphTable, SharedSlotsShareOneRecord) {
  const std::pair<GlyphSlot, GlyphSlot> shared[] = {{1, 0},     {122, 120}, {123, 121}, {124, 125},
                                                    {132, 130}, {133, 131}, {134, 135}, {332, 211},
                                                    {333, 212}, {334, 213}, {335, 214}, {336, 215}};
  for (auto [a, b] : shared) EXPECT_EQ(&GlyphDefFor(a), &GlyphDefFor(b)) << a << " " << b;
  EXPECT_NE(&GlyphDefFor(206), &GlyphDefFor(211));  // the cue set is its own record
}

TEST(GlyphTable, SlotsOutsideTheTableAreEmpty) {
  for (GlyphSlot slot : {-1, 337, 100000, -2147483647 - 1}) {
    EXPECT_TRUE(GlyphDefFor(slot).glyphs.empty()) << slot;
    EXPECT_TRUE(GlyphDefFor(slot).text_before.empty()) << slot;
  }
}

struct PlacementRow {
  GlyphSlot slot;
  std::u16string_view glyphs;
  int32_t dy;  // baseline below the drawing point
  GlyphSize size;
  int32_t dx = 0;
};

class GlyphPlacementRowTest : public ::testing::TestWithParam<PlacementRow> {};

// The clef origins sit on their clef lines (line centres lie 250 below each
// multiple of 6000 from the staff top), rests on their lines, heads,
// accidentals, digits and time symbols centred on the drawing point. Full clefs
// wider than the 16000 units their column was made for start left of the point
// by the excess, so the gap to the next column stays.
TEST_P(GlyphPlacementRowTest, StandsWhereTheStaffSays) {
  const GlyphDef& d = GlyphDefFor(GetParam().slot);
  EXPECT_EQ(d.glyphs, GetParam().glyphs);
  EXPECT_EQ(d.dy, GetParam().dy);
  EXPECT_EQ(d.dx, GetParam().dx);
  EXPECT_EQ(d.size, GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GlyphPlacementRowTest,
    ::testing::Values(PlacementRow{157, u"\uE050", 18250, GlyphSize::Normal, -104},   // G clef, second line
                      PlacementRow{158, u"\uE05C", 24250, GlyphSize::Normal, -776},   // C clef, first line
                      PlacementRow{160, u"\uE05C", 12250, GlyphSize::Normal, -776},   // alto, third line
                      PlacementRow{161, u"\uE05C", 6250, GlyphSize::Normal, -776},    // tenor, fourth line
                      PlacementRow{162, u"\uE062", 12250, GlyphSize::Normal, -416},   // baritone F clef
                      PlacementRow{163, u"\uE062", 6250, GlyphSize::Normal, -416},    // bass, fourth line
                      PlacementRow{164, u"\uE07A", 18250, GlyphSize::Normal},   // small G clef
                      PlacementRow{170, u"\uE07C", 6250, GlyphSize::Normal},    // small F clef
                      PlacementRow{171, u"\uE08B", 0, GlyphSize::Normal},       // cut time
                      PlacementRow{179, u"\uE084", 0, GlyphSize::Normal},       // time digit 4
                      PlacementRow{188, u"\uE4E2", 12250, GlyphSize::Normal},   // breve rest
                      PlacementRow{189, u"\uE4E3", 6250, GlyphSize::Normal},    // whole rest hangs
                      PlacementRow{191, u"\uE4E5", 12250, GlyphSize::Normal},   // quarter rest
                      PlacementRow{206, u"\uE262", 0, GlyphSize::Normal},       // sharp
                      PlacementRow{211, u"\uE262", 0, GlyphSize::Cue},          // small sharp
                      PlacementRow{216, u"\uE1E7", -1500, GlyphSize::Normal},   // dot
                      PlacementRow{221, u"\uE0A4", 0, GlyphSize::Normal},       // black head
                      PlacementRow{225, u"\uE0A4", 0, GlyphSize::Cue},          // small black head
                      PlacementRow{290, u"\uE881\uE880", 9192, GlyphSize::Normal},  // tuplet 10, ink top on the point
                      PlacementRow{325, u"\uE06D", 0, GlyphSize::Normal}));     // 6-string TAB

TEST(GlyphTable, WordsStandBesideOrInPlaceOfGlyphs) {
  EXPECT_EQ(GlyphDefFor(13).text_before, "Fine");
  EXPECT_TRUE(GlyphDefFor(13).glyphs.empty());
  EXPECT_EQ(GlyphDefFor(2).text_before, "To Coda");
  EXPECT_EQ(GlyphDefFor(16).text_after, "al Fine");
  EXPECT_EQ(GlyphDefFor(23).text_after, "al Coda");
  EXPECT_EQ(GlyphDefFor(136).quarter_turns, 1);
  EXPECT_EQ(GlyphDefFor(138).quarter_turns, 1);  // read upwards as well: its head then points down
}

TEST(RehearsalGlyphs, TableLayout) {
  EXPECT_EQ(RehearsalGlyphFor(0).text, "0");
  EXPECT_EQ(RehearsalGlyphFor(3).text, "A");
  EXPECT_EQ(RehearsalGlyphFor(28).text, "Z");
  EXPECT_EQ(RehearsalGlyphFor(29).text, "5");
  EXPECT_EQ(RehearsalGlyphFor(32).text, "a");
  EXPECT_EQ(RehearsalGlyphFor(57).text, "z");
  EXPECT_EQ(RehearsalGlyphFor(3).dy, -5000);
  EXPECT_EQ(&RehearsalGlyphFor(58), &RehearsalGlyphFor(71));
  EXPECT_EQ(RehearsalGlyphFor(60).text, "t");
  EXPECT_EQ(RehearsalGlyphFor(60).dy, 0);
  EXPECT_TRUE(RehearsalGlyphFor(72).text.empty());
  EXPECT_TRUE(RehearsalGlyphFor(-1).text.empty());
}

}  // namespace
}  // namespace melodar::render
