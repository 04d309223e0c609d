// Audition of clicked notes: a note-on now and its note-off from a one-second view timer, in
// 32 slots so that quick clicks overlap.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "core/doc/document.h"
#include "platform/settings/options_record.h"
#include "playback/midi_output.h"

namespace melodar::app {

inline constexpr int kAuditionSlots = 32;
inline constexpr int kAuditionTimerBase = 0x68;
inline constexpr uint32_t kAuditionMs = 1000;

struct AuditionTimers {
  std::function<void(int id, uint32_t ms)> start;
  std::function<void(int id)> kill;
};

class Audition {
 public:
  Audition(playback::MidiSender& sender, const doc::Document& doc, const platform::OptionsRecord& options,
           AuditionTimers timers);

  // Nothing when the options' audition switch is off or every slot is busy. The same note
  // still sounding from an earlier click is ended first.
  void AuditionNote(int channel, int key, uint8_t tag);
  // The view timer `timer_id` fired (or a slot is freed early).
  void AuditionNoteOff(int timer_id);
  // Ids of timers that are running, for the owner's timer events.
  bool IsAuditionTimer(int timer_id) const;
  int SlotsInUse() const;

 private:
  struct Slot {
    uint8_t used = 0, tag = 0, status = 0, key = 0;
  };
  playback::MidiSender& sender_;
  const doc::Document& doc_;
  const platform::OptionsRecord& options_;
  AuditionTimers timers_;
  std::array<Slot, kAuditionSlots> slots_{};
};

}  // namespace melodar::app
