// Glyphs drawn on a real five-line staff: each must stand where the staff
// position it stands for lies. Writes the staff as a PNG for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gfx/painter_canvas.h"
#include "render/glyph_metrics.h"

namespace melodar::render {
namespace {

constexpr int32_t kZoom = 3000;    // a staff space (6000 units) is 18 pixels
constexpr double kSpace = 18.0;
constexpr int32_t kStaffTop = 80;  // top edge of the top line

int32_t Px(int32_t units) { return static_cast<int32_t>(int64_t{units} * kZoom / 1000000); }

// Five lines as the staff drawing makes them: 500-unit bands every 6000 units.
void DrawStaff(platform::Canvas& canvas, int32_t width) {
  for (int i = 0; i < 5; ++i) canvas.FillRect({0, kStaffTop + Px(i * 6000), width, std::max(Px(500), 1)}, {0, 0, 0});
}

// Rows of ink (non-white pixels) within columns [x0, x1), ignoring the staff rows.
std::pair<int, int> InkRows(const QImage& image, int x0, int x1) {
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    bool staff_row = false;
    for (int i = 0; i < 5; ++i) staff_row |= y >= kStaffTop + Px(i * 6000) && y < kStaffTop + Px(i * 6000) + std::max(Px(500), 1);
    for (int x = x0; x < x1 && !staff_row; ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  }
  return {top, bottom};
}

struct Placement {
  const char* what;
  GlyphSlot slot;
  int32_t point_y_units;  // the handler's drawing point below the staff top
  double ink_top;         // expected ink, in staff spaces below the top line's centre
  double ink_bottom;
};

class GlyphOnStaffTest : public ::testing::TestWithParam<Placement> {
 protected:
  platform::FontLibrary fonts_{MELODAR_BRAVURA_OTF};
};

TEST_P(GlyphOnStaffTest, InkCoversItsStaffPositions) {
  const Placement& p = GetParam();
  platform::ImageCanvas canvas(160, 260, fonts_);
  GlyphMetricTable table;
  ASSERT_TRUE(table.Build(canvas, kZoom));
  DrawStaff(canvas, 160);
  DrawGlyph(canvas, table, 0, p.slot, 40, kStaffTop + Px(p.point_y_units));
  const auto [top, bottom] = InkRows(canvas.image(), 30, 130);
  ASSERT_GE(top, 0) << p.what << ": nothing drawn";
  const double centre = kStaffTop + Px(250);  // middle of the top line
  EXPECT_NEAR(top, centre + p.ink_top * kSpace, 2.5) << p.what;
  EXPECT_NEAR(bottom, centre + p.ink_bottom * kSpace, 2.5) << p.what;
}

// Staff positions in spaces below the top line: 0 top line, 2 middle line, 4 bottom line.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, GlyphOnStaffTest,
    ::testing::Values(
        // The G clef's curl wraps the second line: the glyph reaches 4.39 spaces above it and 2.63 below.
        Placement{"treble clef", 157, 0, 3 - 4.392, 3 + 2.632},
        Placement{"alto clef", 160, 0, 2 - 2.024, 2 + 2.024},  // centred on the middle line
        Placement{"bass clef", 163, 0, 1 - 1.048, 1 + 2.54},   // dots either side of the fourth line
        Placement{"whole rest", 189, 0, 1.0, 1.54},           // hangs from the fourth line
        Placement{"half rest", 190, 0, 2 - 0.568, 2.0},        // sits on the middle line
        Placement{"quarter rest", 191, 0, 0.5, 3.5},
        Placement{"sharp on the top space", 206, 3000 + 250, 0.5 - 1.4, 0.5 + 1.392},
        Placement{"flat on the middle line", 207, 12000 + 250, 2 - 1.756, 2 + 0.7},
        Placement{"time digit of the numerator", 179, 6250, 0.0, 2.0},
        Placement{"time digit of the denominator", 183, 18250, 2.0, 4.0},
        Placement{"black note head in the second space", 221, 9250, 1.0, 2.0}));

TEST(GlyphSheet, WritesAStaffOfGlyphsToLookAt) {
  platform::FontLibrary fonts(MELODAR_BRAVURA_OTF);
  platform::ImageCanvas canvas(900, 220, fonts);
  GlyphMetricTable table;
  ASSERT_TRUE(table.Build(canvas, kZoom));
  DrawStaff(canvas, 900);
  int32_t x = 10;
  auto put = [&](GlyphSlot slot, int32_t y_units) {
    DrawGlyph(canvas, table, 0, slot, x, kStaffTop + Px(y_units));
    x += table[slot].width + 12;
  };
  put(157, 0);
  put(160, 0);
  put(163, 0);
  put(206, 250);
  put(206, 9250);
  put(207, 12250);
  put(179, 6250);
  x -= table[179].width + 12;
  put(183, 18250);
  for (GlyphSlot rest = 188; rest <= 195; ++rest) put(rest, 0);
  put(221, 15250);
  put(216, 15250 + 1500);
  put(172, 12250);
  put(164, 0);
  put(185, 0);
  const std::string dir = std::string(MELODAR_BINARY_DIR) + "/test-output/render_glyphs";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(canvas.SavePng(dir + "/staff_glyphs.png"));
}

}  // namespace
}  // namespace melodar::render
