#pragma once
// One FluidSynth synthesizer with a General MIDI SoundFont, fed with MIDI messages.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/midi/midi_port.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace melodar::platform {

// Debian's SoundFonts, tried in this order after the explicit setting. default-GM.sf2 is the
// system's own choice (an alternatives link), so it comes first.
inline constexpr const char* kDebianSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/soundfonts/default.sf2",
    "/usr/share/soundfonts/FluidR3_GM.sf2",
};

// The setting when it names a readable file, else the first readable Debian SoundFont.
std::optional<std::string> FindSoundFont(const std::string& setting);

class FluidSynthEngine {
 public:
  ~FluidSynthEngine();
  FluidSynthEngine(const FluidSynthEngine&) = delete;
  FluidSynthEngine& operator=(const FluidSynthEngine&) = delete;

  // A synthesizer at the sample rate with the SoundFont loaded; nullptr with the reason in
  // *error when FluidSynth or the SoundFont fails.
  static std::unique_ptr<FluidSynthEngine> Create(const std::string& soundfont, double sample_rate,
                                                  std::string* error);

  // Starts FluidSynth's audio driver (its default, then PulseAudio, then ALSA); false when
  // none starts. The synthesizer then renders into nothing at the real-time pace, so that its
  // event queue drains and its voices end as they would with sound.
  bool StartAudio();
  bool has_audio() const { return audible_; }

  void Short(uint32_t message);
  void Long(std::span<const uint8_t> bytes);
  // Interleaved 16-bit stereo frames.
  bool Render(int16_t* interleaved, int frames);
  fluid_synth_t* synth() { return synth_; }

 private:
  FluidSynthEngine() = default;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_audio_driver_t* driver_ = nullptr;
  bool audible_ = false;
};

}  // namespace melodar::platform
