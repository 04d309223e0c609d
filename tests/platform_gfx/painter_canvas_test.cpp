/*
 * Draws on image, SVG and PDF canvases and checks the results by pixel, by measurement or by
 * reading the written file back. The image tests start from a white page unless a background is
 * given, and reduce the picture to a bounding box of its ink, single pixels or a count of one
 * colour. Pen, brush, clip, font and raster mode stay in force on a canvas until changed, so the
 * order of calls within a test matters. The file tests call Finish() and let the canvas go out of
 * scope before they open the file.
 */
#include "platform/gfx/painter_canvas.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPageSize>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace melodar::platform {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Creates the folder when needed; an existing one is no error. Tests that pass the same name would
// write the same file.
std::string OutPath(const std::string& name) {
  const std::string dir = std::string(MELODAR_BINARY_DIR) + "/test-output/platform_gfx";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// Drops the alpha byte, so colours compare equal by red, green and blue alone.
Rgb PixelAt(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return {static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p))};
}

// Bounding box of the pixels that are not white; empty when there are none.
// The box of the pixels darker than `below` in some channel (any mark, by default).
Rect InkBox(const QImage& image, int below = 255) {
  // The box starts inside out, so the first marked pixel sets all four sides. If right is still -1
  // after the scan, nothing was found.
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QRgb p = image.pixel(x, y); qRed(p) < below || qGreen(p) < below || qBlue(p) < below) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return {};
  // The sides are inclusive, hence the + 1: ink from column 5 to column 11 is 7 wide.
  return {left, top, right - left + 1, bottom - top + 1};
}

// Counts exact matches only, so the blended edge pixels of smoothed drawing are left out.
int CountColour(const QImage& image, Rgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += PixelAt(image, x, y) == colour ? 1 : 0;
  return n;
}

class PainterCanvasTest : public ::testing::Test {
 protected:
  FontLibrary fonts_{MELODAR_BRAVURA_OTF};
};

TEST_F(PainterCanvasTest, FillRectCoversExactlyItsPixels) {
  ImageCanvas canvas(40, 30, fonts_);
  canvas.FillRect({5, 6, 7, 8}, kBlack);
  EXPECT_EQ(InkBox(canvas.image()), (Rect{5, 6, 7, 8}));
  // The box alone would also fit an outline or a fill with gaps; the count of 56 shows that every
  // pixel is filled.
  EXPECT_EQ(CountColour(canvas.image(), kBlack), 7 * 8);
}

TEST_F(PainterCanvasTest, RectangleAndPolygonStayInsideTheirPoints) {
  ImageCanvas canvas(40, 30, fonts_);
  canvas.SetBrush({{255, 0, 0}});
  // No pen is set, so the outline comes from the pen a new canvas starts with. Ten wide from
  // column 2 means the right outline lies on column 11, not 12.
  canvas.DrawRectangle({2, 3, 10, 6});
  EXPECT_EQ(InkBox(canvas.image()), (Rect{2, 3, 10, 6}));
  EXPECT_EQ(PixelAt(canvas.image(), 2, 3), kBlack);             // outline
  EXPECT_EQ(PixelAt(canvas.image(), 6, 5), (Rgb{255, 0, 0}));  // fill
}

TEST_F(PainterCanvasTest, OnePixelLineIncludesBothEnds) {
  ImageCanvas canvas(20, 20, fonts_);
  // Columns 3 to 12 with both ends make 10 pixels.
  canvas.DrawLine({3, 7}, {12, 7});
  EXPECT_EQ(InkBox(canvas.image()), (Rect{3, 7, 10, 1}));
  canvas.SetPen({{0, 0, 255}, 1, true, PenStyle::None});
  canvas.DrawLine({3, 9}, {12, 9});
  // A mark on row 9 would have made the box three rows high, so the unchanged box shows that
  // nothing was drawn.
  EXPECT_EQ(InkBox(canvas.image()), (Rect{3, 7, 10, 1}));  // a null pen draws nothing
}

TEST_F(PainterCanvasTest, GeometricPenCoversItsWidth) {
  ImageCanvas canvas(40, 40, fonts_);
  canvas.SetPen({kBlack, 4, false});
  canvas.DrawLine({10, 20}, {30, 20});
  const Rect box = InkBox(canvas.image());
  EXPECT_EQ(box.height, 4);
  EXPECT_EQ(box.x, 10);  // flat caps: no overshoot
  // From 10 to 30 the line covers columns 10 to 29. The one-pixel cosmetic pen would include the
  // end point as well.
  EXPECT_EQ(box.width, 20);
}

TEST_F(PainterCanvasTest, ClipLimitsDrawingAndPopsBack) {
  ImageCanvas canvas(40, 40, fonts_);
  canvas.PushClip({10, 10, 5, 5});
  canvas.FillRect({0, 0, 40, 40}, kBlack);
  EXPECT_EQ(InkBox(canvas.image()), (Rect{10, 10, 5, 5}));
  canvas.PopClip();
  canvas.FillRect({30, 30, 2, 2}, kBlack);
  // The second fill lies outside the old clip, so it appears only if PopClip worked. The box then
  // runs from 10 to 31, which is 22 pixels each way.
  EXPECT_EQ(InkBox(canvas.image()), (Rect{10, 10, 22, 22}));
}

TEST_F(PainterCanvasTest, InvertingTwiceRestoresThePixels) {
  ImageCanvas canvas(20, 20, fonts_);
  canvas.FillRect({0, 0, 10, 20}, {10, 20, 30});
  const QImage before = canvas.image().copy();
  ASSERT_TRUE(canvas.InvertRect({5, 5, 10, 10}));
  // Each channel becomes 255 minus itself: 10, 20, 30 turn into 245, 235, 225. The inverted area
  // reaches past column 9 into the white half, where white turns black.
  EXPECT_EQ(PixelAt(canvas.image(), 6, 6), (Rgb{245, 235, 225}));
  EXPECT_EQ(PixelAt(canvas.image(), 12, 6), kBlack);
  canvas.InvertRect({5, 5, 10, 10});
  EXPECT_EQ(canvas.image(), before);

  // Xor with a cyan brush, as the position markers draw.
  ASSERT_TRUE(canvas.SetRasterMode(RasterMode::Xor));
  canvas.FillRect({2, 2, 3, 3}, {0, 255, 255});
  // Red is combined with 0 and stays 10, while green and blue are inverted: 20 xor 255 is 235 and
  // 30 xor 255 is 225.
  EXPECT_EQ(PixelAt(canvas.image(), 3, 3), (Rgb{10, 235, 225}));
  canvas.FillRect({2, 2, 3, 3}, {0, 255, 255});
  EXPECT_EQ(canvas.image(), before);
}

TEST_F(PainterCanvasTest, EllipseAndArcStayInTheirBox) {
  ImageCanvas canvas(60, 60, fonts_);
  canvas.SetBrush({kBlack});
  canvas.DrawEllipse({10, 10, 20, 10});
  EXPECT_EQ(InkBox(canvas.image()), (Rect{10, 10, 20, 10}));
  // The start and end points given to DrawArc lie outside the box, so they only set the directions
  // from its centre at which the arc begins and ends.
  ImageCanvas arc(60, 60, fonts_);
  // Upper half, counter-clockwise from the right end to the left end.
  arc.DrawArc({10, 10, 21, 21}, {40, 20}, {0, 20});
  const Rect box = InkBox(arc.image());
  EXPECT_EQ(box.y, 10);
  EXPECT_LE(box.Bottom(), 21);  // nothing of the lower half
  EXPECT_GE(box.width, 20);
}

TEST_F(PainterCanvasTest, BezierPathIsFilledAndStroked) {
  ImageCanvas canvas(60, 60, fonts_);
  Path path;
  // The curve peaks halfway at y = (50 + 3 * 10 + 3 * 10 + 50) / 8 = 20 with x = 30. The pixel
  // (30, 40) therefore lies inside, between the peak and the closing edge on row 50.
  path.MoveTo({10, 50}).CubicTo({10, 10}, {50, 10}, {50, 50}).Close();
  canvas.SetBrush({{255, 0, 0}});
  canvas.StrokeAndFillPath(path);
  EXPECT_EQ(PixelAt(canvas.image(), 30, 40), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(canvas.image(), 30, 50), kBlack);  // the closing edge
  EXPECT_EQ(PixelAt(canvas.image(), 5, 5), kWhite);
  // A path that does not start with MoveTo draws nothing.
  ImageCanvas empty(60, 60, fonts_);
  Path bad;
  bad.CubicTo({1, 1}, {2, 2}, {3, 3}).LineTo({40, 40});
  empty.StrokePath(bad);
  EXPECT_EQ(InkBox(empty.image()), Rect{});
}

// One way of combining a source pixel, written as 0xAARRGGBB, with the fixed background of the
// test.
struct BlitCase {
  BlitOp op;
  uint32_t source;
  Rgb expected;  // over a destination of (0x0F, 0xF0, 0xFF)
};

// Takes fonts_ from the fixture and the case from WithParamInterface. TestWithParam would bring in
// a second ::testing::Test base.
class BlitTest : public PainterCanvasTest, public ::testing::WithParamInterface<BlitCase> {};

TEST_P(BlitTest, CombinesWithTheDestination) {
  ImageCanvas canvas(10, 10, fonts_, {0x0F, 0xF0, 0xFF});
  // All four pixels are the same, so each covered position has the same expected colour.
  const Bitmap image{2, 2, {GetParam().source, GetParam().source, GetParam().source, GetParam().source}};
  ASSERT_TRUE(canvas.Blit(image, {0, 0, 2, 2}, {3, 4}, GetParam().op));
  EXPECT_EQ(PixelAt(canvas.image(), 3, 4), GetParam().expected);
  EXPECT_EQ(PixelAt(canvas.image(), 4, 5), GetParam().expected);
  // The copy ends at column 4, so its right neighbour must still show the background.
  EXPECT_EQ(PixelAt(canvas.image(), 5, 5), (Rgb{0x0F, 0xF0, 0xFF}));
}

// For And, 00 FF 0F with 0F F0 FF gives 00 F0 0F; for Xor, FF FF FF with the same background gives
// F0 0F 00.
INSTANTIATE_TEST_SUITE_P(Ops, BlitTest,
                         ::testing::Values(BlitCase{BlitOp::Copy, 0xFF123456, {0x12, 0x34, 0x56}},
                                           BlitCase{BlitOp::And, 0xFF00FF0F, {0x00, 0xF0, 0x0F}},
                                           BlitCase{BlitOp::Xor, 0xFFFFFFFF, {0xF0, 0x0F, 0x00}}));

TEST_F(PainterCanvasTest, BlitSourceOutsideTheImageIsCut) {
  ImageCanvas canvas(10, 10, fonts_);
  const Bitmap image{2, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}};
  // From (1, 1) a 2 x 2 image has only one pixel left, so a request for 50 x 50 draws just that
  // one.
  ASSERT_TRUE(canvas.Blit(image, {1, 1, 50, 50}, {4, 4}, BlitOp::Copy));
  EXPECT_EQ(InkBox(canvas.image()), (Rect{4, 4, 1, 1}));
}

TEST_F(PainterCanvasTest, MusicGlyphInkMatchesItsMeasuredBox) {
  ImageCanvas canvas(200, 200, fonts_);
  const auto extent = canvas.MeasureMusicGlyphs(u"\uE050", 96);  // gClef, staff space 24 px
  ASSERT_TRUE(extent.has_value());
  // Bravura's gClef reaches 4.392 spaces above its origin and 2.632 below.
  EXPECT_NEAR(extent->ink.y, -4.392 * 24, 1.5);
  EXPECT_NEAR(extent->ink.Bottom(), 2.632 * 24, 1.5);
  EXPECT_NEAR(extent->advance, 2.684 * 24, 1.0);
  // The origin is on the baseline. With its row at 120 the ink runs from about 120 - 105.4 = 14.6
  // to 120 + 63.2 = 183.2, so the page of 200 cuts nothing off and the box can be compared.
  ASSERT_TRUE(canvas.DrawMusicGlyphs({50, 120}, u"\uE050", 96));
  const Rect ink = InkBox(canvas.image());
  EXPECT_NEAR(ink.x, 50 + extent->ink.x, 1);
  EXPECT_NEAR(ink.y, 120 + extent->ink.y, 1);
  EXPECT_NEAR(ink.Bottom(), 120 + extent->ink.Bottom(), 1);
  // Smoothed: the edges take shades between the two colours, and the solid ink keeps to the box.
  EXPECT_GT(200 * 200 - CountColour(canvas.image(), kBlack) - CountColour(canvas.image(), kWhite), 0);
  const Rect solid = InkBox(canvas.image(), 128);
  EXPECT_NEAR(solid.y, 120 + extent->ink.y, 1);
  EXPECT_NEAR(solid.Bottom(), 120 + extent->ink.Bottom(), 1);
}

TEST_F(PainterCanvasTest, QuarterTurnTurnsTheInk) {
  ImageCanvas flat(200, 200, fonts_), turned(200, 200, fonts_);
  flat.DrawMusicGlyphs({100, 100}, u"\uEAA9", 96);
  turned.DrawMusicGlyphs({100, 100}, u"\uEAA9", 96, 1);
  const Rect a = InkBox(flat.image()), b = InkBox(turned.image());
  // A quarter turn swaps width and height; one pixel is allowed for rounding.
  EXPECT_NEAR(a.width, b.height, 1);
  EXPECT_NEAR(a.height, b.width, 1);
  // Counter-clockwise: the run rises from the origin (its 0.132-space left bearing hangs below).
  EXPECT_LE(b.Bottom(), 100 + 5);
  // The ink has to reach at least 26.4 pixels above the origin, which rules out a turn in the
  // other direction.
  EXPECT_LE(b.y, 100 - 1.1 * 24);
}

TEST_F(PainterCanvasTest, CodePointsTheFontLacksAreLeftOut) {
  ImageCanvas canvas(100, 100, fonts_);
  // True although nothing is drawn: the result tells whether the music font is available, not
  // whether the run had any glyphs.
  EXPECT_TRUE(canvas.DrawMusicGlyphs({10, 50}, u"AB", 40));
  EXPECT_EQ(InkBox(canvas.image()), Rect{});  // no missing-glyph boxes
  // Measuring gives a value with no advance here. An empty result is what a canvas without a music
  // font returns.
  EXPECT_EQ(canvas.MeasureMusicGlyphs(u"A", 40)->advance, 0);
}

TEST_F(PainterCanvasTest, WithoutMusicFontNothingIsDrawn) {
  FontLibrary none("/nonexistent.otf");
  ImageCanvas canvas(100, 100, none);
  EXPECT_FALSE(canvas.DrawMusicGlyphs({10, 50}, u"\uE050", 40));
  EXPECT_FALSE(canvas.SetFont({"Vorna5", -40}));
  EXPECT_EQ(canvas.MeasureMusicGlyphs(u"\uE050", 40), std::nullopt);
  EXPECT_EQ(InkBox(canvas.image()), Rect{});
}

TEST_F(PainterCanvasTest, MusicFaceAsSelectedFont) {
  ImageCanvas canvas(200, 200, fonts_);
  // A negative height sets the em size, so -96 gives the same 24-pixel staff space as an em of 96
  // in DrawMusicGlyphs. A positive height sets the height of the whole cell, as TextFontTest
  // checks.
  ASSERT_TRUE(canvas.SetFont({"Vorna5", -96}));
  const TextMetrics m = canvas.GetTextMetrics();
  EXPECT_GT(m.ascent, 0);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  EXPECT_NEAR(canvas.MeasureText(u"\uE050").width, 2.684 * 24, 1.0);
  // DrawText takes the top of the text cell, unlike DrawMusicGlyphs, which takes the baseline.
  canvas.DrawText(50, 20, u"\uE050");
  // Cell top at 20: the origin (baseline) lies `ascent` lower.
  EXPECT_NEAR(InkBox(canvas.image()).y, 20 + m.ascent - 4.392 * 24, 1.5);
}

struct CellCase {
  const char* face;
  int32_t height;
};

class TextFontTest : public PainterCanvasTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(TextFontTest, CellHeightIsHonoured) {
  ImageCanvas canvas(300, 100, fonts_);
  ASSERT_TRUE(canvas.SetFont({GetParam().face, GetParam().height, 700}));
  const TextMetrics m = canvas.GetTextMetrics();
  EXPECT_NEAR(m.height, GetParam().height, 1);
  canvas.DrawText(10, 10, u"明朝 Fine");
  // Smoothed text: the solid ink stays in the cell.
  const Rect ink = InkBox(canvas.image(), 128);
  EXPECT_GE(ink.y, 10);
  EXPECT_LE(ink.Bottom(), 10 + m.height + 1);
  // The measured width includes the space beside the outer letters and the ink does not, so the
  // tolerance grows with the size of the font.
  EXPECT_NEAR(canvas.MeasureText(u"明朝 Fine").width, ink.Right() - 10, m.height / 2);
}

INSTANTIATE_TEST_SUITE_P(Faces, TextFontTest,
                         ::testing::Values(CellCase{"ＭＳ Ｐ明朝", 14}, CellCase{"ＭＳ Ｐ明朝", 40},
                                           CellCase{"ＭＳ ゴシック", 24}));

TEST_F(PainterCanvasTest, TextFontsResolveToTheIpaFamilies) {
  ImageCanvas canvas(10, 10, fonts_);
  // Each SetFont replaces the selection, and LoadedFamily() reports the family behind the current
  // one.
  canvas.SetFont({"ＭＳ Ｐ明朝", 14});
  EXPECT_EQ(canvas.LoadedFamily(), "IPAPMincho");
  canvas.SetFont({"ＭＳ Ｐゴシック", 14});
  EXPECT_EQ(canvas.LoadedFamily(), "IPAPGothic");
}

TEST_F(PainterCanvasTest, SvgWritesGlyphsAsPaths) {
  const std::string path = OutPath("glyphs.svg");
  {
    SvgCanvas canvas(path, 200, 100, 100, fonts_);
    canvas.DrawMusicGlyphs({20, 60}, u"\uE050\uE262", 48);
    ASSERT_TRUE(canvas.Finish());
  }
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray svg = file.readAll();
  // On failure the first 400 bytes of the file are printed.
  EXPECT_TRUE(svg.contains("<path")) << svg.left(400).toStdString();
  EXPECT_FALSE(svg.contains("<text"));
  EXPECT_FALSE(svg.contains("Bravura"));  // no font reference: outlines only
}

// Asks the pdfinfo tool for the number of pages. It gives -1 when the command cannot be started or
// prints no page count, so a machine without the tool fails the comparison.
int PdfPageCount(const std::string& path) {
  const std::string command = "pdfinfo '" + path + "' 2>/dev/null";
  // pclose is the deleter, so the pipe is closed on the early return from the loop as well; a null
  // pipe is never passed to it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return -1;
  char line[512];
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    int pages = 0;
    // The blank in the format matches any amount of white space, so the padding before the number
    // does not matter. Other lines convert nothing and are passed over.
    if (std::sscanf(line, "Pages: %d", &pages) == 1) return pages;
  }
  return -1;
}

TEST_F(PainterCanvasTest, PdfHasOnePagePerBeginPage) {
  const std::string path = OutPath("three_pages.pdf");
  {
    PdfCanvas canvas(path, QPageSize(QPageSize::A4), 360, fonts_);
    const DeviceCaps caps = canvas.Caps();
    EXPECT_EQ(caps.dpi_y, 360);
    // 210 mm / 25.4 * 360 is about 2976, and 297 mm gives about 4209.
    EXPECT_NEAR(caps.physical_width, 2976, 2);  // A4 at 360 dots per inch
    EXPECT_NEAR(caps.physical_height, 4209, 2);
    EXPECT_FALSE(caps.raster);
    // Inverting needs pixels that can be read back, so a canvas that is not a raster refuses it.
    EXPECT_FALSE(canvas.InvertRect({0, 0, 5, 5}));
    for (int page = 0; page < 3; ++page) {
      ASSERT_TRUE(canvas.BeginPage());
      canvas.DrawMusicGlyphs({400, 400 + 100 * page}, u"\uE050", 200);
      canvas.FillRect({100, 100, 2000, 20}, kBlack);
      ASSERT_TRUE(canvas.EndPage());
    }
    EXPECT_EQ(canvas.pages(), 3);
    ASSERT_TRUE(canvas.Finish());
  }
  // Checked in the written file and not only in the canvas's own counter, after the canvas is
  // gone.
  EXPECT_EQ(PdfPageCount(path), 3);
}

TEST_F(PainterCanvasTest, PdfIntoAnUnwritableFolderFails) {
  PdfCanvas canvas("/nonexistent-folder/x.pdf", QPageSize(QPageSize::A4), 72, fonts_);
  // The constructor has no result to test, so the failure is read from BeginPage and again from
  // Finish.
  EXPECT_FALSE(canvas.BeginPage());
  EXPECT_FALSE(canvas.Finish());
}

TEST_F(PainterCanvasTest, BitmapFilesLoad) {
  // Nothing is drawn: the background colour alone supplies the pixels to be read back.
  ImageCanvas canvas(3, 2, fonts_, {1, 2, 3});
  const std::string path = OutPath("tiny.png");
  ASSERT_TRUE(canvas.SavePng(path));
  const auto bitmap = LoadBitmap(path);
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_EQ(bitmap->width, 3);
  EXPECT_EQ(bitmap->height, 2);
  // The mask removes the alpha byte, leaving 01 02 03 for red, green and blue.
  EXPECT_EQ(bitmap->pixels[0] & 0xFFFFFF, 0x010203u);
  // A file that can be read but is no image gives an empty result.
  EXPECT_EQ(LoadBitmap(MELODAR_SOURCE_DIR "/CMakeLists.txt"), std::nullopt);
}

}  // namespace
}  // namespace melodar::platform
