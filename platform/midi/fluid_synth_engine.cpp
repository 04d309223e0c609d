#include "platform/midi/fluid_synth_engine.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <unistd.h>

#include "platform/midi/midi_message.h"

namespace melodar::platform {

std::optional<std::string> FindSoundFont(const std::string& setting) {
  if (!setting.empty()) {
    if (access(setting.c_str(), R_OK) == 0) return setting;
    return std::nullopt;
  }
  for (const char* path : kDebianSoundFonts) {
    if (access(path, R_OK) == 0) return std::string(path);
  }
  return std::nullopt;
}

FluidSynthEngine::~FluidSynthEngine() {
  if (driver_) delete_fluid_audio_driver(driver_);
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

std::unique_ptr<FluidSynthEngine> FluidSynthEngine::Create(const std::string& soundfont, double sample_rate,
                                                           std::string* error) {
  std::unique_ptr<FluidSynthEngine> e(new FluidSynthEngine);
  e->settings_ = new_fluid_settings();
  if (!e->settings_) {
    if (error) *error = "FluidSynth could not create its settings";
    return nullptr;
  }
  fluid_settings_setnum(e->settings_, "synth.sample-rate", sample_rate);
  fluid_settings_setint(e->settings_, "synth.threadsafe-api", 1);
  e->synth_ = new_fluid_synth(e->settings_);
  if (!e->synth_) {
    if (error) *error = "FluidSynth could not create a synthesizer";
    return nullptr;
  }
  if (fluid_synth_sfload(e->synth_, soundfont.c_str(), 1) == FLUID_FAILED) {
    if (error) *error = "FluidSynth could not load the SoundFont " + soundfont;
    return nullptr;
  }
  return e;
}

namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Failed attempts are summed up by the caller in one line; FluidSynth's and ALSA's own
// complaints about each driver tried stay off the terminal meanwhile.
class QuietProbe {
 public:
  QuietProbe() {
    for (int level : {FLUID_ERR, FLUID_WARN}) fluid_set_log_function(level, nullptr, nullptr);
    snd_lib_error_set_handler(QuietAlsa);
  }
  ~QuietProbe() {
    for (int level : {FLUID_ERR, FLUID_WARN}) fluid_set_log_function(level, fluid_default_log_function, nullptr);
    snd_lib_error_set_handler(nullptr);
  }
};

}  // namespace

bool FluidSynthEngine::StartAudio() {
  if (driver_) return audible_;
  QuietProbe quiet;
  driver_ = new_fluid_audio_driver(settings_, synth_);
  for (const char* name : {"pulseaudio", "alsa"}) {
    if (driver_) break;
    if (fluid_settings_setstr(settings_, "audio.driver", name) == FLUID_OK)
      driver_ = new_fluid_audio_driver(settings_, synth_);
  }
  audible_ = driver_ != nullptr;
  if (!driver_) {
    // Nothing takes the rendered blocks without a driver: the synthesizer's event queue would
    // fill ("Ringbuffer full") and its voices never end, dropping every later note. The file
    // driver renders into /dev/null, paced by its own timer like a sound card.
    fluid_settings_setstr(settings_, "audio.file.name", "/dev/null");
    fluid_settings_setstr(settings_, "audio.file.type", "raw");
    if (fluid_settings_setstr(settings_, "audio.driver", "file") == FLUID_OK)
      driver_ = new_fluid_audio_driver(settings_, synth_);
  }
  return audible_;
}

void FluidSynthEngine::Short(uint32_t message) {
  const uint8_t status = ShortStatus(message);
  const int ch = status & 0x0F;
  const int d1 = ShortData1(message);
  const int d2 = ShortData2(message);
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth_, ch, d1); break;
    case 0x90:
      if (d2 == 0) fluid_synth_noteoff(synth_, ch, d1);
      else fluid_synth_noteon(synth_, ch, d1, d2);
      break;
    case 0xA0: fluid_synth_key_pressure(synth_, ch, d1, d2); break;
    case 0xB0: fluid_synth_cc(synth_, ch, d1, d2); break;
    case 0xC0: fluid_synth_program_change(synth_, ch, d1); break;
    case 0xD0: fluid_synth_channel_pressure(synth_, ch, d1); break;
    case 0xE0: fluid_synth_pitch_bend(synth_, ch, d1 | (d2 << 7)); break;
    default:
      if (status == 0xFF) fluid_synth_system_reset(synth_);
      break;  // other system messages mean nothing to a synthesizer
  }
}

void FluidSynthEngine::Long(std::span<const uint8_t> bytes) {
  ForEachMessage(
      bytes, [this](uint32_t m) { Short(m); },
      [this](std::span<const uint8_t> sysex) {
        // FluidSynth takes the bytes between F0 and F7.
        if (sysex.size() < 3 || sysex.back() != 0xF7) return;
        fluid_synth_sysex(synth_, reinterpret_cast<const char*>(sysex.data() + 1), int(sysex.size() - 2), nullptr,
                          nullptr, nullptr, 0);
      });
}

bool FluidSynthEngine::Render(int16_t* interleaved, int frames) {
  return fluid_synth_write_s16(synth_, frames, interleaved, 0, 2, interleaved, 1, 2) == FLUID_OK;
}

}  // namespace melodar::platform
