// Integer-only curves for editing tools: a logarithmic ramp of a fraction onto 0..scale, and a
// sine of a fraction of a turn times an amplitude. 32-bit arguments, 64-bit intermediates.
#pragma once

#include <array>
#include <cstdint>

namespace melodar::editing {

// Entry k - 1 = round(log2(1 + 2^-k) * 2^32), k = 1..31.
inline constexpr std::array<uint32_t, 31> Log2StepTable = {
    2512394810, 1382670639, 729822324, 375650043, 190671291, 96069025, 48220695, 24157255,
    12090400,   6048149,    3024812,   1512591,   756342,    378182,   189094,   94548,
    47274,      23637,      11819,     5909,      2955,      1477,     739,      369,
    185,        92,         46,        23,        12,        6,        3};

// Entry i - 1 = round(atan(2^-i) / 2pi * 2^32), i = 1..30: each rotation as a fraction of a turn.
inline constexpr std::array<uint32_t, 30> AtanTurnTable = {
    316933406, 167458907, 85004756, 42667331, 21354465, 10679838, 5340245, 2670163, 1335087, 667544,
    333772,    166886,    83443,    41722,    20861,    10430,    5215,    2608,    1304,    652,
    326,       163,       81,       41,       20,       10,       5,       3,       1,       1};

// Product of 1 / sqrt(1 + 2^-2i), i = 0..30, in 2.30 fixed point.
inline constexpr int32_t CORDIC_GAIN = 0x26DD3B6A;

// floor(scale * log2(1 + 31 a / b) / 5) for a < b; scale when a >= b (b = 0 included).
uint32_t LogCurveScale(uint32_t a, uint32_t b, uint32_t scale);

// round(amplitude * sin(2 pi a / b)), a taken modulo b; 0 for b = 0. The result saturates at
// the ends of the 32-bit signed range, which amplitudes above 2^31 - 1 would otherwise pass.
int32_t ScaledSine(uint32_t a, uint32_t b, uint32_t amplitude);

}  // namespace melodar::editing
