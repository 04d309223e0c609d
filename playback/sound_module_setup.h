#pragma once
// Module-wide messages chosen by the document's sound module (reset, master volume, master
// tune, reverb and chorus type) and the two set-up senders that bring a module into the state
// the document describes.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "playback/midi_output.h"

namespace melodar::playback {

// For A = 430..450 Hz: the four GS master-tune nibbles, then the tune bytes of the model-0x16
// addresses 10 00 00 and 52 00 00.
struct MasterTuneEntry {
  std::array<uint8_t, 4> gs;
  uint8_t roland16_a;
  uint8_t roland16_b;
};
inline constexpr int kMasterTuneLowestHz = 430;
inline constexpr std::array<MasterTuneEntry, 21> MasterTuneTable = {{
    {{0x00, 0x02, 0x07, 0x02}, 0x0D, 0x10}, {{0x00, 0x02, 0x09, 0x0A}, 0x12, 0x14},
    {{0x00, 0x02, 0x0C, 0x06}, 0x18, 0x18}, {{0x00, 0x02, 0x0E, 0x0E}, 0x1D, 0x1C},
    {{0x00, 0x03, 0x01, 0x06}, 0x22, 0x20}, {{0x00, 0x03, 0x03, 0x0E}, 0x27, 0x24},
    {{0x00, 0x03, 0x06, 0x02}, 0x2C, 0x28}, {{0x00, 0x03, 0x08, 0x0A}, 0x31, 0x2C},
    {{0x00, 0x03, 0x0B, 0x01}, 0x36, 0x30}, {{0x00, 0x03, 0x0D, 0x09}, 0x3B, 0x34},
    {{0x00, 0x04, 0x00, 0x00}, 0x40, 0x38}, {{0x00, 0x04, 0x02, 0x07}, 0x45, 0x3C},
    {{0x00, 0x04, 0x04, 0x0F}, 0x4A, 0x40}, {{0x00, 0x04, 0x07, 0x06}, 0x4F, 0x44},
    {{0x00, 0x04, 0x09, 0x0D}, 0x54, 0x48}, {{0x00, 0x04, 0x0C, 0x04}, 0x59, 0x4C},
    {{0x00, 0x04, 0x0E, 0x0A}, 0x5E, 0x50}, {{0x00, 0x05, 0x01, 0x02}, 0x63, 0x54},
    {{0x00, 0x05, 0x03, 0x08}, 0x68, 0x57}, {{0x00, 0x05, 0x05, 0x0F}, 0x6D, 0x5B},
    {{0x00, 0x05, 0x08, 0x05}, 0x72, 0x5F},
}};
std::optional<MasterTuneEntry> MasterTuneFor(int hz);

// Reverb macro 0-7 -> the model-0x16 reverb mode.
inline constexpr std::array<uint8_t, 8> kRoland16ReverbMode = {0, 0, 0, 1, 1, 2, 3, 3};

// The stream player's setters and the performance screen, which the set-up also drives.
struct SetupHooks {
  std::function<void(int semitones)> set_global_transpose;
  std::function<void(int bpm)> set_base_tempo;
  std::function<void()> refresh_perf_screen_tones;
};

// Pause after each step of the document set-up: about the time one 3-byte message takes on a
// 31,250 baud MIDI cable, so a slow module keeps up.
inline constexpr uint32_t kSetupStepPauseMs = 1;

class SoundModuleSetup {
 public:
  SoundModuleSetup(MidiSender& sender, SetupHooks hooks = {});

  void SendModuleReset();
  void SetMasterVolume(int percent);    // clamped to 0-100
  void SetMasterTune(int hz);           // outside 430-450 sends nothing
  void SetReverbType(int macro);        // clamped to 0-7
  void SetChorusType(int macro);        // clamped to 0-7

  // Reset, master volume, tune, key shift, reverb, chorus, base tempo, then every channel's
  // bank, program, volume, expression, pan, reverb send 40 and chorus send 0. When the devices
  // have a MIDI thread, the messages and pauses go there in this order and the call returns at
  // once; the key shift and the tempo are set at once.
  void SendDocumentSetup();
  // Every channel's stored bank, program, volume, expression, pan, reverb and chorus send.
  void SendChannelSetup();

 private:
  void SendChannels(bool stored_effects, bool pause);
  void Pause();
  MidiSender& sender_;
  SetupHooks hooks_;
};

}  // namespace melodar::playback
