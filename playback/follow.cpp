/*
 * Keeps a position in the stream buffers and moves it up to the event last reported, adding up the
 * tick deltas and recording channel settings on the way. A follow tick walks first, since the
 * score tick is computed from the walked sum, and then looks up the event in the document. The
 * position and the sum carry over from call to call until the next start clears them.
 */
#include "playback/follow.h"

#include <algorithm>

#include "platform/midi/midi_message.h"
#include "platform/midi/stream_event.h"

namespace melodar::playback {

namespace {
// Reads a little-endian word; the caller must make sure that four bytes exist from `at`.
uint32_t ReadU32(std::span<const uint8_t> b, uint32_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
}  // namespace

void FollowChannelState::Reset() {
  for (Table* t : {&spare_a, &spare_b, &bank_msb, &bank_lsb, &program, &pan, &volume, &velocity}) t->fill(kNotSeen);
  follow_bpm = 120;
}

uint32_t NextStreamEvent(std::span<const uint8_t> events, uint32_t offset) {
  const auto size = static_cast<uint64_t>(events.size());
  // Computed in 64 bits so that a large length cannot wrap before the clamp. A long event with 5
  // data bytes takes 12 + 8 = 20 bytes.
  uint64_t next = uint64_t{offset} + kStreamEventHead;
  if (next <= size) {
    const uint32_t word = ReadU32(events, offset + 8);
    if (word & platform::kEventLongFlag) next += ((word & platform::kEventParamMask) + 3u) & ~3u;
  }
  return static_cast<uint32_t>(std::min(next, size));
}

void TrackFollowEvent(FollowChannelState& state, uint32_t word) {
  // Only short-form events that carry the callback flag are recorded; the others still count in
  // the walked time.
  if (!(word & platform::kEventCallbackFlag) || (word & platform::kEventLongFlag)) return;
  const uint32_t param = word & platform::kEventParamMask;
  switch (platform::EventTypeByte(word)) {
    case static_cast<uint8_t>(platform::StreamEventType::kTempo):
      // The parameter is microseconds per quarter note: 500000 gives 120. Zero is skipped because
      // it would divide by zero.
      if (param != 0) state.follow_bpm = 60'000'000u / param;
      return;
    case static_cast<uint8_t>(platform::StreamEventType::kShort):
      break;
    default:
      return;
  }
  const uint8_t status = platform::ShortStatus(param);
  const uint8_t d1 = platform::ShortData1(param), d2 = platform::ShortData2(param);
  if (status < 0x80 || status >= 0xF0) return;
  const size_t ch = status & 0x0F;
  switch (status & 0xF0) {
    case 0x90:
      // A note-on with velocity 0 is a note-off, so the last real velocity stays.
      if (d2 != 0) state.velocity[ch] = d2;
      break;
    case 0xC0:
      state.program[ch] = d1;
      break;
    case 0xB0:
      if (d1 == 0x00) state.bank_msb[ch] = d2;
      else if (d1 == 0x20) state.bank_lsb[ch] = d2;
      else if (d1 == 0x07) state.volume[ch] = d2;
      else if (d1 == 0x0A) state.pan[ch] = d2;
      break;
    default:
      break;
  }
}

void PlaybackFollow::StartPlaybackFollow() {
  walk_ = {};
  walked_ticks_ = 0;
  display_ = true;
  if (hooks_.on_start) hooks_.on_start();
}

void PlaybackFollow::StopPlaybackFollow() {
  // Cleared before the hook runs, so a repaint made there already sees the bar switched off.
  display_ = false;
  if (hooks_.on_stop) hooks_.on_stop();
}

uint64_t PlaybackFollow::AdvanceFollowWalk(const StreamBufferSet& set, StreamEventRef now) {
  while (walk_.buffer < set.buffers.size() && walk_ <= now) {
    const std::span<const uint8_t> events = set.buffers[walk_.buffer].events;
    // Fewer bytes than an event head are left, so ReadU32 must not be called here.
    if (uint64_t{walk_.offset} + kStreamEventHead > events.size()) {
      walk_ = {walk_.buffer + 1, 0};  // this buffer's events are done: the next pair
      continue;
    }
    // The delta is the time before the event, so the sum reaches up to the event's own start.
    walked_ticks_ += ReadU32(events, walk_.offset);
    TrackFollowEvent(state_, ReadU32(events, walk_.offset + 8));
    walk_.offset = NextStreamEvent(events, walk_.offset);
  }
  return walked_ticks_;
}

uint32_t PlaybackFollow::ScoreTick(const ActivePlayRange& range) const {
  // The lead-in is not part of the score. With 480 ticks walked, start tick 960 and pre-roll 192,
  // the result is 480 - 96 + 960 - 192 = 1152. During a pre-roll at the start of the score the
  // value would be negative and is held at 0.
  const int64_t played = walked_ticks_ > LEAD_IN_TICKS ? static_cast<int64_t>(walked_ticks_ - LEAD_IN_TICKS) : 0;
  const int64_t tick = played + range.start_tick - static_cast<int64_t>(range.pre_roll);
  return static_cast<uint32_t>(std::clamp<int64_t>(tick, 0, 0xFFFFFFFF));
}

FollowTickResult PlaybackFollow::PlaybackFollowTick(const StreamBufferSet& set, StreamEventRef now,
                                                    const ActivePlayRange& range, const doc::Document& doc,
                                                    doc::Pos part_entry, doc::Pos cursor_event) {
  AdvanceFollowWalk(set, now);
  FollowTickResult r;
  r.score_tick = ScoreTick(range);
  r.event = FindEventAtTick(doc, part_entry, r.score_tick);
  r.moved = r.event.position != cursor_event;
  return r;
}

}  // namespace melodar::playback
