#pragma once
// A MIDI stream on an output: queued buffers of stream events played at time division 96 on a
// thread of this layer. Each event's time is an absolute deadline computed from the stream's
// start and its tempo changes, so waits never add up.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/midi/clock.h"
#include "platform/midi/midi_output.h"
#include "platform/midi/stream_clock_map.h"
#include "platform/midi/stream_event.h"

namespace melodar::platform {

// Run on the stream thread without the stream's lock; they may call Stop(), SendShort() and
// Queue(), but must not destroy the stream.
struct StreamCallbacks {
  // An event that carries the callback flag has been sent: the buffer's id and the event's offset.
  std::function<void(uint32_t buffer_id, uint32_t offset)> on_position;
  // A buffer has been played to its end.
  std::function<void(uint32_t buffer_id)> on_buffer_done;
};

class MidiStream final : public MidiOutput {
 public:
  MidiStream(std::unique_ptr<MidiOutPort> port, Clock& clock, StreamCallbacks callbacks);
  ~MidiStream() override;  // stops and closes

  bool SetTimeDivision(uint32_t ticks_per_quarter);  // only while stopped
  bool SetTempo(uint32_t us_per_quarter);
  uint32_t Tempo();
  // Copies the buffer; refuses one that does not parse.
  bool Queue(std::span<const uint8_t> buffer, uint32_t buffer_id);
  // Starts (or resumes after the queue ran dry) playing the queued buffers.
  bool Restart();
  // Halts, drops the queue without done callbacks, sends a note-off for every note the stream
  // left sounding and then all-notes-off on every channel it used. The position returns to 0.
  bool Stop();
  void Close();
  // Tick of the last event sent.
  uint64_t PositionTicks();

 private:
  struct Buffer {
    uint32_t id;
    std::vector<uint8_t> bytes;
    std::vector<StreamEventRecord> events;
  };
  void Run();
  void Dispatch(const Buffer& buffer, const StreamEventRecord& ev);  // lock held
  void TrackShort(uint32_t message);
  void SilenceLocked();

  Clock& clock_;
  StreamCallbacks callbacks_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Buffer> queue_;
  size_t next_event_ = 0;
  bool running_ = false;
  bool quit_ = false;
  bool dry_ = true;              // nothing left to play since the last event
  uint32_t tempo_ = 500000;
  uint32_t division_ = kStreamTimeDivision;
  StreamClockMap map_;
  uint64_t tick_ = 0;            // of the last event sent
  int64_t origin_us_ = 0;        // clock time of tick 0
  std::array<uint8_t, 16 * 128> sounding_{};
  uint16_t used_channels_ = 0;
  std::thread thread_;
};

}  // namespace melodar::platform
