/*
 * Checks the integer scaling behind the page: layout units to pixels, the preview factor and the
 * print-size steps. The tests fill a ViewState or pass plain values, call one function at a time
 * and compare with worked-out numbers, so rounding direction and 32-bit wrapping are pinned
 * exactly. The cases share no state.
 */
#include <gtest/gtest.h>

#include "render/units.h"
#include "render/view_geometry.h"

namespace melodar::render {
namespace {

// One input goes through all five conversions. For "page fit 750", 50 x 750 = 37500 and zoom 1000
// makes it 37.5, so the vertical result is 37, while the plain conversion gives 0.05 and thus 0.
// The negative rows tell truncation from flooring: -1.999 must become -1, not -2.
struct ConversionCase {
  const char* name;
  int32_t zoom, page_fit, margin_dpi, justification;
  int32_t input;
  int32_t units, margin, nudge, vertical, justify;
};

// Expected values worked out by hand: u x zoom / 1e6, u x dpi / 1e5, n x zoom / 1000,
// (h x fit) x zoom / 1e6 and t x justification / 1e6, each truncated toward zero.
constexpr ConversionCase kCases[] = {
    {"zoom 500, the music cell", 500, 1000, 100, 1000, 67000, 33, 67, 33500, 33500, 67},
    {"zoom 1000, a bar", 1000, 1000, 100, 1000, 24000, 24, 24, 24000, 24000, 24},
    {"printer 3600", 3600, 1000, 360, 1000, 24000, 86, 86, 86400, 86400, 24},
    {"negative truncates toward zero", 1000, 1000, 100, 1000, -1999, -1, -1, -1999, -1999, -1},
    {"negative at 500", 500, 1000, 100, 1000, -67000, -33, -67, -33500, -33500, -67},
    {"page fit 750", 1000, 750, 100, 1500, 50, 0, 0, 50, 37, 0},
    {"fit 740 at printer zoom", 3600, 740, 360, 1000, 50000, 180, 180, 180000, 133200, 50},
    {"justification 2500", 1000, 1000, 100, 2500, 64000, 64, 64, 64000, 64000, 160},
    {"zero", 2000, 1000, 100, 1000, 0, 0, 0, 0, 0, 0},
};

TEST(UnitConversions, TableOfCases) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ViewState v;
    v.zoom = c.zoom;
    v.page_fit = c.page_fit;
    v.margin_dpi = c.margin_dpi;
    v.measure_justification = c.justification;
    EXPECT_EQ(UnitsToPixels(v, c.input), c.units);
    EXPECT_EQ(MarginUnitsToPixels(v, c.input), c.margin);
    EXPECT_EQ(NudgeToPixels(v, c.input), c.nudge);
    EXPECT_EQ(VerticalUnitsToPixels(v, c.input), c.vertical);
    EXPECT_EQ(JustifyX(v, c.input), c.justify);
  }
}

TEST(UnitConversions, VerticalProductIsKeptTo32BitsBeforeZoom) {
  ViewState v;
  v.zoom = 1000;
  v.page_fit = 1000;
  // 3,000,000 x 1000 wraps in 32 bits to -1,294,967,296 before the zoom is applied.
  EXPECT_EQ(VerticalUnitsToPixels(v, 3000000), static_cast<int32_t>(-1294967296LL * 1000 / 1000000));
  v.page_fit = 740;
  EXPECT_EQ(VerticalUnitsToPixels(v, 50), 37);  // 50 x 740 = 37000 -> 37
  v.zoom = 3600;
  // 50 x 740 x 3600 / 1e6 is 133.2, so the negative input gives -133; flooring would give -134.
  EXPECT_EQ(VerticalUnitsToPixels(v, -50), -133);
}

TEST(UnitConversions, MulDivNeverDividesByZero) {
  EXPECT_EQ(MulDiv(5, 7, 0), 0);
  // The product is 2^62 - 2^32 + 1, whose low 32 bits are 1. The cast makes the test's own
  // multiplication 64 bits wide, as it would overflow in int.
  EXPECT_EQ(MulDiv(INT32_MAX, INT32_MAX, 1), Wrap32(int64_t{INT32_MAX} * INT32_MAX));
}

struct PreviewCase {
  const char* name;
  int32_t client_w, client_h, page_zoom;
  PrinterCaps caps;
  int32_t factor;
};

// The factors are written as formulas to show which side decides: 32 pixels come off the client
// size, and the rest is divided by the paper size. At 50 % the width would allow 1000000 / 2976 =
// 336 but the height only 668000 / 4209 = 158, so the height wins. A client size below 100 is
// raised to 100, leaving 68.
const PreviewCase kPreview[] = {
    {"fit width at 100 %", 1032, 700, 1000, PrinterCaps{}, (1032 - 32) * 1000 / 2976},
    {"200 % doubles the width", 1032, 700, 2000, PrinterCaps{}, (2064 - 32) * 1000 / 2976},
    {"whole page at 50 %: height is smaller", 1032, 700, 500, PrinterCaps{}, (700 - 32) * 1000 / 4209},
    {"tiny client counts as 100", 10, 10, 500, PrinterCaps{}, 68 * 1000 / 4209},
    {"negative client counts as 100", -400, -5, 1000, PrinterCaps{}, 68 * 1000 / 2976},
    {"zero paper width keeps 1:1", 1032, 700, 1000, PrinterCaps{2878, 4066, 360, 0, 0, 0, 0}, 1000},
    {"zero paper height at 50 % uses the width", 1032, 700, 500, PrinterCaps{2878, 4066, 360, 2976, 0, 0, 0},
     1000 * 1000 / 2976},
};

TEST(PreviewScale, TableOfCases) {
  for (const auto& c : kPreview) {
    SCOPED_TRACE(c.name);
    ViewState v;
    v.client_width = c.client_w;
    v.client_height = c.client_h;
    const int32_t f = ComputePreviewScale(v, c.caps, c.page_zoom);
    EXPECT_EQ(f, c.factor);
    EXPECT_GT(f, 0);
  }
}

TEST(PrintSize, IndexesAndOutOfRange) {
  // Index 6 is the last real step; 7 and 255 lie past it and get the same 2000.
  const int32_t expected[] = {500, 750, 875, 1000, 1250, 1500, 2000, 2000, 2000};
  const uint8_t index[] = {0, 1, 2, 3, 4, 5, 6, 7, 255};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(PrintSizePerMille(index[i]), expected[i]) << int(index[i]);
}

}  // namespace
}  // namespace melodar::render
