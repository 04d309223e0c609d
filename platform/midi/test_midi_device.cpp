/*
 * Stands in for MIDI hardware by keeping everything in memory under one mutex. Output ports append
 * what they are sent to the device's message list, and input ports log their state changes and
 * wait for Inject to call them. The ports refer back to the device, also in their destructors, so
 * the device must outlive them. Failure switches make opening, starting or stopping fail on
 * demand.
 */
#include "platform/midi/test_midi_device.h"

#include <algorithm>

#include "platform/midi/midi_message.h"

namespace melodar::platform {

// Bytes 90 3C 7F give 0x7F3C90; missing bytes count as zero.
uint32_t RecordedMidiMessage::ShortWord() const {
  uint32_t w = 0;
  for (size_t i = 0; i < bytes.size() && i < 3; ++i) w |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return w;
}

class TestMidiDevice::OutPort final : public MidiOutPort {
 public:
  OutPort(TestMidiDevice& device, size_t index) : device_(device), index_(index) {}
  ~OutPort() override {
    std::lock_guard lock(device_.mutex_);
    --device_.open_outputs_;
  }
  bool Short(uint32_t message) override {
    const int len = ShortMessageLength(ShortStatus(message));
    std::vector<uint8_t> bytes;
    // The lowest byte, the status, goes first; bytes beyond the length for that status are
    // dropped.
    for (int i = 0; i < len; ++i) bytes.push_back(static_cast<uint8_t>(message >> (8 * i)));
    Record(false, std::move(bytes));
    return true;
  }
  bool Long(std::span<const uint8_t> bytes) override {
    Record(true, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return true;
  }

 private:
  void Record(bool is_long, std::vector<uint8_t> bytes) {
    // Read before locking, so the recorded time does not include a wait for the mutex.
    const int64_t now = device_.clock_.NowUs();
    std::lock_guard lock(device_.mutex_);
    device_.messages_.push_back(RecordedMidiMessage{now, index_, is_long, std::move(bytes)});
  }
  TestMidiDevice& device_;
  size_t index_;
};

class TestMidiDevice::InPort final : public MidiInPort {
 public:
  InPort(TestMidiDevice& device, MidiInputCallback callback) : callback_(std::move(callback)), device_(device) {}
  ~InPort() override {
    std::lock_guard lock(device_.mutex_);
    device_.input_log_.push_back("close");
    // inputs_ holds plain pointers, so the port must leave the list before it is gone, under the
    // lock that Inject holds while it walks the list.
    std::erase(device_.inputs_, this);
  }
  bool Start() override { return Change("start", device_.fail_input_start_, true); }
  bool Stop() override { return Change("stop", device_.fail_input_stop_, false); }
  bool Reset() override { return Change("reset", false, false); }

  bool started = false;
  int64_t start_us = 0;
  MidiInputCallback callback_;

 private:
  // Logs the attempt even when it is told to fail, but then leaves the state as it was.
  bool Change(const char* what, bool fail, bool start) {
    const int64_t now = device_.clock_.NowUs();
    std::lock_guard lock(device_.mutex_);
    device_.input_log_.push_back(fail ? std::string(what) + " failed" : std::string(what));
    if (fail) return false;
    // Starting an input that already runs keeps its time base; only a start after a stop sets a
    // new one.
    if (start && !started) start_us = now;
    started = start;
    return true;
  }
  TestMidiDevice& device_;
};

TestMidiDevice::TestMidiDevice(Clock& clock, std::vector<std::string> outputs, std::vector<std::string> inputs)
    : clock_(clock), output_names_(std::move(outputs)), input_names_(std::move(inputs)) {}

TestMidiDevice::~TestMidiDevice() = default;

std::vector<std::string> TestMidiDevice::OutputNames() { return output_names_; }
std::vector<std::string> TestMidiDevice::InputNames() { return input_names_; }

std::unique_ptr<MidiOutPort> TestMidiDevice::OpenOutput(size_t index) {
  std::lock_guard lock(mutex_);
  if (index >= output_names_.size() || fail_output_open_) return nullptr;
  // Balanced by the port's destructor, so the count shows outputs still open.
  ++open_outputs_;
  return std::make_unique<OutPort>(*this, index);
}

std::unique_ptr<MidiInPort> TestMidiDevice::OpenInput(size_t index, MidiInputCallback callback) {
  std::lock_guard lock(mutex_);
  if (index >= input_names_.size() || fail_input_open_) {
    input_log_.push_back("open " + std::to_string(index) + " failed");
    return nullptr;
  }
  input_log_.push_back("open " + std::to_string(index));
  auto port = std::make_unique<InPort>(*this, std::move(callback));
  // The caller owns the port; the device keeps only a pointer for Inject.
  inputs_.push_back(port.get());
  return port;
}

// Returns a copy, which a later ClearMessages does not affect.
std::vector<RecordedMidiMessage> TestMidiDevice::Messages() {
  std::lock_guard lock(mutex_);
  return messages_;
}

void TestMidiDevice::ClearMessages() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

// Collects the callbacks with their times under the lock and calls them after it is released,
// because an output's Record takes the same non-recursive mutex. An input started at 1000000 us
// and injected at 1250900 us gets 250 ms.
bool TestMidiDevice::Inject(uint32_t message) {
  const int64_t now = clock_.NowUs();
  std::vector<std::pair<MidiInputCallback, uint32_t>> targets;
  {
    std::lock_guard lock(mutex_);
    for (InPort* in : inputs_) {
      if (in->started && in->callback_)
        targets.emplace_back(in->callback_, static_cast<uint32_t>((now - in->start_us) / 1000));
    }
  }
  // Outside the lock: the callback may echo to an output of this device.
  for (auto& [callback, ms] : targets) callback(message, ms);
  return !targets.empty();
}

std::vector<std::string> TestMidiDevice::InputLog() {
  std::lock_guard lock(mutex_);
  return input_log_;
}

int TestMidiDevice::OpenOutputCount() {
  std::lock_guard lock(mutex_);
  return open_outputs_;
}

void TestMidiDevice::FailOutputOpen(bool fail) {
  std::lock_guard lock(mutex_);
  fail_output_open_ = fail;
}

// Sets all three switches at once, so a false argument clears an earlier failure. Start and stop
// failures also affect inputs that are already open.
void TestMidiDevice::FailInput(bool open, bool start, bool stop) {
  std::lock_guard lock(mutex_);
  fail_input_open_ = open;
  fail_input_start_ = start;
  fail_input_stop_ = stop;
}

}  // namespace melodar::platform
