// Intersection of nested clip rectangles, shared by the canvases.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/gfx/canvas.h"

namespace melodar::platform {

// Cuts each pushed rectangle by the one below it, so the top of the stack alone is the clip in
// force.
inline Rect IntersectRects(const Rect& a, const Rect& b) {
  const int64_t left = std::max(a.x, b.x);
  const int64_t top = std::max(a.y, b.y);
  // The sums are 64-bit because x + width can pass the int32_t range.
  const int64_t right = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
  const int64_t bottom = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
  // Touching edges count as empty: spans 0 to 10 and 10 to 20 give left = right = 10.
  if (right <= left || bottom <= top) return Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), 0, 0};
  return Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
              static_cast<int32_t>(bottom - top)};
}

// Pushes the intersection of `r` with the innermost clip.
inline void PushClipRect(std::vector<Rect>& stack, const Rect& r) {
  stack.push_back(IntersectRects(stack.empty() ? r : stack.back(), r));
}

inline std::optional<Rect> TopClip(const std::vector<Rect>& stack) {
  // No value means unclipped, unlike a zero-sized rectangle, which lets nothing through.
  if (stack.empty()) return std::nullopt;
  return stack.back();
}

}  // namespace melodar::platform
