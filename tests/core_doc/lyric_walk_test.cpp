/*
 * Checks the two walks that match lyrics to notes: one over a staff's events, counting the slots
 * that take a syllable or stay empty, and one over a lyric line, whose syllables are separated by
 * TAB bytes. Streams are built or written out as bytes and wrapped in a view, and results are
 * compared as offsets into it. The text walk must also keep two-byte characters whole and stop at
 * the terminator or the section's end.
 */
#include "core/doc/lyric_walk.h"

#include <gtest/gtest.h>

#include "core/doc/directory.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;
using testing::ViewOf;

TEST(SyllableSlots, KindsByEvent) {
  struct Case { Bytes event; SlotKind kind; int nudge; };
  // The nudge is the step's fifth byte minus 0x40, so 0x43 gives 3 and 0x3E gives -2; without that
  // byte it is 0. The two clefs differ only in their value, yet 6 makes an empty slot and 14 makes
  // none.
  const Case cases[] = {
      {{EV_STEP, 31, 0x20, 0, 0x43}, SlotKind::kSyllable, 3},
      {{EV_TUPLET_STEP, 15, 0x20, 0, 0x3E, 3}, SlotKind::kSyllable, -2},
      {{EV_STEP, 31, 0x20}, SlotKind::kSyllable, 0},  // no nudge byte
      {{EV_SPACE, 1, 2}, SlotKind::kEmpty, 0},
      {{EV_CLEF, 6, 0x40, 0x40}, SlotKind::kEmpty, 0},
      {{EV_CLEF, 14, 0x40, 0x40}, SlotKind::kNone, 0},
      {{EV_TIME_SIGNATURE, 3, 4}, SlotKind::kEmpty, 0},
      {{EV_BAR_LINE, 0x40, 0}, SlotKind::kEmpty, 0},
      {{EV_KEY_SIGNATURE, 1, 1}, SlotKind::kEmpty, 0},
      {{EV_TUPLET_END, 31, 0, 0x40, 0x40}, SlotKind::kNone, 0},
      {{EV_NOTE, 0x40, 0, 0}, SlotKind::kNone, 0},
      {{EV_KEY_ACCIDENTAL, 68, 1}, SlotKind::kNone, 0},
  };
  for (const Case& c : cases) {
    const SyllableSlot slot = GetSyllableSlot(ViewOf(c.event), 0);
    EXPECT_EQ(slot.kind, c.kind) << std::hex << int(c.event[0]);
    EXPECT_EQ(slot.nudge, c.nudge) << std::hex << int(c.event[0]);
    EXPECT_EQ(slot.width, c.kind == SlotKind::kSyllable ? 4000 : 0);
  }
}

TEST(SyllableSlots, CountAndSkip) {
  // Slots: clef, key (with its accidentals), D0, D4 (with its D2), bar, D0.
  const Bytes b = StreamBuilder()
                      .Clef(0)
                      .Key(2, 1)
                      .N(0x40, 32)
                      .TupletNote(0x40).TupletStep(32, 3).TupletEnd(64)
                      .Bar()
                      .N(0x40, 32)
                      .End();
  const StreamView s = ViewOf(b);
  // Offsets add up from the event sizes: clef 4, key signature 3 plus two accidentals of 3, note
  // with step 4 + 5, tuplet group 4 + 6 + 5, bar 3. The tuplet group thus runs from 22 to 36.
  const Pos key = 4, note = 13, tuplet = 22, bar = 37, last = 40, end = 49;
  struct Case { Pos at; int count; };
  // Counts the slots that begin before the position, so a slot at the position itself is left out.
  // Positions behind the end give the full count.
  const Case counts[] = {{0, 0}, {key, 1}, {note, 2}, {tuplet, 3}, {bar, 4}, {last, 5}, {end, 6}, {end + 9, 6}};
  for (const Case& c : counts) EXPECT_EQ(CountSyllableSlots(s, c.at), c.count) << c.at;

  struct SkipCase { Pos from; int n; Pos to; int skipped; bool ended; };
  // A skip stops behind everything that belongs to the slot: past the key's accidentals at 13, and
  // past the tuplet end at 37. Skipping all 6 slots reaches the end without setting ended; only
  // asking for a seventh does.
  const SkipCase skips[] = {{0, 0, 0, 0, false},   {0, 1, key, 1, false}, {0, 2, note, 2, false},
                            {note, 1, tuplet, 1, false}, {tuplet, 1, bar, 1, false}, {0, 6, end, 6, false},
                            {0, 7, end, 6, true}};
  for (const SkipCase& c : skips) {
    const SlotSkip r = SkipSyllableSlots(s, c.from, c.n);
    EXPECT_EQ(r.pos, c.to) << c.from << "+" << c.n;
    EXPECT_EQ(r.skipped, c.skipped);
    EXPECT_EQ(r.ended, c.ended);
  }
}

// "ab" TAB 0x82 0xA0 (one Shift-JIS character) TAB 0x0E 0x93 (a stored pair) "c" TAB TAB 0xFF.
const Bytes kText{'a', 'b', 0x09, 0x82, 0xA0, 0x09, 0x0E, 0x93, 'c', 0x09, 0x09, 0xFF};

TEST(LyricText, Items) {
  const StreamView t = ViewOf(kText);
  struct IndexCase { Pos at; std::optional<SyllableRef> ref; };
  // A TAB belongs to the syllable before it, so offset 2 is still syllable 0. The terminator after
  // the last TAB counts as one more, empty syllable, number 4 at offset 11.
  const IndexCase indexes[] = {{0, SyllableRef{0, 0}}, {2, SyllableRef{0, 0}}, {3, SyllableRef{1, 3}},
                               {8, SyllableRef{2, 6}}, {10, SyllableRef{3, 10}}, {11, SyllableRef{4, 11}},
                               {12, std::nullopt}, {40, std::nullopt}};
  for (const IndexCase& c : indexes) EXPECT_EQ(GetSyllableIndex(t, 0, c.at), c.ref) << c.at;

  struct FindCase { int index; std::optional<SyllableSpan> span; };
  // Span lengths include the closing TAB: syllable 2 is the stored pair, "c" and the TAB, 4 bytes.
  // Syllable 3 is a TAB alone and syllable 4 has length 0.
  const FindCase finds[] = {{0, SyllableSpan{0, 3}}, {1, SyllableSpan{3, 3}}, {2, SyllableSpan{6, 4}},
                            {3, SyllableSpan{10, 1}}, {4, SyllableSpan{11, 0}}, {5, std::nullopt}};
  for (const FindCase& c : finds) EXPECT_EQ(FindSyllable(t, 0, c.index), c.span) << c.index;
  EXPECT_EQ(SkipSyllables(t, 3, 2), Pos{10});
  EXPECT_EQ(SkipSyllables(t, 3, 9), std::nullopt);
  EXPECT_EQ(GetSyllableLength(t, 6), 4u);
}

TEST(LyricText, Characters) {
  struct UnitCase { uint8_t b; bool two; };
  // The values test both edges of the Shift-JIS lead byte ranges, 0x81 to 0x9F and 0xE0 to 0xFC;
  // 0x0E opens a stored pair.
  const UnitCase units[] = {{0x0E, true}, {0x81, true}, {0x9F, true}, {0xA0, false}, {0xDF, false},
                            {0xE0, true}, {0xFC, true}, {0xFD, false}, {0x09, false}, {'a', false}, {0x80, false}};
  for (const UnitCase& c : units) EXPECT_EQ(IsLyricTwoByteUnit(c.b), c.two) << std::hex << int(c.b);

  const StreamView t = ViewOf(kText);
  // Character starts: 0 1 2 3 5 6 8 9 10 11(end). From inside a character the walk reads a new one
  // (0x93 is a lead byte): callers align first.
  struct Case { Pos at; Pos next; Pos align; };
  const Case cases[] = {{0, 1, 0}, {2, 3, 2}, {3, 5, 3}, {4, 5, 3}, {6, 8, 6}, {7, 9, 6}, {8, 9, 8}, {11, 11, 11}};
  for (const Case& c : cases) {
    EXPECT_EQ(NextLyricChar(t, c.at), c.next) << c.at;
    // Offsets 4 and 7 are second bytes and go back to 3 and 6. From 7 the step above would take
    // 0x93 and "c" as one character and land on 9.
    EXPECT_EQ(AlignLyricChar(t, c.at), c.align) << c.at;
  }
}

TEST(LyricText, LeadByteBeforeASeparatorOrTheEndStandsAlone) {
  const Bytes b{0x82, 0x09, 'x', 0x0E, 0xFF, 0xFF};
  const StreamView t = ViewOf(b);
  EXPECT_EQ(NextLyricChar(t, 0), 1u);
  EXPECT_EQ(NextLyricChar(t, 3), 4u);
  EXPECT_EQ(NextLyricChar(t, 4), 4u);  // the terminator
  EXPECT_EQ(AlignLyricChar(t, 5), 4u);
  // A text without terminator ends at its section end.
  Document doc;
  DocBuilder()
      .Section(1, 5, 0, SEC_LYRIC_LINE, {'a', 0x09, 0x81})
      .Section(1, 5, 1, SEC_LYRIC_LINE, {'z', 0x09, 'z', 0x09, 0xFF})
      .BuildInto(doc);
  // The line ends with a lead byte and the next line follows with "z". The walk must stop at the
  // section's end, one byte on, and not take that "z" as the second half.
  const StreamView line = EntryStream(doc, DirEntryAddress(1, 5, 0));
  EXPECT_EQ(NextLyricChar(line, line.begin() + 2), line.begin() + 3);
  EXPECT_EQ(FindSyllable(line, line.begin(), 2), std::nullopt);
  EXPECT_EQ(FindSyllable(line, line.begin(), 1), (SyllableSpan{line.begin() + 2, 1}));
}

}  // namespace
}  // namespace melodar::doc
