// The playback follow: every 100 ms the view walks the stream events played since its last tick,
// turns the walked time into a score tick and finds the event that plays there in the current
// part. While walking it records what the performance screen and the palette show.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "core/doc/document.h"
#include "playback/play_request.h"
#include "playback/rules/playback_order.h"

namespace melodar::playback {

inline constexpr uint32_t LEAD_IN_TICKS = 96;
inline constexpr uint32_t TIMER_PLAYBACK_FOLLOW = 0x64;
inline constexpr uint32_t kFollowPeriodMs = 100;
inline constexpr uint8_t kNotSeen = 0xFF;

// One byte per channel, kNotSeen until an event sets it; kept between playbacks until the
// performance screen resets it.
struct FollowChannelState {
  using Table = std::array<uint8_t, 16>;
  Table spare_a, spare_b, bank_msb, bank_lsb, program, pan, volume, velocity;
  uint32_t follow_bpm = 120;  // FollowBpm

  FollowChannelState() { Reset(); }
  void Reset();
};

// Offset of the event after the one at `offset`: 12 bytes on, plus a long event's bytes padded
// to 4. Never beyond the end of `events`.
uint32_t NextStreamEvent(std::span<const uint8_t> events, uint32_t offset);

// What one played stream event (its event word) tells the screen and the palette.
void TrackFollowEvent(FollowChannelState& state, uint32_t word);

// The window layer's part: the timer, repaints and the messages to the view and the screen.
struct FollowHooks {
  std::function<void()> on_start;  // repaint, MSG_POSITION_CHANGED, set TIMER_PLAYBACK_FOLLOW
  std::function<void()> on_stop;   // kill the timer, repaint, MSG_PLAYBACK_POSITION 0xFF
};

struct FollowTickResult {
  uint32_t score_tick = 0;
  EventAtTick event;
  bool moved = false;  // the event differs from the cursor's: the view moves the cursor there
};

class PlaybackFollow {
 public:
  explicit PlaybackFollow(FollowHooks hooks = {}) : hooks_(std::move(hooks)) {}

  void StartPlaybackFollow();
  void StopPlaybackFollow();
  bool display() const { return display_; }  // the view draws the playback bar while set

  // The timer's work. `now` is the event the stream reported last; `cursor_event` the view's.
  FollowTickResult PlaybackFollowTick(const StreamBufferSet& set, StreamEventRef now, const ActivePlayRange& range,
                                      const doc::Document& doc, doc::Pos part_entry, doc::Pos cursor_event);

  // Walks up to and including `now`; returns the ticks walked since the start.
  uint64_t AdvanceFollowWalk(const StreamBufferSet& set, StreamEventRef now);
  uint32_t ScoreTick(const ActivePlayRange& range) const;

  FollowChannelState& state() { return state_; }
  const FollowChannelState& state() const { return state_; }

 private:
  FollowHooks hooks_;
  FollowChannelState state_;
  StreamEventRef walk_;  // the next event to walk
  uint64_t walked_ticks_ = 0;
  bool display_ = false;
};

}  // namespace melodar::playback
