// The image canvas draws rectangles, right-angled outlines and music glyphs through quick
// paths (plain fills, glyph masks rasterised once). Each case here is drawn both through the
// canvas and straight through QPainter as the general path would, and the pixels must agree.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/painter_canvas.h"

namespace melodar::platform {
namespace {

// Side of the square page in pixels, so the last column and row are 63. The shape tables rely on
// this for their cases at and over the edges.
constexpr int kSize = 64;

// Paints the expected picture with a plain QPainter on a white page of the same size as the canvas
// under test. Smoothing is off by default because polygons and polylines are compared exactly; the
// glyph tests turn it on.
QImage Reference(const std::function<void(QPainter&)>& draw, std::optional<QRect> clip = std::nullopt,
                 bool smooth = false) {
  QImage image(kSize, kSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, smooth);
  // Set before draw runs, so the clip stays in page coordinates even when draw translates or
  // rotates the painter.
  if (clip) p.setClipRect(*clip);
  draw(p);
  return image;
}

// The QPainter counterpart of a one-pixel cosmetic canvas pen. The square cap makes a line include
// its end pixel.
QPen CosmeticPen(QColor c) {
  QPen pen(c);
  pen.setCosmetic(true);
  pen.setWidth(1);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// Adds no closing point: drawPolygon closes the shape itself and drawPolyline has to leave it
// open, so the same conversion serves both.
QPolygon ToPolygon(const std::vector<Point>& pts) {
  QPolygon poly;
  for (const Point& p : pts) poly.append(QPoint(p.x, p.y));
  return poly;
}

// The largest difference of any channel of any pixel.
int MaxChannelDifference(const QImage& a, const QImage& b) {
  // Runs over the size of the first image, so the second must be at least as large.
  int d = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      d = std::max({d, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return d;
}

// Where two images differ, for a readable failure.
std::string FirstDifference(const QImage& a, const QImage& b) {
  // Scans row by row, so the topmost difference is named, and the leftmost one in that row. Equal
  // images give an empty string.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

class PainterCanvasRasterTest : public ::testing::Test {
 protected:
  // Serves both the canvas and the reference glyph outlines, so a difference between the pictures
  // cannot come from two different fonts.
  FontLibrary fonts_{MELODAR_BRAVURA_OTF};
};

struct ShapeCase {
  const char* name;
  std::vector<Point> points;
};

// The same box is given in several point orders because the result must not depend on the starting
// corner or direction. The small sizes test the meeting of outline and fill: from 7 to 9 each way,
// the outline takes columns and rows 7 and 9 and leaves the single pixel (8, 8) for the brush. The
// last two shapes are not upright rectangles and must still match.
const ShapeCase kRectangles[] = {
    {"clockwise", {{10, 12}, {30, 12}, {30, 20}, {10, 20}}},
    {"counter-clockwise", {{10, 12}, {10, 20}, {30, 20}, {30, 12}}},
    {"from the bottom right", {{30, 20}, {10, 20}, {10, 12}, {30, 12}}},
    {"one pixel wide", {{5, 5}, {6, 5}, {6, 40}, {5, 40}}},
    {"one pixel high", {{5, 5}, {50, 5}, {50, 6}, {5, 6}}},
    {"two pixels each way", {{7, 7}, {9, 7}, {9, 9}, {7, 9}}},
    {"no width (a vertical line)", {{8, 3}, {8, 3}, {8, 30}, {8, 30}}},
    {"no height (a staff line)", {{3, 8}, {40, 8}, {40, 8}, {3, 8}}},
    {"no height, drawn leftwards", {{40, 8}, {3, 8}, {3, 8}, {40, 8}}},
    {"no width, drawn upwards", {{8, 30}, {8, 30}, {8, 3}, {8, 3}}},
    {"a point", {{8, 8}, {8, 8}, {8, 8}, {8, 8}}},
    {"over the top left edge", {{-10, -4}, {20, -4}, {20, 9}, {-10, 9}}},
    {"over the bottom right edge", {{50, 50}, {90, 50}, {90, 70}, {50, 70}}},
    {"touching the last column and row", {{40, 40}, {63, 40}, {63, 63}, {40, 63}}},
    {"over the right edge", {{40, 10}, {64, 10}, {64, 20}, {40, 20}}},
    {"a slanted quadrilateral", {{10, 10}, {30, 12}, {30, 20}, {10, 20}}},
    {"a triangle", {{10, 10}, {30, 10}, {30, 30}}},
};

struct StateCase {
  const char* name;
  Pen pen;
  Brush brush;
};

// A pen is given as colour, width, cosmetic flag and style, and a brush as colour and the flag for
// no fill, so the "hollow" row has true as its last value. Different outline and fill colours
// reveal which of the two won a shared pixel.
const StateCase kStates[] = {
    {"black pen and brush", {{0, 0, 0}, 1, true}, {{0, 0, 0}, false}},
    {"red outline, blue fill", {{255, 0, 0}, 1, true}, {{0, 0, 255}, false}},
    {"hollow", {{0, 128, 0}, 1, true}, {{0, 0, 0}, true}},
    {"no pen", {{0, 0, 0}, 1, true, PenStyle::None}, {{10, 20, 30}, false}},
    {"geometric pen", {{0, 0, 0}, 3, false}, {{200, 0, 0}, false}},
    {"dotted pen", {{0, 0, 0}, 1, true, PenStyle::Dot}, {{0, 0, 0}, false}},
};

// Draws every shape with every pen and brush state, unclipped and clipped: 2 x 6 x 17 = 204
// comparisons, each on a fresh canvas so that no state carries over.
TEST_F(PainterCanvasRasterTest, PolygonsMatchTheGeneralRasteriser) {
  // The clip covers columns 8 to 24 and rows 9 to 33, so it cuts the box from 10 to 30 through its
  // middle and removes its right edge while the left one stays.
  for (const std::optional<QRect> clip : {std::optional<QRect>{}, std::optional<QRect>{QRect(8, 9, 17, 25)}}) {
    for (const StateCase& st : kStates) {
      for (const ShapeCase& sc : kRectangles) {
        // Names the combination in a failure message, which the loops would otherwise hide.
        SCOPED_TRACE(std::string(sc.name) + ", " + st.name + (clip ? ", clipped" : ""));
        ImageCanvas canvas(kSize, kSize, fonts_);
        canvas.SetPen(st.pen);
        canvas.SetBrush(st.brush);
        if (clip) canvas.PushClip({clip->x(), clip->y(), clip->width(), clip->height()});
        canvas.DrawPolygon(sc.points);
        const QImage expected = Reference([&](QPainter& p) {
          if (st.pen.style == PenStyle::None) {
            p.setPen(Qt::NoPen);
          } else {
            // Starts from the cosmetic pen and then overrides whatever the state says, so the
            // square cap and mitre join stay unless they are replaced below.
            QPen pen = CosmeticPen(QColor(st.pen.colour.r, st.pen.colour.g, st.pen.colour.b));
            pen.setCosmetic(st.pen.cosmetic);
            pen.setWidth(st.pen.width);
            pen.setStyle(st.pen.style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
            // A geometric pen has flat caps on the canvas, so its lines do not reach past their
            // end points.
            if (!st.pen.cosmetic) pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
          }
          if (st.brush.none) p.setBrush(Qt::NoBrush);
          else p.setBrush(QColor(st.brush.colour.r, st.brush.colour.g, st.brush.colour.b));
          p.drawPolygon(ToPolygon(sc.points));
        }, clip);
        // Nothing is smoothed here, so the images must be equal to the last bit. FirstDifference
        // runs only when they are not.
        EXPECT_TRUE(canvas.image() == expected) << FirstDifference(canvas.image(), expected);
      }
    }
  }
}

// An open line has to leave out the edge from the last point back to the first: the first case has
// no left side between (10, 20) and (10, 12). Repeated points and retraced stretches check that
// segments of no length and overlaps change nothing compared with QPainter.
const ShapeCase kPolylines[] = {
    {"a rectangle's outline left open", {{10, 12}, {30, 12}, {30, 20}, {10, 20}}},
    {"a staircase", {{5, 5}, {15, 5}, {15, 15}, {25, 15}, {25, 25}}},
    {"doubling back", {{20, 20}, {40, 20}, {30, 20}, {30, 40}}},
    {"a single vertical segment", {{12, 40}, {12, 2}}},
    {"a segment of no length", {{12, 40}, {12, 40}, {30, 40}}},
    {"a flat box's outline", {{4, 9}, {40, 9}, {40, 9}, {4, 9}}},
    {"a thin box's outline", {{9, 4}, {9, 4}, {9, 50}, {9, 50}}},
    {"only a point", {{9, 4}, {9, 4}}},
    {"a slanted segment", {{10, 10}, {20, 10}, {30, 30}}},
    {"over the edges", {{-5, 30}, {70, 30}, {70, 70}}},
    {"from above the top", {{20, -8}, {20, 30}, {40, 30}}},
    {"along the last column", {{63, 0}, {63, 63}, {0, 63}}},
};

TEST_F(PainterCanvasRasterTest, PolylinesMatchTheGeneralRasteriser) {
  // Columns 11 to 30 and rows 6 to 35: for the box from 10 to 30, column 10 falls just outside the
  // clip and column 30 is the last one inside.
  for (const std::optional<QRect> clip : {std::optional<QRect>{}, std::optional<QRect>{QRect(11, 6, 20, 30)}}) {
    for (const ShapeCase& sc : kPolylines) {
      SCOPED_TRACE(std::string(sc.name) + (clip ? ", clipped" : ""));
      ImageCanvas canvas(kSize, kSize, fonts_);
      canvas.SetPen({{0, 0, 160}, 1, true});
      if (clip) canvas.PushClip({clip->x(), clip->y(), clip->width(), clip->height()});
      canvas.DrawPolyline(sc.points);
      const QImage expected = Reference([&](QPainter& p) {
        p.setPen(CosmeticPen(QColor(0, 0, 160)));
        p.drawPolyline(ToPolygon(sc.points));
      }, clip);
      EXPECT_TRUE(canvas.image() == expected) << FirstDifference(canvas.image(), expected);
    }
  }
}

// In xor mode overlapping fills cancel, so the quick paths must stand aside.
TEST_F(PainterCanvasRasterTest, XorPolygonsKeepTheGeneralRasteriser) {
  // The polygon and the open line use the same points on purpose, so that the second drawing
  // crosses pixels the first has already changed. White xor (0, 255, 255) is (255, 0, 0), and a
  // second xor gives white again, so a pixel touched once too often or too seldom shows up.
  const std::vector<Point> box = {{10, 12}, {30, 12}, {30, 20}, {10, 20}};
  ImageCanvas canvas(kSize, kSize, fonts_);
  ASSERT_TRUE(canvas.SetRasterMode(RasterMode::Xor));
  canvas.SetPen({{0, 255, 255}, 1, true});
  canvas.SetBrush({{0, 255, 255}, false});
  canvas.DrawPolygon(box);
  canvas.DrawPolyline(box);
  // Repeats the canvas calls in the same order with the same raster operation, since the result
  // depends on how often each pixel is hit.
  const QImage expected = Reference([&](QPainter& p) {
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(CosmeticPen(QColor(0, 255, 255)));
    p.setBrush(QColor(0, 255, 255));
    p.drawPolygon(ToPolygon(box));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(ToPolygon(box));
  });
  EXPECT_TRUE(canvas.image() == expected) << FirstDifference(canvas.image(), expected);
}

// One run of music glyphs: em is the pixel size of the font and quarter_turns counts
// counter-clockwise turns, where a negative count turns clockwise.
struct GlyphCase {
  const char* name;
  std::u16string code_points;
  int32_t em;
  int quarter_turns;
};

const GlyphCase kGlyphs[] = {
    {"treble clef", u"\uE050", 32, 0},
    {"treble clef, large", u"\uE050", 96, 0},
    {"quarter rest", u"\uE4E5", 40, 0},
    {"digits as one run", u"\uE081\uE082\uE083", 28, 0},
    {"turned a quarter", u"\uEAA9\uEAA9", 40, 1},
    {"turned half", u"\uE050", 40, 2},
    {"turned three quarters", u"\uE262", 40, 3},
    {"turned by a negative count", u"\uE262", 40, -1},
    {"tiny", u"\uE0A4", 4, 0},
};

// Even positions are drawn in black and odd ones in red. The last two lie near or beyond the left
// edge, so that ink which is partly off the page is covered too.
const QPoint kOrigins[] = {{20, 40}, {33, 21}, {2, 60}, {-5, 10}};

// Compares cached glyph drawing with a smoothed fill of the same outlines, for each run with and
// without a clip. Each canvas draws the run four times, so a cached result that kept its first
// colour or position would be noticed.
TEST_F(PainterCanvasRasterTest, MusicGlyphsMatchTheirFilledOutlines) {
  for (const GlyphCase& gc : kGlyphs) {
    for (const std::optional<QRect> clip : {std::optional<QRect>{}, std::optional<QRect>{QRect(20, 15, 25, 30)}}) {
      SCOPED_TRACE(std::string(gc.name) + (clip ? ", clipped" : ""));
      ImageCanvas canvas(kSize, kSize, fonts_);
      if (clip) canvas.PushClip({clip->x(), clip->y(), clip->width(), clip->height()});
      // The same run at several places and in two colours: later draws come from the cache.
      int i = 0;
      for (const QPoint o : kOrigins) {
        // The reference counts with j in the same way, so both pictures give the same origin the
        // same colour.
        canvas.SetTextColour(i++ % 2 ? Rgb{200, 0, 0} : Rgb{0, 0, 0});
        ASSERT_TRUE(canvas.DrawMusicGlyphs({o.x(), o.y()}, gc.code_points, gc.em, gc.quarter_turns));
      }
      const QRawFont font = fonts_.MusicRawFont(gc.em);
      const QImage expected = Reference([&](QPainter& p) {
        // The code points in the table each fit one UTF-16 unit, so the string can be viewed as
        // QChar without conversion.
        const QList<quint32> glyphs = font.glyphIndexesForString(
            QString(reinterpret_cast<const QChar*>(gc.code_points.data()), static_cast<qsizetype>(gc.code_points.size())));
        const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
        QPainterPath run;
        run.setFillRule(Qt::WindingFill);  // fonts' outlines are filled by the non-zero rule
        qreal x = 0;
        // Each outline is shifted by the advances of the glyphs before it: the first lies at 0,
        // the second at the first advance, the third at the sum of two.
        for (qsizetype g = 0; g < glyphs.size(); ++g) {
          run.addPath(font.pathForGlyph(glyphs[g]).translated(x, 0));
          x += advances[g].x();
        }
        int j = 0;
        for (const QPoint o : kOrigins) {
          // Without save and restore the translations would add up, and the second origin would
          // land at (53, 61) instead of (33, 21).
          p.save();
          p.translate(o);
          // Positive angles turn clockwise in QPainter, hence the minus sign. In C++ -1 % 4 stays
          // -1, which gives +90 degrees, the same direction as the -270 degrees of three quarter
          // turns.
          if (gc.quarter_turns % 4 != 0) p.rotate(-90.0 * (gc.quarter_turns % 4));
          p.fillPath(run, j++ % 2 ? QColor(200, 0, 0) : QColor(0, 0, 0));
          p.restore();
        }
      }, clip, true);
      // Smoothed: the cached coverage blended over the page, as a smoothed fill of the outline
      // gives it, up to the rounding of the blend.
      EXPECT_LE(MaxChannelDifference(canvas.image(), expected), 2) << FirstDifference(canvas.image(), expected);
    }
  }
}

// Glyphs of one run whose ink reaches past their advance (the wiggles of an arpeggio
// segment) overlap; where they meet the run stays filled, as each glyph alone would be.
TEST_F(PainterCanvasRasterTest, OverlappingGlyphsOfOneRunStayFilledWhereTheyMeet) {
  constexpr int kEm = 40;
  const QRawFont font = fonts_.MusicRawFont(kEm);
  const QList<quint32> glyph = font.glyphIndexesForString(QString(QChar(0xEAA9)));
  ASSERT_EQ(glyph.size(), 1);
  const qreal advance = font.advancesForGlyphIndexes(glyph)[0].x();
  // Without an overlap the test would pass without testing anything, so this condition of the font
  // is checked first.
  ASSERT_GT(font.boundingRect(glyph[0]).right(), advance) << "the case needs glyphs that overlap";
  const QPoint origin(4, 40);
  ImageCanvas canvas(kSize, kSize, fonts_);
  ASSERT_TRUE(canvas.DrawMusicGlyphs({origin.x(), origin.y()}, u"\uEAA9\uEAA9", kEm, 0));
  const QPainterPath one = font.pathForGlyph(glyph[0]);
  // The two glyphs are filled one after the other, so the area they share is surely black here,
  // whatever fill rule applies within a single path.
  const QImage each_alone = Reference([&](QPainter& p) {
    p.translate(origin);
    p.fillPath(one, Qt::black);
    p.fillPath(one.translated(advance, 0), Qt::black);
  }, std::nullopt, true);
  // A hole is a pixel that is fully black in the reference but lighter than mid-grey on the
  // canvas. The wide gap keeps small differences of smoothing at the edges from counting.
  int holes = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (qGray(each_alone.pixel(x, y)) == 0 && qGray(canvas.image().pixel(x, y)) > 128) ++holes;
  EXPECT_EQ(holes, 0);
}

// A glyph drawn in xor mode goes through the outline, so drawing it twice restores the page.
TEST_F(PainterCanvasRasterTest, XorGlyphDrawnTwiceRestoresThePage) {
  ImageCanvas canvas(kSize, kSize, fonts_);
  // Colours only the left half, so the glyph meets two backgrounds and the xor has to be undone on
  // both.
  canvas.FillRect({0, 0, 32, kSize}, {10, 20, 30});
  const QImage before = canvas.image().copy();
  canvas.DrawMusicGlyphs({20, 40}, u"\uE050", 32);  // fills the mask cache in copy mode
  ASSERT_TRUE(canvas.SetRasterMode(RasterMode::Xor));
  canvas.SetTextColour({0, 255, 255});
  // The state to return to includes the glyph drawn in copy mode, so it is taken after that
  // drawing; copy() keeps it apart from later changes.
  const QImage copied = canvas.image().copy();
  canvas.DrawMusicGlyphs({20, 40}, u"\uE050", 32);
  // Proves that the first xor drawing left a mark. Otherwise drawing nothing twice would pass the
  // check that follows.
  EXPECT_FALSE(canvas.image() == copied);
  canvas.DrawMusicGlyphs({20, 40}, u"\uE050", 32);
  EXPECT_TRUE(canvas.image() == copied);
  EXPECT_FALSE(canvas.image() == before);
}

// Text is smoothed in copy mode but drawn hard in xor mode, so that a caret or marker drawn
// twice leaves the page as it was.
TEST_F(PainterCanvasRasterTest, TextSmoothedInCopyModeAndUndoneInXorMode) {
  ImageCanvas canvas(kSize, kSize, fonts_);
  ASSERT_TRUE(canvas.SetFont({"ＭＳ Ｐ明朝", 24, 700}));
  canvas.DrawText(4, 4, u"Fine");
  // Counts pixels that are neither pure black nor pure white. Hard-edged black text on white would
  // have none.
  int shades = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const QRgb p = canvas.image().pixel(x, y);
      shades += p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255);
    }
  EXPECT_GT(shades, 0);
  const QImage before = canvas.image().copy();
  ASSERT_TRUE(canvas.SetRasterMode(RasterMode::Xor));
  // Xor with white inverts a pixel, and a second xor inverts it back. With smoothing that fails:
  // at half coverage 255 becomes about 128, and the second drawing mixes 128 with its inverse 127
  // and stays there instead of returning to 255.
  canvas.SetTextColour({255, 255, 255});
  canvas.DrawText(10, 30, u"Fine");
  EXPECT_FALSE(canvas.image() == before);
  canvas.DrawText(10, 30, u"Fine");
  EXPECT_TRUE(canvas.image() == before) << FirstDifference(canvas.image(), before);
}

}  // namespace
}  // namespace melodar::platform
