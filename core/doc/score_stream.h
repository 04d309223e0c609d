// Stepping through a score event stream: one code byte (0x80-0xFE) and its data bytes (below
// 0x80), ended by EV_END. Every step stays inside the stream's section.
#pragma once

#include <cstdint>

#include "core/doc/section.h"

namespace melodar::doc {

// To the next code byte; stays on EV_END and at the section end.
inline Pos SkipEvent(const StreamView& s, Pos p) {
  if (s.At(p) == EV_END) return p;
  ++p;
  while (s.Contains(p) && s.At(p) < 0x80) ++p;
  return p;
}

// To the previous code byte; stays at the section start.
inline Pos PrevEvent(const StreamView& s, Pos p) {
  while (p > s.begin()) {
    --p;
    if (s.At(p) >= 0x80) return p;
  }
  return s.begin();
}

// 1 + the data bytes that follow the code byte (within the section).
inline uint32_t GetEventLength(const StreamView& s, Pos p) {
  if (!s.Contains(p)) return 0;
  uint32_t n = 1;
  while (s.Contains(uint64_t{p} + n) && s.At(uint64_t{p} + n) < 0x80) ++n;
  return n;
}

// Data byte i (1 = the byte after the code) of the event at p, or nothing when the event is
// shorter: fixed-offset accessors check the event's length first.
inline bool EventHasByte(const StreamView& s, Pos p, uint32_t i) { return i < GetEventLength(s, p); }
inline uint8_t EventByte(const StreamView& s, Pos p, uint32_t i, uint8_t missing = 0) {
  return EventHasByte(s, p, i) ? s.At(uint64_t{p} + i) : missing;
}

// Bar lines that do not end a measure: b1 below 0x40, and the mid-measure forms.
constexpr bool IsNonCountingBarLine(uint8_t b1) {
  if (b1 < 0x40) return true;
  const uint8_t kind = b1 & 0x7C;
  return kind == 0x5C || kind == 0x6C || kind == 0x70 || kind == 0x74 || kind == 0x78 || kind == 0x7C;
}

inline bool IsCountingBarLine(const StreamView& s, Pos p) {
  return s.At(p) == EV_BAR_LINE && EventHasByte(s, p, 1) && !IsNonCountingBarLine(s.At(uint64_t{p} + 1));
}

// The whole image seen as one stream, for writers that are handed the image and a position: in a
// validated document every stream's EV_END bounds its events, so an event's data bytes end there.
inline StreamView ImageView(std::span<const uint8_t> image) {
  return StreamView(image, Section{0, static_cast<Pos>(image.size())});
}

// Copies the event at `src` to `dst` at `dst_pos` and advances both past it. Copies nothing and
// returns 0 when `src` is outside the stream or the event does not fit; else the bytes copied.
uint32_t CopyEvent(const StreamView& s, Pos& src, std::span<uint8_t> dst, Pos& dst_pos);

// The event's position clamped into [begin, end] of the stream, for walks that move backwards.
inline Pos ClampToStream(const StreamView& s, Pos p) {
  return p < s.begin() ? s.begin() : p > s.end() ? s.end() : p;
}

}  // namespace melodar::doc
