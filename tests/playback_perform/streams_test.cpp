// The timed streams that play in step with the staves, percussion and tablature keys, and
// documents that would overflow or loop.
#include <gtest/gtest.h>

#include <random>

#include "core/doc/header_blocks.h"
#include "tests/playback_perform/perform_fixture.h"

namespace melodar::testing {
namespace {

using namespace melodar::doc;

constexpr uint8_t C4 = 0x3A, D4 = 0x3B;

StreamBuilder S() { return StreamBuilder(); }

TEST(AttachedStreams, ControllerSortsBeforeTheNoteOfItsTick) {
  const Bytes events = TimedStreamBuilder().Event(0, {0xB5, 7, 100}).Event(96, {0xC3, 5}).bytes();
  const Performed r = Perform(DocBuilder().ChannelEvents(2, events).Staff(2, S().N(C4, 32).N(D4, 32).End()));
  // The channel nibble becomes the part's channel.
  EXPECT_EQ(r.notes, (Lines{"note 0 B1 07 64", "note 0 91 3C 40", "note 61 81 3C 40", "note 96 C1 05 00", "note 96 91 3E 40",
                            "note 157 81 3E 40", "note 192 FF FF FF"}));
}

TEST(AttachedStreams, ChannelEventsOfAnEmptyStaffStillPlay) {
  const Bytes events = TimedStreamBuilder().Event(200, {0xB0, 10, 30}).EndAt(100).bytes();
  const Performed r = Perform(DocBuilder().ChannelEvents(4, events));
  EXPECT_EQ(r.notes, (Lines{"note 200 B3 0A 1E", "note 200 FF FF FF"}));
}

TEST(AttachedStreams, TempoStreamFollowsTheRepeat) {
  // One 4/4 measure repeated; tempo records at 0 and 192 play again 384 ticks later.
  const Bytes tempo = TimedStreamBuilder().Event(0, {0xC0, 64}).Event(192, {0xC0, 96}).EndAt(500).bytes();
  const Performed r = Perform(DocBuilder().Tempo(tempo).Staff(1, S().Bar(0x58).N(C4, 32).N(C4, 32).N(C4, 32).N(C4, 32).Bar(0x60).End()));
  EXPECT_EQ(r.tempo, (Lines{"tempo 0 1024", "tempo 192 1536", "tempo 384 1024", "tempo 576 1536", "tempo end"}));
}

TEST(AttachedStreams, SysExAndTempoGoToTheFirstPartWithNotes) {
  const Bytes sysex = TimedStreamBuilder().Event(0, {0xF0, 0x04, 0x41, 0x10, 0x42, 0xF7}).Event(96, {0xF0, 0x02, 0x7E, 0x7F}).bytes();
  const Bytes tempo = TimedStreamBuilder().Event(96, {0xC0, 32}).bytes();
  const Performed r = Perform(DocBuilder().Sysex(sysex).Tempo(tempo).Staff(3, S().N(C4, 32).N(C4, 32).End()));
  // The second message lacks its F7: the list closes it.
  EXPECT_EQ(r.sysex, (Lines{"sysex 0 F0 41 10 42 F7", "sysex 96 F0 7E 7F F7", "sysex end 96"}));
  EXPECT_EQ(r.tempo, (Lines{"tempo 96 512", "tempo end"}));
}

TEST(AttachedStreams, RecordsAfterTheLastPartEndsAreNotTaken) {
  const Bytes tempo = TimedStreamBuilder().Event(0, {0xC0, 64}).Event(500, {0xC0, 32}).bytes();
  const Performed r = Perform(DocBuilder().Tempo(tempo).Staff(1, S().N(C4, 32).End()));
  EXPECT_EQ(r.tempo, (Lines{"tempo 0 1024", "tempo end"}));
}

// Standard guitar tuning at sounding pitch: E4 B3 G3 D3 A2 E2, one key per fret.
Bytes SixStringTable() {
  static constexpr uint8_t kOpen[6] = {64, 59, 55, 50, 45, 40};
  Bytes t;
  for (uint8_t open : kOpen)
    for (uint8_t fret = 0; fret < 32; ++fret) t.push_back(static_cast<uint8_t>(open + fret));
  return HeaderBlocksBuilder().Add(HB_FRET_TABLE_6 + 9, t).bytes();
}

struct KeyCase {
  const char* name;
  uint16_t type;
  Bytes stream;
  Bytes blocks;
  Lines expected;
};

class KeyTest : public ::testing::TestWithParam<KeyCase> {};
TEST_P(KeyTest, MapsKeys) {
  DocBuilder b;
  if (!GetParam().blocks.empty()) b.HeaderBlocks(GetParam().blocks);
  EXPECT_EQ(Perform(b.Staff(10, GetParam().stream, GetParam().type)).notes, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, KeyTest,
    ::testing::Values(
        // One-line drum staff: plain notes take the first five drum-map bytes, head notes the last five.
        KeyCase{"one_line_drums", SEC_STAFF_PERC_ONE_LINE, S().Note(0x42).Step(32).PercNote(0x43).Step(32).End(), {},
                {"note 0 99 24 40", "note 61 89 24 40", "note 96 99 2A 40", "note 157 89 2A 40", "note 192 FF FF FF"}},
        KeyCase{"one_line_drums_own_map", SEC_STAFF_PERC_ONE_LINE, S().Note(0x44).Step(32).End(),
                HeaderBlocksBuilder().Add(HB_DRUM_MAP + 9, {1, 2, 50, 4, 5, 6, 7, 8, 9, 10}).bytes(),
                {"note 0 99 32 40", "note 61 89 32 40", "note 96 FF FF FF"}},
        KeyCase{"one_line_drums_off_map_silent", SEC_STAFF_PERC_ONE_LINE, S().Note(0x40).Step(32).End(), {}, {"note 96 FF FF FF"}},
        // Five-line percussion: the written pitch (A2 = 45) through the key map, row 0 -> 36;
        // a head-1 note of written pitch 64 through row 2 -> 34.
        KeyCase{"five_line_percussion", SEC_STAFF_PERC_FIVE_LINE, S().Note(0x31).Step(32).PercNote(0x3C, 1).Step(32).End(), {},
                {"note 0 99 24 40", "note 61 89 24 40", "note 96 99 22 40", "note 157 89 22 40", "note 192 FF FF FF"}},
        KeyCase{"five_line_percussion_unmapped_silent", SEC_STAFF_PERC_FIVE_LINE, S().Note(C4).Step(32).End(), {}, {"note 96 FF FF FF"}},
        // Six-string tablature through the part's fret table: string 1 fret 3, string 6 open.
        KeyCase{"tablature", 0x3006, S().TabNote(0x44, 3).Step(32).TabNote(0x3F, 0).Step(32).End(), SixStringTable(),
                {"note 0 99 43 40", "note 61 89 43 40", "note 96 99 28 40", "note 157 89 28 40", "note 192 FF FF FF"}},
        KeyCase{"tablature_string_outside_table", 0x3004, S().TabNote(0x3F, 0).Step(32).End(), {}, {"note 96 FF FF FF"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Robustness, ArbitraryStaffBytesEndCleanly) {
  // Event codes the handlers know, with data bytes of every value: each build ends, the note
  // list is sorted, closes every note and never carries a data byte of 0x80 or more.
  static constexpr uint8_t kCodes[] = {0xA0, 0xA1, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xAA, 0xAB, 0xAC, 0xAE, 0xAF,
                                       0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC9, 0xCD, 0xD0, 0xD2, 0xD4, 0xE8};
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    Bytes stream;
    const int events = 1 + static_cast<int>(rng() % 80);
    for (int e = 0; e < events; ++e) {
      stream.push_back(kCodes[rng() % std::size(kCodes)]);
      const int data = static_cast<int>(rng() % 9);
      for (int k = 0; k < data; ++k) stream.push_back(static_cast<uint8_t>(rng() & 0x7F));
    }
    if (round % 2) stream.push_back(EV_END);  // half of them end without their terminator
    const Performed r = Perform(DocBuilder().Staff(1, stream).Staff(1, stream, SEC_STAFF_FIVE_LINE, 2).Staff(10, stream, SEC_STAFF_PERC_ONE_LINE));
    const auto entries = r.perf.notes.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().status, 0xFF);
    int sounding[16][128] = {};
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
      const auto& n = entries[i];
      ASSERT_LT(n.data1, 0x80) << round;
      ASSERT_LT(n.data2, 0x80) << round;
      if (i > 0) {
        ASSERT_LE(entries[i - 1].tick, n.tick) << round;
      }
      if ((n.status & 0xF0) == 0x90) ++sounding[n.status & 15][n.data1];
      if ((n.status & 0xF0) == 0x80) --sounding[n.status & 15][n.data1];
    }
    for (auto& ch : sounding) {
      for (int v : ch) ASSERT_EQ(v, 0) << round;
    }
  }
}

TEST(Robustness, FullNoteListEndsTheWalkAndClosesItsNotes) {
  // 16 staves of 256-note chords in 200 columns: more note entries than the list holds.
  StreamBuilder chord;
  for (int c = 0; c < 200; ++c) {
    for (uint8_t step = 0x20; step < 0x60; ++step) chord.Note(step);
    chord.Step(1);
  }
  chord.End();
  DocBuilder b;
  for (int part = 1; part <= 16; ++part) b.Staff(part, chord);
  const Performed r = Perform(b);
  EXPECT_TRUE(r.perf.notes.Overflowed());
  EXPECT_LE(r.perf.notes.Entries().size(), playback::kNoteListCapacity);
  int on = 0, off = 0;
  for (const auto& n : r.perf.notes.Entries()) {
    on += (n.status & 0xF0) == 0x90;
    off += (n.status & 0xF0) == 0x80;
  }
  EXPECT_EQ(on, off);
}

}  // namespace
}  // namespace melodar::testing
