// The caller's input: the library asks for `count` bytes from `offset` and the caller copies
// them to `dest`. The caller cannot report a failure; a reader past the end gets whatever the
// caller delivers (the program delivers zeros).
#pragma once

#include <cstdint>
#include <functional>

namespace vexil {

using ReadFn = std::function<void(uint8_t* dest, uint32_t offset, uint32_t count)>;

}  // namespace vexil
