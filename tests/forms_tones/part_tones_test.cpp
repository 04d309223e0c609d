// The document side of a part's tone: measures and ticks on the first staff, the tone in
// effect, deleting and inserting the tone changes of a tick, the neighbouring changes and the
// start tone, on small documents with a recording MIDI device.
#include <gtest/gtest.h>

#include "core/doc/edit.h"
#include "core/doc/song_header.h"
#include "forms/tones/part_tones.h"
#include "tests/forms_tones/tone_test_support.h"

namespace melodar::forms {
namespace {

using testing::Bytes;

constexpr int kPart = 2;  // channel index; MIDI channel 3
constexpr uint32_t kBar = 384;

struct PartTonesTest : ToneFixture {
  PartTones tones{document, sender, kPart};
  doc::UndoCursor at{};
  void Build(const std::vector<TimedEvent>& events, uint32_t end = 4 * kBar, Tone start = {1, 2, 3}) {
    BuildPart(0, kPart, events, end, 4, start);
    Sent();
  }
  std::vector<uint8_t> Snapshot() const { return {document.Bytes().begin(), document.Bytes().end()}; }
};

TEST_F(PartTonesTest, ToneInEffectAppliesChangesUpToTheTick) {
  Build({{0, Prog(5)}, {kBar, Msb(8)}, {kBar, Lsb(3)}, {2 * kBar, Prog(9, 7)}, {2 * kBar, Volume(100)}});
  struct Case { uint32_t tick; Tone tone; };
  const std::vector<Case> cases = {
      {0, {5, 2, 3}},  // a program change at tick 0 wins over the set-up
      {kBar - 1, {5, 2, 3}},
      {kBar, {5, 8, 3}},
      {2 * kBar, {9, 8, 3}},  // the channel nibble is not compared
      {100000, {9, 8, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(tones.ToneInEffectAt(c.tick, {1, 2, 3}), c.tone) << c.tick;
  EXPECT_EQ(tones.GetPartInitialTone(), (Tone{1, 2, 3}));
}

TEST_F(PartTonesTest, DeleteRemovesOnlyTheToneChangesOfTheTick) {
  Build({{100, Prog(1)}, {kBar, Msb(1)}, {kBar, Volume(90)}, {kBar, Prog(4, 9)}, {500, Volume(9)}});
  BeginUndoStep(document);
  EXPECT_EQ(tones.DeleteToneChangesAt(kBar, at), doc::EditOutcome::kDone);
  EXPECT_EQ(Events(kPart), (std::vector<TimedEvent>{{100, Prog(1)}, {kBar, Volume(90)}, {500, Volume(9)}}));
  EXPECT_EQ(EndTick(kPart), 4 * kBar);
  EXPECT_EQ(tones.DeleteToneChangesAt(kBar, at), doc::EditOutcome::kNothing);
  EXPECT_EQ(tones.DeleteToneChangesAt(101, at), doc::EditOutcome::kNothing);
  EXPECT_TRUE(doc::Undo(document).has_value());
  EXPECT_EQ(Events(kPart).size(), 5u);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(PartTonesTest, InsertPutsThreeRecordsAfterThoseAtTheTickAndSends) {
  Build({{kBar, Volume(90)}, {400, Volume(2)}});
  EXPECT_EQ(tones.InsertToneChangesAt(kBar, {7, 1, 2}, at), doc::EditOutcome::kDone);
  const std::vector<TimedEvent> once = {{kBar, Volume(90)}, {kBar, Msb(1, kPart)}, {kBar, Lsb(2, kPart)},
                                        {kBar, Prog(7, kPart)}, {400, Volume(2)}};
  EXPECT_EQ(Events(kPart), once);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0xB2, 0x00, 1}, {0xB2, 0x20, 2}, {0xC2, 7}}));
  // A second insert without a delete adds three more after those.
  EXPECT_EQ(tones.InsertToneChangesAt(kBar, {9, 0, 0}, at), doc::EditOutcome::kDone);
  auto twice = once;
  twice.insert(twice.begin() + 4, {{kBar, Msb(0, kPart)}, {kBar, Lsb(0, kPart)}, {kBar, Prog(9, kPart)}});
  EXPECT_EQ(Events(kPart), twice);
  // Replace removes all six and leaves exactly three.
  EXPECT_EQ(tones.ReplaceToneChangesAt(kBar, {3, 4, 5}, at), doc::EditOutcome::kDone);
  EXPECT_EQ(Events(kPart), (std::vector<TimedEvent>{{kBar, Volume(90)}, {kBar, Msb(4, kPart)}, {kBar, Lsb(5, kPart)},
                                                    {kBar, Prog(3, kPart)}, {400, Volume(2)}}));
  EXPECT_EQ(EndTick(kPart), 4 * kBar);
}

TEST_F(PartTonesTest, InsertPastTheEndChangesNothingButSends) {
  Build({{kBar, Volume(90)}}, 2 * kBar);
  const auto before = Snapshot();
  EXPECT_EQ(tones.InsertToneChangesAt(3 * kBar, {7, 1, 2}, at), doc::EditOutcome::kNothing);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Sent().size(), 3u);
  // At exactly the end of track the records go in front of it.
  EXPECT_EQ(tones.InsertToneChangesAt(2 * kBar, {7, 1, 2}, at), doc::EditOutcome::kDone);
  EXPECT_EQ(Events(kPart).back(), (TimedEvent{2 * kBar, Prog(7, kPart)}));
  EXPECT_EQ(EndTick(kPart), 2 * kBar);
}

// No byte of 0x80 or more goes into the document or a MIDI message.
TEST_F(PartTonesTest, ValuesAbove127AreRefused) {
  Build({{kBar, Prog(1)}});
  const auto before = Snapshot();
  for (Tone t : {Tone{0x80, 0, 0}, Tone{0, 0xFF, 0}, Tone{0, 0, 0xFF}}) {
    EXPECT_EQ(tones.InsertToneChangesAt(kBar, t, at), doc::EditOutcome::kRefused);
    EXPECT_EQ(tones.ReplaceToneChangesAt(kBar, t, at), doc::EditOutcome::kRefused);
    EXPECT_FALSE(tones.SetStartTone(t));
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(PartTonesTest, NeighbouringToneChanges) {
  Build({{100, Prog(1)}, {kBar, Msb(1)}, {500, Volume(3)}, {700, Prog(2)}}, 4 * kBar);
  struct Case { uint32_t tick, prev, next; };
  const std::vector<Case> cases = {
      {0, 0, 100},       {100, 0, 100},          {101, 100, kBar}, {kBar + 1, kBar, 700},  // the volume record is no tone change
      {700, kBar, 700}, {701, 700, 4 * kBar},   {100000, 700, 4 * kBar},  // the end may lie before the tick
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tones.PrevToneChangeTick(c.tick), c.prev) << c.tick;
    EXPECT_EQ(tones.NextToneChangeTick(c.tick), c.next) << c.tick;
  }
}

TEST_F(PartTonesTest, MeasuresAndTicksOnTheFirstStaff) {
  Build({});
  struct M { int n; TonePosition pos; };
  for (const M& m : std::vector<M>{{1, {0, 1}}, {0, {0, 1}}, {3, {2 * kBar, 3}}, {5, {4 * kBar, 5}}, {9, {4 * kBar, 5}}})
    EXPECT_EQ(tones.MeasureToTonePosition(m.n), m.pos) << m.n;
  struct T { uint32_t tick; int measure; };
  for (const T& t : std::vector<T>{{0, 1}, {kBar - 1, 1}, {kBar, 2}, {4 * kBar - 1, 4}, {4 * kBar, 5}, {99999, 5}})
    EXPECT_EQ(tones.MeasureOfTick(t.tick), t.measure) << t.tick;
}

TEST_F(PartTonesTest, StartToneIsWrittenInPlaceAndSent) {
  Build({{0, Prog(5)}});
  const auto events = Events(kPart);
  EXPECT_TRUE(tones.SetStartTone({10, 20, 30}));
  EXPECT_EQ(SetupTone(kPart), (Tone{10, 20, 30}));
  EXPECT_FALSE(document.IsModified());
  EXPECT_FALSE(document.History().CanUndo());
  EXPECT_EQ(Events(kPart), events);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0xB2, 0x00, 20}, {0xB2, 0x20, 30}, {0xC2, 10}}));
  EXPECT_EQ(SetupTone(kPart - 1), (Tone{}));
}

// A stream that breaks off, and parts that do not exist, end every walk without harm.
TEST_F(PartTonesTest, BrokenStreamsAndBadPartsAreHarmless) {
  testing::DocBuilder b;
  b.ChannelEvents(kPart + 1, {0x00, 0xC0, 0x05, 0x81, 0x80, 0x80, 0x80, 0x80, 0x00});
  MidiFixture::Build(b);
  Sent();
  EXPECT_EQ(tones.ToneInEffectAt(1000, {}), (Tone{5, 0, 0}));
  EXPECT_EQ(tones.NextToneChangeTick(1), 0u);
  EXPECT_EQ(tones.PrevToneChangeTick(1000), 0u);
  EXPECT_EQ(tones.DeleteToneChangesAt(5, at), doc::EditOutcome::kNothing);
  EXPECT_NE(tones.InsertToneChangesAt(5, {1, 1, 1}, at), doc::EditOutcome::kDone);
  for (int bad : {-1, 16, 1000}) {
    PartTones none(document, sender, bad);
    EXPECT_EQ(none.GetPartInitialTone(), (Tone{}));
    EXPECT_EQ(none.MeasureOfTick(100), 1);
    EXPECT_EQ(none.InsertToneChangesAt(0, {1, 1, 1}, at), doc::EditOutcome::kRefused);
    EXPECT_FALSE(none.SetStartTone({1, 1, 1}));
  }
}

// With too little room for the new records the old ones are not deleted either.
TEST_F(PartTonesTest, ReplaceWithoutRoomLeavesTheDocumentAsItWas) {
  Build({{kBar, Prog(1)}});
  const uint32_t length = document.Length();
  testing::TimedStreamBuilder timed;
  timed.Event(kBar, Prog(1)).EndAt(3 * kBar);
  // A filler section sized so that 12 bytes of room are left.
  auto build = [&](size_t filler) {
    testing::DocBuilder b;
    b.ChannelEvents(kPart + 1, timed.bytes());
    b.Section(16, 7, 3, doc::SEC_LYRIC_LINE, Bytes(filler, 0x20));
    MidiFixture::Build(b);
  };
  build(doc::kImageSize - length - 100);
  uint64_t room = 0;
  while (doc::HasRoomFor(document, room + 1)) ++room;
  build(doc::kImageSize - length - 100 + (room - 12));
  ASSERT_TRUE(doc::HasRoomFor(document, 10));
  ASSERT_FALSE(doc::HasRoomFor(document, 21));
  const auto before = Snapshot();
  EXPECT_EQ(tones.ReplaceToneChangesAt(kBar, {2, 2, 2}, at), doc::EditOutcome::kRefused);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace melodar::forms
