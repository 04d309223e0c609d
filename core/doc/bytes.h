// Little-endian reads and writes on byte spans, checked against the span's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace melodar::doc {

// True when [pos, pos + n) lies inside a buffer of the given size (no overflow in the sum).
constexpr bool InBounds(size_t size, uint64_t pos, uint64_t n) { return pos <= size && n <= size - pos; }

// Reads return 0 for any byte outside the span; callers that must tell the difference check
// InBounds first.
inline uint8_t LoadU8(std::span<const uint8_t> b, uint64_t p) { return p < b.size() ? b[p] : 0; }
inline uint16_t LoadU16(std::span<const uint8_t> b, uint64_t p) {
  return static_cast<uint16_t>(LoadU8(b, p) | LoadU8(b, p + 1) << 8);
}
inline uint32_t LoadU32(std::span<const uint8_t> b, uint64_t p) {
  return static_cast<uint32_t>(LoadU16(b, p)) | static_cast<uint32_t>(LoadU16(b, p + 2)) << 16;
}
inline int16_t LoadS16(std::span<const uint8_t> b, uint64_t p) { return static_cast<int16_t>(LoadU16(b, p)); }

// Writes outside the span are dropped and reported.
inline bool StoreU8(std::span<uint8_t> b, uint64_t p, uint8_t v) {
  if (p >= b.size()) return false;
  b[p] = v;
  return true;
}
inline bool StoreU16(std::span<uint8_t> b, uint64_t p, uint16_t v) {
  if (!InBounds(b.size(), p, 2)) return false;
  b[p] = static_cast<uint8_t>(v);
  b[p + 1] = static_cast<uint8_t>(v >> 8);
  return true;
}
inline bool StoreU32(std::span<uint8_t> b, uint64_t p, uint32_t v) {
  if (!InBounds(b.size(), p, 4)) return false;
  StoreU16(b, p, static_cast<uint16_t>(v));
  StoreU16(b, p + 2, static_cast<uint16_t>(v >> 16));
  return true;
}

}  // namespace melodar::doc
