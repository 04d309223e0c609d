#pragma once
// The MIDI devices of the machine: the back-ends in order, their devices listed by name and
// opened by index across all of them.

#include <memory>
#include <string>
#include <vector>

#include "platform/midi/clock.h"
#include "platform/midi/midi_output.h"
#include "platform/midi/midi_port.h"
#include "platform/midi/midi_stream.h"

namespace melodar::platform {

class MidiSystem {
 public:
  explicit MidiSystem(Clock& clock) : clock_(clock) {}

  // Devices of later back-ends follow those of earlier ones. Ports opened from a back-end must
  // be closed before the system is destroyed.
  template <class T>
  T& Add(std::unique_ptr<T> backend) {
    T& ref = *backend;
    backends_.push_back(std::move(backend));
    return ref;
  }

  std::vector<std::string> OutputNames();
  std::vector<std::string> InputNames();
  std::unique_ptr<MidiOutput> OpenOutput(uint32_t index);
  std::unique_ptr<MidiStream> OpenStream(uint32_t index, StreamCallbacks callbacks);
  std::unique_ptr<MidiInPort> OpenInput(uint32_t index, MidiInputCallback callback);
  Clock& clock() { return clock_; }

 private:
  std::unique_ptr<MidiOutPort> OpenOutPort(uint32_t index);
  Clock& clock_;
  std::vector<std::unique_ptr<MidiBackend>> backends_;
};

struct MidiSystemOptions {
  bool builtin_synth = true;
  std::string soundfont;        // empty: $MELODAR_SOUNDFONT, then the Debian locations
  bool synth_audio = true;      // false: the synthesizer renders nothing audible (tests)
  bool alsa = true;
  MidiReport report;            // empty: standard error
};

// The built-in synthesizer first, then the ALSA sequencer's ports.
std::unique_ptr<MidiSystem> CreateMidiSystem(Clock& clock, const MidiSystemOptions& options);

}  // namespace melodar::platform
