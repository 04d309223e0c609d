#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace vexil {

// The byte sink of the file writer: every byte goes to the caller's write callback at the
// running offset. The caller's buffer has a fixed size (the program writes into its 2 MB
// scratch buffer), so the room is checked before each byte; the first byte that does not fit
// sets a sticky error and nothing more is handed over.
class SmfSink {
 public:
  using WriteFn = std::function<void(const std::uint8_t* src, std::uint32_t offset, std::uint32_t count)>;

  SmfSink(WriteFn write, std::uint32_t limit) : write_(std::move(write)), limit_(limit) {}

  bool Put(std::uint8_t b);
  bool PutBytes(std::span<const std::uint8_t> bytes);
  bool PutU32BigEndian(std::uint32_t v);
  // A variable-length quantity; values above 28 bits have no form and are refused.
  bool PutVarLen(std::uint32_t v);
  // Rewrites bytes already written, one call per byte (the track length at the end).
  bool Rewrite(std::uint32_t offset, std::span<const std::uint8_t> bytes);

  std::uint32_t size() const { return size_; }
  bool failed() const { return failed_; }

 private:
  WriteFn write_;
  std::uint32_t limit_;
  std::uint32_t size_ = 0;
  bool failed_ = false;
};

}  // namespace vexil
