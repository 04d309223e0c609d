/*
 * Runs single edits on small staff streams and compares the resulting bytes with a stream built by
 * hand. The edits clear measure ranges, turn notes into rests, and insert or delete key
 * signatures. Where undo or a refusal matters, the test resets the undo history, takes a copy of
 * the whole image, edits, and then expects that image back or untouched. Sections are looked up
 * through their directory entry, so the helpers still find the staff after its length has changed.
 */
#include "core/doc/structure_edit.h"

#include <gtest/gtest.h>

#include "core/doc/directory.h"
#include "core/doc/validate.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

constexpr UndoCursor kAt{};
// This is the address of the directory entry, not of the stream. It depends only on the three
// indexes and so holds for each document built here.
const Pos kStaff = DirEntryAddress(1, 1, 0);

Bytes StaffBytes(const Document& doc, Pos entry = kStaff) {
  const Section s = EntrySection(doc, entry);
  return Bytes(doc.Image().begin() + s.begin, doc.Image().begin() + s.end);
}
// Comparing the whole image also shows changes outside the staff, which StaffBytes would miss.
Bytes Image(const Document& doc) { return Bytes(doc.Image().begin(), doc.Image().end()); }

// The mark opens measure 2 of the score, in front of its first note, where the start modes of a
// clear differ.
const Bytes kForte{EV_DYNAMIC, 0x07, 0x40, 0x40};

// Four measures: quarters; a mark, a chord and a half; a triplet, a rest and a half; a whole.
StreamBuilder Measure1(StreamBuilder b) { return b.Clef(0).N(64, 32).N(62, 32).N(60, 32).N(62, 32).Bar(); }
// Measure 4 also writes the terminator, so it has to come last. Both helpers take the builder by
// value and serve for the score and for the expected streams.
StreamBuilder Measure4(StreamBuilder b) { return b.N(64, 128).Bar().End(); }
// Each measure lasts 128 length units: 4 x 32, then 64 + 64, then a triplet of 32 with 32 + 64,
// then 128.
Bytes Score() {
  StreamBuilder b = Measure1(StreamBuilder());
  b.Raw(kForte).Note(60).Note(64).Step(64).N(62, 64).Bar();
  b.TupletNote(60).TupletStep(16, 3).TupletNote(62).TupletStep(16, 3).TupletNote(64).TupletStep(16, 3).TupletEnd(32);
  b.R(32).Note(60).Raw({0x64, 0x10, 0x03, 0x00}).Step(64).Bar();
  return Measure4(b);
}

// Measure 1 removed from its first note on: the clef stays.
Bytes ClefThenFromMeasure2() {
  Bytes want = StreamBuilder().Clef(0).bytes();
  const Bytes score = Score();
  // Measure 1 built alone, without a terminator, is exactly as long as the part of the score to
  // skip, so its size is the offset of measure 2.
  want.insert(want.end(), score.begin() + Measure1(StreamBuilder()).bytes().size(), score.end());
  return want;
}

TEST(ClearMeasureRange, ReplacingTurnsChordsAndTupletsIntoRestsAndKeepsBarsAndMarks) {
  Document doc;
  DocBuilder().Staff(1, Score()).BuildInto(doc);
  ResetUndo(doc);
  const Bytes before = Image(doc);
  // The first three values choose the staff, as in kStaff. Then come the first measure, the
  // measure to stop before, 0 for rests or 1 for deletion, and the start mode.
  ClearRequest req{1, 1, 0, 2, 4, 0, 0};
  BeginUndoStep(doc);
  ASSERT_EQ(ClearMeasureRange(doc, kAt, req), EditOutcome::kDone);
  // The start mode is written back as 1, whatever it was and also when the call does nothing.
  EXPECT_EQ(req.start_mode, 1);
  StreamBuilder want = Measure1(StreamBuilder());
  // A chord becomes one rest of its step's length, not one per note, and the triplet becomes a
  // single rest of its span, 32. Measures 2 and 3 thus still last 128 each.
  want.Raw(kForte).R(64).R(64).Bar().R(32).R(32).R(64).Bar();
  EXPECT_EQ(StaffBytes(doc), Bytes(Measure4(want)));
  EXPECT_TRUE(ValidateDocument(doc));
  ASSERT_TRUE(Undo(doc));
  EXPECT_EQ(Image(doc), before);
}

TEST(ClearMeasureRange, DeletingRemovesTheMeasuresWithTheirBarLines) {
  struct Case {
    const char* name;
    ClearRequest req;
    Bytes want;
  };
  // Measure 1 opens with a clef and measure 2 with the mark. The start modes show in whether these
  // bytes survive the deletion.
  const Case cases[] = {
      {"measures 2-3", {1, 1, 0, 2, 4, 1, 0}, Measure4(Measure1(StreamBuilder()))},
      {"start mode 2 keeps the mark before the first note",
       {1, 1, 0, 2, 4, 1, 2},
       Measure4(Measure1(StreamBuilder()).Raw(kForte))},
      {"start mode 1 acts like 0 after measure 1", {1, 1, 0, 2, 4, 1, 1}, Measure4(Measure1(StreamBuilder()))},
      {"start mode 1 in measure 1 starts at its first note", {1, 1, 0, 1, 2, 1, 1}, ClefThenFromMeasure2()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    DocBuilder().Staff(1, Score()).BuildInto(doc);
    // The call writes to its request, so each run works on a copy.
    ClearRequest req = c.req;
    ASSERT_EQ(ClearMeasureRange(doc, kAt, req), EditOutcome::kDone);
    EXPECT_EQ(StaffBytes(doc), c.want);
    EXPECT_EQ(req.start_mode, 1);
  }
}

TEST(ClearMeasureRange, NothingForAnEmptyRangeOrANonStaff) {
  Document doc;
  DocBuilder().Staff(1, Score()).BuildInto(doc);
  const Bytes before = Image(doc);
  // The end measure is not part of the range, so 3 to 3 is empty.
  ClearRequest empty{1, 1, 0, 3, 3, 1, 0};
  EXPECT_EQ(ClearMeasureRange(doc, kAt, empty), EditOutcome::kNothing);
  EXPECT_EQ(empty.start_mode, 1);
  ClearRequest channel_events{1, 0, 0, 1, 3, 1, 0};
  EXPECT_EQ(ClearMeasureRange(doc, kAt, channel_events), EditOutcome::kNothing);
  ClearRequest bad_group{40, 1, 0, 1, 3, 1, 0};
  EXPECT_EQ(ClearMeasureRange(doc, kAt, bad_group), EditOutcome::kNothing);
  ClearRequest past_end{1, 1, 0, 9, 12, 1, 0};
  EXPECT_EQ(ClearMeasureRange(doc, kAt, past_end), EditOutcome::kNothing);
  EXPECT_EQ(Image(doc), before);
}

TEST(ReplaceNotesWithRests, ChordCutByTheEndGoesUpToIt) {
  Document doc;
  DocBuilder().Staff(1, StreamBuilder().N(60, 32).Note(62).Note(64).End()).BuildInto(doc);
  const Section s = EntrySection(doc, kStaff);
  // The range takes in the terminator, which survives. The two notes at the end have no step to
  // give a rest its length, so they are removed and only the first note becomes a rest.
  ASSERT_EQ(ReplaceNotesWithRests(doc, kAt, kStaff, s.begin, s.end), EditOutcome::kDone);
  EXPECT_EQ(StaffBytes(doc), Bytes(StreamBuilder().R(32).End()));
}

TEST(ReplaceNotesWithRests, GrowthPastTheImageIsRefusedBeforeAnythingChanges) {
  // Notes cut short (a lone code byte) grow by three bytes each when they become rests.
  Document doc;
  DocBuilder().Staff(1, StreamBuilder().N(60, 32).Raw({EV_NOTE}).Step(32).Raw({EV_NOTE}).Step(32).End()).BuildInto(doc);
  const Pos other = EntrySection(doc, DirEntryAddress(2, 1, 0)).begin;
  // The filler goes into another staff and leaves 5 bytes below the limit of kImageSize - 1. Two
  // rests need 6 more bytes, one needs 3.
  ASSERT_TRUE(InsertDocBytesNoUndo(doc, other, kImageSize - 1 - doc.Length() - 5));
  ResetUndo(doc);
  const Bytes before = Image(doc);
  const Section s = EntrySection(doc, kStaff);
  EXPECT_EQ(ReplaceNotesWithRests(doc, kAt, kStaff, s.begin, s.end), EditOutcome::kRefused);
  EXPECT_EQ(Image(doc), before);
  // A refusal leaves no undo step behind either.
  EXPECT_FALSE(doc.History().CanUndo());
  // One of them fits.
  const Pos second = s.begin + 9;
  // Offset 9 comes after the 4 bytes of the first note and the 5 of its step, so this range holds
  // just one lone code byte.
  ASSERT_EQ(ReplaceNotesWithRests(doc, kAt, kStaff, second, second + 1), EditOutcome::kDone);
  EXPECT_EQ(doc.Length(), kImageSize - 3);
}

TEST(KeySignatures, InsertWritesTheClefsSteps) {
  struct Case {
    const char* name;
    uint16_t type;
    uint8_t count, kind, clef;
    Bytes want;
  };
  // A signature is three bytes, its code, count and kind, followed by three bytes for each
  // accidental. The clef shifts the steps: the first sharp is at 68 in clef 0 and at 66 in clef 6.
  // Count 0x11 splits into 1 real accidental from its low three bits and 0x11 >> 3 = 2 empty ones.
  // A refused case has no bytes.
  const Case cases[] = {
      {"three sharps in bass clef", SEC_STAFF_FIVE_LINE, 3, 1, 6,
       {0xA5, 3, 1, 0xA1, 66, ACC_SHARP, 0xA1, 63, ACC_SHARP, 0xA1, 67, ACC_SHARP}},
      {"two flats in treble clef", SEC_STAFF_FIVE_LINE, 2, 2, 0, {0xA5, 2, 2, 0xA1, 64, ACC_FLAT, 0xA1, 67, ACC_FLAT}},
      {"cancelling sharps in alto clef", SEC_STAFF_FIVE_LINE, 2, 0, 3,
       {0xA5, 2, 0, 0xA1, 67, ACC_NATURAL, 0xA1, 64, ACC_NATURAL}},
      {"cancelling flats in tenor clef", SEC_STAFF_FIVE_LINE, 1, 3, 4, {0xA5, 1, 3, 0xA1, 65, ACC_NATURAL}},
      {"the small clef form uses its kind", SEC_STAFF_FIVE_LINE, 1, 1, 6 + 8, {0xA5, 1, 1, 0xA1, 66, ACC_SHARP}},
      {"percussion staves take the flat order without accidentals", SEC_STAFF_PERC_FIVE_LINE, 2, 1, 0,
       {0xA5, 2, 1, 0xA1, 64, 0, 0xA1, 67, 0}},
      {"tablature likewise", 0x3006, 1, 2, 0, {0xA5, 1, 2, 0xA1, 64, 0}},
      {"bits 3-6 of the count add empty accidentals", SEC_STAFF_FIVE_LINE, 0x11, 1, 0,
       {0xA5, 0x11, 1, 0xA1, 68, ACC_SHARP, 0xA1, 0x40, 0x00, 0xA1, 0x40, 0x00}},
      {"clef kind 7 is refused", SEC_STAFF_FIVE_LINE, 1, 1, 7, {}},
      {"kind 4 is refused", SEC_STAFF_FIVE_LINE, 1, 4, 0, {}},
      {"a count that is no data byte is refused", SEC_STAFF_FIVE_LINE, 0x81, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    DocBuilder().Staff(1, StreamBuilder().Clef(0).N(64, 32).End()).BuildInto(doc);
    const Pos at = EntrySection(doc, kStaff).begin + 4;
    // The result is the number of bytes inserted, 3 + 3 x 3 = 12 for three sharps, and 0 for a
    // refusal.
    EXPECT_EQ(InsertKeySignature(doc, kAt, at, c.type, c.count, c.kind, c.clef), c.want.size());
    // For a refused case Raw adds nothing, so the staff is expected unchanged.
    Bytes want = StreamBuilder().Clef(0).Raw(c.want).N(64, 32).End();
    EXPECT_EQ(StaffBytes(doc), want);
  }
}

TEST(KeySignatures, DeleteRemovesTheSignatureAndItsAccidentals) {
  Document doc;
  DocBuilder().Staff(1, StreamBuilder().Clef(0).Key(3, 1).N(64, 32).End()).BuildInto(doc);
  const Pos begin = EntrySection(doc, kStaff).begin;
  // The position must be that of the signature's own code byte. The clef at begin does not count,
  // and these two calls change nothing, so begin stays valid for the third.
  EXPECT_EQ(DeleteKeySignature(doc, kAt, EntryStream(doc, kStaff), begin), 0u);
  EXPECT_EQ(DeleteKeySignature(doc, kAt, EntryStream(doc, kStaff), begin + 5), 0u);  // a data byte
  EXPECT_EQ(DeleteKeySignature(doc, kAt, EntryStream(doc, kStaff), begin + 4), 12u);
  EXPECT_EQ(StaffBytes(doc), Bytes(StreamBuilder().Clef(0).N(64, 32).End()));
}

}  // namespace
}  // namespace melodar::doc
