// A stream player on the test device against a virtual clock, and the messages it received as
// lines "MS BYTES".
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "platform/midi/clock.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/test_midi_device.h"
#include "playback/midi_devices.h"
#include "playback/midi_output.h"
#include "playback/stream_player.h"
#include "tests/support/doc_builder.h"

namespace melodar::testing {

using Lines = std::vector<std::string>;

struct PlayRig {
  explicit PlayRig(const DocBuilder& builder, bool auto_advance = true);
  ~PlayRig();

  // Starts, waits for the stop report and stops (auto-advancing clock only).
  void PlayThrough();
  // Received messages; the clock (F8) left out unless asked for.
  Lines Received(bool with_clock = false);
  int stop_reports() const { return stop_reports_.load(); }

  platform::VirtualClock clock;
  platform::MidiSystem system{clock};
  platform::TestMidiDevice& device;
  std::unique_ptr<playback::MidiDevices> devices;
  doc::Document document;
  std::unique_ptr<playback::MidiSender> sender;
  std::unique_ptr<playback::StreamPlayer> player;

 private:
  std::atomic<int> stop_reports_{0};
};

std::string MessageLine(const platform::RecordedMidiMessage& m);
// A document whose part 1 holds `stream`.
DocBuilder OnePart(const Bytes& stream);

}  // namespace melodar::testing
