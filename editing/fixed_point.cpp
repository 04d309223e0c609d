/*
 * Evaluates a logarithm and a sine in integers by shift-and-add steps, each using up one entry of
 * a precomputed table. Both first bring the argument into a fixed-point range, then scale the
 * result by the caller's factor.
 */
#include "editing/fixed_point.h"

#include <bit>
#include <limits>

namespace melodar::editing {

uint32_t LogCurveScale(uint32_t a, uint32_t b, uint32_t scale) {
  if (a >= b) return scale;  // also b = 0: no division
  const uint64_t n = uint64_t{31} * a;
  const uint64_t whole = n / b + 1;  // 1..31
  const uint64_t fraction = ((n % b) << 32) / b;
  const int e = std::bit_width(whole) - 1;
  // Factors 1 + 2^-k push m towards 2.0 while their logs come off e + 1. For a = 1, b = 31 the log
  // falls from 2 to about 1, giving about scale / 5.
  uint64_t m = ((whole << 32) | fraction) << (31 - e);  // mantissa with 1.0 at bit 63
  uint64_t log = static_cast<uint64_t>(e + 1) << 32;
  for (int k = 1; k <= 31; ++k) {
    const uint64_t next = m + (m >> k);
    if (next < m) continue;  // would reach 2.0
    m = next;
    log -= Log2StepTable[k - 1];
  }
  const uint64_t integer = log >> 32;
  // With m so near 2.0 that no factor fits, log stays at 5.
  if (integer >= 5) return scale;
  const uint64_t value = uint64_t{scale} * integer + ((uint64_t{scale} * (log & 0xFFFFFFFFu)) >> 32);
  return static_cast<uint32_t>(value / 5);
}

int32_t ScaledSine(uint32_t a, uint32_t b, uint32_t amplitude) {
  if (b == 0) return 0;
  const uint64_t scaled = uint64_t{a % b} << 32;
  uint64_t turn = scaled / b;
  if (scaled % b > b / 2) ++turn;
  const int32_t signed_turn = static_cast<int32_t>(static_cast<uint32_t>(turn));
  const bool negative = signed_turn < 0;
  uint32_t angle = negative ? 0u - static_cast<uint32_t>(signed_turn) : static_cast<uint32_t>(signed_turn);
  // Sine mirrors about the quarter turn: 5/12 of a turn becomes 1/12.
  if (angle >= 0x40000000u) angle = 0x80000000u - angle;

  // The vector starts at an eighth of a turn, which stands in for rotation i = 0.
  int64_t x = CORDIC_GAIN, y = CORDIC_GAIN;
  int64_t z = int64_t{angle} - 0x20000000;
  for (int i = 1;; ++i) {
    const int64_t dx = y >> i, dy = x >> i;
    const bool clockwise = z < 0;
    if (clockwise) {
      x += dx;
      y -= dy;
    } else {
      x -= dx;
      y += dy;
    }
    if (i == 30) break;
    z += clockwise ? int64_t{AtanTurnTable[i - 1]} : -int64_t{AtanTurnTable[i - 1]};
  }

  uint64_t magnitude;
  if (y < 0) return 0;
  if (y >= 0x40000000) {
    magnitude = amplitude;
  } else {
    // y is below 2^30 here, so the shifted product fits 64 bits.
    const uint64_t product = (uint64_t{amplitude} * static_cast<uint64_t>(y)) << 2;
    magnitude = (product >> 32) + ((product >> 31) & 1);
  }
  constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
  if (!negative) return static_cast<int32_t>(magnitude > kMax ? kMax : magnitude);
  return magnitude > kMax ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(magnitude);
}

}  // namespace melodar::editing
