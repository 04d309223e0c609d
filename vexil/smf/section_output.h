// The one bounded writer of a conversion: every byte is checked against the room left; the first
// byte that does not fit sets a sticky error flag and every later write is refused.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>

namespace vexil {

class SectionOutput {
 public:
  SectionOutput() = default;
  explicit SectionOutput(std::span<uint8_t> room) : room_(room) {}

  void Reset(std::span<uint8_t> room) {
    room_ = room;
    size_ = 0;
    error_ = false;
  }
  void Put(uint8_t b) {
    if (error_ || size_ >= room_.size()) {
      error_ = true;
      return;
    }
    room_[size_++] = b;
  }
  void Put(std::span<const uint8_t> bytes) {
    if (error_ || bytes.size() > room_.size() - size_) {
      error_ = true;
      return;
    }
    std::memcpy(room_.data() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void Put(std::initializer_list<uint8_t> bytes) { Put(std::span<const uint8_t>(bytes.begin(), bytes.size())); }
  // A variable-length quantity (high groups first); values beyond 28 bits cannot be stored.
  void PutVlq(uint64_t v) {
    if (v > 0x0FFFFFFF) {
      error_ = true;
      return;
    }
    uint8_t b[4];
    int n = 0;
    b[n++] = static_cast<uint8_t>(v & 0x7F);
    while (v >>= 7) b[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n) Put(b[--n]);
  }
  // Cuts the output back to `size` bytes (size not beyond what was written).
  void Truncate(size_t size) {
    if (size < size_) size_ = size;
  }
  void SetError() { error_ = true; }

  size_t size() const { return size_; }
  bool error() const { return error_; }
  std::span<const uint8_t> written() const { return room_.first(size_); }
  uint8_t at(size_t i) const { return i < size_ ? room_[i] : 0; }
  void set(size_t i, uint8_t v) {
    if (i < size_) room_[i] = v;
  }

 private:
  std::span<uint8_t> room_;
  size_t size_ = 0;
  bool error_ = false;
};

}  // namespace vexil
