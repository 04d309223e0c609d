// Playback order in the builder and in the walker: repeats with voltas, D.C., D.S. al Coda,
// Fine, loops; tempo marks and fermatas on the tempo list.
#include <gtest/gtest.h>

#include "core/doc/directory.h"
#include "playback/rules/playback_order.h"
#include "tests/playback_perform/perform_cases.h"

namespace melodar::testing {
namespace {

using namespace melodar::doc;

constexpr uint8_t C4 = 0x3A, D4 = 0x3B, E4 = 0x3C, F4 = 0x3D;

// The note-on keys of a list, with their ticks: enough to see the order things play in.
std::vector<std::pair<int, int>> Onsets(const Lines& lines) {
  std::vector<std::pair<int, int>> out;
  for (const std::string& l : lines) {
    unsigned tick, status, key, vel;
    if (std::sscanf(l.c_str(), "note %u %x %x %x", &tick, &status, &key, &vel) == 4 && (status & 0xF0) == 0x90)
      out.emplace_back(static_cast<int>(tick), static_cast<int>(key));
  }
  return out;
}


class OrderTest : public ::testing::TestWithParam<OrderCase> {};
TEST_P(OrderTest, PlaysInOrder) {
  const Lines notes = PerformNotes(GetParam().stream);
  EXPECT_EQ(Onsets(notes), GetParam().onsets);
  EXPECT_EQ(notes.back(), "note " + std::to_string(GetParam().end_tick) + " FF FF FF");
}

StreamBuilder S() { return StreamBuilder(); }

INSTANTIATE_TEST_SUITE_P(
    Builder, OrderTest,
    ::testing::ValuesIn(OrderCases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrderLoops, JumpStructuresAlwaysEnd) {
  const Bytes stream = TangledJumps();
  const Performed r = Perform(DocBuilder().Staff(1, stream));
  EXPECT_FALSE(r.perf.walk_cut);
  EXPECT_EQ(r.notes.back().substr(r.notes.back().size() - 8), "FF FF FF");
}

class WalkerTest : public ::testing::Test {
 protected:
  void Build(const Bytes& stream) {
    DocBuilder().Staff(1, stream).BuildInto(doc_);
    entry_ = DirEntryAddress(1, 1, 0);
    begin_ = DirEntryStream(doc_, entry_);
  }
  Document doc_;
  Pos entry_ = 0, begin_ = 0;
};

TEST_F(WalkerTest, TickOfEventAfterVoltasCountsBothPasses) {
  const Bytes stream = S().Bar(0x58).N(C4, 32) << Volta(1, 0) << S().N(D4, 32) << Volta(0, 0x40) << S().Bar(0x60) << Volta(2, 0)
                                                << S().N(E4, 32) << Volta(1, 0x40) << S().End().bytes();
  Build(stream);
  // Offset of the E4 note: after the second bracket start.
  Pos c = begin_;
  while (doc_.U8(c) != EV_NOTE || doc_.U8(c + 1) != E4) ++c;
  EXPECT_EQ(playback::PlaybackTickOfEvent(doc_, entry_, c), 288u);  // 2 x length(A) + length(B)
}

TEST_F(WalkerTest, TickOfEventInsideRepeatIsItsFirstPass) {
  Build(S().Bar(0x58).N(C4, 32).N(D4, 32).Bar(0x60).End());
  Pos d = begin_;
  while (doc_.U8(d) != EV_NOTE || doc_.U8(d + 1) != D4) ++d;
  EXPECT_EQ(playback::PlaybackTickOfEvent(doc_, entry_, d), 96u);
}

TEST_F(WalkerTest, EventAtTickInsideAChordIsTheColumnStart) {
  Build(S().N(C4, 32).Raw(Dynamic(0x05)).Note(D4).Note(F4).Step(32).End());
  const Pos second_column = begin_ + 9;  // after the first note (4 bytes) and its step (5)
  EXPECT_EQ(playback::FindEventAtTick(doc_, entry_, 150), (playback::EventAtTick{second_column, 96}));
  EXPECT_EQ(playback::FindEventAtTick(doc_, entry_, 0), (playback::EventAtTick{begin_, 0}));
}

TEST_F(WalkerTest, EventAtTickFollowsTheRepeat) {
  Build(S().Bar(0x58).N(C4, 32).N(D4, 32).Bar(0x60).N(E4, 32).End());
  // Tick 200 is the second pass of C4; its column starts after the opening bar line.
  EXPECT_EQ(playback::FindEventAtTick(doc_, entry_, 200), (playback::EventAtTick{begin_ + 3, 192}));
}

TEST(TempoList, TempoMarkIsClampedAndAppended) {
  const Performed r = Perform(DocBuilder().Staff(1, S().Raw(TempoMark(2048)).N(C4, 32).Raw(TempoMark(20)).N(D4, 32).End()));
  EXPECT_EQ(r.tempo, (Lines{"tempo 0 2048", "tempo 96 160", "tempo end"}));
}

TEST(TempoList, FermataSlowsItsColumnOnly) {
  // Mark tempo 5000: half the current factor for the fermata's column.
  const Performed r = Perform(DocBuilder().Staff(1, S().N(C4, 32).Raw(Articulation(8)).N(D4, 32).N(E4, 32).End()));
  EXPECT_EQ(r.tempo, (Lines{"tempo 96 512", "tempo 192 1024", "tempo end"}));
}

TEST(TempoList, FermataInTwoPartsAtOneColumnSetsAndRestoresOnce) {
  const Bytes stream = S().Raw(Articulation(8)).N(C4, 32).N(D4, 32).End();
  const Performed r = Perform(DocBuilder().Staff(1, stream).Staff(2, stream));
  EXPECT_EQ(r.tempo, (Lines{"tempo 0 512", "tempo 96 1024", "tempo end"}));
}

TEST(TempoList, FermataBeforeABarLineDoesNothing) {
  const Performed r = Perform(DocBuilder().Staff(1, S().N(C4, 32).Raw(Articulation(8)).Bar().N(D4, 32).End()));
  EXPECT_EQ(r.tempo, (Lines{"tempo end"}));
}

}  // namespace
}  // namespace melodar::testing
