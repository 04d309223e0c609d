/*
 * Parses one buffer at a time and hands its events to visit, carrying tick and tempo over from
 * each buffer to the next.
 */
#include "platform/midi/stream_walk.h"

#include "platform/midi/stream_clock_map.h"

namespace melodar::platform {

bool WalkStream(const std::vector<std::span<const uint8_t>>& buffers, uint32_t us_per_quarter, uint32_t division,
                const std::function<void(const TimedStreamEvent&)>& visit) {
  StreamClockMap map(us_per_quarter, division);
  uint64_t tick = 0;
  for (size_t b = 0; b < buffers.size(); ++b) {
    const auto records = ParseStreamBuffer(buffers[b]);
    if (!records) return false;
    for (const StreamEventRecord& r : *records) {
      // The delta runs at the old tempo; a change counts from its own tick on, so it does not move
      // the tempo event's own time.
      tick += r.delta;
      if (EventTypeByte(r.word) == static_cast<uint8_t>(StreamEventType::kTempo))
        map.SetTempo(tick, r.word & kEventParamMask);
      const auto data = buffers[b].subspan(r.data_offset, r.data_length);
      visit(TimedStreamEvent{map.TimeAtUs(tick), tick, b, r, data});
    }
  }
  return true;
}

}  // namespace melodar::platform
