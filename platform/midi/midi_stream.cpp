/*
 * Plays queued buffers of timed events on a thread of its own. Callers queue parsed buffers and
 * start, stop or retime the stream under mutex_; the thread takes events from the front buffer,
 * waits for each deadline and sends. A deadline is origin_us_ plus the time the tempo map gives
 * for the event's tick, so the origin is set anew whenever playing resumes after a gap. Where both
 * locks are needed, mutex_ is taken before send_mutex_.
 */
#include "platform/midi/midi_stream.h"

#include <sys/prctl.h>

#include "platform/midi/midi_message.h"

namespace melodar::platform {

MidiStream::MidiStream(std::unique_ptr<MidiOutPort> port, Clock& clock, StreamCallbacks callbacks)
    : MidiOutput(std::move(port)), clock_(clock), callbacks_(std::move(callbacks)), map_(tempo_, division_) {
  // Started in the body, when every member that Run uses has been initialised.
  thread_ = std::thread([this] { Run(); });
}

MidiStream::~MidiStream() { Close(); }

bool MidiStream::SetTimeDivision(uint32_t ticks_per_quarter) {
  std::lock_guard lock(mutex_);
  if (running_ || ticks_per_quarter == 0 || ticks_per_quarter > 0x7FFF) return false;
  division_ = ticks_per_quarter;
  map_ = StreamClockMap(tempo_, division_);
  tick_ = 0;
  return true;
}

bool MidiStream::SetTempo(uint32_t us_per_quarter) {
  std::lock_guard lock(mutex_);
  us_per_quarter &= kEventParamMask;
  // The new tempo counts from the last event sent; what was played keeps its time.
  map_.SetTempo(tick_, us_per_quarter);
  tempo_ = us_per_quarter;
  // Wakes the thread out of a wait whose deadline was computed with the old tempo.
  wake_.notify_all();
  return true;
}

uint32_t MidiStream::Tempo() {
  std::lock_guard lock(mutex_);
  return tempo_;
}

bool MidiStream::Queue(std::span<const uint8_t> buffer, uint32_t buffer_id) {
  auto events = ParseStreamBuffer(buffer);
  if (!events) return false;
  std::lock_guard lock(mutex_);
  if (quit_) return false;
  // The queue ran empty while running, and the clock went on. Moving the origin makes the current
  // tick fall on now; otherwise the new events would count as late and rush out. With the tick at
  // 500000 us and the clock at 2000000, the origin becomes 1500000.
  if (running_ && dry_) origin_us_ = clock_.NowUs() - map_.TimeAtUs(tick_);
  dry_ = false;
  queue_.push_back(Buffer{buffer_id, std::vector<uint8_t>(buffer.begin(), buffer.end()), std::move(*events)});
  wake_.notify_all();
  return true;
}

bool MidiStream::Restart() {
  std::lock_guard lock(mutex_);
  if (quit_) return false;
  // A second call while running must leave the origin alone, or the stream would shift in time.
  if (!running_) {
    running_ = true;
    origin_us_ = clock_.NowUs() - map_.TimeAtUs(tick_);
  }
  wake_.notify_all();
  return true;
}

bool MidiStream::Stop() {
  std::lock_guard lock(mutex_);
  running_ = false;
  // Buffers dropped here get no on_buffer_done call. Tempo and division survive the stop.
  queue_.clear();
  next_event_ = 0;
  dry_ = true;
  tick_ = 0;
  map_ = StreamClockMap(tempo_, division_);
  SilenceLocked();
  wake_.notify_all();
  return true;
}

void MidiStream::Close() {
  Stop();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_.notify_all();
  }
  // Joined with mutex_ released, since the thread needs it to see quit_. For the same reason a
  // stream callback must not call this: the thread would join itself.
  if (thread_.joinable()) thread_.join();
}

uint64_t MidiStream::PositionTicks() {
  std::lock_guard lock(mutex_);
  return tick_;
}

void MidiStream::SilenceLocked() {
  std::lock_guard send(send_mutex_);
  for (int ch = 0; ch < 16; ++ch) {
    for (int key = 0; key < 128; ++key) {
      // One note-off goes out for each note-on still counted, so a key struck twice is released
      // twice.
      for (uint8_t& n = sounding_[ch * 128 + key]; n > 0; --n)
        SendShortLocked(PackShort(static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0));
    }
  }
  for (int ch = 0; ch < 16; ++ch) {
    // Controller 7B, all notes off, follows on each channel the stream has used, for notes that
    // were not counted.
    if (used_channels_ & (1u << ch)) SendShortLocked(PackShort(static_cast<uint8_t>(0xB0 | ch), 0x7B, 0));
  }
  used_channels_ = 0;
}

void MidiStream::TrackShort(uint32_t message) {
  const uint8_t status = ShortStatus(message);
  if (status >= 0xF0) return;
  const int ch = status & 0x0F;
  used_channels_ |= static_cast<uint16_t>(1u << ch);
  const uint8_t kind = status & 0xF0;
  uint8_t& n = sounding_[ch * 128 + ShortData1(message)];
  if (kind == 0x90 && ShortData2(message) != 0) {
    // Stops at 255, because wrapping to 0 would lose the sounding notes.
    if (n < 255) ++n;
  } else if ((kind == 0x80 || kind == 0x90) && n > 0) {
    --n;
  }
}

void MidiStream::Dispatch(const Buffer& buffer, const StreamEventRecord& ev) {
  switch (EventTypeByte(ev.word)) {
    case static_cast<uint8_t>(StreamEventType::kShort): {
      std::lock_guard send(send_mutex_);
      const uint32_t m = NormalizeShort(ev.word & kEventParamMask);
      if (m != 0 && SendShortLocked(m)) TrackShort(m);
      break;
    }
    case static_cast<uint8_t>(StreamEventType::kTempo):
      // Run has already moved tick_ to this event, so the new tempo counts from the event's own
      // tick.
      map_.SetTempo(tick_, ev.word & kEventParamMask);
      tempo_ = ev.word & kEventParamMask;
      break;
    case static_cast<uint8_t>(StreamEventType::kLong): {
      const std::span<const uint8_t> data(buffer.bytes.data() + ev.data_offset, ev.data_length);
      if (!data.empty() && data[0] >= 0x80) {
        std::lock_guard send(send_mutex_);
        if (port_) port_->Long(data);
      }
      break;
    }
    default:
      break;  // nop, comments and unknown types only take their time
  }
}

void MidiStream::Run() {
  // The default 50 us timer slack would be added to every deadline.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!running_ || queue_.empty()) {
      // Woken without a predicate; the loop tests quit_, running_ and the queue again.
      wake_.wait(lock);
      continue;
    }
    Buffer& buffer = queue_.front();
    if (next_event_ >= buffer.events.size()) {
      // Copied because the pop destroys the buffer.
      const uint32_t id = buffer.id;
      queue_.pop_front();
      next_event_ = 0;
      dry_ = queue_.empty();
      // Released so that the callback can queue the next buffer without a deadlock.
      lock.unlock();
      if (callbacks_.on_buffer_done) callbacks_.on_buffer_done(id);
      lock.lock();
      continue;
    }
    const StreamEventRecord ev = buffer.events[next_event_];
    const uint64_t tick = tick_ + ev.delta;
    const int64_t deadline = origin_us_ + map_.TimeAtUs(tick);
    if (clock_.NowUs() < deadline) {
      clock_.WaitUntilUs(wake_, lock, deadline);
      continue;  // the queue or the tempo may have changed meanwhile
    }
    tick_ = tick;
    // Advanced before the callback: a Stop during it resets the index to 0, and a later increment
    // would skip the first event of the next buffer.
    ++next_event_;
    Dispatch(buffer, ev);
    if (ev.callback() && callbacks_.on_position) {
      // Taken under the lock, as the buffer may be gone once it is released.
      const uint32_t id = buffer.id;
      lock.unlock();
      callbacks_.on_position(id, ev.offset);
      lock.lock();
    }
  }
}

}  // namespace melodar::platform
