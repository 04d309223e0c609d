// Opening and closing the devices, the input callback and its held-note table, device pacing.
#include <chrono>
#include <thread>

#include "platform/midi/midi_message.h"
#include "tests/playback/midi_test_fixture.h"

namespace melodar::playback {
namespace {

using platform::PackShort;
using DevicesTest = MidiFixture;

// The fixture has already opened output 0, so the test closes it first. An input without an output
// to echo to is refused before the device is touched, which is why the input log must stay empty.
// Sending then reports false, and an output that fails to open leaves the output closed too.
TEST_F(DevicesTest, WithoutAnOutputTheInputIsNotOpened) {
  devices.CloseMidiOut();
  EXPECT_FALSE(devices.OpenMidiIn(0));
  EXPECT_FALSE(devices.IsInputOpen());
  EXPECT_TRUE(device->InputLog().empty());
  EXPECT_FALSE(devices.SendShort(0xF8));
  device->FailOutputOpen(true);
  EXPECT_FALSE(devices.OpenMidiOut(0));
  EXPECT_FALSE(devices.IsOutputOpen());
}

TEST_F(DevicesTest, InputMessagesAreEchoedHeldAndReportedBySwitch) {
  // One injected message with the two switches set before it, and what must follow: an echo to the
  // output, a report to the sink, and an entry in the held-note table.
  struct Case {
    uint32_t message;
    bool forwarding;
    bool lyrics;
    bool echoed;
    bool reported;
    uint8_t held_after;  // velocity of channel/key of the message afterwards
  };
  // The rows run in order on one open input, so the table carries over between them. Key 60 on
  // channel 3 is held at 100 by one row and released by the next, a note-on with velocity 0; key
  // 61 is released by a real note-off instead. With forwarding off or lyrics mode on, a note is
  // still echoed but neither reported nor held.
  const Case cases[] = {
      {0xFE, true, false, false, false, 0},                      // active sensing
      {0xF8, true, false, false, false, 0},                      // timing clock
      {PackShort(0xB0, 0x7B, 0), true, false, false, false, 0},  // all notes off, any channel
      {PackShort(0xBC, 0x7B, 0), true, false, false, false, 0},
      {PackShort(0xB0, 0x07, 100), true, false, true, false, 0},  // volume: echoed only
      {PackShort(0x93, 60, 100), true, false, true, true, 100},
      {PackShort(0x93, 60, 0), true, false, true, true, 0},       // velocity 0 releases
      {PackShort(0x93, 61, 90), true, false, true, true, 90},
      {PackShort(0x83, 61, 64), true, false, true, true, 0},
      {PackShort(0x90, 62, 80), false, false, true, false, 0},    // forwarding off
      {PackShort(0x90, 63, 80), true, true, true, false, 0},      // lyrics mode
      {PackShort(0xA0, 64, 10), true, false, true, false, 0},
      {PackShort(0xE5, 0, 0x40), true, false, true, false, 0},
      {PackShort(0xC2, 5), true, false, true, false, 0},
      {0xFA, true, false, true, false, 0},
  };
  std::vector<std::pair<uint32_t, uint32_t>> reports;
  devices.SetInputEventSink([&](uint32_t m, uint32_t t) { reports.emplace_back(m, t); });
  ASSERT_TRUE(devices.OpenMidiIn(0));
  for (const auto& c : cases) {
    devices.SetNoteForwarding(c.forwarding);
    devices.SetLyricsMode(c.lyrics);
    // Drains the device log, so that what is read after the injection belongs to this row.
    Sent();
    reports.clear();
    // Moving the clock gives each row its own time, so a report stamped with an old time would not
    // match.
    clock.AdvanceMs(7);
    ASSERT_TRUE(device->Inject(c.message));
    const auto sent = Sent();
    if (c.echoed) {
      ASSERT_EQ(sent.size(), 1u) << std::hex << c.message;
      // Absent bytes count as 0 when repacking, so one-byte 0xFA and two-byte C2 05 compare equal
      // to the injected value.
      EXPECT_EQ(platform::PackShort(sent[0][0], sent[0].size() > 1 ? sent[0][1] : 0, sent[0].size() > 2 ? sent[0][2] : 0),
                c.message);
    } else {
      EXPECT_TRUE(sent.empty()) << std::hex << c.message;
    }
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << std::hex << c.message;
    if (c.reported) {
      EXPECT_EQ(reports[0].first, c.message);
      EXPECT_EQ(reports[0].second, clock.NowMs());
    }
    EXPECT_EQ(devices.HeldVelocity(c.message & 0x0F, platform::ShortData1(c.message)), c.held_after)
        << std::hex << c.message;
  }
}

// The keys go down in mixed order: channel 2 key 70, channel 0 keys 64 and 60, channel 15 key 1.
// Key 50 on channel 1 is pressed and released before the close, so it gets no second note-off. The
// rest are released by channel, then by key, with velocity 0x40.
TEST_F(DevicesTest, ClosingTheInputReleasesHeldKeysInChannelAndKeyOrder) {
  ASSERT_TRUE(devices.OpenMidiIn(0));
  for (uint32_t m : {PackShort(0x92, 70, 1), PackShort(0x90, 64, 2), PackShort(0x90, 60, 3), PackShort(0x9F, 1, 4),
                     PackShort(0x91, 50, 5), PackShort(0x81, 50, 0)})
    device->Inject(m);
  Sent();
  devices.CloseMidiIn();
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{Hex("80 3C 40"), Hex("80 40 40"), Hex("82 46 40"), Hex("8F 01 40")}));
  EXPECT_FALSE(devices.IsInputOpen());
  EXPECT_EQ(devices.HeldVelocity(2, 70), 0);
  EXPECT_EQ(device->InputLog(), (std::vector<std::string>{"open 0", "start", "stop", "reset", "close"}));
  // Closed: injected messages reach nothing.
  EXPECT_FALSE(device->Inject(PackShort(0x90, 60, 1)));
}

// The second flag makes opening fail, and the input must then read as closed. The third flag makes
// closing fail after the note-offs have gone out.
TEST_F(DevicesTest, FailingStartOrStopFollowTheirRules) {
  device->FailInput(false, true, false);
  EXPECT_FALSE(devices.OpenMidiIn(0));
  EXPECT_FALSE(devices.IsInputOpen());
  device->FailInput(false, false, true);
  ASSERT_TRUE(devices.OpenMidiIn(0));
  device->Inject(PackShort(0x90, 60, 1));
  Sent();
  devices.CloseMidiIn();  // the note-off goes out, the stop fails: the input stays open
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_TRUE(devices.IsInputOpen());
  // With the failure cleared the second close succeeds. The first one had already emptied the held
  // table, so no note-off is repeated.
  device->FailInput(false, false, false);
  devices.CloseMidiIn();
  EXPECT_FALSE(devices.IsInputOpen());
  EXPECT_TRUE(Sent().empty());  // nothing held any more
}

// The settle time is 500 ms from the stamp: 200 ms later 300 ms remain, and from 500 ms on nothing
// does. A clock set back by 1000 ms reads earlier than the stamp and also means no wait.
TEST_F(DevicesTest, DeviceSettleWaitsOutTheRestOfHalfASecond) {
  struct Case {
    int64_t set_after_ms;  // clock change after the stamp
    int64_t slept_us;
  };
  const Case cases[] = {{200, 300000}, {500, 0}, {600, 0}, {0, 500000}, {-1000, 0}};
  for (const auto& c : cases) {
    devices.MarkDeviceTime();
    clock.AdvanceMs(c.set_after_ms);
    // The windows that must not block read the rest instead of sleeping it out.
    EXPECT_EQ(int64_t{devices.SettleRemainingMs()} * 1000, c.slept_us) << c.set_after_ms;
    // The slept total grows over the whole test, so each row compares the difference.
    const int64_t before = clock.SleptUs();
    devices.WaitDeviceSettle();
    EXPECT_EQ(clock.SleptUs() - before, c.slept_us) << c.set_after_ms;
    EXPECT_EQ(devices.SettleRemainingMs(), 0u) << c.set_after_ms;
    clock.AdvanceMs(5000);
  }
}

// The open count stays at 1 because the stream takes the place of the plain output instead of
// joining it. Short messages go through the stream meanwhile. Closing the stream does not bring
// the plain output back.
TEST_F(DevicesTest, StreamReplacesThePlainOutputAndSendersKeepWorking) {
  auto* stream = devices.OpenStream(0, {});
  ASSERT_TRUE(stream);
  EXPECT_EQ(device->OpenOutputCount(), 1);
  Sent();
  EXPECT_TRUE(devices.SendShort(PackShort(0xB0, 7, 1)));
  EXPECT_EQ(Sent().size(), 1u);
  devices.CloseStream();
  EXPECT_FALSE(devices.IsOutputOpen());
  EXPECT_EQ(device->OpenOutputCount(), 0);
}

TEST_F(DevicesTest, InputEchoWhileTheOutputIsSwitchedIsSafe) {
  ASSERT_TRUE(devices.OpenMidiIn(0));
  std::atomic<bool> stop{false};
  std::thread input([&] {
    // Echoes use status 0x90 and the main thread sends 0xB1, so the log shows which side each
    // message came from.
    for (int i = 0; !stop; ++i) device->Inject(PackShort(0x90, static_cast<uint8_t>(i & 0x7F), 1));
  });
  auto echoes = [&] {
    size_t n = 0;
    for (const auto& m : device->Messages()) n += m.bytes[0] == 0x90;
    return n;
  };
  // Keep switching until echoes have crossed the switching, however loaded the machine is.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < 300 || (echoes() == 0 && std::chrono::steady_clock::now() < give_up); ++i) {
    devices.SendShort(PackShort(0xB1, 7, 1));
    // Every third round opens the output and every fifth closes it, so echoes and sends meet both
    // states. In rounds divisible by 15 it is opened and closed again at once.
    if (i % 3 == 0) devices.OpenMidiOut(0);
    if (i % 5 == 0) devices.CloseMidiOut();
  }
  stop = true;
  // The join comes before the first ASSERT, because returning early with a joinable thread would
  // end the program. It also means the log has stopped growing when it is checked.
  input.join();
  // Every echo and send arrived whole; none went to a closed port.
  for (const auto& m : device->Messages()) {
    ASSERT_EQ(m.bytes.size(), 3u);
    ASSERT_TRUE(m.bytes[0] == 0x90 || m.bytes[0] == 0xB1);
  }
  EXPECT_GT(echoes(), 0u);
}

}  // namespace
}  // namespace melodar::playback
