/*
 * Tests how music glyphs are measured for a zoom and then placed on a canvas. A GlyphMetricTable
 * is built from an ImageCanvas that has the music font, then the drawing functions run against a
 * RecordingCanvas, whose records are compared for position, size, colour and text. The table has
 * to be built first, at the zoom the expected pixels assume. Other cases cover slots with nothing
 * to draw, places off the device and a missing font.
 */
#include "render/glyph_metrics.h"

#include <gtest/gtest.h>

#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"

namespace melodar::render {
namespace {

using platform::CanvasOp;
using platform::CanvasRecord;
using platform::RecordingCanvas;

class GlyphMetricsTest : public ::testing::Test {
 protected:
  // Must be declared before measurer_: members are initialised in declaration order, and the
  // canvas is constructed from this library.
  platform::FontLibrary fonts_{MELODAR_BRAVURA_OTF};
  platform::ImageCanvas measurer_{8, 8, fonts_};
};

// The em is 24000 x zoom / 1000000, truncated: 3600 gives 86.4 and so 86.
struct ZoomCase {
  int32_t zoom;
  int32_t em;
};

// Joins the font fixture with a parameter, so each zoom gets its own fonts and measuring canvas.
class GlyphZoomTest : public GlyphMetricsTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(GlyphZoomTest, OffsetsAreTruncatedSlotBySlot) {
  GlyphMetricTable table;
  ASSERT_TRUE(table.Build(measurer_, GetParam().zoom));
  EXPECT_EQ(table.em_pixels(), GetParam().em);
  // The cue size is taken from the already truncated em: 86 x 3 / 4 is 64.
  EXPECT_EQ(table.cue_em_pixels(), GetParam().em * 3 / 4);
  for (GlyphSlot slot : {157, 161, 189, 216, 0}) {
    const GlyphDef& d = GlyphDefFor(slot);
    const GlyphMetric& m = table[slot];
    // The stored y is measured from the font's ascent, so adding the ascent back gives the table's
    // scaled offset. The product is formed in 64 bits and truncated for each slot on its own, as
    // in the code under test.
    EXPECT_EQ(m.y + table.ascent(), static_cast<int32_t>(int64_t{d.dy} * GetParam().zoom / 1000000)) << slot;
    EXPECT_EQ(m.height, static_cast<int32_t>(int64_t{d.height} * GetParam().zoom / 1000000)) << slot;
  }
  // Widths are measured, not taken from the table: a sharp is about a staff space wide.
  EXPECT_NEAR(table[206].width, 0.996 * GetParam().em / 4, 1.0);
  EXPECT_LT(table[211].width, table[206].width + 1);
}

// 500 truncates 12000 to 12; 3600 is the printer at 360 dots per inch.
INSTANTIATE_TEST_SUITE_P(Zooms, GlyphZoomTest,
                         ::testing::Values(ZoomCase{500, 12}, ZoomCase{1000, 24}, ZoomCase{2000, 48},
                                           ZoomCase{3600, 86}, ZoomCase{1250, 30}));

TEST_F(GlyphMetricsTest, DrawGlyphPutsTheOriginWhereTheOffsetsSay) {
  GlyphMetricTable table;
  ASSERT_TRUE(table.Build(measurer_, 3000));
  RecordingCanvas canvas({}, &measurer_);
  // The colour index sits in the high half of the attribute byte: 0x10 selects palette entry 1,
  // and 0x20 in the next test selects entry 2.
  DrawGlyph(canvas, table, 0x10, 157, 100, 200);
  const auto glyphs = canvas.FindGlyph(u'\uE050');
  ASSERT_EQ(glyphs.size(), 1u);
  // The offset 18250 x 3000 / 1000000 is 54.75 and truncates to 54, so the origin lands at y =
  // 254.
  EXPECT_EQ(glyphs[0]->at, (platform::Point{100, 200 + 18250 * 3000 / 1000000}));
  EXPECT_EQ(glyphs[0]->em_pixels, 72);
  EXPECT_EQ(glyphs[0]->colour, (platform::Rgb{0, 0, 255}));  // palette 1: blue
  EXPECT_EQ(canvas.GetTextColour(), (platform::Rgb{}));     // restored
}

TEST_F(GlyphMetricsTest, CueTurnedAndWordSlots) {
  GlyphMetricTable table;
  ASSERT_TRUE(table.Build(measurer_, 2000));
  RecordingCanvas canvas({}, &measurer_);
  DrawGlyph(canvas, table, 0, 332, 10, 10);  // grace sharp: the cue instance
  DrawGlyph(canvas, table, 0, 136, 10, 10);  // arpeggio segment: turned
  DrawGlyph(canvas, table, 0x20, 13, 10, 10);  // "Fine": words only, red
  DrawGlyph(canvas, table, 0, 16, 10, 10);   // D.C. then "al Fine"
  const auto glyphs = canvas.Find(CanvasOp::MusicGlyphs);
  // Four calls leave three glyph records and two texts: slot 13 has words only, and slot 16
  // produces both a sign and words.
  ASSERT_EQ(glyphs.size(), 3u);
  // At zoom 2000 the em is 48, and the cue instance is three quarters of that.
  EXPECT_EQ(glyphs[0]->em_pixels, 36);
  EXPECT_EQ(glyphs[1]->quarter_turns, 1);
  const auto texts = canvas.Find(CanvasOp::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->text, u"Fine");
  EXPECT_EQ(texts[0]->colour, (platform::Rgb{255, 0, 0}));
  EXPECT_EQ(texts[0]->font.face, "ＭＳ Ｐ明朝");
  EXPECT_EQ(texts[1]->text, u"al Fine");
  EXPECT_EQ(texts[1]->at.x, 10 + table[16].glyph_advance);  // after the sign
  EXPECT_EQ(canvas.GetFont(), platform::FontSpec{});        // font restored
}

TEST_F(GlyphMetricsTest, OutOfTableSlotsAndEmptySlotsDrawNothing) {
  GlyphMetricTable table;
  ASSERT_TRUE(table.Build(measurer_, 1000));
  RecordingCanvas canvas({}, &measurer_);
  // -1 lies before the start of the table, so the lookup must check both ends before it reads.
  for (GlyphSlot slot : {-1, 337, 244, 247, 24}) DrawGlyph(canvas, table, 0, slot, 10, 10);
  DrawGlyph(canvas, table, 0, table.At(glyph_row::kGraceAccidentals, 10), 10, 10);  // row + bad index
  EXPECT_EQ(canvas.Count(CanvasOp::MusicGlyphs) + canvas.Count(CanvasOp::Text), 0u);
}

// A drawing position and whether a glyph placed there must leave a record on a device 30000 wide
// and 40000 high.
struct DeviceCase {
  int32_t x, y;
  bool drawn;
};

class GlyphDeviceTest : public GlyphMetricsTest, public ::testing::WithParamInterface<DeviceCase> {};

// Drawing is limited by the device, not by a fixed coordinate range: a tall
// printed page keeps glyphs beyond 16384 pixels.
TEST_P(GlyphDeviceTest, SkipsOnlyWhatLiesOutsideTheDevice) {
  GlyphMetricTable table;
  ASSERT_TRUE(table.Build(measurer_, 3600));
  platform::DeviceCaps caps;
  caps.width = 30000;
  caps.height = 40000;
  RecordingCanvas canvas(caps, &measurer_);
  // The device size comes from the caps passed to the canvas, so one glyph at one zoom serves for
  // each place.
  DrawGlyph(canvas, table, 0, 206, GetParam().x, GetParam().y);
  EXPECT_EQ(canvas.Count(CanvasOp::MusicGlyphs), GetParam().drawn ? 1u : 0u);
}

// x = 30000 is the first column outside, since columns run from 0 to 29999. The last case lies 647
// below the 32-bit maximum, where adding an offset larger than that in 32 bits would overflow.
INSTANTIATE_TEST_SUITE_P(Places, GlyphDeviceTest,
                         ::testing::Values(DeviceCase{100, 100, true}, DeviceCase{20000, 30000, true},
                                           DeviceCase{-5, 100, true},       // partly visible
                                           DeviceCase{-200, 100, false},    // wholly left
                                           DeviceCase{100, -500, false},    // wholly above
                                           DeviceCase{30000, 100, false},   // right of the device
                                           DeviceCase{100, 50000, false},   // below it
                                           DeviceCase{2147483000, 2147483000, false}));

TEST_F(GlyphMetricsTest, WithoutMusicFontNothingIsMeasuredOrDrawn) {
  platform::FontLibrary none("/nonexistent.otf");
  platform::ImageCanvas measurer(8, 8, none);
  GlyphMetricTable table;
  // Build reports the missing font by returning false, and the widths stay 0. Drawing with such a
  // table must leave no record of any kind, so the check covers the whole list and not just
  // glyphs.
  EXPECT_FALSE(table.Build(measurer, 1000));
  EXPECT_EQ(table[157].width, 0);
  RecordingCanvas canvas({}, &measurer);
  DrawGlyph(canvas, table, 0, 157, 10, 10);
  EXPECT_EQ(canvas.records().size(), 0u);
}

TEST_F(GlyphMetricsTest, MarkTextAndRehearsalLettersEndAtY) {
  RecordingCanvas canvas({}, &measurer_);
  DrawMarkText(canvas, 2000, 0x10, u"rit.", 50, 100);
  DrawRehearsalGlyph(canvas, 2000, 0, RehearsalGlyphFor(3), 50, 100);
  const auto texts = canvas.Find(CanvasOp::Text);
  ASSERT_EQ(texts.size(), 2u);
  // The given y is the bottom of the text, while the recorded point is its top, so the 28-pixel
  // font height is subtracted.
  EXPECT_EQ(texts[0]->at, (platform::Point{50, 100 - 28}));
  EXPECT_EQ(texts[0]->font, (platform::FontSpec{"ＭＳ Ｐ明朝", 28, 700}));
  EXPECT_EQ(texts[0]->colour, (platform::Rgb{0, 0, 255}));
  EXPECT_EQ(texts[1]->text, u"A");
  // At zoom 2000 the offset -5000 becomes -10 and the cell of 20000 becomes 40, which puts the top
  // at 50.
  EXPECT_EQ(texts[1]->at, (platform::Point{50, 100 - 10 - 40}));  // dy -5000, cell 20000
  EXPECT_EQ(texts[1]->font.face, "Vorna Rehearsal");
  EXPECT_EQ(canvas.GetFont(), platform::FontSpec{});
}

TEST(ControlPalette, SixteenFixedColours) {
  // Nine of the sixteen entries are sampled, including both ends; 18 keeps only its low four bits,
  // 2, and gives red again.
  const std::pair<int, platform::Rgb> rows[] = {{0, {0, 0, 0}},       {1, {0, 0, 255}},      {2, {255, 0, 0}},
                                                {3, {255, 0, 255}},   {7, {255, 255, 255}},  {8, {128, 128, 128}},
                                                {9, {0, 0, 128}},     {14, {128, 128, 0}},   {15, {192, 192, 192}},
                                                {16 + 2, {255, 0, 0}}};  // only the low nibble counts
  for (auto [index, colour] : rows) EXPECT_EQ(GetControlPaletteColour(index), colour) << index;
}

}  // namespace
}  // namespace melodar::render
