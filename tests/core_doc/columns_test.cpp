#include "core/doc/columns.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/doc/score_stream.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::StreamBuilder;
using testing::ViewOf;

// Positions of the events of a stream, in order.
std::vector<Pos> Events(const StreamView& s) {
  std::vector<Pos> out;
  for (Pos p = s.begin();; p = SkipEvent(s, p)) {
    out.push_back(p);
    if (s.At(p) == EV_END) return out;
  }
}

// A stream with every kind of column: clef | key of three sharps | time | mark, chord | rest |
// tuplet group of two members with two D2s | small clef change, note | space | bar | end.
// Event indexes:  0 clef; 1 key, 2-4 accidentals; 5 time; 6 dynamic, 7-8 notes, 9 step; 10 rest,
// 11 step; 12 tuplet note, 13 D4, 14 tuplet rest, 15 D4, 16 D2, 17 D2; 18 small clef, 19 note,
// 20 step; 21 space; 22 bar; 23 end.
Bytes Columns() {
  return StreamBuilder()
      .Clef(0)
      .Key(3, 1)
      .Time(4, 4)
      .Raw({EV_DYNAMIC, 0x04, 0x40, 0x40})
      .Note(0x40)
      .Note(0x42)
      .Step(32)
      .R(32)
      .TupletNote(0x40)
      .TupletStep(16, 3)
      .TupletRest()
      .TupletStep(32, 3)
      .TupletEnd(32)
      .TupletEnd(64)
      .Clef(6 + 8)
      .N(0x3E, 32)
      .Raw({EV_SPACE, 1, 3})
      .Bar()
      .End();
}

TEST(Columns, NextColumnGroupsKeysAndTupletEnds) {
  const Bytes b = Columns();
  const StreamView s = ViewOf(b);
  const auto ev = Events(s);
  // From each event index: the index NextColumn lands on.
  struct Case { int from; int to; };
  const Case cases[] = {{0, 1}, {1, 5}, {2, 5}, {4, 5}, {5, 6}, {6, 10}, {9, 10}, {10, 12}, {12, 14},
                        {13, 14}, {14, 18}, {15, 18}, {16, 18}, {18, 21}, {21, 22}, {22, 23}};
  for (const Case& c : cases) {
    const ColumnWalk w = NextColumn(s, ev[c.from]);
    EXPECT_EQ(w.pos, ev[c.to]) << "from " << c.from;
    EXPECT_FALSE(w.ended);
  }
  EXPECT_TRUE(NextColumn(s, ev[23]).ended);
  EXPECT_EQ(NextColumn(s, ev[23]).pos, ev[23]);
}

TEST(Columns, ColumnEndPredicates) {
  const Bytes b = Columns();
  const StreamView s = ViewOf(b);
  const auto ev = Events(s);
  const std::vector<int> column_ends = {0, 1, 5, 9, 11, 13, 15, 16, 17, 20, 21, 22, 23};
  const std::vector<int> closing = {0, 4, 5, 9, 11, 13, 17, 20, 21, 22, 23};
  for (int i = 0; i < static_cast<int>(ev.size()); ++i) {
    const bool is_end = std::find(column_ends.begin(), column_ends.end(), i) != column_ends.end();
    const bool closes = std::find(closing.begin(), closing.end(), i) != closing.end();
    EXPECT_EQ(IsColumnEnd(s, ev[i]), is_end) << i;
    EXPECT_EQ(ClosesColumn(s, ev[i]), closes) << i;
    const ColumnEventStep step = StepOverColumnEvent(s, ev[i]);
    EXPECT_EQ(step.column_ended, closes || i == 22) << i;  // 22: EV_END is reached
    EXPECT_EQ(step.pos, ev[std::min(i + 1, 23)]);
    const ColumnStep toward = StepTowardColumnEnd(s, ev[i]);
    EXPECT_EQ(toward.column_end, is_end) << i;
    EXPECT_EQ(toward.pos, is_end ? ev[i] : ev[i + 1]);
    EXPECT_EQ(toward.code, s.At(toward.pos));
  }
}

TEST(Columns, BackwardWalks) {
  const Bytes b = Columns();
  const StreamView s = ViewOf(b);
  const auto ev = Events(s);
  struct Case { int from; int prev_column; bool at_start; int column_start; };
  const Case cases[] = {
      {0, 0, true, 0},   {1, 0, true, 1},    {3, 0, true, 1},    {5, 1, false, 5},   {6, 5, false, 6},
      {8, 5, false, 6},  {10, 6, false, 10}, {12, 10, false, 12}, {14, 12, false, 12}, {16, 12, false, 12},
      {18, 14, false, 18}, {19, 14, false, 18}, {21, 18, false, 21}, {23, 22, false, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    const ColumnWalk w = PrevColumn(s, s.begin(), ev[c.from]);
    EXPECT_EQ(w.pos, ev[c.prev_column]);
    EXPECT_EQ(w.ended, c.at_start);
    EXPECT_EQ(FindColumnStart(s, s.begin(), ev[c.from]), ev[c.column_start]);  // a D4 is not a column end here
  }
  // A lower bound inside the stream is not passed.
  EXPECT_EQ(PrevColumn(s, ev[7], ev[10]).pos, ev[7]);
  EXPECT_TRUE(PrevColumn(s, ev[7], ev[10]).ended);
  EXPECT_EQ(FindColumnStart(s, ev[7], ev[8]), ev[7]);
}

TEST(Columns, SeekNoteOrRestStaysInTheColumn) {
  using Seek = ColumnHit (*)(const StreamView&, Pos);
  struct Case {
    const char* name;
    Bytes stream;
    Seek seek;
    bool found;
    bool tuplet;
    Pos at;
  };
  // When nothing is found, the position is the event after the column end.
  const Case cases[] = {
      {"mark then note", StreamBuilder().Raw({EV_DYNAMIC, 4, 0x40, 0x40}).N(0x40, 32).End(), SeekNoteOrRest, true, false, 4},
      {"rest", StreamBuilder().R(32).End(), SeekNoteOrRest, true, false, 0},
      {"tuplet rest", StreamBuilder().TupletRest().TupletStep(16, 3).TupletEnd(32).End(), SeekNoteOrRest, true, true, 0},
      {"tablature tuplet", StreamBuilder().Raw({EV_TUPLET_TAB_NOTE, 0x44, 0, 0, 3}).TupletStep(16, 3).End(), SeekNoteOrRest, true, true, 0},
      {"replay mark", StreamBuilder().Rest(0x10).Step(32).End(), SeekNoteOrRest, false, false, 0},
      {"grace skipped", StreamBuilder().Raw({EV_GRACE_NOTE, 0x40, 0, 0, 0, 15}).N(0x41, 32).End(), SeekNoteOrRest, true, false, 6},
      {"grace taken", StreamBuilder().Raw({EV_GRACE_NOTE, 0x40, 0, 0, 0, 15}).N(0x41, 32).End(), SeekNoteOrRestInColumn, true, false, 0},
      {"not past the column end", StreamBuilder().Bar().N(0x40, 32).End(), SeekNoteOrRest, false, false, 3},
      {"not past the key accidentals", StreamBuilder().Key(2, 1).N(0x40, 32).End(), SeekNoteOrRest, false, false, 9},
      {"rest only", StreamBuilder().N(0x40, 32).End(), SeekRestInColumn, false, false, 9},
      {"rest found", StreamBuilder().Rest().Step(32).End(), SeekRestInColumn, true, false, 0},
      {"tuplet rest only", StreamBuilder().Rest().Step(32).End(), SeekTupletRestInColumn, false, false, 9},
      {"empty", StreamBuilder().End(), SeekNoteOrRest, false, false, 0},
      {"no terminator", StreamBuilder().Raw({EV_DYNAMIC, 4}), SeekNoteOrRest, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColumnHit h = c.seek(ViewOf(c.stream), 0);
    EXPECT_EQ(h.found, c.found);
    EXPECT_EQ(h.tuplet, c.tuplet);
    EXPECT_EQ(h.pos, c.at);
  }
}

TEST(Columns, AverageFretOfTheLastTabColumn) {
  const Bytes b = StreamBuilder()
                      .Clef(0)
                      .TabNote(0x44, 3).TabNote(0x43, 4).TabNote(0x42, 8).Step(32)  // mean 5
                      .R(32)
                      .TabNote(0x44, 10).Raw({EV_TUPLET_TAB_NOTE, 0x43, 0, 0, 13}).Step(32)  // mean 11
                      .Bar()
                      .End();
  const StreamView s = ViewOf(b);
  const auto ev = Events(s);
  struct Case { int before; int mean; };
  // Event indexes: 0 clef; 1-3 tab notes, 4 step; 5 rest, 6 step; 7-8 tab notes, 9 step; 10 bar; 11 end.
  const Case cases[] = {{0, 8}, {1, 8}, {2, 3}, {3, 3}, {4, 5}, {5, 5}, {7, 5}, {8, 10}, {9, 11}, {11, 11}};
  for (const Case& c : cases) EXPECT_EQ(AverageFretBefore(s, s.begin(), ev[c.before]), c.mean) << c.before;
  EXPECT_EQ(AverageFretBefore(s, ev[5], ev[11]), 11);
  EXPECT_EQ(AverageFretBefore(s, ev[9], ev[11]), 8);  // the bound hides the notes
  EXPECT_EQ(AverageFretBefore(ViewOf(StreamBuilder().N(0x40, 32).End()), 0, 9), 8);
}

}  // namespace
}  // namespace melodar::doc
