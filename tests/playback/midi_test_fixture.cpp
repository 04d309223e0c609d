/*
 * Shared base of the MIDI tests: it opens a recording output, rebuilds the song document on demand
 * and hands back the bytes sent since the last look.
 */
#include "tests/playback/midi_test_fixture.h"

#include <sstream>

#include "core/doc/format.h"
#include "core/doc/song_header.h"

namespace melodar::playback {

std::vector<uint8_t> Hex(const std::string& text) {
  std::istringstream in(text);
  std::vector<uint8_t> out;
  unsigned v;
  while (in >> std::hex >> v) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// The system owns the device; the pointer kept here is for scripting and inspecting it.
MidiFixture::MidiFixture() {
  device = &system.Add(std::make_unique<platform::TestMidiDevice>(clock));
  Build(SOUND_MODULE_GS);
  EXPECT_TRUE(devices.OpenMidiOut(0));
}

void MidiFixture::Build(testing::DocBuilder builder) { builder.BuildInto(document); }

void MidiFixture::Build(uint8_t sound_module, int expression) {
  testing::DocBuilder b;
  b.SongHeaderByte(doc::sh::kSoundModule, sound_module);
  // A negative expression leaves the block out, giving a song without one.
  if (expression >= 0)
    b.HeaderBlocks(testing::HeaderBlocksBuilder().Add(doc::HB_EXPRESSION, {static_cast<uint8_t>(expression)}).bytes());
  Build(b);
}

std::vector<std::vector<uint8_t>> MidiFixture::Sent() {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& m : device->Messages()) out.push_back(m.bytes);
  // Clearing here limits the next call to later messages.
  device->ClearMessages();
  return out;
}

}  // namespace melodar::playback
