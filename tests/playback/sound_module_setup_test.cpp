// Module-wide messages per sound module and the two set-up senders.
#include "core/doc/song_header.h"
#include "playback/sound_module_setup.h"
#include "tests/playback/midi_test_fixture.h"

namespace melodar::playback {
namespace {

using Bytes = std::vector<uint8_t>;
using SetupTest = MidiFixture;

// Turns hex strings into the message list that Sent() returns. An empty list stands for a module
// that must receive nothing.
std::vector<Bytes> HexList(std::initializer_list<const char*> items) {
  std::vector<Bytes> out;
  for (const char* s : items) out.push_back(Hex(s));
  return out;
}

// Each row sets the document's module code, runs one operation and compares everything sent, so a
// surplus message fails as much as a wrong one.
TEST_F(SetupTest, ModuleWideMessagesPerSoundModule) {
  struct Case {
    uint8_t code;
    std::function<void(SoundModuleSetup&)> op;
    std::vector<Bytes> expect;
  };
  auto reset = [](SoundModuleSetup& s) { s.SendModuleReset(); };
  // 75 percent becomes 75 * 127 / 100 = 95 = 5F for GS, GM and XG. The Roland 16 codes take the
  // percentage itself, 4B, at two addresses.
  auto volume75 = [](SoundModuleSetup& s) { s.SetMasterVolume(75); };
  // 440 Hz is the centre of the GS and XG tuning, the nibbles 0 4 0 0, or 0x400 = 1024. At 430 Hz
  // the nibbles 2 7 2 make 626, which is 398 lower and matches 39.8 cents in steps of a tenth of a
  // cent.
  auto tune440 = [](SoundModuleSetup& s) { s.SetMasterTune(440); };
  // GS receives the type as given, with values too large cut to 7. The Roland 16 codes receive 02
  // for type 5, at two addresses. GM and XG get no message.
  auto reverb5 = [](SoundModuleSetup& s) { s.SetReverbType(5); };
  auto chorus2 = [](SoundModuleSetup& s) { s.SetChorusType(2); };
  const std::vector<Case> cases = {
      {SOUND_MODULE_GS, reset, HexList({"F0 41 10 42 12 40 00 7F 00 41 F7"})},
      {SOUND_MODULE_ROLAND16_1, reset, HexList({"F0 41 10 16 12 7F 00 00 00 01 F7"})},
      {SOUND_MODULE_ROLAND16_2, reset, HexList({"F0 41 10 16 12 7F 00 00 00 01 F7"})},
      {SOUND_MODULE_GM, reset, HexList({"F0 7E 7F 09 01 F7"})},
      {SOUND_MODULE_XG, reset, HexList({"F0 43 10 4C 00 00 7E 00 F7"})},
      {SOUND_MODULE_OTHER, reset, {}},
      {SOUND_MODULE_GS, volume75, HexList({"F0 41 10 42 12 40 00 04 5F 5D F7"})},
      {SOUND_MODULE_ROLAND16_1, volume75,
       HexList({"F0 41 10 16 12 10 00 16 4B 0F F7", "F0 41 10 16 12 52 00 10 4B 53 F7"})},
      {SOUND_MODULE_GM, volume75, HexList({"F0 7F 7F 04 01 00 5F F7"})},
      {SOUND_MODULE_XG, volume75, HexList({"F0 43 10 4C 00 00 04 5F F7"})},
      {SOUND_MODULE_OTHER, volume75, {}},
      {SOUND_MODULE_GS, tune440, HexList({"F0 41 10 42 12 40 00 00 00 04 00 00 3C F7"})},
      {SOUND_MODULE_ROLAND16_2, tune440,
       HexList({"F0 41 10 16 12 10 00 00 40 30 F7", "F0 41 10 16 12 52 00 00 38 76 F7"})},
      {SOUND_MODULE_XG, tune440, HexList({"F0 43 10 4C 00 00 00 00 04 00 00 F7"})},
      {SOUND_MODULE_GM, tune440, {}},
      {SOUND_MODULE_OTHER, tune440, {}},
      {SOUND_MODULE_GS, reverb5, HexList({"F0 41 10 42 12 40 01 30 05 0A F7"})},
      {SOUND_MODULE_ROLAND16_1, reverb5,
       HexList({"F0 41 10 16 12 10 00 01 02 6D F7", "F0 41 10 16 12 52 00 01 02 2B F7"})},
      {SOUND_MODULE_GM, reverb5, {}},
      {SOUND_MODULE_XG, reverb5, {}},
      {SOUND_MODULE_GS, chorus2, HexList({"F0 41 10 42 12 40 01 38 02 05 F7"})},
      {SOUND_MODULE_ROLAND16_1, chorus2, {}},
      {SOUND_MODULE_XG, chorus2, {}},
      // Out-of-range arguments never put a byte >= 0x80 into a message.
      {SOUND_MODULE_GS, [](SoundModuleSetup& s) { s.SetMasterVolume(250); }, HexList({"F0 41 10 42 12 40 00 04 7F 3D F7"})},
      {SOUND_MODULE_GM, [](SoundModuleSetup& s) { s.SetMasterVolume(-3); }, HexList({"F0 7F 7F 04 01 00 00 F7"})},
      {SOUND_MODULE_GS, [](SoundModuleSetup& s) { s.SetReverbType(200); }, HexList({"F0 41 10 42 12 40 01 30 07 08 F7"})},
      {SOUND_MODULE_GS, [](SoundModuleSetup& s) { s.SetMasterTune(429); }, {}},
      {SOUND_MODULE_GS, [](SoundModuleSetup& s) { s.SetMasterTune(451); }, {}},
      {SOUND_MODULE_GS, [](SoundModuleSetup& s) { s.SetMasterTune(430); },
       HexList({"F0 41 10 42 12 40 00 00 00 02 07 02 35 F7"})},
      {SOUND_MODULE_ROLAND16_1, [](SoundModuleSetup& s) { s.SetMasterTune(450); },
       HexList({"F0 41 10 16 12 10 00 00 72 7E F7", "F0 41 10 16 12 52 00 00 5F 4F F7"})},
  };
  // One object serves all rows although the document is rebuilt between them, so the module code
  // has to be read at each call and not kept from construction.
  SoundModuleSetup setup(sender);
  for (size_t i = 0; i < cases.size(); ++i) {
    Build(cases[i].code);
    Sent();
    cases[i].op(setup);
    EXPECT_EQ(Sent(), cases[i].expect) << "case " << i;
  }
}

// Outside 430 to 450 the lookup returns an empty result, which is why SetMasterTune sends nothing
// for 429 and 451.
TEST(MasterTune, TableCoversExactly430To450) {
  EXPECT_FALSE(MasterTuneFor(429));
  EXPECT_FALSE(MasterTuneFor(451));
  ASSERT_TRUE(MasterTuneFor(440));
  EXPECT_EQ(MasterTuneFor(440)->gs, (std::array<uint8_t, 4>{0, 4, 0, 0}));
  EXPECT_EQ(MasterTuneFor(440)->roland16_a, 0x40);
  EXPECT_EQ(MasterTuneFor(448)->roland16_b, 0x57);
  // The GS nibbles rise with the frequency and every byte is a data byte.
  for (int hz = 430; hz < 450; ++hz) {
    // Stopping at 449 keeps hz + 1 inside the table, so both results can be dereferenced
    // unchecked.
    const auto a = *MasterTuneFor(hz), b = *MasterTuneFor(hz + 1);
    // Joins the three low nibbles into one number for comparing, such as 0 4 0 0 into 0x400. The
    // first nibble is left out of it.
    const int va = a.gs[1] << 8 | a.gs[2] << 4 | a.gs[3], vb = b.gs[1] << 8 | b.gs[2] << 4 | b.gs[3];
    EXPECT_GT(vb, va) << hz;
    EXPECT_GT(b.roland16_a, a.roland16_a);
    for (uint8_t x : a.gs) EXPECT_LT(x, 0x10);
  }
}

// A song with distinct values per channel, and stored sends that the document set-up overrides.
testing::DocBuilder SongWithChannels(uint8_t code) {
  // The offsets differ per field, so on one channel no two fields hold the same value and a
  // swapped field shows. The highest, 110 + 16 = 126, is still a data byte.
  testing::DocBuilder b;
  b.SongHeaderByte(doc::sh::kSoundModule, code);
  // The key shift is stored around 0x40, so this byte means three semitones down and the set-up
  // must report -3.
  b.SongHeaderByte(doc::sh::kKeyShift, 0x40 - 3).SongHeaderByte(doc::sh::kTempo, 96);
  for (int ch = 1; ch <= 16; ++ch) {
    // Channels count from 1 here, while the status bytes in ChannelPart count from 0.
    const uint32_t at = doc::SongHeader::ChannelSetupOffset(ch);
    b.SongHeaderByte(at + doc::kSetupProgram, static_cast<uint8_t>(ch));
    b.SongHeaderByte(at + doc::kSetupBankMsb, static_cast<uint8_t>(ch + 20));
    b.SongHeaderByte(at + doc::kSetupBankLsb, static_cast<uint8_t>(ch + 40));
    b.SongHeaderByte(at + doc::kSetupVolume, static_cast<uint8_t>(ch + 60));
    b.SongHeaderByte(at + doc::kSetupPan, static_cast<uint8_t>(ch + 80));
    b.SongHeaderByte(at + doc::kSetupReverb, static_cast<uint8_t>(ch + 100));
    b.SongHeaderByte(at + doc::kSetupChorus, static_cast<uint8_t>(ch + 110));
  }
  // Replaces the 64 written by the loop. ChannelPart expects 7F for this channel, the clamped
  // value.
  b.SongHeaderByte(doc::SongHeader::ChannelSetupOffset(4) + doc::kSetupVolume, 0xC8);  // corrupt: 200
  b.HeaderBlocks(testing::HeaderBlocksBuilder().Add(doc::HB_EXPRESSION, {90}).bytes());
  return b;
}

// The eight messages expected for each channel, in sending order. Both bank bytes precede the
// program change, because a bank selection takes effect with the next program change. The flag
// chooses between the song's own reverb and chorus sends and the fixed values 40 and 0.
std::vector<Bytes> ChannelPart(bool stored_effects) {
  std::vector<Bytes> out;
  for (int ch = 0; ch < 16; ++ch) {
    const auto s = static_cast<uint8_t>(0xB0 | ch);
    const int n = ch + 1;
    const uint8_t volume = n == 4 ? 0x7F : static_cast<uint8_t>(n + 60);
    out.push_back({s, 0x00, static_cast<uint8_t>(n + 20)});
    out.push_back({s, 0x20, static_cast<uint8_t>(n + 40)});
    out.push_back({static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(n)});
    out.push_back({s, 0x07, volume});
    out.push_back({s, 0x0B, 90});
    out.push_back({s, 0x0A, static_cast<uint8_t>(n + 80)});
    out.push_back({s, 0x5B, stored_effects ? static_cast<uint8_t>(n + 100) : uint8_t{40}});
    out.push_back({s, 0x5D, stored_effects ? static_cast<uint8_t>(n + 110) : uint8_t{0}});
  }
  return out;
}

TEST_F(SetupTest, DocumentSetupSendsTheSongStateWithDefaultEffectSends) {
  Build(SongWithChannels(SOUND_MODULE_GS));
  // Both start at values the song does not hold, so the checks pass only if the callbacks have
  // run.
  int transpose = 99, tempo = 0;
  SoundModuleSetup setup(sender, {[&](int t) { transpose = t; }, [&](int b) { tempo = b; }, {}});
  Sent();
  setup.SendDocumentSetup();
  std::vector<Bytes> want = HexList({
      "F0 41 10 42 12 40 00 7F 00 41 F7",           // reset
      "F0 41 10 42 12 40 00 04 5F 5D F7",           // 75 %
      "F0 41 10 42 12 40 00 00 00 04 00 00 3C F7",  // 440 Hz
      "F0 41 10 42 12 40 01 30 04 0B F7",           // reverb 4
      "F0 41 10 42 12 40 01 38 02 05 F7",           // chorus 2
  });
  const auto channels = ChannelPart(false);
  want.insert(want.end(), channels.begin(), channels.end());
  // Has to be copied before Sent() clears the log, as the times are needed below.
  const auto msgs = device->Messages();
  EXPECT_EQ(Sent(), want);
  EXPECT_EQ(transpose, -3);
  EXPECT_EQ(tempo, 96);
  // The system-exclusive steps are 300 ms apart; every step is followed by a real pause.
  ASSERT_GE(msgs.size(), 5u);
  for (size_t i = 1; i < 5; ++i) EXPECT_GE(msgs[i].time_us - msgs[i - 1].time_us, 300000);
  // Message 4 is the chorus type and message 5 the first channel message. At least two step pauses
  // must lie between them.
  EXPECT_GE(msgs[5].time_us - msgs[4].time_us, 2 * kSetupStepPauseMs * 1000);
  for (const auto& m : msgs) {
    // Long messages are checked up to the byte before the closing F7, which is above 0x7F itself.
    // Short messages are checked to their last byte.
    for (size_t i = 1; i + 1 < m.bytes.size() || (!m.is_long && i < m.bytes.size()); ++i)
      EXPECT_LT(m.bytes[i], 0x80);
  }
}

// In contrast to the document set-up, this one sends no module-wide messages, keeps the stored
// effect sends and does not sleep. The third callback must run exactly once; the first two are
// left empty.
TEST_F(SetupTest, ChannelSetupSendsTheStoredValuesWithoutPausesAndRefreshesTones) {
  Build(SongWithChannels(SOUND_MODULE_XG));
  int refreshed = 0;
  SoundModuleSetup setup(sender, {{}, {}, [&] { ++refreshed; }});
  Sent();
  const int sleeps = clock.SleepCount();
  setup.SendChannelSetup();
  EXPECT_EQ(Sent(), ChannelPart(true));
  EXPECT_EQ(clock.SleepCount(), sleeps);
  EXPECT_EQ(refreshed, 1);
}

TEST_F(SetupTest, OtherModuleGetsOnlyChannelMessagesAndNoExpressionWithoutItsBlock) {
  Build(SOUND_MODULE_OTHER, -1);
  SoundModuleSetup setup(sender);
  Sent();
  setup.SendDocumentSetup();
  const auto msgs = device->Messages();
  // Eight messages per channel less the expression leave 7, so 112 in all.
  EXPECT_EQ(msgs.size(), 16u * 7);
  for (const auto& m : msgs) {
    EXPECT_FALSE(m.is_long);
    EXPECT_FALSE((m.bytes[0] & 0xF0) == 0xB0 && m.bytes[1] == 0x0B) << "expression sent without HB_EXPRESSION";
  }
}

// With the output closed the channel set-up must return without sending and without using any
// time.
TEST_F(SetupTest, SetupOnAClosedOutputSendsAndWaitsForNothing) {
  devices.CloseMidiOut();
  SoundModuleSetup setup(sender);
  const int64_t slept = clock.SleptUs();
  setup.SendChannelSetup();
  EXPECT_TRUE(device->Messages().empty());
  EXPECT_EQ(clock.SleptUs(), slept);
}

}  // namespace
}  // namespace melodar::playback
