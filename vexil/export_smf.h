#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "vexil.h"

namespace vexil {

// The largest file an export hands over: the size of the buffer the program's write callback
// copies into (its 2 MB conversion scratch buffer).
inline constexpr std::uint32_t kMaxSmfSize = 0x200000;

struct SmfExportRequest {
  // The score document, of this or an older version; nothing past these bytes is read.
  std::span<const std::uint8_t> document;
  bool setup = false;  // sound-module reset and channel set-up before the music
  bool merge = false;  // the document's system-exclusive, tempo and channel-event sections
  std::function<std::int32_t(std::int32_t)> progress;  // optional; non-zero ends the music early
  std::function<void(const std::uint8_t* src, std::uint32_t offset, std::uint32_t count)> write;  // required
  std::uint32_t max_size = kMaxSmfSize;
};

// Score document to a format-0 Standard MIDI File at 96 ticks per quarter. Returns the bytes
// written, VEXIL_FAILED when the document is refused or the file would not fit max_size,
// VEXIL_N2S_QUEUE_OVERFLOW when the event queue overflowed (the file is still complete), or
// VEXIL_N2S_EARLY_EVENT when an opening event could not be written.
std::int32_t ExportSmf(const SmfExportRequest& request);

}  // namespace vexil
