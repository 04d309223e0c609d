/*
 * Checks how time and measures are found in a staff by walking its events. The tests build short
 * streams, then ask for ticks, measure numbers, measure starts and the clef or key in force at a
 * position, mostly as offsets into the stream. Only counting bar lines end a measure; opening and
 * mid-measure repeat bars do not. The part functions run the same tick count on a staff looked up
 * in a document.
 */
#include "core/doc/measures.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;
using testing::ViewOf;

// Appends one 4/4 measure without its bar. A step value of 32 is a quarter, worth 96 ticks, so the
// four make 128 in step units and 384 in ticks.
StreamBuilder FourQuarters(StreamBuilder b) { return b.N(0x40, 32).N(0x41, 32).N(0x42, 32).N(0x43, 32); }

// Measure 1: opening bar (not counting), 4/4, four quarters; measure 2: a triplet group over a
// half and a half; a mid-measure repeat bar inside measure 2; measure 3: a whole rest; no bar at
// the end.
Bytes ThreeMeasures() {
  StreamBuilder b;
  b.Bar(0x00).Time(4, 4);
  b = FourQuarters(b);
  b.Bar(0x40);
  // Three quarters in the time of a half: each lasts 96 * 2 / 3 = 64 ticks, together 192. The
  // tuplet end carries the span of the group, 64 in step units.
  b.TupletNote(0x40).TupletStep(32, 3).TupletNote(0x40).TupletStep(32, 3).TupletNote(0x40).TupletStep(32, 3).TupletEnd(64);
  b.Bar(0x6C).N(0x40, 64).Bar(0x44).R(128).End();
  return b;
}

TEST(Measures, TicksToMeasure) {
  const Bytes two = FourQuarters(FourQuarters(StreamBuilder()).Bar()).Bar().End();
  struct Case { const Bytes* b; int m; int64_t ticks; int bars; bool found; };
  const Bytes three = ThreeMeasures();
  // The argument is the number of counting bars to pass, and 0 or less gives tick 0. When the bars
  // run out, found is false but the ticks up to the end are still given: in the second stream the
  // unclosed whole rest brings 768 to 1152.
  const Case cases[] = {
      {&two, 0, 0, 0, true},       {&two, 1, 384, 1, true},       {&two, 2, 768, 2, true},
      {&two, 3, 768, 2, false},    {&three, 1, 384, 1, true},     {&three, 2, 768, 2, true},
      {&three, 3, 1152, 2, false}, {&three, -1, 0, 0, true},
  };
  for (const Case& c : cases) {
    const MeasureTicks t = TicksToMeasure(ViewOf(*c.b), c.m);
    EXPECT_EQ(t.ticks, c.ticks) << c.m;
    EXPECT_EQ(t.bars, c.bars) << c.m;
    EXPECT_EQ(t.found, c.found) << c.m;
  }
}

TEST(Measures, NumbersAndStarts) {
  const Bytes b = ThreeMeasures();
  const StreamView s = ViewOf(b);
  std::vector<Pos> bars;  // the counting bar lines
  for (Pos p = 0; s.At(p) != EV_END; p = SkipEvent(s, p))
    if (IsCountingBarLine(s, p)) bars.push_back(p);
  ASSERT_EQ(bars.size(), 2u);
  const Pos end = static_cast<Pos>(b.size()) - 1;

  struct NumberCase { Pos at; int measure; };
  // A bar line belongs to the measure it closes; the next one starts 3 bytes on, behind the bar
  // event.
  const NumberCase numbers[] = {{0, 1}, {bars[0], 1}, {bars[0] + 3, 2}, {bars[1], 2}, {bars[1] + 3, 3}, {end, 3}, {end + 50, 3}};
  for (const NumberCase& c : numbers) EXPECT_EQ(GetMeasureNumberAt(s, c.at), c.measure) << c.at;

  struct StartCase { int n; Pos pos; int measure; bool found; };
  // Numbers below 2 give the start of the stream. A number past the last measure gives that
  // measure's start with found false, unlike SkipToMeasure below, which runs on to the end code.
  const StartCase starts[] = {{0, 0, 1, true}, {1, 0, 1, true}, {2, bars[0] + 3, 2, true}, {3, bars[1] + 3, 3, true},
                              {4, bars[1] + 3, 3, false}, {9, bars[1] + 3, 3, false}};
  for (const StartCase& c : starts) {
    const MeasureSeek m = FindMeasureStart(s, c.n);
    EXPECT_EQ(m.pos, c.pos) << c.n;
    EXPECT_EQ(m.measure, c.measure) << c.n;
    EXPECT_EQ(m.found, c.found) << c.n;
  }
  // From a position inside measure 1; running out ends at EV_END.
  EXPECT_EQ(SkipToMeasure(s, 8, 3).pos, bars[1] + 3);
  const MeasureSeek past = SkipToMeasure(s, 8, 5);
  EXPECT_FALSE(past.found);
  EXPECT_EQ(past.pos, end);
  EXPECT_EQ(past.measure, 3);

  // Measured in step units, not ticks: 4 * 32 = 128.
  EXPECT_EQ(MeasureLength(s, 0), 128);
  EXPECT_EQ(MeasureLength(s, bars[0] + 3), 128);  // the D2 span and the half; members not added
  EXPECT_EQ(MeasureLength(s, bars[1] + 3), 128);
  EXPECT_EQ(StepTicksUpTo(s, bars[0] + 3, bars[1]), 384);  // members by their real length
}

TEST(Measures, PartTicks) {
  Document doc;
  DocBuilder()
      .Staff(4, FourQuarters(StreamBuilder()).Bar().N(0x40, 128).Bar().End())
      .Staff(6, StreamBuilder().N(0x40, 64).Bar().End())
      .BuildInto(doc);
  // Part 4 has 384 ticks in each of its two measures, the second from a single whole note of 128 *
  // 3. Part 1 has only an empty staff, and 0 and 17 lie outside the 16 parts, so none of them is
  // found.
  EXPECT_EQ(PartRangeTick(doc, 4, 2).ticks, 768);
  EXPECT_EQ(PartRangeTick(doc, 6, 1).ticks, 192);
  EXPECT_FALSE(PartRangeTick(doc, 1, 1).found);
  EXPECT_FALSE(PartRangeTick(doc, 0, 1).found);
  EXPECT_FALSE(PartRangeTick(doc, 17, 1).found);
  // The lowest part with content decides: part 4 gives 384, where part 6 would give 192.
  EXPECT_EQ(FirstUsedPartTick(doc, 1).ticks, 384);

  Document empty;
  DocBuilder().BuildInto(empty);
  EXPECT_FALSE(FirstUsedPartTick(empty, 1).found);
}

TEST(Measures, PreviousClefAndKey) {
  const Bytes b = StreamBuilder().Clef(6).Key(2, 2).N(0x40, 32).Clef(0 + 8).Key(1, 1).N(0x40, 32).End();
  const StreamView s = ViewOf(b);
  const Pos first_note = 4 + 9, second_clef = first_note + 9, second_note = second_clef + 4 + 6;
  struct Case { Pos at; Pos lower; uint8_t clef; KeySignature key; };
  // The search goes backwards from just before the position and no further than the lower bound.
  // An event at the position itself does not count, and clef 0 and key {0, 0} stand in when
  // nothing is found. With the bound one byte past the second clef, that clef is missed but the
  // key behind it is still found.
  const Case cases[] = {
      {0, 0, 0, {0, 0}},                   {first_note, 0, 6, {2, 2}},
      {second_clef, 0, 6, {2, 2}},         {second_note, 0, 8, {1, 1}},
      {second_note, second_clef + 1, 0, {1, 1}}, {second_note + 500, 0, 8, {1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindPrevClef(s, c.lower, c.at), c.clef) << c.at;
    EXPECT_EQ(FindPrevKeySignature(s, c.lower, c.at), c.key) << c.at;
  }
}

TEST(Measures, SkipsToNotesRestsAndBars) {
  const Bytes b = StreamBuilder()
                      .Bar(0x00)
                      .Raw({EV_GRACE_NOTE, 0x40, 0, 0, 0, 15})
                      .Raw({EV_DYNAMIC, 4, 0x40, 0x40})
                      .Bar(0x78)
                      .N(0x40, 32)
                      .Bar()
                      .Rest(0x12)
                      .Step(32)
                      .End();
  const StreamView s = ViewOf(b);
  const Pos grace = 3, mid_bar = 13, note = 16, bar = 25, rest = 28, end = 37;
  struct Case { Pos from; Pos note_or_rest; Pos note_or_bar; };
  // Both skips stay put if the event at the start already fits. The first accepts a grace note;
  // the second passes it, and also the bars that do not count, but stops at a rest as well as at a
  // note or counting bar.
  const Case cases[] = {{0, grace, note}, {grace, grace, note}, {mid_bar, note, note}, {note + 4, rest, bar},
                        {bar + 3, rest, rest}, {rest + 4, end, end}, {end, end, end}};
  for (const Case& c : cases) {
    EXPECT_EQ(SkipToNoteOrRest(s, c.from), c.note_or_rest) << c.from;
    EXPECT_EQ(SkipToNoteOrBar(s, c.from), c.note_or_bar) << c.from;
  }
  EXPECT_TRUE(IsReplayMark(s, rest));
  EXPECT_FALSE(IsReplayMark(s, note));
  const Bytes tuplet_replay = StreamBuilder().TupletRest(0x1C).End();
  EXPECT_TRUE(IsReplayMark(ViewOf(tuplet_replay), 0));
  const Bytes plain_rest = StreamBuilder().Rest(0x01).End();
  EXPECT_FALSE(IsReplayMark(ViewOf(plain_rest), 0));
}

}  // namespace
}  // namespace melodar::doc
