/*
 * Checks integer tables and two integer curve functions against the same formulas worked out in
 * double precision. The tables must match to the last bit, while the curves are held to exact
 * values at chosen points and to a small tolerance over sweeps of fractions a/b.
 */
#include "editing/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace melodar::editing {
namespace {

TEST(FixedPointTables, MatchTheirDefinitions) {
  // Entries hold log2(1 + 2^-k) as a fraction of 2^32. The table starts at k = 1 because k = 0
  // would give exactly 1.0, which does not fit in 32 bits.
  for (int k = 1; k <= 31; ++k)
    EXPECT_EQ(Log2StepTable[k - 1], static_cast<uint32_t>(std::llround(std::log2(1.0 + std::ldexp(1.0, -k)) * 4294967296.0)))
        << k;
  // Angles are fractions of a full turn, with 2^32 standing for the whole turn.
  for (int i = 1; i <= 30; ++i)
    EXPECT_EQ(AtanTurnTable[i - 1],
              static_cast<uint32_t>(std::llround(std::atan(std::ldexp(1.0, -i)) / (2 * M_PI) * 4294967296.0)))
        << i;
  double gain = 1.0;
  // Unlike the angle table, the product starts at i = 0 and so includes the 45 degree step. It
  // comes to about 0.6073, held in units of 2^-30.
  for (int i = 0; i <= 30; ++i) gain /= std::sqrt(1.0 + std::ldexp(1.0, -2 * i));
  EXPECT_EQ(CORDIC_GAIN, static_cast<int32_t>(std::llround(gain * 1073741824.0)));
}

struct LogCase {
  uint32_t a, b, scale, expected;
};

TEST(LogCurveScale, KnownPoints) {
  // The curve is scale * log2(1 + 31a/b) / 5, which reaches scale at a = b because log2(32) is 5.
  // For 50/100 that is 808.9, and 808 is expected, so the result is cut, not rounded. A zero b or
  // an a above b gives the full scale.
  const LogCase cases[] = {
      {0, 100, 1000, 0},    {1, 100, 1000, 77},     {50, 100, 1000, 808},  {99, 100, 1000, 997},
      {100, 100, 1000, 1000}, {1, 2, 1000, 808},    {7, 0, 1000, 1000},    {0, 0, 5, 5},
      {200, 100, 1000, 1000}, {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {1, 0xFFFFFFFF, 1000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LogCurveScale(c.a, c.b, c.scale), c.expected) << c.a << "/" << c.b;
}

TEST(LogCurveScale, FollowsTheFloatingPointCurve) {
  // Within one unit of the exact value, and never above scale, over a sweep of fractions.
  for (uint32_t b : {3u, 100u, 977u, 65536u, 4000000000u}) {
    for (uint32_t step = 0; step < 64; ++step) {
      // Multiplied in 64 bits, since 4000000000 * 63 overflows 32.
      const uint32_t a = static_cast<uint32_t>(uint64_t{b} * step / 64);
      const uint32_t scale = 1000000;
      const double exact = scale * std::log2(1.0 + 31.0 * a / b) / 5.0;
      const uint32_t got = LogCurveScale(a, b, scale);
      EXPECT_LE(got, scale);
      EXPECT_NEAR(static_cast<double>(got), exact, 1.0) << a << "/" << b;
    }
  }
}

struct SineCase {
  uint32_t a, b, amplitude;
  int32_t expected;
};

TEST(ScaledSine, KnownPoints) {
  // The angle is a/b of a turn and wraps, so 400/360 equals 40 degrees. Results are rounded:
  // 359/360 gives -174.5 and -175 is expected. A zero b gives 0.
  const SineCase cases[] = {
      {0, 360, 10000, 0},      {30, 360, 10000, 5000},   {45, 360, 10000, 7071},   {90, 360, 10000, 10000},
      {180, 360, 10000, 0},    {210, 360, 10000, -5000}, {270, 360, 10000, -10000}, {359, 360, 10000, -175},
      {400, 360, 10000, 6428}, {5, 0, 10000, 0},         {1, 4, 123456789, 123456789}, {3, 4, 77, -77},
      {1, 2, 1000, 0},         {0, 1, 1000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ScaledSine(c.a, c.b, c.amplitude), c.expected) << c.a << "/" << c.b;
}

TEST(ScaledSine, SaturatesAmplitudesBeyondTheSignedRange) {
  EXPECT_EQ(ScaledSine(1, 4, 0xFFFFFFFF), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ScaledSine(3, 4, 0xFFFFFFFF), std::numeric_limits<int32_t>::min());
  // The negative peak of 2^31 fits exactly, while the positive range ends one lower.
  EXPECT_EQ(ScaledSine(3, 4, 0x80000000), std::numeric_limits<int32_t>::min());
}

TEST(ScaledSine, FollowsTheFloatingPointSine) {
  for (uint32_t b : {7u, 360u, 1000u, 0xFFFFFFFFu}) {
    for (uint32_t step = 0; step < 97; ++step) {
      const uint32_t a = static_cast<uint32_t>(uint64_t{b} * step / 97);
      const double exact = 1000000.0 * std::sin(2 * M_PI * (static_cast<double>(a) / b));
      EXPECT_NEAR(ScaledSine(a, b, 1000000), exact, 2.0) << a << "/" << b;
    }
  }
}

}  // namespace
}  // namespace melodar::editing
