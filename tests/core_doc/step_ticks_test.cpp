#include "core/doc/step_ticks.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "core/doc/note_lengths.h"
#include "core/doc/score_stream.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::StreamBuilder;
using testing::ViewOf;

// A tuplet group of notes with these nominal lengths and count, closed by a D2 of `span`.
Bytes Group(const std::vector<int>& members, int count, int span) {
  StreamBuilder b;
  for (int m : members) b.TupletNote(0x40).TupletStep(m, count);
  return b.TupletEnd(span).End();
}

// The real ticks of every member, in stream order.
std::vector<int64_t> MemberTicks(const Bytes& b) {
  const StreamView s = ViewOf(b);
  std::vector<int64_t> out;
  for (Pos p = 0; s.At(p) != EV_END; p = SkipEvent(s, p))
    if (s.At(p) == EV_TUPLET_STEP) out.push_back(GetTupletStepTicks(s, p));
  return out;
}

TEST(TupletTicks, ExamplesShareTheSpanWithoutDrift) {
  struct Case {
    const char* name;
    std::vector<int> members;
    int count;
    int span;
    std::vector<int64_t> ticks;
  };
  const Case cases[] = {
      {"eighth triplet over a quarter", {16, 16, 16}, 3, 32, {32, 32, 32}},
      {"sixteenth quintuplet over a quarter", {8, 8, 8, 8, 8}, 5, 32, {19, 19, 19, 19, 20}},
      {"quarter and eighth of a triplet", {32, 16}, 3, 32, {64, 32}},
      {"sixteenth septuplet over a quarter", {8, 8, 8, 8, 8, 8, 8}, 7, 32, {13, 14, 14, 13, 14, 14, 14}},
      {"count 0 read as 1", {32}, 0, 32, {96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ticks = MemberTicks(Group(c.members, c.count, c.span));
    EXPECT_EQ(ticks, c.ticks);
  }
}

TEST(TupletTicks, RandomFilledGroupsAddUpToTheSpan) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 2000; ++trial) {
    const int span = std::uniform_int_distribution<int>(1, 256)(rng);
    const int count = std::uniform_int_distribution<int>(1, 31)(rng);
    int left = TupletNominalSpan(span, count);
    std::vector<int> members;
    while (left > 0) {
      const int m = std::min(left, std::uniform_int_distribution<int>(1, 64)(rng));
      members.push_back(m);
      left -= m;
    }
    if (members.size() > 200) continue;
    const auto ticks = MemberTicks(Group(members, count, span));
    ASSERT_EQ(ticks.size(), members.size());
    EXPECT_EQ(std::accumulate(ticks.begin(), ticks.end(), int64_t{0}), LengthToTicks(span))
        << "span " << span << " count " << count;
    const double scale = double(span) / TupletNominalSpan(span, count);
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], 3 * members[i] * scale, 1.0);
  }
}

TEST(TupletTicks, OverfilledAndUnderfilledGroupsStaySane) {
  // Members holding more or less than the nominal span keep their scaled lengths; none turns
  // negative, and the group lasts correspondingly longer or shorter than its span.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 2000; ++trial) {
    const int span = std::uniform_int_distribution<int>(1, 256)(rng);
    const int count = std::uniform_int_distribution<int>(1, 12)(rng);
    const int nominal = TupletNominalSpan(span, count);
    std::vector<int> members(std::uniform_int_distribution<int>(1, 24)(rng));
    for (int& m : members) m = std::uniform_int_distribution<int>(1, 256)(rng);
    const int total = std::accumulate(members.begin(), members.end(), 0);
    const auto ticks = MemberTicks(Group(members, count, span));
    const double scale = double(span) / nominal;
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_GE(ticks[i], 0);
      EXPECT_NEAR(ticks[i], 3 * members[i] * scale, 1.0);
    }
    EXPECT_NEAR(std::accumulate(ticks.begin(), ticks.end(), int64_t{0}), 3.0 * total * scale, 1.0);
  }
}

TEST(TupletTicks, ShownNoteValueAndOpenGroups) {
  // Members shown as eighths (b3 = 15) with nominal lengths 16: the shown value scales alike.
  const Bytes shown{EV_TUPLET_NOTE, 0x40, 0, 0, EV_TUPLET_STEP, 15, 0x20, 15, 0x40, 3,
                    EV_TUPLET_NOTE, 0x40, 0, 0, EV_TUPLET_STEP, 15, 0x20, 7, 0x40, 3,
                    EV_TUPLET_NOTE, 0x40, 0, 0, EV_TUPLET_STEP, 15, 0x20, 0, 0x40, 3, EV_TUPLET_END, 31, 0, 0x40, 0x40, EV_END};
  const StreamView s = ViewOf(shown);
  EXPECT_EQ(GetTupletNoteValueTicks(s, 4), 32);
  EXPECT_EQ(GetTupletNoteValueTicks(s, 14), 16);
  EXPECT_EQ(GetTupletNoteValueTicks(s, 24), 32);
  EXPECT_EQ(GetTupletNoteValueTicks(s, 0), 0);  // not a D4

  // A group that is never closed lasts its nominal lengths; so does one cut by the section end.
  const Bytes open = StreamBuilder().TupletNote(0x40).TupletStep(16, 3).TupletNote(0x40).TupletStep(8, 3).End();
  EXPECT_EQ(GetTupletStepTicks(ViewOf(open), 4), 48);
  Bytes cut = StreamBuilder().TupletNote(0x40).TupletStep(16, 3).TupletEnd(32);
  cut.resize(cut.size() - 3);  // the D2 loses its span byte 2
  EXPECT_EQ(GetTupletStepTicks(ViewOf(cut), 4), 48);
}

TEST(StepTicksSums, ColumnEndsAndStepTicks) {
  // Quarter, triplet group over a quarter, half; a bar line between.
  const Bytes b = StreamBuilder()
                      .N(0x40, 32)
                      .Bar()
                      .TupletNote(0x40).TupletStep(16, 3)
                      .TupletNote(0x40).TupletStep(16, 3)
                      .TupletNote(0x40).TupletStep(16, 3)
                      .TupletEnd(32)
                      .N(0x40, 64)
                      .End();
  const StreamView s = ViewOf(b);
  EXPECT_EQ(StepTicks(s, 4), 96);
  EXPECT_EQ(StepTicks(s, 9), 0);
  EXPECT_EQ(ColumnEndTicks(s, 4), 96);
  EXPECT_EQ(GetStepTicks(s, 16), 32);
  EXPECT_EQ(ColumnEndTicks(s, 16), 0);  // a member is no column of its own
  EXPECT_EQ(TicksToStreamEnd(s, 0), 96 + 96 + 192);
  EXPECT_EQ(TicksBetween(s, 0, static_cast<Pos>(b.size())), 96 + 96 + 192);  // members, not the D2
  EXPECT_EQ(TicksBetween(s, 0, 16), 96);  // the bound itself is not counted
  EXPECT_EQ(TicksBetween(s, 0, 17), 128);
  EXPECT_EQ(NoteValueTicks(ViewOf(StreamBuilder().Step(48, 32).End()), 0), 96);
}

}  // namespace
}  // namespace melodar::doc
