// The caller's input: the library asks for `count` bytes from `offset` and the caller copies
// them to `dest`. The caller cannot report a failure; a reader past the end gets whatever the
// caller delivers (the program delivers zeros).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>

namespace vexil {

using ReadFn = std::function<void(uint8_t* dest, uint32_t offset, uint32_t count)>;

// The input as bytes in memory, which must outlive the reads: zeros past their end.
inline ReadFn ReadFromBytes(std::span<const uint8_t> bytes) {
  return [bytes](uint8_t* dest, uint32_t offset, uint32_t count) {
    const size_t have = offset < bytes.size() ? std::min<size_t>(count, bytes.size() - offset) : 0;
    if (have > 0) std::memcpy(dest, bytes.data() + offset, have);
    std::memset(dest + have, 0, count - have);
  };
}

}  // namespace vexil
