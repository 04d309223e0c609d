/*
 * Appends bytes and little-endian integers to a fixed buffer. Every write goes through Claim,
 * which alone checks the room and advances the position, so a refused write changes no bytes.
 */
#include "vexil/output_writer.h"

#include <algorithm>
#include <cstring>

namespace vexil {

void OutputWriter::SetRoom(std::uint32_t room) {
  const auto size = static_cast<std::uint32_t>(buffer_.size());
  // Comparing the remainder avoids overflow in pos_ + room. At position 900 of 1000, room 200
  // gives limit 1000 and room 50 gives 950.
  limit_ = size - pos_ < room ? size : pos_ + room;
}

std::span<std::uint8_t> OutputWriter::Claim(std::uint32_t n) {
  if (failed_ || limit_ - pos_ < n) {
    failed_ = true;
    return {};
  }
  std::span<std::uint8_t> s = buffer_.subspan(pos_, n);
  pos_ += n;
  return s;
}

bool OutputWriter::Put(std::uint8_t b) {
  std::span<std::uint8_t> s = Claim(1);
  if (s.empty()) return false;
  s[0] = b;
  return true;
}

bool OutputWriter::PutU16(std::uint16_t v) {
  std::span<std::uint8_t> s = Claim(2);
  if (s.empty()) return false;
  s[0] = static_cast<std::uint8_t>(v);
  s[1] = static_cast<std::uint8_t>(v >> 8);
  return true;
}

bool OutputWriter::PutU32(std::uint32_t v) {
  std::span<std::uint8_t> s = Claim(4);
  if (s.empty()) return false;
  for (int k = 0; k < 4; ++k) s[k] = static_cast<std::uint8_t>(v >> (8 * k));
  return true;
}

bool OutputWriter::PutBytes(std::span<const std::uint8_t> bytes) {
  // Claim(0) returns an empty span even on success, so empty input is answered here, as Fill does
  // for a zero count.
  if (bytes.empty()) return !failed_;
  std::span<std::uint8_t> s = Claim(static_cast<std::uint32_t>(bytes.size()));
  if (s.empty()) return false;
  std::memcpy(s.data(), bytes.data(), bytes.size());
  return true;
}

bool OutputWriter::Fill(std::uint8_t b, std::uint32_t count) {
  if (count == 0) return !failed_;
  std::span<std::uint8_t> s = Claim(count);
  if (s.empty()) return false;
  std::fill(s.begin(), s.end(), b);
  return true;
}

}  // namespace vexil
