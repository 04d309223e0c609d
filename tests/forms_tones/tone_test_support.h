// Shared helpers of the tone tests: names decoded from CP932, channel-event streams, and a
// document with a MIDI test device behind the sender.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/tones/tone_tables.h"
#include "tests/playback/midi_test_fixture.h"

namespace melodar::forms {

// The CP932 bytes as UTF-8, through glibc iconv.
std::string Utf8(std::string_view cp932);
// The same without trailing ASCII and full-width spaces.
std::string Trimmed(std::string_view cp932);
inline std::string Trimmed(const ToneName& n) { return Trimmed(NameView(n)); }
std::string Cp932(std::string_view utf8);

// Tone changes and other channel messages of the fixtures.
inline testing::Bytes Msb(uint8_t v, uint8_t ch = 0) { return {static_cast<uint8_t>(0xB0 | ch), 0x00, v}; }
inline testing::Bytes Lsb(uint8_t v, uint8_t ch = 0) { return {static_cast<uint8_t>(0xB0 | ch), 0x20, v}; }
inline testing::Bytes Prog(uint8_t v, uint8_t ch = 0) { return {static_cast<uint8_t>(0xC0 | ch), v}; }
inline testing::Bytes Volume(uint8_t v, uint8_t ch = 0) { return {static_cast<uint8_t>(0xB0 | ch), 0x07, v}; }

// One {absolute tick, event} record of a channel-event stream.
struct TimedEvent {
  uint32_t tick;
  testing::Bytes event;
  bool operator==(const TimedEvent&) const = default;
};

// A document of the given sound module whose part (channel index) has these channel events
// (absolute ticks, in order) ending at end_tick, a first staff of `measures` 4/4 measures of
// one whole rest each, and this channel set-up tone.
struct ToneFixture : playback::MidiFixture {
  void BuildPart(uint8_t sound_module, int channel, const std::vector<TimedEvent>& events, uint32_t end_tick,
                 int measures = 4, Tone start = {}, uint16_t staff_type = doc::SEC_STAFF_FIVE_LINE,
                 uint8_t measure_offset = 0);
  // The channel events of the part as {absolute tick, event}, without the end of track.
  std::vector<TimedEvent> Events(int channel) const;
  uint32_t EndTick(int channel) const;
  Tone SetupTone(int channel) const;
};

}  // namespace melodar::forms
