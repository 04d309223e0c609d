#pragma once
// Tick -> time of a stream at a given time division, with tempo changes. Times are computed
// from the last tempo change in exact integer arithmetic, so nothing accumulates rounding.

#include <cstdint>

namespace melodar::platform {

class StreamClockMap {
 public:
  explicit StreamClockMap(uint32_t us_per_quarter = 500000, uint32_t division = 96);

  // Microseconds from tick 0 to tick (tick must not lie before the last tempo change).
  int64_t TimeAtUs(uint64_t tick) const;
  // The tempo from tick on.
  void SetTempo(uint64_t tick, uint32_t us_per_quarter);
  uint32_t tempo() const { return tempo_; }
  uint32_t division() const { return division_; }

 private:
  uint32_t tempo_;
  uint32_t division_;
  uint64_t anchor_tick_ = 0;
  unsigned __int128 anchor_scaled_ = 0;  // time at anchor_tick_ in microseconds x division
};

}  // namespace melodar::platform
