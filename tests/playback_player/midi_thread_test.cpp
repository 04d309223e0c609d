// Set-up and playback through the MIDI thread: the caller never waits for the pauses, and the
// device receives exactly what it receives when everything runs on the caller's thread, in the
// same order, with the system-exclusive messages still 300 ms apart; a playback started while
// the set-up is still being sent begins after it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/doc/song_header.h"
#include "platform/midi/midi_worker.h"
#include "playback/sound_module_setup.h"
#include "tests/playback_player/player_fixture.h"

namespace melodar::testing {
namespace {

constexpr uint8_t C4 = 0x3A, D4 = 0x3B;

DocBuilder GsSong() {
  return OnePart(StreamBuilder().N(C4, 32).N(D4, 32).End()).SongHeaderByte(doc::sh::kSoundModule, 0);
}

struct Sent {
  std::vector<std::vector<uint8_t>> bytes;  // the clock (F8) left out
  std::vector<int64_t> sysex_us;
};

Sent Take(PlayRig& rig) {
  Sent s;
  for (const auto& m : rig.device.Messages()) {
    if (m.bytes.size() == 1 && m.bytes[0] == 0xF8) continue;
    s.bytes.push_back(m.bytes);
    if (m.bytes.size() > 1 && m.bytes[0] == 0xF0) s.sysex_us.push_back(m.time_us);
  }
  return s;
}

// The whole sequence on the caller's thread: the reference.
Sent SentInline() {
  PlayRig rig(GsSong());
  playback::SoundModuleSetup setup(*rig.sender, rig.player->MakeSetupHooks());
  setup.SendDocumentSetup();
  rig.PlayThrough();
  return Take(rig);
}

TEST(MidiThread, SetupAndPlaybackKeepTheirOrderWithoutHoldingTheCaller) {
  const Sent expected = SentInline();
  ASSERT_EQ(expected.sysex_us.size(), 5u);  // GS: reset, volume, tune, reverb and chorus

  platform::MidiWorker worker;
  {
    PlayRig rig(GsSong(), /*auto_advance=*/false);
    rig.devices->AttachWorker(&worker);
    playback::SoundModuleSetup setup(*rig.sender, rig.player->MakeSetupHooks());
    const int64_t t0 = rig.clock.NowUs();

    // On a clock that stands still a caller that slept for a pause would never come back.
    auto caller = std::async(std::launch::async, [&] {
      setup.SendDocumentSetup();
      return rig.player->PlayStart();
    });
    const bool returned = caller.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the caller waited for the set-up's pauses";
    if (returned) {
      EXPECT_TRUE(caller.get());
    }
    EXPECT_EQ(rig.clock.NowUs(), t0);
    EXPECT_FALSE(worker.Idle());  // the set-up waits for its first gap

    for (int i = 0; i < 20000 && !(rig.stop_reports() == 1 && worker.Idle()); ++i) {
      rig.clock.AdvanceMs(2);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!returned) caller.wait();
    ASSERT_EQ(rig.stop_reports(), 1);
    rig.player->PlayStop();
    rig.devices->Drain();

    const Sent got = Take(rig);
    EXPECT_EQ(got.bytes, expected.bytes);
    ASSERT_EQ(got.sysex_us.size(), expected.sysex_us.size());
    for (size_t i = 1; i < got.sysex_us.size(); ++i)
      EXPECT_GE(got.sysex_us[i] - got.sysex_us[i - 1], 300'000) << "gap before message " << i;
    rig.devices->AttachWorker(nullptr);
  }
}

}  // namespace
}  // namespace melodar::testing

namespace melodar::testing {
namespace {

// While the MIDI thread is still busy, a stop and a new start come from the interface thread:
// the old stream plays on until its close comes up, and what it reports must not count for the
// new playback (a position from the old buffers, or its end stopping the new one).
TEST(MidiThread, ReportsOfAStreamStillClosingDoNotCountForTheNextPlayback) {
  platform::MidiWorker worker;
  PlayRig rig(OnePart(StreamBuilder().N(C4, 32).N(D4, 32).N(C4, 32).N(D4, 32).End()), /*auto_advance=*/false);
  rig.devices->AttachWorker(&worker);
  ASSERT_TRUE(rig.player->PlayStart());
  for (int i = 0; i < 200 && rig.player->now_playing() == playback::StreamEventRef{0, 0}; ++i) {
    rig.clock.AdvanceMs(5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_NE(rig.player->now_playing(), (playback::StreamEventRef{0, 0})) << "the first playback never reported";

  // The worker is held up, as by a set-up's pause, before it gets to the stop.
  rig.devices->Run([&] { rig.clock.SleepMs(60'000); });
  rig.player->PlayStop();
  ASSERT_TRUE(rig.player->PlayStart());
  for (int i = 0; i < 1000; ++i) {  // 5 s of the old stream: it plays to its end
    rig.clock.AdvanceMs(5);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  EXPECT_EQ(rig.player->now_playing(), (playback::StreamEventRef{0, 0}));
  EXPECT_EQ(rig.stop_reports(), 0);

  rig.clock.AdvanceMs(60'000);
  rig.devices->Drain();
  rig.player->PlayStop();
  rig.devices->Drain();
  rig.devices->AttachWorker(nullptr);
}

}  // namespace
}  // namespace melodar::testing

namespace melodar::testing {
namespace {

// The stream opens on the MIDI thread after the start has returned; when it cannot open, the
// playback ends through the stop report, as when the music ends, and the output is reopened.
TEST(MidiThread, AStreamThatCannotOpenEndsThePlaybackThroughTheStopReport) {
  platform::MidiWorker worker;
  PlayRig rig(OnePart(StreamBuilder().N(C4, 32).End()));
  rig.devices->AttachWorker(&worker);
  rig.device.FailOutputOpen(true);
  EXPECT_TRUE(rig.player->PlayStart());
  rig.devices->Drain();
  EXPECT_EQ(rig.stop_reports(), 1);
  EXPECT_TRUE(rig.player->IsPlaying());  // until the view's stop comes
  rig.device.FailOutputOpen(false);
  rig.player->PlayStop();
  rig.devices->Drain();
  EXPECT_FALSE(rig.player->IsPlaying());
  EXPECT_TRUE(rig.devices->IsOutputOpen());
  EXPECT_TRUE(rig.player->PlayStart());  // and the next start plays
  rig.player->PlayStop();
  rig.devices->Drain();
  rig.devices->AttachWorker(nullptr);
}

}  // namespace
}  // namespace melodar::testing
