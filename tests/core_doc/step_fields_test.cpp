/*
 * Checks the getters, setters and searches for the fields packed into step, tuplet step and tuplet
 * end events. Setters work in place on the bytes, return false and change nothing when the event
 * or value does not suit, and otherwise touch only their own bits. Getters read through a stream
 * view and answer with nullopt or a neutral value for an event that lacks the field. Searches run
 * forward from a position and stop at EV_END or the end of the stream.
 */
#include "core/doc/step_fields.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/doc/directory.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;
using testing::ViewOf;

TEST(StepLength, EncodeAndDecodeAtTheEdges) {
  struct Case { int length; uint8_t b1; uint8_t bit7; };
  // The length is stored less 1: the low seven bits in b1 and the eighth in bit 0 of b2. 129 is
  // stored as 128, so b1 is 0 and the bit is 1. This gives a range of 1 to 256.
  const Case cases[] = {{1, 0x00, 0}, {2, 0x01, 0}, {128, 0x7F, 0}, {129, 0x00, 1}, {255, 0x7E, 1}, {256, 0x7F, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(EncodeStepLength(c.length), (std::array<uint8_t, 2>{c.b1, c.bit7}));
    Bytes b = StreamBuilder().Step(5).End();
    ASSERT_TRUE(SetStepLength(b, 0, c.length));
    EXPECT_EQ(b[1], c.b1);
    EXPECT_EQ(b[2], 0x20 | c.bit7);  // the stem-adjust bits are kept
    EXPECT_EQ(GetStepLength(ViewOf(b), 0), c.length);
  }
}

TEST(StepLength, EveryLengthRoundTripsThroughStepAndTupletStep) {
  for (int length = 1; length <= 256; ++length) {
    // The step takes five bytes, so the tuplet step starts at 5 and its b2 is b[7], the byte
    // checked below.
    Bytes b = StreamBuilder().Raw({EV_STEP, 0, 0x7F, 0x11, 0x40}).Raw({EV_TUPLET_STEP, 0, 0x60, 0, 0x40, 3}).End();
    ASSERT_TRUE(SetStepLength(b, 0, length));
    ASSERT_TRUE(SetTupletStepLength(b, 5, length));
    const StreamView s = ViewOf(b);
    EXPECT_EQ(GetStepLength(s, 0), length);
    EXPECT_EQ(GetTupletStepLength(s, 5), length);
    EXPECT_EQ(b[2] & 0x7E, 0x7E);  // other bits of b2 kept
    EXPECT_EQ(b[7] & 0x7E, 0x60);
    // Apart from the event codes, bytes have to stay below 0x80, which is why the eighth bit of
    // the length lives in another byte.
    for (uint8_t byte : b) EXPECT_TRUE(byte < 0x80 || byte == EV_STEP || byte == EV_TUPLET_STEP || byte == EV_END);
  }
}

TEST(StepSetters, RefuseWhatTheFieldCannotHoldOrIsNotTheirs) {
  Bytes b = StreamBuilder().Step(32).TupletStep(16, 3).Raw({EV_STEP, 0x1F}).Note(0x40).End();
  const Bytes before = b;
  // Offsets follow from the event sizes: five bytes for the step, six for the tuplet step, then a
  // step cut to two bytes and a note. The cut step has no b2, so half of a length could be
  // written; the setter has to refuse before it writes.
  const Pos d0 = 0, d4 = 5, short_d0 = 11, note = 13;
  EXPECT_FALSE(SetStepLength(b, d0, 0));
  EXPECT_FALSE(SetStepLength(b, d0, 257));
  EXPECT_FALSE(SetStepLength(b, d4, 8));        // a D0 setter on a D4
  EXPECT_FALSE(SetTupletStepLength(b, d0, 8));  // and the other way round
  EXPECT_FALSE(SetStepLength(b, short_d0, 8));  // the step has no b2
  EXPECT_FALSE(ResetStepNudge(b, short_d0));
  EXPECT_FALSE(SetStepNudge(b, note, 3));
  EXPECT_FALSE(SetStepLength(b, static_cast<Pos>(b.size()) + 10, 8));
  EXPECT_EQ(b, before);
}

TEST(StepSetters, EachChangesOnlyItsBits) {
  using Setter = std::function<bool(std::span<uint8_t>, Pos)>;
  struct Case {
    const char* name;
    Setter set;
    bool tuplet;
    uint32_t byte;
    uint8_t from;
    uint8_t to;
    bool serves_both = false;  // serves D0 and D4
  };
  // The values show the packing. In b2, 0x40 is the centred flag and bits 2 to 5 hold the stem
  // adjustment plus 8: +3 is 11, or 0x2C, which turns 0x41 into 0x6D, and a reset stores 8, or
  // 0x20. In b4 the nudge is stored plus 64, so -64 becomes 0.
  const Case cases[] = {
      {"centred", SetStepCentred, false, 2, 0x21, 0x61},
      {"uncentred", ClearStepCentred, false, 2, 0x7F, 0x3F},
      {"stem reset", ResetStepStemAdjust, false, 2, 0x7D, 0x61},
      {"note value", ClearStepNoteValue, false, 3, 0x17, 0x00},
      {"nudge reset", ResetStepNudge, false, 4, 0x45, 0x40},
      {"tuplet centred", SetTupletStepCentred, true, 2, 0x21, 0x61},
      {"tuplet uncentred", ClearTupletStepCentred, true, 2, 0x7F, 0x3F},
      {"tuplet stem reset", ResetTupletStepStemAdjust, true, 2, 0x7D, 0x61},
      {"tuplet note value", ClearTupletStepNoteValue, true, 3, 0x17, 0x00},
      {"tuplet nudge reset", ResetTupletStepNudge, true, 4, 0x45, 0x40},
      {"nudge +5", [](std::span<uint8_t> i, Pos p) { return SetStepNudge(i, p, 5); }, false, 4, 0x40, 0x45, true},
      {"nudge -64", [](std::span<uint8_t> i, Pos p) { return SetStepNudge(i, p, -64); }, true, 4, 0x40, 0x00, true},
      {"stem +3", [](std::span<uint8_t> i, Pos p) { return SetStemAdjust(i, p, 3); }, false, 2, 0x41, 0x6D, true},
      {"stem -8", [](std::span<uint8_t> i, Pos p) { return SetStemAdjust(i, p, -8); }, true, 2, 0x7F, 0x43, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One buffer suits both codes: for a plain step, the byte at 5 lies behind the event and must
    // come through unchanged too.
    Bytes b{c.tuplet ? EV_TUPLET_STEP : EV_STEP, 0x0F, 0x20, 0x00, 0x40, 0x03, EV_END};
    b[c.byte] = c.from;
    Bytes expected = b;
    expected[c.byte] = c.to;
    ASSERT_TRUE(c.set(b, 0));
    EXPECT_EQ(b, expected);
    // The setter of the other code refuses.
    b[0] = c.tuplet ? EV_STEP : EV_TUPLET_STEP;
    EXPECT_EQ(c.set(b, 0), c.serves_both);
  }
}

TEST(StepFields, Getters) {
  // D0 len 24 shown 16 centred stem +2 nudge -3; D4 nominal 16 shown 12 count 0; D2 span 32.
  const Bytes b{EV_STEP, 23, 0x68, 15, 0x3D, EV_TUPLET_STEP, 15, 0x20, 11, 0x47, 0, EV_TUPLET_END, 31, 0, 0x40, 0x40,
                EV_NOTE, 0x40, 0, 0, EV_END};
  const StreamView s = ViewOf(b);
  const Pos d0 = 0, d4 = 5, d2 = 11, note = 16;
  // The stored bytes decode as 23 + 1 = 24 for the length and 0x3D - 0x40 = -3 for the nudge. In
  // b2, 0x68 is the centred flag plus 0x28, which is 10 in the stem field and means +2.
  EXPECT_EQ(GetStepLength(s, d0), 24);
  EXPECT_EQ(GetStepLength(s, d4), std::nullopt);
  EXPECT_EQ(GetTupletStepLength(s, d4), 16);
  EXPECT_EQ(GetTupletSpan(s, d2), 32);
  EXPECT_EQ(GetStepEventLength(s, d2), 32);
  // A tuplet end has a span but is not a step, so GetAnyStepLength refuses it while
  // GetStepEventLength above accepts it.
  EXPECT_EQ(GetAnyStepLength(s, d2), std::nullopt);
  EXPECT_EQ(GetAnyStepLength(s, d4), 16);
  EXPECT_EQ(GetNoteValueLength(s, d0), 16);
  EXPECT_EQ(GetTupletNoteValueLength(s, d4), 12);
  EXPECT_EQ(GetExplicitNoteValue(s, d0), (ExplicitNoteValue{16, true}));
  EXPECT_EQ(GetExplicitNoteValue(s, d2), std::nullopt);
  EXPECT_TRUE(IsCentredRestStep(s, d0));
  EXPECT_FALSE(IsCentredRestStep(s, d4));
  EXPECT_EQ(GetStemAdjust(s, d0), 2);
  EXPECT_EQ(GetStemAdjust(s, d4), 0);
  EXPECT_EQ(GetStemAdjust(s, note), 0);
  EXPECT_EQ(GetStepNudge(s, d0), -3);
  EXPECT_EQ(GetStepNudge(s, d4), 7);
  EXPECT_EQ(GetStepNudge(s, d2), 0);
  EXPECT_EQ(GetTupletCount(s, d4), 1);  // a count of 0 is taken as 1
  EXPECT_EQ(GetTupletCount(s, d0), 1);

  const Bytes plain = StreamBuilder().Step(24).End();
  EXPECT_EQ(GetNoteValueLength(ViewOf(plain), 0), 24);  // b3 = 0: the length
  // A b3 of 0 decodes to 0 + 1 = 1 with the flag false, so callers have to look at the flag before
  // using the value.
  EXPECT_EQ(GetExplicitNoteValue(ViewOf(plain), 0), (ExplicitNoteValue{1, false}));
}

TEST(StepSeeks, StopAtTheEndAndFindFromThePosition) {
  // Event sizes of 4, 4, 6, 5 and 4 put the tuplet step at 8, the tuplet end at 14 and the step at
  // 23.
  const Bytes b = StreamBuilder().Clef(0).Note(0x40).TupletStep(16, 3).TupletEnd(32).Note(0x41).Step(32).End();
  const Bytes after_end = StreamBuilder().Note(0x40).End().Step(32).TupletStep(8, 3).TupletEnd(16);
  using Seek = std::optional<Pos> (*)(const StreamView&, Pos);
  struct Case {
    const char* name;
    Seek seek;
    const Bytes* stream;
    Pos from;
    std::optional<Pos> expected;
  };
  // An event at the starting position itself counts as found, as the row from 23 shows. A search
  // from 14 does not look back to the tuplet step at 8.
  const Case cases[] = {
      {"step", SeekStep, &b, 0, Pos{23}},
      {"any step", SeekAnyStep, &b, 0, Pos{8}},
      {"tuplet step", SeekTupletStep, &b, 0, Pos{8}},
      {"tuplet end", SeekTupletEnd, &b, 0, Pos{14}},
      {"step at the position", SeekStep, &b, 23, Pos{23}},
      {"tuplet step after the group", SeekTupletStep, &b, 14, std::nullopt},
      {"step past EV_END", SeekStep, &after_end, 0, std::nullopt},
      {"any step past EV_END", SeekAnyStep, &after_end, 0, std::nullopt},
      {"tuplet end past EV_END", SeekTupletEnd, &after_end, 0, std::nullopt},
      {"outside the stream", SeekStep, &b, 1000, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.seek(ViewOf(*c.stream), c.from), c.expected) << c.name;

  const StreamView s = ViewOf(b);
  // The first step of either sort decides: from 0 that is the tuplet step of 16, from 15 the plain
  // step of 32.
  EXPECT_EQ(SeekStepLength(s, 0), 16);
  EXPECT_EQ(SeekNoteValueLength(s, 15), 32);
  EXPECT_EQ(SeekStepLength(ViewOf(after_end), 0), std::nullopt);
  // When nothing is found, nudge and stem adjustment give 0, while length and note value give
  // nullopt.
  EXPECT_EQ(SeekStepNudge(ViewOf(after_end), 0), 0);
  EXPECT_EQ(SeekStemAdjust(ViewOf(after_end), 0), 0);
  EXPECT_EQ(SeekExplicitNoteValue(ViewOf(after_end), 0), std::nullopt);
}

TEST(StepSeeks, DoNotRunIntoTheNextSection) {
  // Part 1's stream has no terminator and no step; part 2's stream starts with one.
  Document doc;
  DocBuilder().Staff(1, StreamBuilder().Note(0x40)).Staff(2, StreamBuilder().Step(32).End()).BuildInto(doc);
  const StreamView s = EntryStream(doc, GetPartEntry(1));
  // Part 2's opening step directly follows in this test's reasoning, so a search not bounded by
  // the view could return it as part 1's.
  EXPECT_EQ(SeekStep(s, s.begin()), std::nullopt);
  EXPECT_EQ(SeekAnyStep(s, s.begin()), std::nullopt);
  EXPECT_EQ(SeekStepLength(s, s.begin()), std::nullopt);
}

}  // namespace
}  // namespace melodar::doc
