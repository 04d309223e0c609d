#pragma once

#include <cstdint>
#include <span>

namespace vexil {

// The one bounded writer every conversion writes through. Each write checks the room
// first; the first that does not fit sets a sticky error and every later write is
// refused, so a conversion only has to look at failed() once at the end.
class OutputWriter {
 public:
  explicit OutputWriter(std::span<std::uint8_t> buffer)
      : buffer_(buffer), limit_(static_cast<std::uint32_t>(buffer.size())) {}

  // Writes from here on may reach at most room bytes past the current position (and
  // never past the buffer).
  void SetRoom(std::uint32_t room);

  bool Put(std::uint8_t b);
  bool PutU16(std::uint16_t v);
  bool PutU32(std::uint32_t v);
  bool PutBytes(std::span<const std::uint8_t> bytes);
  bool Fill(std::uint8_t b, std::uint32_t count);
  // n bytes of room to fill in place, advancing past them; empty (and failed) when
  // they do not fit.
  std::span<std::uint8_t> Claim(std::uint32_t n);

  std::uint32_t pos() const { return pos_; }
  std::uint32_t room() const { return failed_ ? 0 : limit_ - pos_; }
  bool failed() const { return failed_; }
  std::span<std::uint8_t> buffer() const { return buffer_; }
  std::span<std::uint8_t> written() const { return buffer_.first(pos_); }

 private:
  std::span<std::uint8_t> buffer_;
  std::uint32_t pos_ = 0;
  std::uint32_t limit_;
  bool failed_ = false;
};

}  // namespace vexil
