/*
 * Checks a canvas that logs calls as records, which the tests then query by operation. Pen, brush,
 * text colour and clip are set first, and each drawing record is expected to hold the values in
 * force at its call, so the order of calls decides the results. The tests also pin down which
 * requests are refused, that refused ones leave no drawing record, and the simple arithmetic that
 * stands in for real font measuring. Every test builds its own canvas, so no state passes between
 * them.
 */
#include "platform/gfx/recording_canvas.h"

#include <gtest/gtest.h>

namespace melodar::platform {
namespace {

TEST(RecordingCanvas, DrawingRecordsCarryTheStateInForce) {
  RecordingCanvas canvas;
  canvas.SetPen(Pen{{0, 0, 255}, 3, false, PenStyle::Dot});
  canvas.SetBrush(Brush{{255, 0, 0}});
  canvas.SetTextColour({1, 2, 3});
  canvas.PushClip({10, 10, 100, 50});
  const Point tri[] = {{0, 0}, {5, 0}, {0, 5}};
  canvas.DrawPolygon(tri);
  canvas.DrawMusicGlyphs({20, 30}, u"\uE050", 24, 1);
  canvas.PopClip();
  canvas.DrawLine({1, 2}, {3, 4});

  const auto polygons = canvas.Find(CanvasOp::Polygon);
  // Stops the test here if the count is off, because indexing an empty result below would be
  // undefined.
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0]->points, std::vector<Point>(std::begin(tri), std::end(tri)));
  EXPECT_EQ(polygons[0]->pen.width, 3);
  EXPECT_EQ(polygons[0]->pen.style, PenStyle::Dot);
  EXPECT_EQ(polygons[0]->brush.colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(polygons[0]->clip, (Rect{10, 10, 100, 50}));

  const auto glyphs = canvas.FindGlyph(u'\uE050');
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0]->at, (Point{20, 30}));
  EXPECT_EQ(glyphs[0]->em_pixels, 24);
  EXPECT_EQ(glyphs[0]->quarter_turns, 1);
  // Glyphs take the text colour, whereas the line further down takes its colour from the pen.
  EXPECT_EQ(glyphs[0]->colour, (Rgb{1, 2, 3}));

  const auto lines = canvas.Find(CanvasOp::Line);
  ASSERT_EQ(lines.size(), 1u);
  // The clip was popped before this line was drawn, so its record has no clip at all, which is
  // distinct from an empty rectangle.
  EXPECT_EQ(lines[0]->clip, std::nullopt);
  EXPECT_EQ(lines[0]->colour, (Rgb{0, 0, 255}));
  // State setters are logged as records too, not only drawing calls.
  EXPECT_EQ(canvas.Count(CanvasOp::SetPen), 1u);
  EXPECT_STREQ(CanvasOpName(canvas.records().back().op), "Line");
}

struct ClipCase {
  Rect outer, inner, expected;
};

class ClipStackTest : public ::testing::TestWithParam<ClipCase> {};

// The inner clip is cut by the outer one. In the first case the right edge is min(0 + 100, 50 +
// 100) = 100, so the width is 100 - 50 = 50.
TEST_P(ClipStackTest, NestedClipsIntersect) {
  RecordingCanvas canvas;
  canvas.PushClip(GetParam().outer);
  canvas.PushClip(GetParam().inner);
  EXPECT_EQ(canvas.ClipBox(), GetParam().expected);
  canvas.PopClip();
  canvas.PopClip();
  EXPECT_EQ(canvas.ClipBox(), std::nullopt);
  canvas.PopClip();  // one too many is harmless
  EXPECT_EQ(canvas.open_clips(), 0);
}

// An empty result keeps the larger left and top but zeroes both sizes: the case with width -3 and
// height 4 gives 0 by 0. In the last case 2147483000 + 647 is exactly the largest 32-bit signed
// value.
INSTANTIATE_TEST_SUITE_P(Rects, ClipStackTest,
                         ::testing::Values(ClipCase{{0, 0, 100, 100}, {50, 50, 100, 100}, {50, 50, 50, 50}},
                                           ClipCase{{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
                                           // Disjoint and negative sizes leave an empty clip.
                                           ClipCase{{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}},
                                           ClipCase{{0, 0, 10, 10}, {5, 5, -3, 4}, {5, 5, 0, 0}},
                                           // Far coordinates do not overflow.
                                           ClipCase{{-2147483647, 0, 2147483647, 10},
                                                    {2147483000, 0, 647, 10},
                                                    {2147483000, 0, 0, 0}}));

TEST(RecordingCanvas, VectorDevicesRefuseRasterModes) {
  RecordingCanvas canvas;
  canvas.set_raster(false);
  EXPECT_FALSE(canvas.SetRasterMode(RasterMode::Xor));
  // A refused mode must leave the earlier one in force.
  EXPECT_EQ(canvas.GetRasterMode(), RasterMode::Copy);
  EXPECT_FALSE(canvas.InvertRect({0, 0, 4, 4}));
  const Bitmap image{1, 1, {0xFFFFFFFF}};
  EXPECT_FALSE(canvas.Blit(image, {0, 0, 1, 1}, {0, 0}, BlitOp::And));
  EXPECT_TRUE(canvas.Blit(image, {0, 0, 1, 1}, {0, 0}, BlitOp::Copy));
  // Only the Copy blit counts; the refused And blit left no record.
  EXPECT_EQ(canvas.Count(CanvasOp::Blit), 1u);
  EXPECT_EQ(canvas.Count(CanvasOp::InvertRect), 0u);
}

TEST(RecordingCanvas, InvalidImagesAreRefused) {
  RecordingCanvas canvas;
  // A 2 by 2 image needs four pixels, and this one has three.
  EXPECT_FALSE(canvas.Blit(Bitmap{2, 2, {0, 0, 0}}, {0, 0, 2, 2}, {0, 0}, BlitOp::Copy));
  EXPECT_FALSE(canvas.Blit(Bitmap{}, {0, 0, 1, 1}, {0, 0}, BlitOp::Copy));
  EXPECT_EQ(canvas.Count(CanvasOp::Blit), 0u);
}

TEST(RecordingCanvas, WithoutMusicFontNothingIsDrawnOrMeasured) {
  RecordingCanvas canvas;
  canvas.set_music_font_available(false);
  EXPECT_FALSE(canvas.SetFont({"Vorna5", -24}));
  // Only the music face depends on the switch; an ordinary text face can still be selected.
  EXPECT_TRUE(canvas.SetFont({"ＭＳ Ｐ明朝", 14}));
  EXPECT_FALSE(canvas.DrawMusicGlyphs({0, 0}, u"\uE050", 24));
  EXPECT_EQ(canvas.MeasureMusicGlyphs(u"\uE050", 24), std::nullopt);
  EXPECT_EQ(canvas.Count(CanvasOp::MusicGlyphs), 0u);
}

TEST(RecordingCanvas, FixedMeasuringRules) {
  RecordingCanvas canvas;
  canvas.SetFont({"x", 20});
  EXPECT_EQ(canvas.GetTextMetrics().ascent, 16);
  EXPECT_EQ(canvas.GetTextMetrics().descent, 4);
  // Each character is half the font height wide: 3 * 20 / 2 = 30.
  EXPECT_EQ(canvas.MeasureText(u"abc"), (TextExtent{30, 20}));
  canvas.SetFont({"x", -20});  // em height: the cell is taller
  // A positive size is the whole cell, split 16 and 4 above; a negative one is the em, and the
  // cell adds a quarter: 20 + 5 = 25.
  EXPECT_EQ(canvas.GetTextMetrics().height, 25);
  const auto e = canvas.MeasureMusicGlyphs(u"\uE050\uE050", 40);
  ASSERT_TRUE(e.has_value());
  // Each symbol advances a quarter of the em, so two at 40 give 2 * 10 = 20.
  EXPECT_EQ(e->advance, 20);
  EXPECT_EQ(e->ink, (Rect{0, -10, 20, 20}));
}

TEST(RecordingCanvas, PagesAndTextAreLogged) {
  RecordingCanvas canvas;
  canvas.BeginPage();
  canvas.SetTextColour({9, 9, 9});
  canvas.DrawTextUtf8(5, 6, "Fine");
  canvas.EndPage();
  ASSERT_EQ(canvas.Count(CanvasOp::Text), 1u);
  // The list from Find is gone after this statement, so the reference relies on the record held by
  // the canvas and must not be used after Clear.
  const CanvasRecord& text = *canvas.Find(CanvasOp::Text)[0];
  EXPECT_EQ(text.text, u"Fine");
  EXPECT_EQ(text.at, (Point{5, 6}));
  EXPECT_EQ(text.colour, (Rgb{9, 9, 9}));
  EXPECT_EQ(canvas.records().front().op, CanvasOp::BeginPage);
  EXPECT_EQ(canvas.records().back().op, CanvasOp::EndPage);
  canvas.Clear();
  EXPECT_TRUE(canvas.records().empty());
}

}  // namespace
}  // namespace melodar::platform
