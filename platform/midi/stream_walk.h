#pragma once
// Walks stream buffers in order with each event's time from the stream's start, by the same
// tick -> time rule the real-time stream uses.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/midi/stream_event.h"

namespace melodar::platform {

struct TimedStreamEvent {
  int64_t time_us;
  uint64_t tick;
  size_t buffer;
  StreamEventRecord record;
  std::span<const uint8_t> data;  // a long event's bytes
};

// False when a buffer does not parse; the events before it have been visited.
bool WalkStream(const std::vector<std::span<const uint8_t>>& buffers, uint32_t us_per_quarter, uint32_t division,
                const std::function<void(const TimedStreamEvent&)>& visit);

}  // namespace melodar::platform
