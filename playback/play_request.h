// What a playback shares with its callers: the request the sender of a start fills, the range a
// running playback took from it, the playing flag, the controls the palette and the set-up
// change, the stream buffers built for one playback and the event the stream reported last.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace melodar::playback {

inline constexpr uint32_t kPlayToEnd = 0xFFFFFFFF;

struct PlayRequest {
  uint32_t pre_roll = 0;             // ticks of silence (clock and metronome running) before the music
  uint32_t start_tick = 0;           // in playback order
  uint32_t end_tick = kPlayToEnd;
  uint32_t metronome_interval = 0;   // ticks; 0 = no metronome
  bool recording_active = false;     // a take is recorded: the performance leaves out tempo marks
};

struct ActivePlayRange {
  uint32_t pre_roll = 0;
  uint32_t start_tick = 0;
  uint32_t end_tick = kPlayToEnd;
};

// 1 while a stream plays. Start and stop each flip it with one compare-and-exchange, so a second
// start or stop arriving meanwhile does nothing.
class PlayingFlag {
 public:
  bool TrySet() { return Exchange(0, 1); }
  bool TryClear() { return Exchange(1, 0); }
  bool IsSet() const { return value_.load() == 1; }

 private:
  bool Exchange(uint8_t from, uint8_t to) { return value_.compare_exchange_strong(from, to); }
  std::atomic<uint8_t> value_{0};
};

// A channel whose byte is not 1 plays no notes.
using ChannelEnabled = std::array<uint8_t, 16>;
// Semitones added to every played key except on channel index 9.
using GlobalTranspose = int8_t;
// Beats per minute that tempo factors scale (factor 1024 = this tempo).
using BaseTempo = uint8_t;

inline constexpr BaseTempo kDefaultBaseTempo = 120;

// Read while the buffers are built: a change made during playback is heard from the next start.
struct PlayControls {
  ChannelEnabled channel_enabled = [] {
    ChannelEnabled all{};
    all.fill(1);
    return all;
  }();
  GlobalTranspose global_transpose = 0;
  BaseTempo base_tempo = kDefaultBaseTempo;
};

// Stream buffers of one playback. Each holds the stream events of one fixed block; the block's
// device header (the first kStreamHeaderBytes) is the device layer's business, so only the
// events are kept.
inline constexpr uint32_t STREAM_BUFFER_SIZE = 0xFF00;
inline constexpr uint32_t STREAM_FILL_LIMIT = 0xF800;
inline constexpr uint32_t kStreamHeaderBytes = 64;
inline constexpr uint32_t kStreamEventRoom = STREAM_BUFFER_SIZE - kStreamHeaderBytes;
inline constexpr uint32_t MAX_STREAM_BUFFERS = 401;
inline constexpr uint32_t kStreamEventHead = 12;

struct StreamBuffer {
  std::vector<uint8_t> events;  // never more than kStreamEventRoom bytes
};

struct StreamBufferSet {
  std::vector<StreamBuffer> buffers;  // at most MAX_STREAM_BUFFERS; the end of the list ends the walk
  bool truncated = false;             // the cap ended the music early; sounding notes were closed
};

// One stream event: its buffer and the offset of its head among that buffer's events.
struct StreamEventRef {
  uint32_t buffer = 0;
  uint32_t offset = 0;
  auto operator<=>(const StreamEventRef&) const = default;
};

// Written by the stream callback on a thread of the MIDI layer, read by the follow timer. One
// atomic word, so a reader never sees half of an update.
class NowPlayingEvent {
 public:
  void Store(StreamEventRef ref) { word_.store((uint64_t{ref.buffer} << 32) | ref.offset, std::memory_order_release); }
  StreamEventRef Load() const {
    const uint64_t w = word_.load(std::memory_order_acquire);
    return {static_cast<uint32_t>(w >> 32), static_cast<uint32_t>(w)};
  }

 private:
  std::atomic<uint64_t> word_{0};
};

}  // namespace melodar::playback
