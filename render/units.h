// Score units and their conversion to device pixels. Signed 32-bit values, 64-bit products,
// quotients truncated toward zero; results wrap to 32 bits rather than overflow.
#pragma once

#include <cstdint>

#include "render/view_state.h"

namespace melodar::render {

// 1/100,000 inch at print size 100 %.
using ScoreUnit = int32_t;

inline constexpr int32_t kLayoutStep = 1000;  // score units per nudge, space or staff-record step

constexpr int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// a * b / c, truncated toward zero; 0 when c is 0.
constexpr int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  const int64_t p = a * b;
  if (p == INT64_MIN && c == -1) return 0;
  return Wrap32(p / c);
}

constexpr int32_t UnitsToPixelsAt(int32_t zoom, int32_t u) { return MulDiv(u, zoom, 1000000); }

inline int32_t UnitsToPixels(const ViewState& v, int32_t u) { return UnitsToPixelsAt(v.zoom, u); }
inline int32_t MarginUnitsToPixels(const ViewState& v, int32_t u) { return MulDiv(u, v.margin_dpi, 100000); }
inline int32_t NudgeToPixels(const ViewState& v, int32_t n) { return MulDiv(n, v.zoom, 1000); }
// The height times the page fit is kept to 32 bits before the zoom is applied.
inline int32_t VerticalUnitsToPixels(const ViewState& v, int32_t h) {
  return MulDiv(Wrap32(int64_t{h} * v.page_fit), v.zoom, 1000000);
}
inline int32_t JustifyX(const ViewState& v, int32_t t) { return MulDiv(t, v.measure_justification, 1000000); }

}  // namespace melodar::render
