/*
 * A take is stored as a flat run of 12-byte records, written by TakeRecorder and read back by
 * index or as raw bytes. Begin must run before the first message, because it empties the buffer
 * and sets the tempo and the starting tick. OnMessage then filters, echoes and stamps each
 * message, storing its distance from the previous tick.
 */
#include "forms/recording_buffer.h"

#include <algorithm>
#include <cstring>

namespace melodar::forms {

void RecordingBuffer::Put(uint32_t offset, uint32_t v) {
  for (uint32_t i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t RecordingBuffer::Get(uint32_t offset) const {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; ++i) v |= uint32_t{bytes_[offset + i]} << (8 * i);
  return v;
}

bool RecordingBuffer::Append(const RecordedEvent& e) {
  // The last accepted record starts at 261624 and ends at 261636, which leaves room for an end
  // record.
  if (write_ >= kRecordingAppendLimit) return false;
  Put(write_, e.delta);
  Put(write_ + 4, e.zero);
  Put(write_ + 8, e.message);
  write_ += kRecordedEventSize;
  return true;
}

// The write offset stays put, so the end record is not counted and a later Append overwrites it.
void RecordingBuffer::AppendEnd() {
  // Below the limit plus one record there is always room; a second end record is not stacked.
  if (write_ + kRecordedEventSize > kRecordingBufferSize) return;
  Put(write_, kRecordingEndRecord.delta);
  Put(write_ + 4, kRecordingEndRecord.zero);
  Put(write_ + 8, kRecordingEndRecord.message);
}

RecordedEvent RecordingBuffer::RecordAt(uint32_t index) const {
  // The 64-bit product keeps a huge index from wrapping back into the buffer.
  const uint64_t at = uint64_t{index} * kRecordedEventSize;
  if (at + kRecordedEventSize > kRecordingBufferSize) return kRecordingEndRecord;
  const auto o = static_cast<uint32_t>(at);
  return {Get(o), Get(o + 4), Get(o + 8)};
}

void RecordingBuffer::Read(uint8_t* dest, uint32_t offset, uint32_t count) const {
  if (dest == nullptr) return;
  uint32_t inside = 0;
  if (offset < kRecordingBufferSize) inside = std::min(count, kRecordingBufferSize - offset);
  if (inside) std::memcpy(dest, bytes_.data() + offset, inside);
  if (count > inside) std::memset(dest + inside, 0, count - inside);
}

// With deltas 96, 50, 100 and a downbeat of 200, the sums are 96, 146 and 246, so the deltas
// become 0, 0, 46. Later records keep theirs.
void RecordingBuffer::AlignToDownbeat(uint64_t downbeat) {
  uint64_t sum = 0;
  for (uint32_t o = 0; o < write_; o += kRecordedEventSize) {
    sum += Get(o);
    if (sum >= downbeat) {
      Put(o, static_cast<uint32_t>(sum - downbeat));
      return;
    }
    Put(o, 0);
  }
}

void TakeRecorder::Begin(uint32_t tempo) {
  buffer_.Reset();
  ticks_per_minute_ = 96 * tempo;
  last_tick_ = kFirstTick;
  held_.fill(0);
}

void TakeRecorder::OnMessage(uint32_t message, uint32_t time_ms, const std::function<bool(uint32_t)>& echo) {
  const uint32_t status = message & 0xFF;
  const bool all_notes_off = (status & 0xF0) == 0xB0 && ((message >> 8) & 0xFF) == 123;
  if (status == 0xFE || status == 0xF8 || all_notes_off) return;
  // The echo runs even when the buffer is full. A note-on with velocity 0 clears the held entry,
  // just as a note-off does.
  if (echo && echo(message) && status < 0xA0 && status >= 0x80) {
    const int channel = static_cast<int>(status & 15);
    const int key = static_cast<int>((message >> 8) & 0x7F);
    const auto velocity = static_cast<uint8_t>((message >> 16) & 0x7F);
    held_[Index(channel, key)] = (status & 0xF0) == 0x90 ? velocity : 0;
  }
  if (buffer_.write_offset() >= kRecordingAppendLimit) return;
  // At tempo 120, 1000 ms gives 11520 * 1000 / 60000 = 192 ticks, a first delta of 96. Working
  // from absolute time keeps rounding from adding up.
  const auto tick = static_cast<uint32_t>(uint64_t{ticks_per_minute_} * time_ms / 60000);
  uint32_t delta = 0;
  // A tick inside the lead-in, or behind the last one, gets delta 0 and leaves the clock where it
  // was.
  if (tick >= last_tick_) {
    delta = tick - last_tick_;
    last_tick_ = tick;
  }
  buffer_.Append({delta, 0, message});
}

}  // namespace melodar::forms
