#pragma once
// Translation between packed MIDI messages and ALSA sequencer events.

#include <alsa/asoundlib.h>

#include <cstdint>
#include <optional>
#include <span>

namespace melodar::platform {

// Clears ev and fills type and data for a short message; false for a status that has no
// sequencer event (data bytes, F0, F7, undefined system statuses).
bool ShortToSeqEvent(uint32_t message, snd_seq_event_t& ev);
// Clears ev and makes it a variable-length SYSEX event pointing at bytes (which must outlive it).
void SysExToSeqEvent(std::span<const uint8_t> bytes, snd_seq_event_t& ev);
// The short message an incoming event stands for; nullopt for events that are none.
std::optional<uint32_t> SeqEventToShort(const snd_seq_event_t& ev);

}  // namespace melodar::platform
