/*
 * Builds a document and a player on a virtual clock, runs a playback until its stop report raises
 * the shared counter, and turns the messages the test device recorded into text lines that tests
 * compare.
 */
#include "tests/playback_player/player_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace melodar::testing {

PlayRig::PlayRig(const DocBuilder& builder, bool auto_advance)
    : clock(auto_advance), device(system.Add(std::make_unique<platform::TestMidiDevice>(clock))) {
  builder.BuildInto(document);
  devices = std::make_unique<playback::MidiDevices>(system);
  devices->OpenMidiOut(0);
  sender = std::make_unique<playback::MidiSender>(*devices, document);
  player = std::make_unique<playback::StreamPlayer>(*sender, 0);
  player->SetStopReport([this] { ++stop_reports_; });
}

PlayRig::~PlayRig() {
  player.reset();
  sender.reset();
  devices.reset();
}

void PlayRig::PlayThrough() {
  // A failed assertion leaves only this function; the calling test runs on.
  ASSERT_TRUE(player->PlayStart());
  // The stream plays at once on the auto-advancing clock; only the thread hand-over takes time.
  for (int i = 0; i < 5000 && stop_reports_ == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(stop_reports_, 1);
  player->PlayStop();
}

std::string MessageLine(const platform::RecordedMidiMessage& m) {
  char b[32];
  // Microseconds are cut to whole milliseconds, not rounded: a note-off at 817708 us is written as
  // 817.
  std::snprintf(b, sizeof b, "%lld", static_cast<long long>(m.time_us / 1000));
  std::string s = b;
  for (uint8_t v : m.bytes) {
    std::snprintf(b, sizeof b, " %02X", v);
    s += b;
  }
  return s;
}

Lines PlayRig::Received(bool with_clock) {
  Lines out;
  for (const auto& m : device.Messages()) {
    // The length check keeps longer messages that merely begin with F8.
    if (!with_clock && m.bytes.size() == 1 && m.bytes[0] == 0xF8) continue;
    out.push_back(MessageLine(m));
  }
  return out;
}

DocBuilder OnePart(const Bytes& stream) { return DocBuilder().Staff(1, stream); }

}  // namespace melodar::testing
