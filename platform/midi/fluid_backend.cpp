/*
 * Offers one synthesizer engine as a single output device. The first successful open finds a
 * SoundFont, creates the engine and starts its audio; later opens get new ports on that same
 * engine, so they share its channels and sound. A port merely forwards messages.
 */
#include "platform/midi/fluid_backend.h"

#include <cstdlib>

namespace melodar::platform {

namespace {
class SynthPort final : public MidiOutPort {
 public:
  explicit SynthPort(FluidSynthEngine& engine) : engine_(engine) {}
  bool Short(uint32_t message) override {
    engine_.Short(message);
    return true;
  }
  bool Long(std::span<const uint8_t> bytes) override {
    engine_.Long(bytes);
    return true;
  }

 private:
  // Not owned: the engine belongs to the back-end, which must outlive its ports.
  FluidSynthEngine& engine_;
};
}  // namespace

FluidSynthBackend::FluidSynthBackend(FluidSynthOptions options) : options_(std::move(options)) {
  if (options_.soundfont.empty()) {
    // A path from the environment counts as an explicit setting, so an unreadable one fails
    // instead of falling back to the Debian list.
    if (const char* env = std::getenv("MELODAR_SOUNDFONT")) options_.soundfont = env;
  }
}

FluidSynthBackend::~FluidSynthBackend() = default;

std::vector<std::string> FluidSynthBackend::OutputNames() { return {kBuiltinSynthName}; }

// Engine() calls this with mutex_ held, so the report callback must not open an output here.
void FluidSynthBackend::Report(const std::string& text) {
  if (options_.report) options_.report(text);
}

FluidSynthEngine* FluidSynthBackend::Engine() {
  std::lock_guard lock(mutex_);
  // A failure is remembered as well: it is reported once and later opens return nullptr without
  // another try.
  if (engine_ || failed_) return engine_.get();
  const auto path = FindSoundFont(options_.soundfont);
  if (!path) {
    failed_ = true;
    Report(options_.soundfont.empty() ? "no General MIDI SoundFont found in /usr/share/sounds/sf2"
                                      : "the SoundFont " + options_.soundfont + " cannot be read");
    return nullptr;
  }
  std::string error;
  engine_ = FluidSynthEngine::Create(*path, options_.sample_rate, &error);
  if (!engine_) {
    failed_ = true;
    Report(error);
    return nullptr;
  }
  // Missing audio is not a failure of the engine; ports still open and accept messages.
  if (options_.audio && !engine_->StartAudio())
    Report("no audio driver of FluidSynth could start: the built-in synthesizer plays silently");
  return engine_.get();
}

std::unique_ptr<MidiOutPort> FluidSynthBackend::OpenOutput(size_t index) {
  if (index != 0) return nullptr;
  FluidSynthEngine* engine = Engine();
  if (!engine) return nullptr;
  return std::make_unique<SynthPort>(*engine);
}

}  // namespace melodar::platform
