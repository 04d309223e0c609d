#pragma once
// A back-end for tests: records every message its outputs receive with the clock's time, and
// delivers messages a test injects to its open inputs.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi/clock.h"
#include "platform/midi/midi_port.h"

namespace melodar::platform {

struct RecordedMidiMessage {
  int64_t time_us = 0;
  size_t output = 0;  // index among this device's outputs
  bool is_long = false;
  std::vector<uint8_t> bytes;
  uint32_t ShortWord() const;  // packed short message (first three bytes)
};

class TestMidiDevice final : public MidiBackend {
 public:
  explicit TestMidiDevice(Clock& clock, std::vector<std::string> outputs = {"Test MIDI Out"},
                          std::vector<std::string> inputs = {"Test MIDI In"});
  ~TestMidiDevice() override;

  std::vector<std::string> OutputNames() override;
  std::vector<std::string> InputNames() override;
  std::unique_ptr<MidiOutPort> OpenOutput(size_t index) override;
  std::unique_ptr<MidiInPort> OpenInput(size_t index, MidiInputCallback callback) override;

  std::vector<RecordedMidiMessage> Messages();
  void ClearMessages();
  // Calls the callback of every started input with the time since its start; false when none.
  bool Inject(uint32_t message);
  // Input lifecycle as text: "open N", "start", "stop", "reset", "close".
  std::vector<std::string> InputLog();
  int OpenOutputCount();

  // Failure switches.
  void FailOutputOpen(bool fail);
  void FailInput(bool open, bool start, bool stop);

 private:
  class OutPort;
  class InPort;
  friend class OutPort;
  friend class InPort;

  Clock& clock_;
  std::vector<std::string> output_names_;
  std::vector<std::string> input_names_;
  std::mutex mutex_;
  std::vector<RecordedMidiMessage> messages_;
  std::vector<std::string> input_log_;
  std::vector<InPort*> inputs_;
  int open_outputs_ = 0;
  bool fail_output_open_ = false;
  bool fail_input_open_ = false;
  bool fail_input_start_ = false;
  bool fail_input_stop_ = false;
};

}  // namespace melodar::platform
