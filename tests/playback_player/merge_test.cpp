// Buffers built from hand-made lists: note bookkeeping, data bytes, tempo, metronome, the end
// tick, the buffer limits and the cap.
#include <gtest/gtest.h>

#include "platform/midi/stream_event.h"
#include "playback/stream_player.h"
#include "tests/support/doc_builder.h"

namespace melodar::testing {
namespace {

using playback::BuildStreamBuffers;
using playback::Performance;
using playback::StreamBuild;
using playback::StreamBuildInput;

// "TICK WORD" of every event, without the clock, the start marker and the replay at tick 0.
std::vector<std::string> Lines(const playback::StreamBufferSet& set) {
  std::vector<std::string> out;
  uint64_t tick = 0;
  for (const auto& b : set.buffers) {
    const auto events = platform::ParseStreamBuffer(b.events);
    EXPECT_TRUE(events.has_value());
    if (!events) return out;
    for (const auto& e : *events) {
      // The sum runs on across buffers, and it is taken before the skips below, so events that are
      // left out still move the time.
      tick += e.delta;
      const uint32_t param = e.word & platform::kEventParamMask;
      if (tick == 0 || (e.word & platform::kEventLongFlag)) continue;  // the replay of the start values
      if (param == 0xF8 || param == 0xFA) continue;
      char s[40];
      std::snprintf(s, sizeof s, "%llu %08X", static_cast<unsigned long long>(tick), e.word);
      out.push_back(s);
    }
  }
  return out;
}

struct Rig {
  doc::Document doc;
  Performance perf;
  playback::NoteBookkeeping notes;
  // The tempo and system-exclusive lists start out empty but terminated, and a test that needs
  // entries there assigns a fresh list first. The note list stays open, so each test terminates it
  // before building.
  Rig() {
    DocBuilder().BuildInto(doc);
    perf.tempo.Terminate();
    perf.sysex.Terminate(0);
  }
  StreamBuild Build(playback::PlayControls controls = {}, playback::ActivePlayRange range = {}, uint32_t metronome = 0,
                    size_t max_buffers = playback::MAX_STREAM_BUFFERS) {
    StreamBuildInput in{doc, perf, range, metronome, controls, true, max_buffers};
    return BuildStreamBuffers(in, notes);
  }
};

TEST(StreamMerge, SecondNoteOnOfASoundingKeyEndsItAndSwallowsTheNextNoteOff) {
  Rig r;
  r.perf.notes.Insert(0, 0x90, 60, 100);
  r.perf.notes.Insert(10, 0x90, 60, 90);
  r.perf.notes.Insert(20, 0x80, 60, 64);
  r.perf.notes.Insert(30, 0x80, 60, 64);
  r.perf.notes.Insert(40, 0x90, 60, 80);
  r.perf.notes.Insert(50, 0x90, 60, 0);  // note-on with velocity 0 ends it
  r.perf.notes.Terminate(60);
  // A word reads from its low byte: 40643C90 is 90 3C 64, key 60 at velocity 100. List tick 0
  // comes out at 96. The note-on at 10 appears as a note-off at 106 and is not itself written, the
  // note-offs at 20 and 30 leave nothing, and the key sounds anew at 40 + 96 = 136.
  EXPECT_EQ(Lines(r.Build().set), (std::vector<std::string>{"96 40643C90", "106 40403C80", "136 40503C90", "146 40003C90"}));
}

TEST(StreamMerge, DataBytesStayBelow0x80) {
  Rig r;
  r.perf.notes.Insert(0, 0xB0, 0x07, 0xC8);
  r.perf.notes.Insert(0, 0xE1, 0x90, 0xFF);
  r.perf.notes.Insert(0, 0xC2, 0xA0, 0);
  r.perf.notes.Insert(0, 0xF4, 1, 2);  // never a short message: left out
  r.perf.notes.Terminate(1);
  // Values of 0x80 and more become 7F instead of just losing their top bit: 0xC8 comes out as 7F,
  // where masking would give 48.
  EXPECT_EQ(Lines(r.Build().set), (std::vector<std::string>{"96 407F07B0", "96 407F7FE1", "96 40007FC2"}));
}

struct TempoCase {
  uint32_t factor;
  uint8_t base;
  uint32_t us;
};
class TempoOfFactor : public ::testing::TestWithParam<TempoCase> {};
TEST_P(TempoOfFactor, MicrosecondsPerQuarterInside24Bits) {
  EXPECT_EQ(playback::StreamTempoOfFactor(GetParam().factor, GetParam().base), GetParam().us);
}
// The result is 60,000,000 * 1024 / (factor * base), rounded down: factor 1024 at base 120 gives
// 500000. At base 1 the factor 3663 just fits in 24 bits; 3662 would give 16777717 and is held at
// 0xFFFFFF, as is factor 0, which has no quotient.
INSTANTIATE_TEST_SUITE_P(Factors, TempoOfFactor,
                         ::testing::Values(TempoCase{1024, 120, 500000}, TempoCase{160, 120, 3200000},
                                           TempoCase{2048, 120, 250000}, TempoCase{3663, 1, 16773136}, TempoCase{3662, 1, 0xFFFFFF},
                                           TempoCase{0, 120, 0xFFFFFF}, TempoCase{0xFFFF, 255, 3676}));

TEST(StreamMerge, TempoBeforeTheStartSetsTheStreamTempo) {
  Rig r;
  r.perf.tempo = {};
  r.perf.tempo.Append(0, 2048);
  r.perf.tempo.Append(500, 512);
  r.perf.tempo.Terminate();
  r.perf.notes.Terminate(600);
  playback::PlayControls controls;
  // A change at the start tick itself does not count yet: from tick 0 the factor 2048 is passed
  // over and base 120 gives 500000. From tick 100 it counts, and from 600 the factor 512 at base
  // 60 gives 2000000.
  EXPECT_EQ(r.Build(controls).initial_tempo_us, 500000u);
  EXPECT_EQ(r.Build(controls, {0, 100, playback::kPlayToEnd}).initial_tempo_us, 250000u);
  controls.base_tempo = 60;
  EXPECT_EQ(r.Build(controls, {0, 600, playback::kPlayToEnd}).initial_tempo_us, 2000000u);
}

TEST(StreamMerge, MetronomeClicksAtTheIntervalDuringThePreRoll) {
  Rig r;
  r.perf.notes.Terminate(96);
  const auto lines = Lines(r.Build({}, {192, 0, playback::kPlayToEnd}, 96).set);
  // Clicks on every 96 ticks from the lead-in, off 8 ticks later; the music starts at 192 + 96.
  EXPECT_EQ(lines, (std::vector<std::string>{"96 40402599", "104 40402589", "192 40402599", "200 40402589",
                                             "288 40402599", "296 40402589"}));
}

TEST(StreamMerge, EndTickEndsTheStream) {
  Rig r;
  for (uint32_t t = 0; t < 960; t += 96) r.perf.notes.Insert(t, 0x90, 60, 64), r.perf.notes.Insert(t + 48, 0x80, 60, 64);
  r.perf.notes.Terminate(960);
  // The end tick counts in list ticks, the expected lines in stream ticks 96 later: the line at
  // 192 is the note of list tick 96, and the end falls on 288.
  const auto lines = Lines(r.Build({}, {0, 0, 192}).set);
  // Notes up to the end tick; the note-on at 192 itself is not written.
  EXPECT_EQ(lines, (std::vector<std::string>{"96 40403C90", "144 40403C80", "192 40403C90", "240 40403C80"}));
}

TEST(StreamMerge, BuffersKeepTheirLimitsAndTheCapEndsSoundingNotes) {
  Rig r;
  // Long notes over 2000 quarters: the clock alone fills several buffers.
  for (uint32_t t = 0; t < 2000 * 96; t += 96) r.perf.notes.Insert(t, 0x90, 60, 64), r.perf.notes.Insert(t + 95, 0x80, 60, 64);
  r.perf.notes.Insert(0, 0x91, 50, 64);  // never ended in the list
  r.perf.notes.Terminate(2000 * 96);
  const StreamBuild full = r.Build();
  ASSERT_GE(full.set.buffers.size(), 3u);
  EXPECT_FALSE(full.set.truncated);
  for (size_t i = 0; i < full.set.buffers.size(); ++i) {
    const size_t size = full.set.buffers[i].events.size();
    EXPECT_LE(size, playback::kStreamEventRoom);
    if (i + 1 < full.set.buffers.size()) {
      EXPECT_GE(size, playback::STREAM_FILL_LIMIT);
    }
  }

  // The full build took at least three buffers, so a cap of two must cut the music short.
  const StreamBuild cut = r.Build({}, {}, 0, 2);
  ASSERT_EQ(cut.set.buffers.size(), 2u);
  EXPECT_TRUE(cut.set.truncated);
  const auto lines = Lines(cut.set);
  ASSERT_GE(lines.size(), 2u);
  // The note never ended in the list is ended last, and every note-on has its note-off.
  const std::string last_tick = lines.back().substr(0, lines.back().find(' '));
  // Where the cut falls depends on how the buffers fill, so the tick is taken from the last line
  // itself; 40403281 is 81 32 40, the note-off of key 50.
  EXPECT_EQ(lines.back(), last_tick + " 40403281");
  const auto count = [&](const char* word) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(word); });
  };
  // Without this the equal counts below would also hold for a stream with no notes at all.
  EXPECT_GT(count(" 40403C90"), 100);
  EXPECT_EQ(count(" 40403C90"), count(" 40403C80"));
}

TEST(StreamMerge, SystemExclusiveTooLongForAnyBufferIsLeftOut) {
  Rig r;
  r.perf.sysex = {};
  // The data alone is as large as the room of a buffer, so with the event's own header it cannot
  // fit.
  std::vector<uint8_t> huge(playback::kStreamEventRoom, 0x11);
  r.perf.sysex.Append(0, huge);
  r.perf.sysex.Append(10, std::vector<uint8_t>{0x41, 0xF7});
  r.perf.sysex.Terminate(10);
  r.perf.notes.Terminate(10);
  const StreamBuild b = r.Build();
  std::vector<std::vector<uint8_t>> longs;
  for (const auto& buf : b.set.buffers) {
    const auto events = platform::ParseStreamBuffer(buf.events);
    ASSERT_TRUE(events);
    for (const auto& e : *events)
      if (e.word & platform::kEventLongFlag)
        longs.emplace_back(buf.events.begin() + e.data_offset, buf.events.begin() + e.data_offset + e.data_length);
  }
  EXPECT_EQ(longs, (std::vector<std::vector<uint8_t>>{{0xF0, 0x41, 0xF7}}));
}

}  // namespace
}  // namespace melodar::testing
