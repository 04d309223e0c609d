// Channel senders, the system-exclusive pacing and the DT1 messages.
#include "core/doc/song_header.h"
#include "platform/midi/midi_message.h"
#include "tests/playback/midi_test_fixture.h"

namespace melodar::playback {
namespace {

using OutputTest = MidiFixture;
using Bytes = std::vector<uint8_t>;

// Values outside 0 to 127 go to the nearer end: 300 becomes 7F, -4 becomes 00, and 0x90 as a
// chorus send becomes 7F. Channels count from 0 to 15, and a call with 16 or -1 sends nothing
// rather than being moved into range.
TEST_F(OutputTest, ChannelSendersClampEveryValueToSevenBits) {
  struct Case {
    std::function<void(MidiSender&)> send;
    std::string expect;  // "" = nothing
  };
  const std::vector<Case> cases = {
      {[](MidiSender& s) { s.SendBankMsb(0, 5); }, "B0 00 05"},
      {[](MidiSender& s) { s.SendBankLsb(15, 1); }, "BF 20 01"},
      {[](MidiSender& s) { s.SendProgramChange(9, 127); }, "C9 7F"},
      {[](MidiSender& s) { s.SendProgramChange(9, 200); }, "C9 7F"},
      {[](MidiSender& s) { s.SendVolume(1, 300); }, "B1 07 7F"},
      {[](MidiSender& s) { s.SendVolume(1, -4); }, "B1 07 00"},
      {[](MidiSender& s) { s.SendExpression(2, 128); }, "B2 0B 7F"},
      {[](MidiSender& s) { s.SendPan(3, 64); }, "B3 0A 40"},
      {[](MidiSender& s) { s.SendHoldPedal(4, 127); }, "B4 40 7F"},
      {[](MidiSender& s) { s.SendReverbSend(5, 40); }, "B5 5B 28"},
      {[](MidiSender& s) { s.SendChorusSend(6, 0x90); }, "B6 5D 7F"},
      {[](MidiSender& s) { s.SendPitchBend(7, 0x80, 0x40); }, "E7 7F 40"},
      {[](MidiSender& s) { s.SendResetAllControllers(8); }, "B8 79 00"},
      {[](MidiSender& s) { s.SendVolume(16, 1); }, ""},
      {[](MidiSender& s) { s.SendProgramChange(-1, 1); }, ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Empties the log so that this row's message stands alone.
    Sent();
    cases[i].send(sender);
    const auto sent = Sent();
    if (cases[i].expect.empty()) {
      EXPECT_TRUE(sent.empty()) << i;
    } else {
      ASSERT_EQ(sent.size(), 1u) << i;
      EXPECT_EQ(sent[0], Hex(cases[i].expect)) << i;
    }
  }
}

// The status byte decides how many bytes go out: three for 90, with the extra FF dropped, and two
// for C3. A message that is too short is filled up with 0, so B0 07 goes out as B0 07 00.
TEST_F(OutputTest, ShortBytesAndTransposedNotes) {
  sender.SendShortBytes(Hex("90 3C 40 FF"));
  sender.SendShortBytes(Hex("C3 05 FF 7F"));
  sender.SendShortBytes(Hex("B0 07"));
  EXPECT_EQ(Sent(), (std::vector<Bytes>{Hex("90 3C 40"), Hex("C3 05"), Hex("B0 07 00")}));

  // Channel 1 has transposition code 2 (-2 semitones); the key shift is +3.
  testing::DocBuilder b;
  // The drum channel gets a code as well, so that the unchanged drum note below shows the code
  // being ignored there.
  b.SongHeaderByte(doc::sh::kTransposeCodes + 0, 2).SongHeaderByte(doc::sh::kTransposeCodes + 9, 5);
  Build(b);
  sender.SetGlobalTransposeSource([] { return 3; });
  sender.SendNoteTransposed(0x90, 60, 100);
  sender.SendNoteTransposed(0x99, 60, 100);   // drum channel: as written
  sender.SendNoteTransposed(0x80, 126, 200);  // clamped
  sender.SendNoteTransposed(0xF0, 1, 1);
  // Key 60 - 2 + 3 = 61, which is 3D. Key 126 + 1 = 127 just fits, while velocity 200 is cut to
  // 7F. Status F0 is not a channel message and yields nothing.
  EXPECT_EQ(Sent(), (std::vector<Bytes>{Hex("90 3D 64"), Hex("99 3C 64"), Hex("80 7F 7F")}));
}

TEST_F(OutputTest, SystemExclusiveMessagesAreAtLeast300msApartByRealWaits) {
  const Bytes gm = Hex("F0 7E 7F 09 01 F7");
  ASSERT_TRUE(sender.SendSysEx(gm));  // the first one does not wait
  EXPECT_EQ(clock.SleepCount(), 0);
  // Data sets share the spacing of plain system-exclusive messages. No time has passed since the
  // first message, so this one sleeps the full 300 ms.
  ASSERT_TRUE(sender.SendGsDataSet({0x40, 0x00, 0x04}, 0x5F));
  clock.AdvanceMs(120);
  ASSERT_TRUE(sender.SendSysEx(gm));
  clock.AdvanceMs(400);
  ASSERT_TRUE(sender.SendSysEx(gm));
  const auto msgs = device->Messages();
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[1].time_us - msgs[0].time_us, 300000);
  EXPECT_EQ(msgs[2].time_us - msgs[1].time_us, 300000);  // 120 ms passed, 180 ms slept
  EXPECT_EQ(msgs[3].time_us - msgs[2].time_us, 400000);
  // Just two of the four messages slept, since the last one came 400 ms after its predecessor.
  EXPECT_EQ(clock.SleepCount(), 2);
  EXPECT_EQ(clock.SleptUs(), 300000 + 180000);
}

TEST_F(OutputTest, ClockThatWentBackwardsMeansNoWait) {
  ASSERT_TRUE(sender.SendSysEx(Hex("F0 7E 7F 09 01 F7")));
  clock.SetMs(4000);  // below the stamp of 10 s
  ASSERT_TRUE(sender.SendSysEx(Hex("F0 7E 7F 09 01 F7")));
  EXPECT_EQ(clock.SleepCount(), 0);
  // A 32-bit tick count that wrapped reads below the stamp too.
  clock.SetUs(0xFFFFFF00LL * 1000);
  ASSERT_TRUE(sender.SendSysEx(Hex("F0 7E 7F 09 01 F7")));
  // The low 32 bits of the millisecond count fall from 0xFFFFFF00 to 100 here, while the full
  // count moves on by 256 + 100 = 356 ms.
  clock.SetUs((0x100000000LL + 100) * 1000);
  ASSERT_TRUE(sender.SendSysEx(Hex("F0 7E 7F 09 01 F7")));
  EXPECT_EQ(clock.SleepCount(), 0);
}

TEST_F(OutputTest, NothingIsSentOrAwaitedWithoutAnOutputOrBeyond512Bytes) {
  Bytes huge(513, 0x01);
  // The framing bytes are correct, so length alone makes the message fail. The output is still
  // open at this point, which keeps this case apart from the closed one below.
  huge.front() = 0xF0;
  huge.back() = 0xF7;
  EXPECT_FALSE(sender.SendSysEx(huge));
  devices.CloseMidiOut();
  EXPECT_FALSE(sender.SendSysEx(Hex("F0 7E 7F 09 01 F7")));
  EXPECT_FALSE(sender.SendGsDataSet({0x40, 0x00, 0x7F}, 0));
  sender.SendVolume(0, 1);
  EXPECT_TRUE(device->Messages().empty());
  EXPECT_EQ(clock.SleepCount(), 0);
}

// The document's module code decides which data set goes out. The last two rows use codes outside
// the named modules, and these get neither kind.
TEST_F(OutputTest, DataSetsGoOnlyToTheirModulesWithTheRolandChecksum) {
  struct Case {
    uint8_t code;
    bool gs_sent;
    bool r16_sent;
  };
  const Case cases[] = {{SOUND_MODULE_GS, true, false}, {SOUND_MODULE_ROLAND16_1, false, true},
                        {SOUND_MODULE_ROLAND16_2, false, true}, {SOUND_MODULE_OTHER, false, false},
                        {SOUND_MODULE_GM, false, false},        {SOUND_MODULE_XG, false, false},
                        {6, false, false},                      {0xFF, false, false}};
  for (const auto& c : cases) {
    Build(c.code);
    EXPECT_EQ(sender.SendGsDataSet({0x40, 0x00, 0x04}, 0x5F), c.gs_sent);
    EXPECT_EQ(sender.SendGsDataSetLong({0x40, 0x00, 0x00}, {0x00, 0x04, 0x00, 0x00}), c.gs_sent);
    EXPECT_EQ(sender.SendRoland16DataSet({0x10, 0x00, 0x16}, 0x4B), c.r16_sent);
    // Stays empty for modules that accept neither data set, so the comparison then demands
    // silence.
    std::vector<Bytes> want;
    // The checksum brings address, data and itself to a multiple of 128: 40 + 00 + 04 + 5F is 163,
    // or 35 modulo 128, and 128 - 35 = 93 = 5D.
    if (c.gs_sent) want = {Hex("F0 41 10 42 12 40 00 04 5F 5D F7"), Hex("F0 41 10 42 12 40 00 00 00 04 00 00 3C F7")};
    if (c.r16_sent) want = {Hex("F0 41 10 16 12 10 00 16 4B 0F F7")};
    EXPECT_EQ(Sent(), want) << int(c.code);
  }
  EXPECT_EQ(RolandChecksum(Hex("40 00 7F 00")), 0x41);
  // A sum of 0 must give 00 and not 128, which would be no data byte.
  EXPECT_EQ(RolandChecksum({}), 0x00);
  // Data bytes lose their top bit here instead of being clamped, so 85 goes out as 05. The
  // checksum 0A is taken over the reduced byte.
  EXPECT_EQ(BuildDataSet(0x42, {0x40, 0x01, 0x30}, Hex("85")), Hex("F0 41 10 42 12 40 01 30 05 0A F7"));
}

}  // namespace
}  // namespace melodar::playback
