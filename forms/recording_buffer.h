// The take of the recording window: time-stamped short messages as 12-byte stream-event records
// in a fixed buffer, and the input-side state that stamps them while the take runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace melodar::forms {

// {u32 delta in ticks, u32 0, u32 short message (status, data 1, data 2, little-endian)}.
struct RecordedEvent {
  uint32_t delta = 0;
  uint32_t zero = 0;
  uint32_t message = 0;
};
inline constexpr uint32_t kRecordedEventSize = 12;
inline constexpr uint32_t kRecordingBufferSize = 262144;
// Records go in only while the write offset is below this, so the end record always fits.
inline constexpr uint32_t kRecordingAppendLimit = 261632;
inline constexpr uint32_t kRecordingMaxRecords = (kRecordingAppendLimit + kRecordedEventSize - 1) / kRecordedEventSize;
inline constexpr RecordedEvent kRecordingEndRecord{38400, 0, 0xFC};

class RecordingBuffer {
 public:
  RecordingBuffer() : bytes_(kRecordingBufferSize, 0) {}

  void Reset() { write_ = 0; }
  // False (nothing written) once the write offset reached the append limit.
  bool Append(const RecordedEvent& e);
  void AppendEnd();
  uint32_t write_offset() const { return write_; }
  uint32_t RecordCount() const { return write_ / kRecordedEventSize; }
  RecordedEvent RecordAt(uint32_t index) const;

  // Copies count bytes from offset; what lies beyond the buffer reads as 0.
  void Read(uint8_t* dest, uint32_t offset, uint32_t count) const;

  // Moves the take's time origin to `downbeat` (a sum of deltas): records before it get delta 0,
  // the first record at or after it keeps the rest. The end record keeps its delta.
  void AlignToDownbeat(uint64_t downbeat);

 private:
  void Put(uint32_t offset, uint32_t v);
  uint32_t Get(uint32_t offset) const;
  std::vector<uint8_t> bytes_;
  uint32_t write_ = 0;
};

// The input side of one take: runs on the MIDI input thread while the take is recorded; the
// user-interface thread touches it only before the input is opened and after it is closed.
class TakeRecorder {
 public:
  static constexpr uint32_t kFirstTick = 96;  // the take's clock starts at the stream's lead-in

  explicit TakeRecorder(RecordingBuffer& buffer) : buffer_(buffer) {}

  void Begin(uint32_t tempo);
  // One incoming short message at time_ms since the input started. The echo runs first and is
  // told whether an output took it (the held-note table follows only echoed notes).
  void OnMessage(uint32_t message, uint32_t time_ms, const std::function<bool(uint32_t)>& echo);
  uint8_t HeldVelocity(int channel, int key) const { return held_[Index(channel, key)]; }
  void ClearHeld(int channel, int key) { held_[Index(channel, key)] = 0; }
  uint32_t ticks_per_minute() const { return ticks_per_minute_; }

 private:
  static size_t Index(int channel, int key) { return static_cast<size_t>(channel & 15) * 128 + static_cast<size_t>(key & 127); }
  RecordingBuffer& buffer_;
  uint32_t ticks_per_minute_ = 96 * 120;
  uint32_t last_tick_ = kFirstTick;
  std::array<uint8_t, 16 * 128> held_{};
};

}  // namespace melodar::forms
