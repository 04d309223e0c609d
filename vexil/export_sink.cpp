/*
 * Passes bytes one at a time to the write callback at a running offset. A write that does not fit,
 * a number too large to encode or a patch outside the written range marks the sink failed for
 * good, so callers can chain writes and test the result late.
 */
#include "vexil/export_sink.h"

#include <array>

#include "core/doc/timed_stream.h"

namespace vexil {

bool SmfSink::Put(std::uint8_t b) {
  if (failed_ || size_ >= limit_) {
    failed_ = true;
    return false;
  }
  write_(&b, size_, 1);
  ++size_;
  return true;
}

bool SmfSink::PutBytes(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes)
    if (!Put(b)) return false;
  return true;
}

bool SmfSink::PutU32BigEndian(std::uint32_t v) {
  const std::array<std::uint8_t, 4> b = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  return PutBytes(b);
}

bool SmfSink::PutVarLen(std::uint32_t v) {
  // Checked before encoding, so a refused value leaves no partial quantity behind.
  if (v > melodar::doc::kMaxDeltaValue) {
    failed_ = true;
    return false;
  }
  return PutBytes(melodar::doc::EncodeDelta(v).View());
}

bool SmfSink::Rewrite(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  // The subtraction runs only once offset is known not to exceed size_, so it cannot wrap. A patch
  // never lengthens the file.
  if (failed_ || offset > size_ || size_ - offset < bytes.size()) {
    failed_ = true;
    return false;
  }
  for (std::uint32_t i = 0; i < bytes.size(); ++i) write_(&bytes[i], offset + i, 1);
  return true;
}

}  // namespace vexil
