/*
 * Owns the open output and input and passes short and long messages between their threads. One
 * mutex serialises opening and closing, the other guards the output pointer while a message is
 * sent; where both are needed, the lifecycle mutex is taken first. Incoming messages are echoed to
 * the output, and notes are then recorded as held and reported. Closing the input uses that record
 * to end the notes, so the output has to be open still.
 */
#include "playback/midi_devices.h"

#include "platform/midi/midi_message.h"

namespace melodar::playback {

using platform::PackShort;

MidiDevices::MidiDevices(platform::MidiSystem& system) : system_(system) {}

// The input goes first because its note-offs are sent through the output.
MidiDevices::~MidiDevices() {
  CloseMidiIn();
  CloseMidiOut();
}

void MidiDevices::Run(std::function<void()> job) {
  if (worker_) worker_->Run(std::move(job));
  else if (job) job();
}

void MidiDevices::Drain() {
  if (worker_) worker_->Drain();
}

bool MidiDevices::OpenMidiOut(uint32_t output_index) {
  // The mutex is recursive because CloseMidiOut takes it again.
  std::lock_guard life(lifecycle_mutex_);
  CloseMidiOut();
  auto out = system_.OpenOutput(output_index);
  // Taken only after the device has opened, so senders are not blocked during a slow open; until
  // then they find no output.
  std::lock_guard lock(out_mutex_);
  out_ = std::move(out);
  return out_ != nullptr;
}

void MidiDevices::CloseMidiOut() {
  std::lock_guard life(lifecycle_mutex_);
  // Declared outside the inner block so that it is destroyed after out_mutex_ is released.
  std::unique_ptr<platform::MidiOutput> old;
  {
    std::lock_guard lock(out_mutex_);
    old = std::move(out_);
    stream_ = nullptr;
  }
  // Destroyed outside the lock: a stream's thread may be in a callback that sends through us.
}

bool MidiDevices::IsOutputOpen() {
  std::lock_guard lock(out_mutex_);
  return out_ != nullptr;
}

platform::MidiStream* MidiDevices::OpenStream(uint32_t output_index, platform::StreamCallbacks callbacks) {
  std::lock_guard life(lifecycle_mutex_);
  CloseMidiOut();
  auto stream = system_.OpenStream(output_index, std::move(callbacks));
  std::lock_guard lock(out_mutex_);
  // Taken before ownership moves to out_. It is null when the open failed, and the caller may use
  // it only until the output is next closed or replaced.
  stream_ = stream.get();
  out_ = std::move(stream);
  return stream_;
}

void MidiDevices::CloseStream() { CloseMidiOut(); }

bool MidiDevices::SendShort(uint32_t message) {
  std::lock_guard lock(out_mutex_);
  return out_ && out_->SendShort(message);
}

bool MidiDevices::SendLong(std::span<const uint8_t> bytes) {
  std::lock_guard lock(out_mutex_);
  return out_ && out_->SendLong(bytes);
}

void MidiDevices::SetInputEventSink(std::function<void(uint32_t, uint32_t)> sink) {
  // The input thread reads sink_ without a lock, so a call while the input is open is ignored.
  if (!input_open_) sink_ = std::move(sink);
}

uint8_t MidiDevices::HeldVelocity(int channel, int key) const {
  if (channel < 0 || channel > 15 || key < 0 || key > 127) return 0;
  // One row of 128 keys per channel: channel 2, key 60 is entry 316.
  return held_[static_cast<size_t>(channel * 128 + key)].load(std::memory_order_relaxed);
}

bool MidiDevices::OpenMidiIn(uint32_t input_index) {
  std::lock_guard life(lifecycle_mutex_);
  if (!IsOutputOpen()) return false;
  CloseMidiIn();
  if (input_open_) return false;  // the old input would not close
  auto in = system_.OpenInput(input_index, [this](uint32_t message, uint32_t) { OnMidiIn(message); });
  if (!in) return false;
  if (!in->Start()) return false;  // the port closes here rather than staying allocated
  in_ = std::move(in);
  input_open_ = true;
  return true;
}

void MidiDevices::CloseMidiIn() {
  std::lock_guard life(lifecycle_mutex_);
  if (!input_open_) return;
  {
    // Held for the whole sweep, so the loop calls the output directly; SendShort of this class
    // would lock the same non-recursive mutex again.
    std::lock_guard lock(out_mutex_);
    for (int ch = 0; ch < 16; ++ch) {
      for (int key = 0; key < 128; ++key) {
        auto& held = held_[static_cast<size_t>(ch * 128 + key)];
        if (held.load(std::memory_order_relaxed) == 0) continue;
        // Without an output the entry stays set, and a later close with an output open can still
        // end the note.
        if (!out_) continue;
        out_->SendShort(PackShort(static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0x40));
        held.store(0, std::memory_order_relaxed);
      }
    }
  }
  // The entries released above are already zero, so trying again after a failure does not repeat
  // their note-offs.
  if (!in_->Stop() || !in_->Reset()) return;
  in_.reset();
  input_open_ = false;
}

// Must not take lifecycle_mutex_: CloseMidiIn holds it while stopping the input, and the two could
// wait for each other.
void MidiDevices::OnMidiIn(uint32_t message) {
  const uint8_t status = platform::ShortStatus(message);
  const uint8_t d1 = platform::ShortData1(message);
  const uint8_t d2 = platform::ShortData2(message);
  // Active sensing, timing clock and all-notes-off would flood or silence the output.
  if (message == 0xFE || status == 0xF8 || ((status & 0xF0) == 0xB0 && d1 == 0x7B)) return;
  {
    std::lock_guard lock(out_mutex_);
    if (!out_) return;
    out_->SendShort(message);
  }
  // Beyond this point only note-offs and note-ons remain; everything else has been echoed and is
  // done.
  if (!forwarding_ || lyrics_mode_ || status >= 0xA0 || status < 0x80) return;
  auto& held = held_[static_cast<size_t>((status & 0x0F) * 128 + d1)];
  const bool note_on = (status & 0xF0) == 0x90 && d2 != 0;
  held.store(note_on ? d2 : 0, std::memory_order_relaxed);
  // Called after out_mutex_ is released, so the sink may itself send through this object.
  if (sink_) sink_(message, clock().NowMs());
}

void MidiDevices::MarkDeviceTime() { device_stamp_ = clock().NowMs(); }

uint32_t MidiDevices::SettleRemainingMs() {
  if (!device_stamp_) return 0;
  const uint32_t now = clock().NowMs();
  if (now < *device_stamp_) return 0;
  const uint32_t elapsed = now - *device_stamp_;
  // With the stamp at 1000 and the clock at 1200, 300 ms are left; from 1500 on the result is 0.
  return elapsed <= DEVICE_SETTLE_MS ? DEVICE_SETTLE_MS - elapsed : 0;
}

void MidiDevices::WaitDeviceSettle() {
  if (const uint32_t rest = SettleRemainingMs(); rest > 0) clock().SleepMs(rest);
}

}  // namespace melodar::playback
