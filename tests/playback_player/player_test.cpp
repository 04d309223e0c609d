// The stream player on the test device: the exact messages of small documents, a start after the
// beginning, mute, solo and key shift, stop, and the stop report.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/doc/directory.h"
#include "core/doc/measures.h"
#include "core/doc/song_header.h"
#include "playback/rules/playback_order.h"
#include "tests/playback_player/player_fixture.h"

namespace melodar::testing {
namespace {

using namespace melodar::doc;

constexpr uint8_t C4 = 0x3A, D4 = 0x3B, E4 = 0x3C;

StreamBuilder S() { return StreamBuilder(); }

// The 128 replayed start values, derived from the song header as the stream must send them.
Lines StartValues(const Document& doc, int expression = 127) {
  const SongHeader song(doc);
  Lines out;
  auto line = [&](std::initializer_list<int> bytes) {
    std::string s = "0";
    char b[8];
    for (int v : bytes) std::snprintf(b, sizeof b, " %02X", v), s += b;
    out.push_back(s);
  };
  for (int c = 0; c < 16; ++c) {
    line({0xB0 | c, 0x20, song.Setup(c + 1, kSetupBankLsb)});
    line({0xB0 | c, 0x00, song.Setup(c + 1, kSetupBankMsb)});
    line({0xC0 | c, song.Setup(c + 1, kSetupProgram)});
  }
  for (int c = 0; c < 16; ++c) line({0xB0 | c, 0x07, song.Setup(c + 1, kSetupVolume)}), line({0xB0 | c, 0x0B, expression});
  for (int c = 0; c < 16; ++c) line({0xB0 | c, 0x0A, song.Setup(c + 1, kSetupPan)}), line({0xB0 | c, 0x5B, 40}), line({0xB0 | c, 0x5D, 0});
  return out;
}

// What PlayStop sends after the stream: all-notes-off on the channels the stream used (all of
// them: the start values go to every channel), Stop, then hold off and the bend centred.
Lines StopTail(int ms) {
  Lines out;
  char b[32];
  for (int c = 0; c < 16; ++c) std::snprintf(b, sizeof b, "%d B%X 7B 00", ms, c), out.push_back(b);
  out.push_back(std::to_string(ms) + " FC");
  for (int c = 0; c < 16; ++c) {
    std::snprintf(b, sizeof b, "%d B%X 40 00", ms, c), out.push_back(b);
    std::snprintf(b, sizeof b, "%d E%X 00 40", ms, c), out.push_back(b);
  }
  return out;
}

Lines Tail(const Lines& all, size_t from) { return Lines(all.begin() + static_cast<long>(std::min(from, all.size())), all.end()); }
Lines Head(const Lines& all, size_t n) { return Lines(all.begin(), all.begin() + static_cast<long>(std::min(n, all.size()))); }

Lines NoteOns(const Lines& all) {
  Lines out;
  for (const auto& l : all) {
    const auto sp = l.find(' ');
    if (l.compare(sp + 1, 1, "9") == 0) out.push_back(l.substr(sp + 1));
  }
  return out;
}

TEST(StreamPlayer, SmallDocumentExactMessagesAndTimes) {
  // A program change at the start, two quarters, and the tempo halved at the second quarter.
  const auto doc = OnePart(S().N(C4, 32).N(D4, 32).End())
                       .ChannelEvents(1, TimedStreamBuilder().Event(0, {0xC0, 5}).bytes())
                       .Tempo(TimedStreamBuilder().Event(96, {0xC0, 32}).bytes());
  PlayRig rig(doc);
  rig.PlayThrough();
  const Lines got = rig.Received();
  EXPECT_EQ(Head(got, 128), StartValues(rig.document));
  // 96 ticks of lead-in at 120 bpm = 500 ms; the note-off 61 ticks later at 817.7 ms; from tick
  // 96 a quarter lasts 1 s: the second note 1000-1635.4 ms, the end at 2000 ms.
  Lines expected = {"500 FA", "500 C0 05", "500 90 3C 40", "817 80 3C 40", "1000 90 3E 40", "1635 80 3E 40"};
  for (const auto& l : StopTail(2000)) expected.push_back(l);
  EXPECT_EQ(Tail(got, 128), expected);
}

TEST(StreamPlayer, ATakeIsPlayedWithoutTheTempoChanges) {
  // The document of the test above: from tick 96 the tempo halves, so the second quarter sounds
  // twice as long; a take keeps the tempo it starts with.
  const auto doc = OnePart(S().N(C4, 32).N(D4, 32).End())
                       .Tempo(TimedStreamBuilder().Event(96, {0xC0, 32}).bytes());
  struct Case {
    bool take;
    Lines notes;
  };
  const Case cases[] = {
      {false, {"500 90 3C 40", "817 80 3C 40", "1000 90 3E 40", "1635 80 3E 40"}},
      {true, {"500 90 3C 40", "817 80 3C 40", "1000 90 3E 40", "1317 80 3E 40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.take ? "take" : "rehearsal");
    PlayRig rig(doc);
    playback::PlayRequest request;
    request.recording_active = c.take;
    rig.player->request() = request;
    rig.PlayThrough();
    Lines notes;
    for (const auto& l : Tail(rig.Received(), 128)) {
      const auto sp = l.find(' ');
      if (l.compare(sp + 1, 1, "9") == 0 || l.compare(sp + 1, 1, "8") == 0) notes.push_back(l);
    }
    EXPECT_EQ(notes, c.notes);
  }
}

TEST(StreamPlayer, ClockRunsFromTheLeadInToTheEnd) {
  PlayRig rig(OnePart(S().N(C4, 32).End()));
  rig.PlayThrough();
  Lines clocks;
  for (const auto& l : rig.Received(true))
    if (l.size() > 3 && l.substr(l.size() - 3) == " F8") clocks.push_back(l);
  // Every 4 ticks from stream tick 100 through the end at 96 + 96: 24 clocks, the last at 1000 ms.
  ASSERT_EQ(clocks.size(), 24u);
  EXPECT_EQ(clocks.front(), "520 F8");
  EXPECT_EQ(clocks.back(), "1000 F8");
}

TEST(StreamPlayer, StartFromMeasureThreeReplaysWhatCameBefore) {
  const Bytes staff = S().N(C4, 32).N(C4, 32).N(C4, 32).N(C4, 32).Bar().N(D4, 32).N(D4, 32).N(D4, 32).N(D4, 32).Bar()
                          .N(E4, 32).End();
  const Bytes events = TimedStreamBuilder()
                           .Event(0, {0xB0, 0x07, 100})
                           .Event(0, {0xB0, 0x01, 20})
                           .Event(192, {0xC0, 9})
                           .Event(96, {0xE0, 0x00, 0x50})
                           .bytes();
  const Bytes sysex = TimedStreamBuilder().Event(0, {0xF0, 0x04, 0x41, 0x10, 0x42, 0xF7}).Event(768, {0xF0, 0x02, 0x7E, 0xF7}).bytes();
  PlayRig rig(OnePart(staff).ChannelEvents(1, events).Sysex(sysex));
  const Pos entry = GetPartEntry(1);
  const MeasureSeek m3 = FindMeasureStart(EntryStream(rig.document, entry), 3);
  ASSERT_TRUE(m3.found);
  const uint32_t start = playback::PlaybackTickOfEvent(rig.document, entry, m3.pos);
  ASSERT_EQ(start, 768u);  // two measures of four quarters
  rig.player->request().start_tick = start;
  rig.PlayThrough();
  const Lines got = rig.Received();

  // Song position 768 / 24 = 32 beats on the plain output, the system-exclusive message and the
  // modulation before the start at once, then the start values with the kept program 9 and
  // volume 100 of channel 1, and its pitch bend.
  Lines expected = {"0 F2 20 00", "0 F0 41 10 42 F7", "0 B0 01 14"};
  Lines values = StartValues(rig.document);
  values[2] = "0 C0 09";
  values[48] = "0 B0 07 64";
  for (const auto& l : values) expected.push_back(l);
  expected.push_back("0 E0 00 50");
  // Continue at the start + 96; the message at the start tick is not replayed but streamed,
  // after the marker and before the note of the same time.
  for (const auto& l : {"500 FB", "500 F0 7E F7", "500 90 40 40", "817 80 40 40"}) expected.push_back(l);
  for (const auto& l : StopTail(1000)) expected.push_back(l);
  EXPECT_EQ(got, expected);
}

struct ChannelCase {
  const char* name;
  std::vector<std::pair<int, uint8_t>> enabled;  // channel, value
  Lines note_ons;
};

class MuteSolo : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(MuteSolo, OnlyEnabledChannelsPlayNotes) {
  PlayRig rig(OnePart(S().N(C4, 32).End()).Staff(2, S().N(D4, 32).End()).Staff(3, S().N(E4, 32).End()));
  for (const auto& [channel, value] : GetParam().enabled) rig.player->SetChannelEnabled(channel, value);
  rig.PlayThrough();
  EXPECT_EQ(NoteOns(rig.Received()), GetParam().note_ons);
}

std::vector<std::pair<int, uint8_t>> SoloOf(int channel) {
  std::vector<std::pair<int, uint8_t>> v;
  for (int c = 0; c < 16; ++c) v.emplace_back(c, c == channel ? 1 : 0);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Channels, MuteSolo,
    ::testing::Values(ChannelCase{"all", {}, {"90 3C 40", "91 3E 40", "92 40 40"}},
                      ChannelCase{"mute_second", {{1, 0}}, {"90 3C 40", "92 40 40"}},
                      // Only the value 1 enables: 2 mutes as well.
                      ChannelCase{"value_two_mutes", {{0, 2}}, {"91 3E 40", "92 40 40"}},
                      ChannelCase{"solo_third", SoloOf(2), {"92 40 40"}},
                      ChannelCase{"out_of_range_ignored", {{16, 0}, {-1, 0}}, {"90 3C 40", "91 3E 40", "92 40 40"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TransposeCase {
  const char* name;
  int part;
  int global;
  uint8_t part_code;  // transposition code of the part in the song header
  std::string note_on;
  std::string note_off;
};

class Transpose : public ::testing::TestWithParam<TransposeCase> {};

TEST_P(Transpose, KeyShiftAndPartTranspositionExceptChannelTen) {
  const TransposeCase& c = GetParam();
  const auto doc = DocBuilder().Staff(c.part, S().N(C4, 32).End()).SongHeaderByte(0x320 + c.part - 1, c.part_code);
  PlayRig rig(doc);
  rig.player->SetGlobalTranspose(c.global);
  rig.PlayThrough();
  const Lines got = rig.Received();
  Lines notes;
  for (const auto& l : got) {
    const std::string m = l.substr(l.find(' ') + 1);
    if ((m[0] == '8' || m[0] == '9') && m.size() == 8) notes.push_back(m);
  }
  EXPECT_EQ(notes, (Lines{c.note_on, c.note_off}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Transpose,
    ::testing::Values(TransposeCase{"none", 1, 0, 0, "90 3C 40", "80 3C 40"},
                      TransposeCase{"global_up_two", 1, 2, 0, "90 3E 40", "80 3E 40"},
                      TransposeCase{"global_down", 1, -5, 0, "90 37 40", "80 37 40"},
                      // Code 1 is +5, code 4 is -12.
                      TransposeCase{"part_code", 1, 0, 1, "90 41 40", "80 41 40"},
                      TransposeCase{"part_and_global", 2, 3, 4, "91 33 40", "81 33 40"},
                      TransposeCase{"channel_ten_untouched", 10, 7, 1, "99 3C 40", "89 3C 40"},
                      // No data byte of 0x80 or more: the key stays at 127.
                      TransposeCase{"clamped_high", 1, 100, 5, "90 7F 40", "80 7F 40"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamPlayer, StopSilencesSoundingNotes) {
  PlayRig rig(OnePart(S().N(C4, 128).End()).Staff(2, S().N(D4, 128).End()), /*auto_advance=*/false);
  ASSERT_TRUE(rig.player->PlayStart());
  auto note_ons = [&] { return NoteOns(rig.Received()).size(); };
  for (int i = 0; i < 2000 && note_ons() < 2; ++i) {
    rig.clock.AdvanceMs(5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(note_ons(), 2u);
  const size_t before = rig.Received().size();
  rig.player->PlayStop();
  EXPECT_FALSE(rig.player->IsPlaying());
  const Lines after = Tail(rig.Received(), before);
  Lines messages;
  for (const auto& l : after) messages.push_back(l.substr(l.find(' ') + 1));
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(Head(messages, 4), (Lines{"80 3C 00", "81 3E 00", "B0 7B 00", "B1 7B 00"}));
  EXPECT_EQ(rig.stop_reports(), 0);
}

TEST(StreamPlayer, StopReportComesOnceAfterTheLastBuffer) {
  // 300 quarters: the clock alone needs more than one buffer.
  StreamBuilder s;
  for (int i = 0; i < 300; ++i) s.N(C4, 32);
  PlayRig rig(OnePart(s.End()));
  std::atomic<size_t> received_at_report{0};
  std::atomic<int> reports{0};
  rig.player->SetStopReport([&] {
    received_at_report = rig.device.Messages().size();
    ++reports;
  });
  ASSERT_TRUE(rig.player->PlayStart());
  const auto& set = rig.player->buffers();
  ASSERT_GE(set.buffers.size(), 2u);
  for (int i = 0; i < 5000 && reports == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(reports, 1);
  // Everything the stream held had been sent when the report came.
  EXPECT_EQ(received_at_report.load(), rig.device.Messages().size());
  const Lines got = rig.Received(true);
  EXPECT_EQ(got.back(), std::to_string((300 * 96 + 96) * 500 / 96) + " F8");
  // The event reported last is the last one of the last buffer.
  const auto now = rig.player->now_playing();
  EXPECT_EQ(now.buffer, set.buffers.size() - 1);
  EXPECT_EQ(now.offset + 12, set.buffers.back().events.size());
  rig.player->PlayStop();
  EXPECT_EQ(reports, 1);
}

TEST(StreamPlayer, SecondStartAndStopDoNothing) {
  PlayRig rig(OnePart(S().N(C4, 32).End()), false);
  ASSERT_TRUE(rig.player->PlayStart());
  EXPECT_FALSE(rig.player->PlayStart());
  rig.player->PlayStop();
  const size_t n = rig.Received().size();
  rig.player->PlayStop();
  EXPECT_EQ(rig.Received().size(), n);
}

// The tempo the palette shows while playing starts at the base tempo, whatever an earlier
// playback left and whatever tempo changes lie before the start.
struct FollowStartCase {
  const char* name;
  uint32_t start_tick;
  bool follow_enabled;
};
class FollowStart : public ::testing::TestWithParam<FollowStartCase> {};

TEST_P(FollowStart, FollowBpmIsTheBaseTempoWhenTheStreamStarts) {
  // A tempo change at the second quarter: the stream starts at half speed from a later start.
  const auto doc = OnePart(S().N(C4, 32).N(D4, 32).N(E4, 32).End()).Tempo(TimedStreamBuilder().Event(96, {0xC0, 32}).bytes());
  PlayRig rig(doc, /*auto_advance=*/false);
  playback::PlaybackFollow follow;
  rig.player->AttachFollow(&follow, GetParam().follow_enabled);
  follow.state().follow_bpm = 240;  // what a tempo event of an earlier playback left
  rig.player->SetBaseTempo(90);
  rig.player->request().start_tick = GetParam().start_tick;
  ASSERT_TRUE(rig.player->PlayStart());
  EXPECT_EQ(follow.state().follow_bpm, 90u);
  EXPECT_EQ(follow.display(), GetParam().follow_enabled);
  // The stream itself starts at the tempo in force at the start: halved after the change.
  const double quarter_us = 60'000'000.0 / 90 * (GetParam().start_tick > 96 ? 2 : 1);
  EXPECT_NEAR(rig.player->stream_tempo(), quarter_us, 1.0);
  rig.player->PlayStop();
}
INSTANTIATE_TEST_SUITE_P(StreamPlayer, FollowStart,
                         ::testing::Values(FollowStartCase{"FromTheBeginning", 0, true},
                                           FollowStartCase{"AfterATempoChange", 192, true},
                                           FollowStartCase{"FollowOff", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamPlayer, SetupHooksDriveTheSetters) {
  PlayRig rig(OnePart(S().N(C4, 32).End()));
  const playback::SetupHooks hooks = rig.player->MakeSetupHooks();
  hooks.set_base_tempo(90);
  hooks.set_global_transpose(-3);
  EXPECT_EQ(rig.player->controls().base_tempo, 90);
  EXPECT_EQ(rig.player->controls().global_transpose, -3);
  // A base tempo of 0 would divide by zero: it is kept at 1.
  hooks.set_base_tempo(0);
  EXPECT_EQ(rig.player->controls().base_tempo, 1);
}

}  // namespace
}  // namespace melodar::testing
