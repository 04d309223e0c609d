#pragma once
// The built-in synthesizer as a MIDI output device, so a machine without MIDI hardware plays.

#include <memory>
#include <mutex>
#include <string>

#include "platform/midi/fluid_synth_engine.h"
#include "platform/midi/midi_port.h"

namespace melodar::platform {

inline constexpr const char* kBuiltinSynthName = "Built-in synthesizer (FluidSynth)";

struct FluidSynthOptions {
  std::string soundfont;  // empty: $MELODAR_SOUNDFONT, then Debian's
  bool audio = true;
  double sample_rate = 44100;
  MidiReport report;
};

class FluidSynthBackend final : public MidiBackend {
 public:
  explicit FluidSynthBackend(FluidSynthOptions options);
  ~FluidSynthBackend() override;

  std::vector<std::string> OutputNames() override;
  std::vector<std::string> InputNames() override { return {}; }
  std::unique_ptr<MidiOutPort> OpenOutput(size_t index) override;
  std::unique_ptr<MidiInPort> OpenInput(size_t, MidiInputCallback) override { return nullptr; }

  // The synthesizer ports send to, created at the first open and kept, like a sound module
  // that stays switched on; nullptr when it cannot be made.
  FluidSynthEngine* Engine();

 private:
  void Report(const std::string& text);
  FluidSynthOptions options_;
  std::mutex mutex_;
  std::unique_ptr<FluidSynthEngine> engine_;
  bool failed_ = false;
};

}  // namespace melodar::platform
