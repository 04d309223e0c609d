/*
 * Runs measure ranges of a document through extraction into part files, clearing, pasting back and
 * note shifting inside a file. For the RangeOps tests the fixture builds one small valid document
 * and keeps a byte copy of it, so a test can extract, clear, paste and then compare whole images.
 * Ranges are half-open and count measures from 1. An extracted file lives in a buffer of its own,
 * so it stays usable after the document is rebuilt as a different paste target. Where a request is
 * refused, the tests that compare snapshots require the document to be byte for byte what it was.
 */
#include "editing/range_ops.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/doc/bytes.h"
#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/timed_stream.h"
#include "core/doc/validate.h"
#include "editing/part_file.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using doc::EditOutcome;
using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;
using testing::TimedStreamBuilder;

const doc::UndoCursor kAt{};

// Four 4/4 measures (384 ticks each): two half notes; a whole note; a chord and a grace note;
// a triplet of span 32 and rests; then a fifth with a quarter note.
Bytes FirstStaff() {
  return StreamBuilder()
      .Clef(0).Key(1, 1).Time(4, 4)
      .N(30, 64).N(32, 64).Bar()
      .N(34, 128).Bar()
      .Raw({doc::EV_GRACE_NOTE, 33, 0, 0, 0, 0}).Note(28).Note(32).Step(64).R(64).Bar()
      .TupletNote(30).TupletStep(16, 3).TupletNote(31).TupletStep(16, 3).TupletRest().TupletStep(16, 3)
      .TupletEnd(32).R(32).R(64).Bar()
      .N(29, 32)
      .End();
}
Bytes SecondStaff() {
  return StreamBuilder().Clef(1).Time(4, 4).R(128).Bar().N(10, 128).Bar().N(12, 128).Bar().R(128).Bar().R(32).End();
}
// The first argument of Event is a delta, so the events fall at ticks 0, 100, 400, 784 and 1178.
// At 384 ticks a measure, two of them lie in measure 1 and one each in measures 2, 3 and 4.
Bytes Channel() {
  return TimedStreamBuilder()
      .Event(0, {0xC0, 5})
      .Event(100, {0x90, 60, 100})
      .Event(300, {0x80, 60, 0})  // 400: inside measure 2
      .Event(384, {0xB0, 7, 90})  // 784: inside measure 3
      .Event(394, {0x90, 62, 80}) // 1178: 26 ticks into measure 4
      .EndAt(500)
      .bytes();
}

// Part 1 has two staves and channel events, part 2 one staff and no events, which gives the paste
// tests both a matching and a non-matching target. The four full measures of part 1 end at tick 4
// * 384 = 1536; its fifth measure is incomplete.
DocBuilder Fixture() {
  DocBuilder b;
  b.Staff(1, FirstStaff()).Staff(1, SecondStaff(), doc::SEC_STAFF_FIVE_LINE, 2).ChannelEvents(1, Channel());
  b.Staff(2, StreamBuilder().N(20, 128).Bar().N(21, 128).End());
  return b;
}

// Returns a copy rather than a view, so the old bytes survive later edits and can be compared with
// the new ones.
Bytes Snapshot(const doc::Document& d) { return Bytes(d.Bytes().begin(), d.Bytes().end()); }

// Absolute ticks of the channel events of a part, end of track excluded.
std::vector<uint32_t> EventTicks(const doc::Document& d, int part) {
  const doc::StreamView s = doc::EntryStream(d, doc::DirEntryAddress(part, 0, 0));
  std::vector<uint32_t> out;
  uint32_t t = 0;
  // The loop ends only at the end of track or at a record that cannot be read. A failed read gives
  // an empty list, the same as a track without events, so callers compare with a non-empty list of
  // ticks.
  for (doc::Pos p = s.begin();;) {
    auto rec = doc::ReadTimedRecord(s, p);
    if (!rec) return {};
    t += rec->delta;
    if (rec->end_of_track) return out;
    out.push_back(t);
    p = rec->next;
  }
}

class RangeOps : public ::testing::Test {
 protected:
  // The assertion on validity comes before the snapshot, so no test starts from a fixture that is
  // itself malformed.
  void SetUp() override {
    Fixture().BuildInto(d);
    ASSERT_TRUE(doc::ValidateDocument(d));
    original = Snapshot(d);
  }
  // Extracts into a large buffer and trims it to the length the call reports, because the readers
  // check the file against its exact size. A refused extraction comes back as an empty vector.
  Bytes ExtractGroup(uint8_t group, uint32_t first, uint32_t end) {
    Bytes out(0x10000);
    auto n = ExtractGroupToPartFile(d, {out, group, first, end});
    if (!n) return {};
    out.resize(*n);
    return out;
  }
  Bytes ExtractEntry(uint8_t group, uint32_t row, uint32_t column, uint32_t first, uint32_t end) {
    Bytes out(0x10000);
    auto n = ExtractEntryToPartFile(d, {out, group, row, column, first, end});
    if (!n) return {};
    out.resize(*n);
    return out;
  }
  doc::Document d;
  Bytes original;
};

// The ranges cover the first measure, inner measures, several at once and the measure with the
// triplet. Range{4, 5} ends where the incomplete fifth measure begins, so the paste has to go in
// front of the notes left there.
TEST_F(RangeOps, ExtractDeletePasteRestoresTheDocumentAndUndoRestoresThePasteBase) {
  struct Range {
    uint32_t first, end;
  };
  for (const Range r : {Range{1, 2}, Range{2, 3}, Range{2, 4}, Range{1, 4}, Range{4, 5}, Range{3, 4}}) {
    SCOPED_TRACE(::testing::Message() << r.first << ".." << r.end);
    ASSERT_TRUE(d.Assign(original));
    // Each range starts with an empty history, so the two Undo calls below meet exactly the two
    // steps opened in this pass.
    doc::ResetUndo(d);
    Bytes file = ExtractGroup(1, r.first, r.end);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(ReadPartFile(file, PartFileForm::kGroup));
    doc::BeginUndoStep(d);
    ASSERT_EQ(ClearGroupMeasures(d, kAt, {1, r.first, r.end, 1, 0}), EditOutcome::kDone);
    ASSERT_TRUE(doc::ValidateDocument(d));
    const Bytes cleared = Snapshot(d);
    ASSERT_TRUE(CheckGroupPaste(d, {file, 1, r.first}));
    // A second step keeps the paste apart from the clearing: the first Undo must stop at the
    // cleared document, and the next one must reach the original.
    doc::BeginUndoStep(d);
    ASSERT_EQ(PasteGroupPartFile(d, kAt, {file, 1, r.first}), EditOutcome::kDone);
    EXPECT_TRUE(doc::ValidateDocument(d));
    EXPECT_EQ(Snapshot(d), original);
    ASSERT_TRUE(doc::Undo(d));
    EXPECT_EQ(Snapshot(d), cleared);
    ASSERT_TRUE(doc::Undo(d));
    EXPECT_EQ(Snapshot(d), original);
  }
}

// Row 2, column 0 is the second staff. Its file has a single section, so the offset field at 0x42
// points just past the head, and the same field of the next 16-byte entry, at 0x52, equals the
// file size.
TEST_F(RangeOps, EntryExtractPasteRestoresAStaff) {
  Bytes file = ExtractEntry(1, 2, 0, 2, 4);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(doc::LoadU32(file, 0x42), kEntryPartFileHead);
  EXPECT_EQ(doc::LoadU32(file, 0x52), file.size());
  ASSERT_EQ(ClearEntryMeasures(d, kAt, {1, 2, 0, 2, 4, 1, 0}), EditOutcome::kDone);
  ASSERT_TRUE(CheckEntryPaste(d, {file, 1, 2, 0, 2}));
  ASSERT_EQ(PasteEntryPartFile(d, kAt, {file, 1, 2, 0, 2}), EditOutcome::kDone);
  EXPECT_EQ(Snapshot(d), original);
}

// Deltas are stored seven bits to a byte, high bits first, with the top bit set on all but the
// last byte. 384 = 3 * 128 + 0 therefore becomes 0x83 0x00.
TEST_F(RangeOps, EmptyRangeGivesOneByteSectionsAndTheRangeLength) {
  // Part 2 has no channel events: one delta of the measure's 384 ticks before FF 2F 00.
  Bytes file = ExtractGroup(2, 1, 2);
  ASSERT_FALSE(file.empty());
  const auto layout = ReadPartFile(file, PartFileForm::kGroup);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->length, file.size());
  EXPECT_EQ(layout->sections[0].offset, kGroupPartFileHead);
  auto section = [&](size_t i) { return Bytes(layout->sections[i].Bytes(file).begin(), layout->sections[i].Bytes(file).end()); };
  EXPECT_EQ(section(0), (Bytes{0x83, 0x00, 0xFF, 0x2F, 0x00}));
  // Sections are ordered by row, four columns to a row, so index 4 is row 1, column 0: the first
  // staff.
  EXPECT_EQ(section(4), Bytes(StreamBuilder().N(20, 128).Bar().End()));
  for (size_t i = 1; i < layout->sections.size(); ++i)
    if (i != 4) {
      EXPECT_EQ(section(i), Bytes{doc::EV_END}) << i;
    }
  // The sum counts all 32 sections: 5 bytes of channel events, 13 for the staff (9 for note and
  // step, 3 for the bar line, 1 for the end) and 30 empty sections of one byte.
  EXPECT_EQ(file.size(), kGroupPartFileHead + 5 + 13 + 30);
  // Measures past the end of every staff: no events and no ticks.
  file = ExtractGroup(1, 7, 8);
  ASSERT_TRUE(ReadPartFile(file, PartFileForm::kGroup));
  EXPECT_EQ(Bytes(file.begin() + kGroupPartFileHead, file.begin() + kGroupPartFileHead + 4), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
}

// The section's first delta counts from the start of the range, not of the track. The closing
// delta of 368 takes two bytes, 2 * 128 + 112, hence 0x82 0x70.
TEST_F(RangeOps, ChannelRangeOfMeasureTwoHoldsItsEventAndTheRest) {
  Bytes file = ExtractGroup(1, 2, 3);
  const auto layout = ReadPartFile(file, PartFileForm::kGroup);
  ASSERT_TRUE(layout);
  // 400 - 384 = 16 to the note off, then 768 - 400 = 368 to the range end.
  EXPECT_EQ(Bytes(layout->sections[0].Bytes(file).begin(), layout->sections[0].Bytes(file).end()),
            (Bytes{16, 0x80, 60, 0, 0x82, 0x70, 0xFF, 0x2F, 0x00}));
}

TEST_F(RangeOps, DeletingMeasuresCutsTheirTicksFromTheChannelEvents) {
  // The 1 after the range removes the measures together with their time. Measures 2 and 3 span
  // ticks 384 to 1152, so later events move back by 768: 1178 becomes 410.
  ASSERT_EQ(ClearGroupMeasures(d, kAt, {1, 2, 4, 1, 0}), EditOutcome::kDone);
  // 0 and 100 stay; 400 and 784 go; 1178 (26 after the range end at 1152) comes 26 after 384.
  EXPECT_EQ(EventTicks(d, 1), (std::vector<uint32_t>{0, 100, 410}));
  EXPECT_TRUE(doc::ValidateDocument(d));
}

TEST_F(RangeOps, ClearingToRestsKeepsStepsAndMarksAndDropsGraceNotes) {
  // With 0 in that place the measures stay and their contents turn into rests, so no time is lost
  // and every channel event keeps its tick, including those at 784 and 1178 inside the cleared
  // range.
  ASSERT_EQ(ClearGroupMeasures(d, kAt, {1, 3, 5, 0, 0}), EditOutcome::kDone);
  // The chord of measure 3 collapses into one rest of 64. The triplet of measure 4 becomes a
  // single rest with one step for the group's span of 32, so the measure still adds up to 32 + 32
  // + 64 = 128.
  const Bytes expected = StreamBuilder()
                             .Clef(0).Key(1, 1).Time(4, 4)
                             .N(30, 64).N(32, 64).Bar()
                             .N(34, 128).Bar()
                             .R(64).R(64).Bar()
                             .Rest().Raw({doc::EV_STEP, 0x1F, 0x20, 0x00, 0x40}).R(32).R(64).Bar()
                             .N(29, 32)
                             .End();
  const doc::StreamView s = doc::EntryStream(d, doc::DirEntryAddress(1, 1, 0));
  EXPECT_EQ(Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end()), expected);
  EXPECT_EQ(EventTicks(d, 1), (std::vector<uint32_t>{0, 100, 400, 784, 1178}));
  EXPECT_TRUE(doc::ValidateDocument(d));
}

TEST_F(RangeOps, MeasureOneFlagKeepsTheLeadingSetup) {
  // The last 1 in the request keeps clef, key and time when measure 1 is deleted; with the 0 used
  // elsewhere they go along with the measure, as the restoring test needs.
  ASSERT_EQ(ClearEntryMeasures(d, kAt, {1, 1, 0, 1, 2, 1, 1}), EditOutcome::kDone);
  const doc::StreamView s = doc::EntryStream(d, doc::DirEntryAddress(1, 1, 0));
  // No End is added here, so the comparison covers just the start of the staff: the old setup
  // followed directly by the whole note of measure 2.
  const Bytes head = StreamBuilder().Clef(0).Key(1, 1).Time(4, 4).N(34, 128);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), s.bytes().begin() + s.begin()));
}

TEST_F(RangeOps, ChecksRefuseBadRangesAndIndexes) {
  Bytes out(0x1000);
  struct GroupCase {
    uint8_t group;
    uint32_t first, end;
    bool ok;
  };
  // Groups run from 1 to 16 and the end must be greater than the start. Group 16 with measure 9
  // passes although the fixture puts no music there: extraction does not need the measures to
  // exist.
  for (const auto& c : {GroupCase{1, 2, 3, true}, GroupCase{1, 3, 3, false}, GroupCase{1, 4, 2, false},
                        GroupCase{0, 1, 2, false}, GroupCase{17, 1, 2, false}, GroupCase{16, 9, 10, true}}) {
    EXPECT_EQ(CheckGroupExtract(d, {out, c.group, c.first, c.end}), c.ok) << int(c.group) << " " << c.first;
    // The check and the extraction must give the same answer, so a caller can rely on the check to
    // predict a refusal of the request.
    EXPECT_EQ(ExtractGroupToPartFile(d, {out, c.group, c.first, c.end}).has_value(), c.ok);
  }
  struct EntryCase {
    uint32_t row, column;
    bool ok;
  };
  // Rows 0 to 7 and columns 0 to 3 are the grid. Row 0x101 passes while row 8 is refused, so the
  // row is not simply compared with 8 at full width.
  for (const auto& c : {EntryCase{1, 0, true}, EntryCase{7, 3, true}, EntryCase{8, 0, false}, EntryCase{0, 4, false},
                        EntryCase{0x101, 0, true}})
    EXPECT_EQ(CheckEntryExtract(d, {out, 1, c.row, c.column, 1, 2}), c.ok) << c.row << " " << c.column;
  // An output that cannot hold the file is left alone.
  Bytes small(0x100, 0xAA);
  EXPECT_FALSE(ExtractGroupToPartFile(d, {small, 1, 1, 2}));
  EXPECT_EQ(small, Bytes(0x100, 0xAA));
}

// Unlike extraction, a paste needs its target measure to exist and the target part to have the
// staves that the file has.
TEST_F(RangeOps, GroupPasteCheckComparesTypesAndSkipsEmptyStaves) {
  Bytes file = ExtractGroup(1, 2, 3);
  EXPECT_TRUE(CheckGroupPaste(d, {file, 1, 2}));
  EXPECT_FALSE(CheckGroupPaste(d, {file, 1, 9}));  // measure past the end of the staves
  EXPECT_FALSE(CheckGroupPaste(d, {file, 2, 2}));  // part 2 has no second staff
  EXPECT_FALSE(CheckGroupPaste(d, {file, 0, 2}));

  // Part 3 has both staves empty: accepted, and only the channel events receive anything.
  DocBuilder b = Fixture();
  b.Staff(3, Bytes{doc::EV_END}, doc::SEC_STAFF_FIVE_LINE, 2);
  b.BuildInto(d);
  ASSERT_TRUE(CheckGroupPaste(d, {file, 3, 1}));
  const Bytes before = Snapshot(d);
  ASSERT_EQ(PasteGroupPartFile(d, kAt, {file, 3, 1}), EditOutcome::kDone);
  // One byte is just the end marker, so the staff received nothing, although the file holds notes
  // for it.
  EXPECT_EQ(doc::EntrySection(d, doc::DirEntryAddress(3, 1, 0)).Size(), 1u);
  // Pasted at measure 1, which starts at tick 0, the note off keeps its distance of 16 from the
  // start of the range.
  EXPECT_EQ(EventTicks(d, 3), (std::vector<uint32_t>{16}));
  EXPECT_EQ(d.Length(), before.size() + 9 - 4);  // the pasted section replaces the empty stream's delta and end
  EXPECT_TRUE(doc::ValidateDocument(d));
  // The channel nibble follows the target part.
  const doc::StreamView s = doc::EntryStream(d, doc::DirEntryAddress(3, 0, 0));
  // The delta 16 fits in one byte, so the status byte comes second. Taken from part 1 it was 0x80;
  // in part 3 the low nibble is 3 - 1 = 2.
  EXPECT_EQ(s.At(s.begin() + 1), 0x82);
}

TEST_F(RangeOps, PastedChannelEventsPastTheLastEventKeepTheirTime) {
  Bytes file = ExtractGroup(1, 2, 3);
  DocBuilder b = Fixture();
  // Part 2 gets the same two staves as part 1, as the file would otherwise be refused for the
  // missing second staff.
  b.Staff(2, FirstStaff()).Staff(2, SecondStaff(), doc::SEC_STAFF_FIVE_LINE, 2);
  b.ChannelEvents(2, TimedStreamBuilder().Event(5, {0xC1, 9}).bytes());
  b.BuildInto(d);
  ASSERT_TRUE(CheckGroupPaste(d, {file, 2, 3}));
  ASSERT_EQ(PasteGroupPartFile(d, kAt, {file, 2, 3}), EditOutcome::kDone);
  // Measure 3 starts at 768: the note off 16 ticks into the pasted measure.
  EXPECT_EQ(EventTicks(d, 2), (std::vector<uint32_t>{5, 784}));
  EXPECT_TRUE(doc::ValidateDocument(d));
}

TEST_F(RangeOps, EntryPasteCheckRefusesChannelEntriesAndEmptyStaves) {
  // Both files are taken from the fixture document, before BuildInto replaces it with the one that
  // also has a lyric line.
  Bytes staff_file = ExtractEntry(1, 1, 0, 2, 3);
  Bytes channel_file = ExtractEntry(1, 0, 0, 2, 3);
  DocBuilder b = Fixture();
  b.Section(1, 3, 0, doc::SEC_LYRIC_LINE, Bytes{0xFF});
  b.BuildInto(d);
  EXPECT_TRUE(CheckEntryPaste(d, {staff_file, 1, 2, 0, 2}));
  EXPECT_FALSE(CheckEntryPaste(d, {channel_file, 1, 0, 0, 2}));
  EXPECT_FALSE(CheckEntryPaste(d, {staff_file, 1, 0, 0, 2}));
  EXPECT_FALSE(CheckEntryPaste(d, {staff_file, 3, 1, 0, 1}));  // empty staff
  EXPECT_FALSE(CheckEntryPaste(d, {staff_file, 1, 1, 0, 6}));  // past the end
  EXPECT_FALSE(CheckEntryPaste(d, {staff_file, 1, 8, 0, 1}));
  ASSERT_TRUE(CheckEntryPaste(d, {staff_file, 1, 3, 0, 1}));   // a lyric line: nothing to do
  const Bytes before = Snapshot(d);
  EXPECT_EQ(PasteEntryPartFile(d, kAt, {staff_file, 1, 3, 0, 1}), EditOutcome::kNothing);
  // An empty staff is a refusal, whereas the lyric line above gives kNothing: a target that passes
  // the check but has nothing to take. Neither may touch the document.
  EXPECT_EQ(PasteEntryPartFile(d, kAt, {staff_file, 3, 1, 0, 1}), EditOutcome::kRefused);
  EXPECT_EQ(Snapshot(d), before);
}

TEST_F(RangeOps, MusicPasteAtMeasureOneGoesAfterTheSetupAndDropsTheFilesSetup) {
  Bytes file = ExtractEntry(1, 1, 0, 1, 2);  // clef, key, time, two half notes, bar line
  // A non-counting bar line in the file is dropped too.
  DocBuilder b;
  // The setup differs from the file's, so a clef or time signature copied from the file would show
  // up in the result. The pasted 4/4 measure is not refitted to 3/4: its two half notes go in with
  // their full 128 units.
  b.Staff(1, StreamBuilder().Clef(1).Time(3, 4).N(10, 96).Bar().End());
  b.BuildInto(d);
  ASSERT_TRUE(CheckEntryPaste(d, {file, 1, 1, 0, 1}));
  ASSERT_EQ(PasteEntryPartFileMusic(d, kAt, {file, 1, 1, 0, 1}), EditOutcome::kDone);
  const Bytes expected = StreamBuilder().Clef(1).Time(3, 4).N(30, 64).N(32, 64).Bar().N(10, 96).Bar().End();
  const doc::StreamView s = doc::EntryStream(d, doc::DirEntryAddress(1, 1, 0));
  EXPECT_EQ(Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end()), expected);
  EXPECT_TRUE(doc::ValidateDocument(d));
}

TEST_F(RangeOps, EntryPasteAdaptsRestsAndBarLinesToTheTarget) {
  DocBuilder src;
  src.Staff(1, StreamBuilder().Rest(0).Step(32).Rest(5).Step(32).Rest(0x10).Step(64).Bar(0x41).End());
  src.BuildInto(d);
  Bytes file = ExtractEntry(1, 1, 0, 1, 2);
  DocBuilder b;
  const uint16_t overlay_lower = doc::SEC_STAFF_FIVE_LINE | doc::STAFF_OVERLAY | 0x0200;
  b.Staff(1, StreamBuilder().N(10, 128).End(), overlay_lower);
  b.BuildInto(d);
  ASSERT_EQ(PasteEntryPartFile(d, kAt, {file, 1, 1, 0, 1}), EditOutcome::kDone);
  const Bytes expected =
      StreamBuilder().Rest(1).Step(32).Rest(1).Step(32).Rest(0x10).Step(64).Bar(0x42).N(10, 128).End();
  const doc::StreamView s = doc::EntryStream(d, doc::DirEntryAddress(1, 1, 0));
  EXPECT_EQ(Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end()), expected);
}

TEST_F(RangeOps, MalformedPartFilesAreRefusedWithTheDocumentUnchanged) {
  const Bytes good = ExtractGroup(1, 2, 3);
  const auto layout = ReadPartFile(good, PartFileForm::kGroup);
  ASSERT_TRUE(layout);
  struct Flip {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // Section 4 is the first staff. The channel section closes with FF 2F 00, so its size less 3
  // finds the FF, and channel_end + 1 is the 2F that one case alters.
  const uint32_t staff = layout->sections[4].offset;
  const uint32_t channel_end = layout->sections[0].offset + layout->sections[0].size - 3;
  // Entries are 16 bytes from 0x40 on: 32 of them lead to the end entry at 0x240, and the table
  // stops at 0x250. Sections follow one another without gaps, so the byte before section 5 is the
  // last of section 4. Writing 0x80 over the first delta sets its continuation bit, so the
  // following status byte is read as part of the number.
  const Flip flips[] = {
      {"magic", 5, 'x'},
      {"end entry type", 0x240, 0x00},
      {"end entry length", 0x243, 0x7F},
      {"first offset", 0x42, 0x51},
      {"a later offset", 0x52, 0x00},
      {"staff closing byte", layout->sections[5].offset - 1, 0x40},
      {"staff starts with a data byte", staff, 0x10},
      {"staff holds an early end", staff + 1, 0xFF},
      {"channel end of track", channel_end + 1, 0x2E},
      {"channel delta runs on", layout->sections[0].offset, 0x80},
      {"empty section not an end", layout->sections[1].offset, 0x91},
  };
  // Starting from an empty history lets the last assertion prove that no refused paste left
  // anything to undo.
  doc::ResetUndo(d);
  for (const Flip& f : flips) {
    Bytes bad = good;
    bad[f.at] = f.value;
    EXPECT_FALSE(ReadPartFile(bad, PartFileForm::kGroup)) << f.what;
    EXPECT_FALSE(CheckGroupPaste(d, {bad, 1, 2})) << f.what;
    EXPECT_EQ(PasteGroupPartFile(d, kAt, {bad, 1, 2}), EditOutcome::kRefused) << f.what;
    EXPECT_EQ(PasteGroupPartFileMusic(d, kAt, {bad, 1, 2}), EditOutcome::kRefused) << f.what;
  }
  // 0x24F stops one byte short of the table's end, 0x250 leaves the head without any section, and
  // the last length drops only the final byte.
  for (size_t n : {size_t{0}, size_t{15}, size_t{0x24F}, size_t{0x250}, good.size() / 2 + 300, good.size() - 1}) {
    Bytes cut(good.begin(), good.begin() + std::min(n, good.size()));
    EXPECT_FALSE(ReadPartFile(cut, PartFileForm::kGroup)) << n;
    EXPECT_EQ(PasteGroupPartFile(d, kAt, {cut, 1, 2}), EditOutcome::kRefused) << n;
  }
  // A group file is not an entry file.
  EXPECT_FALSE(ReadPartFile(good, PartFileForm::kEntry));
  EXPECT_EQ(Snapshot(d), original);
  EXPECT_FALSE(d.History().CanUndo());
}

TEST_F(RangeOps, EveryByteFlipIsRefusedOrPastesASoundDocument) {
  const Bytes good = ExtractGroup(1, 2, 4);
  for (size_t i = 0; i < good.size(); ++i) {
    // Mask 0x80 turns event bytes into data bytes and back, which breaks the structure; mask 0x01
    // changes a value slightly and often leaves a legal file. That is why success is accepted too,
    // provided the result validates.
    for (uint8_t mask : {uint8_t{0x80}, uint8_t{0x01}}) {
      Bytes bad = good;
      bad[i] ^= mask;
      // Restored before every attempt, since an accepted paste changes the document and would
      // spoil the comparison for the next byte.
      ASSERT_TRUE(d.Assign(original));
      const EditOutcome r = PasteGroupPartFile(d, kAt, {bad, 1, 2});
      if (r == EditOutcome::kRefused) {
        EXPECT_EQ(Snapshot(d), original) << i;
      } else {
        EXPECT_TRUE(doc::ValidateDocument(d)) << i;
      }
    }
  }
}

TEST_F(RangeOps, EveryByteFlipOfAnEntryFileIsRefusedOrSound) {
  const Bytes good = ExtractEntry(1, 1, 0, 2, 4);
  using Paste = EditOutcome (*)(doc::Document&, const doc::UndoCursor&, const EntryPasteRequest&);
  for (Paste paste : {Paste{PasteEntryPartFile}, Paste{PasteEntryPartFileMusic}}) {
    for (size_t i = 0; i < good.size(); ++i) {
      Bytes bad = good;
      bad[i] ^= 0x80;
      ASSERT_TRUE(d.Assign(original));
      if (paste(d, kAt, {bad, 1, 1, 0, 2}) == EditOutcome::kRefused) {
        EXPECT_EQ(Snapshot(d), original) << i;
      } else {
        EXPECT_TRUE(doc::ValidateDocument(d)) << i;
      }
      // Comes after the paste because it edits the file bytes in place. Its result is ignored: the
      // call only has to cope with a damaged file.
      ShiftPartFileSteps({bad, 1, 3});
    }
  }
}

TEST_F(RangeOps, PasteIntoAFullDocumentIsRefusedBeforeAnyChange) {
  Bytes file = ExtractGroup(1, 1, 4);
  DocBuilder b = Fixture();
  const uint32_t base = static_cast<uint32_t>(b.Build().size());
  // Leaves about 100 bytes of the image free, less than three measures of two staves and their
  // channel events need. One event byte followed by zero data bytes and an end marker still
  // validates as a staff.
  Bytes filler(doc::kImageSize - base - 2 - 100, 0x00);
  filler[0] = doc::EV_SPACE;
  filler.push_back(doc::EV_END);
  b.Staff(5, filler);
  b.BuildInto(d);
  ASSERT_TRUE(doc::ValidateDocument(d));
  // The check passes because it looks at the file and the target, not at free space; only the
  // paste itself finds that the result does not fit.
  ASSERT_TRUE(CheckGroupPaste(d, {file, 1, 2}));
  const Bytes before = Snapshot(d);
  EXPECT_EQ(PasteGroupPartFile(d, kAt, {file, 1, 2}), EditOutcome::kRefused);
  EXPECT_EQ(Snapshot(d), before);
}

TEST(PartFileShift, MovesNotesWithinTheStaffStepRange) {
  struct Case {
    uint8_t direction;
    uint32_t steps;
    uint8_t from, to;
  };
  // Direction 1 moves down, while 0 and 2 move up. Results stop at 0 and 0x7F: 3 - 5 gives 0 and
  // 0x7D + 5 gives 0x7F. The step count 0xFFFFFFFF checks that the sum is limited and does not
  // wrap around.
  const Case cases[] = {{1, 5, 3, 0}, {0, 5, 0x7D, 0x7F}, {2, 5, 10, 15}, {1, 0xFFFFFFFF, 0x7F, 0},
                        {0, 0xFFFFFFFF, 0, 0x7F}, {1, 4, 10, 6}};
  for (const Case& c : cases) {
    doc::Document d;
    DocBuilder b;
    b.Staff(1, StreamBuilder()
                   .Key(1, 1)
                   .Note(c.from).Raw({doc::EV_GRACE_NOTE, c.from, 0, 0, 0, 0}).Step(32)
                   .TupletNote(c.from).TupletStep(16, 3)
                   .Raw({doc::EV_TAB_NOTE, c.from, 3, 0, 0})
                   .Step(32)
                   .End());
    b.BuildInto(d);
    Bytes out(0x1000);
    auto n = ExtractEntryToPartFile(d, {out, 1, 1, 0, 1, 2});
    ASSERT_TRUE(n);
    out.resize(*n);
    const Bytes before = out;
    ASSERT_TRUE(ShiftPartFileSteps({out, c.direction, c.steps}));
    const uint32_t sec = kEntryPartFileHead;
    const uint32_t note = sec + 3 + 3;  // after the key signature and its one accidental
    std::vector<size_t> changed;
    // Comparing the whole file, not just the notes, also catches a stray change in the head or in
    // a neighbouring event.
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i] != before[i]) changed.push_back(i);
    EXPECT_EQ(out[note + 1], c.to);
    EXPECT_EQ(out[note + 5], c.to);       // grace note
    // Counted from the first note: 4 bytes of note, 6 of grace note and 5 of step lead to the
    // tuplet note, whose step value is one byte further, at note + 16.
    EXPECT_EQ(out[note + 4 + 6 + 5 + 1], c.to);  // tuplet note
    EXPECT_EQ(changed.size(), c.from == c.to ? 0u : 3u);  // the key and the tablature note stay
  }
}

TEST(PartFileShift, RefusesGroupFilesAndChannelEntries) {
  doc::Document d;
  Fixture().BuildInto(d);
  Bytes out(0x10000);
  auto n = ExtractGroupToPartFile(d, {out, 1, 1, 2});
  ASSERT_TRUE(n);
  // The buffer is larger than the file, so only the written part is passed; the refusal then
  // concerns the kind of file and not its length.
  EXPECT_FALSE(ShiftPartFileSteps({std::span<uint8_t>(out).first(*n), 0, 1}));
  n = ExtractEntryToPartFile(d, {out, 1, 0, 0, 1, 2});
  ASSERT_TRUE(n);
  EXPECT_FALSE(ShiftPartFileSteps({std::span<uint8_t>(out).first(*n), 0, 1}));
}

}  // namespace
}  // namespace melodar::editing
