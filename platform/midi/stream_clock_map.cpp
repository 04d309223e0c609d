/*
 * Converts ticks to microseconds from an anchor at the last tempo change, whose time is kept
 * multiplied by the division so that no remainder is lost.
 */
#include "platform/midi/stream_clock_map.h"

#include <limits>

namespace melodar::platform {

StreamClockMap::StreamClockMap(uint32_t us_per_quarter, uint32_t division)
    : tempo_(us_per_quarter), division_(division == 0 ? 96 : division) {}

int64_t StreamClockMap::TimeAtUs(uint64_t tick) const {
  const uint64_t since = tick > anchor_tick_ ? tick - anchor_tick_ : 0;
  // At tempo 500000 and division 96, tick 1 gives 5208; after a change to 250000 at tick 96, tick
  // 192 gives (48000000 + 96 * 250000) / 96 = 750000.
  const unsigned __int128 scaled = anchor_scaled_ + static_cast<unsigned __int128>(since) * tempo_;
  const unsigned __int128 us = scaled / division_;
  constexpr auto kMax = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
  return us > kMax ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(us);
}

void StreamClockMap::SetTempo(uint64_t tick, uint32_t us_per_quarter) {
  if (tick > anchor_tick_) {
    anchor_scaled_ += static_cast<unsigned __int128>(tick - anchor_tick_) * tempo_;
    anchor_tick_ = tick;
  }
  tempo_ = us_per_quarter;
}

}  // namespace melodar::platform
