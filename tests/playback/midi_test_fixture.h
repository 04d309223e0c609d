// A document, a virtual clock and the recording test device behind MidiDevices.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/doc/document.h"
#include "platform/midi/test_midi_device.h"
#include "playback/midi_devices.h"
#include "playback/midi_output.h"
#include "tests/support/doc_builder.h"

namespace melodar::playback {

// "F0 41 10" -> bytes.
std::vector<uint8_t> Hex(const std::string& text);

struct MidiFixture : ::testing::Test {
  MidiFixture();
  // Builds the document: the default song header with these sound-module code and expression.
  void Build(testing::DocBuilder builder);
  void Build(uint8_t sound_module, int expression = 100);
  // Every message sent since the last call, as bytes.
  std::vector<std::vector<uint8_t>> Sent();

  platform::VirtualClock clock{true, 10'000'000};
  platform::MidiSystem system{clock};
  platform::TestMidiDevice* device;
  doc::Document document;
  MidiDevices devices{system};
  MidiSender sender{devices, document};
};

}  // namespace melodar::playback
