/*
 * Checks that edits to a document keep its directory in step and that the undo log can take them
 * back exactly. The tests start from BuildSample, which leaves an empty log; most then open a step
 * with BeginUndoStep, make edits and compare byte copies of the document around Undo and Redo. A
 * refused edit must also leave the log's write position and the modified flag alone. Positions are
 * absolute, so a staff's address is read from the directory, and read again once an edit may have
 * moved it.
 */
#include "core/doc/edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/validate.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

constexpr UndoCursor kAt{0x280, 0x1234};

// Lists the stream offset of each directory entry in entry order. The end entry is included
// because its offset is the document's length.
std::vector<uint32_t> Offsets(const Document& doc) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i <= kEndEntryIndex; ++i) out.push_back(DirEntryStream(doc, EntryAtIndex(i)));
  return out;
}

Bytes Image(const Document& doc) { return Bytes(doc.Image().begin(), doc.Image().end()); }
Bytes DocBytes(const Document& doc) { return Bytes(doc.Bytes().begin(), doc.Bytes().end()); }

// The second staff of part 2 is 10 bytes long: 4 for the note, 5 for its step and 1 for the end
// code. Parts given no staff here still have a section holding just a terminator.
void BuildSample(Document& doc) {
  DocBuilder()
      .Staff(1, StreamBuilder().Clef(0).Time(4, 4).N(0x40, 32).N(0x42, 32).Bar().N(0x3C, 64).End())
      .Staff(2, StreamBuilder().Clef(6).R(128).Bar().End())
      .Staff(2, StreamBuilder().N(0x44, 32).End(), SEC_STAFF_FIVE_LINE, 2)
      .BuildInto(doc);
  ResetUndo(doc);
}

// An entry moves only if its offset is greater than the edit position. Bytes inserted at the first
// byte of a section therefore join that section, whose own offset stays.
TEST(DirectoryFixUp, InsertAndDeleteMoveOnlyWhatLiesAfterTheEditPoint) {
  struct Case {
    const char* name;
    bool insert;
    int delta;  // bytes from the start of part 2's staff section
    uint32_t count;
  };
  const Case cases[] = {
      {"insert at the first byte of a section", true, 0, 3},
      {"insert inside a section", true, 2, 5},
      {"delete at the first byte of a section", false, 0, 4},
      {"delete inside a section", false, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    BuildSample(doc);
    const Pos staff = DirEntryAddress(2, 1, 0);
    const Pos r = DirEntryStream(doc, staff) + c.delta;
    const std::vector<uint32_t> before = Offsets(doc);
    ASSERT_TRUE(c.insert ? InsertDocBytes(doc, kAt, r, c.count) : DeleteDocBytes(doc, kAt, r, c.count));
    const std::vector<uint32_t> after = Offsets(doc);
    for (uint32_t i = 0; i <= kEndEntryIndex; ++i) {
      // Signed 64-bit arithmetic keeps a deletion from wrapping in uint32_t. With 5 bytes deleted
      // at 100, an entry at 100 stays and one at 113 becomes 108.
      const int64_t want = before[i] > r ? int64_t{before[i]} + (c.insert ? c.count : -int64_t{c.count}) : before[i];
      ASSERT_EQ(after[i], want) << "entry " << i;
    }
    EXPECT_EQ(doc.Length(), before[kEndEntryIndex] + (c.insert ? c.count : -int64_t{c.count}));
    EXPECT_TRUE(ValidateDocument(doc)) << ValidateDocument(doc).reason;
    EXPECT_TRUE(doc.IsModified());
  }
}

// A section start inside the deleted range moves to the beginning of that range, not back by the
// full count. If the second staff starts at 100, bytes 96 to 101 go: its entry becomes 96 and an
// entry at 110 becomes 104. Subtracting 6 from 100 would give 94, inside bytes that the section
// before it keeps.
TEST(DirectoryFixUp, DeletionAcrossASectionStartKeepsOffsetsRising) {
  Document doc;
  BuildSample(doc);
  const Pos next = DirEntryStream(doc, DirEntryAddress(2, 2, 0));
  // Four bytes before part 2's second staff and two of it.
  ASSERT_TRUE(DeleteDocBytes(doc, kAt, next - 4, 6));
  EXPECT_EQ(DirEntryStream(doc, DirEntryAddress(2, 2, 0)), next - 4);
  const std::vector<uint32_t> after = Offsets(doc);
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
}

TEST(EditPrimitives, RefusedEditsChangeNothing) {
  Document doc;
  BuildSample(doc);
  const uint32_t length = doc.Length();
  struct Case {
    const char* name;
    bool insert;
    Pos position;
    uint32_t count;
  };
  // The deletion of 3 bytes from length - 2 would end one byte behind the document. The one from
  // kDirEnd - 1 starts on the directory's last byte, although its second byte lies outside it.
  const Case cases[] = {
      {"insert behind the end", true, length + 1, 1},
      {"insert into the directory", true, kDirEnd - 1, 1},
      {"delete past the end", false, length - 2, 3},
      {"delete from the directory", false, kDirEnd - 1, 2},
      {"insert beyond the image", true, length, kImageSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = Image(doc);
    const uint32_t log_at = doc.History().WritePosition();
    EXPECT_FALSE(c.insert ? InsertDocBytes(doc, kAt, c.position, c.count) : DeleteDocBytes(doc, kAt, c.position, c.count));
    EXPECT_EQ(Image(doc), before);
    EXPECT_EQ(doc.History().WritePosition(), log_at);
    EXPECT_FALSE(doc.IsModified());
  }
  EXPECT_FALSE(RecordOverwrite(doc, kAt, length - 1, 2));
  EXPECT_FALSE(doc.History().CanUndo());
}

// The first insertion leaves 10 free bytes. Taking 4 leaves 6, so 7 are refused and 6 fill the
// document to kImageSize - 1. The refusal must not spoil the open step, whose undo gives back 4 +
// 6 bytes.
TEST(EditPrimitives, GrowthPastTheImageIsRefused) {
  Document doc;
  BuildSample(doc);
  const Pos staff = DirEntryStream(doc, DirEntryAddress(1, 1, 0));
  // Fill up to exactly the largest document: its length plus the byte after its end is 2 MB.
  const uint32_t room = kImageSize - 1 - doc.Length();
  // Not recorded, because a filler of this size would overflow the log, and because the Undo below
  // must stop at the filled document.
  ASSERT_TRUE(InsertDocBytesNoUndo(doc, staff, room - 10));
  EXPECT_FALSE(HasRoomFor(doc, 11));
  BeginUndoStep(doc);
  ASSERT_TRUE(InsertDocBytes(doc, kAt, staff, 4));
  const Bytes before = Image(doc);
  const uint32_t log_at = doc.History().WritePosition();
  EXPECT_FALSE(InsertDocBytes(doc, kAt, staff, 7));
  EXPECT_EQ(Image(doc), before);
  EXPECT_EQ(doc.History().WritePosition(), log_at);
  ASSERT_TRUE(InsertDocBytes(doc, kAt, staff, 6));
  EXPECT_EQ(doc.Length(), kImageSize - 1);
  EXPECT_TRUE(ValidateDocument(doc));
  // The step with both insertions is still undone whole.
  ASSERT_TRUE(Undo(doc));
  EXPECT_EQ(doc.Length(), kImageSize - 11);
}

TEST(UndoLog, AfterResetNothingToUndoAndBothCommandsGreyed) {
  Document doc;
  BuildSample(doc);
  std::vector<std::pair<int, bool>> calls;
  doc.History().SetMenuObserver([&](int command, bool enabled) { calls.emplace_back(command, enabled); });
  ResetUndo(doc);
  EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{kCommandUndo, false}, {kCommandRedo, false}}));
  const Bytes before = Image(doc);
  EXPECT_FALSE(Undo(doc));
  EXPECT_FALSE(Redo(doc));
  EXPECT_EQ(Image(doc), before);

  // Each state change is told once.
  calls.clear();
  const Pos p = DirEntryStream(doc, DirEntryAddress(1, 1, 0));
  BeginUndoStep(doc);
  ASSERT_TRUE(RecordOverwrite(doc, kAt, p, 1));
  ASSERT_TRUE(RecordOverwrite(doc, kAt, p, 1));
  EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{kCommandUndo, true}}));
  calls.clear();
  ASSERT_TRUE(Undo(doc));
  EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{kCommandUndo, false}, {kCommandRedo, true}}));
  calls.clear();
  // A new edit after Undo greys Redo.
  BeginUndoStep(doc);
  ASSERT_TRUE(InsertDocBytes(doc, kAt, p, 2));
  EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{kCommandUndo, true}, {kCommandRedo, false}}));
  EXPECT_FALSE(Redo(doc));
}

// Each position holds only for the document as the record before left it. The clef fills p to p +
// 3, so the time signature begins at p + 4; the 3 inserted bytes push it to p + 7, where the
// deletion takes it. Undoing in another order would touch the wrong bytes.
TEST(UndoLog, StepOfThreeRecordsIsUndoneInReverseAndRedoneInOrder) {
  Document doc;
  BuildSample(doc);
  const Bytes original = Image(doc);
  const Pos p = DirEntryStream(doc, DirEntryAddress(1, 1, 0));
  BeginUndoStep(doc);
  // Different cursors show which record answers: Undo and Redo return the cursor of the record
  // they replay last, so the first one for Undo and the third for Redo.
  const UndoCursor first{0x280, 1}, second{0x480, 2}, third{0x680, 3};
  ASSERT_TRUE(OverwriteDocData(doc, first, p + 1, Bytes{0x06}));          // treble to bass
  ASSERT_TRUE(InsertDocData(doc, second, p + 4, Bytes{EV_BAR_LINE, 0x40, 0x00}));  // typed bytes
  ASSERT_TRUE(DeleteDocBytes(doc, third, p + 7, 3));                     // the time signature
  const Bytes edited = Image(doc);
  ASSERT_TRUE(ValidateDocument(doc));

  auto undone = Undo(doc);
  ASSERT_TRUE(undone);
  EXPECT_EQ(*undone, first);
  EXPECT_EQ(Image(doc), original);
  EXPECT_FALSE(Undo(doc));

  auto redone = Redo(doc);
  ASSERT_TRUE(redone);
  EXPECT_EQ(*redone, third);
  EXPECT_EQ(Image(doc), edited);
  EXPECT_FALSE(Redo(doc));
}

// The log holds 64 KB, or 65,536 bytes, so a record with 70,000 bytes cannot fit. The edit still
// returns true, because its result speaks of the document and not of the log.
TEST(UndoLog, RecordTooLargeForTheLogEmptiesItAndRefusesTheRestOfTheStep) {
  Document doc;
  BuildSample(doc);
  const Pos p = DirEntryStream(doc, DirEntryAddress(1, 1, 0));
  BeginUndoStep(doc);
  ASSERT_TRUE(InsertDocBytes(doc, kAt, p, 10));
  ASSERT_TRUE(doc.History().CanUndo());

  BeginUndoStep(doc);
  ASSERT_TRUE(InsertDocBytes(doc, kAt, p, 70000));  // the change itself is made
  // The older step goes too: its positions were recorded without the 70,000 bytes, so it cannot be
  // undone across a change the log does not know.
  EXPECT_FALSE(doc.History().CanUndo());
  EXPECT_TRUE(doc.History().Overflowed());
  const uint32_t length = doc.Length();
  ASSERT_TRUE(InsertDocBytes(doc, kAt, p, 2));  // same step: refused by the log
  EXPECT_FALSE(doc.History().CanUndo());
  EXPECT_FALSE(Undo(doc));
  EXPECT_EQ(doc.Length(), length + 2);

  // The next step records again.
  const Bytes before = Image(doc);
  // Opening a step ends the overflow state. Until then records stay refused, so no step is kept
  // with its first part missing.
  BeginUndoStep(doc);
  ASSERT_TRUE(DeleteDocBytes(doc, kAt, p, 5));
  ASSERT_TRUE(Undo(doc));
  EXPECT_EQ(Image(doc), before);
  EXPECT_TRUE(ValidateDocument(doc));
}

TEST(UndoLog, StepThatWouldLoseItsBeginningIsDroppedWhole) {
  Document doc;
  BuildSample(doc);
  const Pos p = DirEntryStream(doc, DirEntryAddress(1, 1, 0));
  BeginUndoStep(doc);
  ASSERT_TRUE(InsertDocBytes(doc, kAt, p, 100));
  // One step of three 25,000-byte deletions: the third does not fit even when the older step
  // goes, so the whole step (and the log) is given up rather than kept without its start.
  BeginUndoStep(doc);
  // Supplies the bytes for three deletions without using up the log. Two of them need a little
  // over 50,000 of its 65,536 bytes; the third would bring it past 75,000.
  ASSERT_TRUE(InsertDocBytesNoUndo(doc, p, 80000));
  ASSERT_TRUE(DeleteDocBytes(doc, kAt, p, 25000));
  ASSERT_TRUE(DeleteDocBytes(doc, kAt, p, 25000));
  EXPECT_TRUE(doc.History().CanUndo());
  ASSERT_TRUE(DeleteDocBytes(doc, kAt, p, 25000));
  EXPECT_TRUE(doc.History().Overflowed());
  EXPECT_FALSE(doc.History().CanUndo());
  EXPECT_EQ(doc.History().Bytes()[0], kUndoLogEnd);
  EXPECT_FALSE(Undo(doc));
  EXPECT_TRUE(ValidateDocument(doc));
}

// Each step costs a little over 20,000 bytes, so three fit in 65,536 and a fourth does not.
// states[0] is the document before the first step and states[k] the one after k steps, so n undos
// must lead to states[5 - n].
TEST(UndoLog, OldestStepsGiveWayAndUndoStopsAtTheOldestKept) {
  Document doc;
  BuildSample(doc);
  const Pos p = DirEntryStream(doc, DirEntryAddress(2, 1, 0));
  std::vector<Bytes> states{Image(doc)};
  for (int step = 0; step < 5; ++step) {
    BeginUndoStep(doc);
    ASSERT_TRUE(InsertDocBytes(doc, kAt, p, 20000));
    // Written straight into the image, past the log, so that each step's bytes differ. Redo can
    // bring them back only if Undo saves the bytes it takes out.
    std::fill(doc.Image().begin() + p, doc.Image().begin() + p + 20000, static_cast<uint8_t>(step));
    ASSERT_TRUE(RecordOverwrite(doc, kAt, p + 100, 8));
    states.push_back(Image(doc));
  }
  // 64 KB hold three of the five steps.
  int undone = 0;
  while (Undo(doc)) {
    ++undone;
    ASSERT_EQ(Image(doc), states[states.size() - 1 - undone]) << "after " << undone << " undos";
  }
  EXPECT_EQ(undone, 3);
  EXPECT_TRUE(ValidateDocument(doc));
  while (Redo(doc)) --undone;
  EXPECT_EQ(undone, 0);
  EXPECT_EQ(Image(doc), states.back());
}

TEST(UndoLog, StepThatDoesNotMatchTheDocumentIsNotReplayed) {
  Document doc;
  BuildSample(doc);
  const Pos end = doc.Length();
  BeginUndoStep(doc);
  ASSERT_TRUE(InsertDocBytes(doc, kAt, end - 1, 3));
  ASSERT_TRUE(DeleteDocBytes(doc, kAt, end - 4, 4));
  // Another, shorter document replaces the image without the log being reset.
  DocBuilder().BuildInto(doc);
  const Bytes before = Image(doc);
  // The step is refused before any of it reaches the image, and the log is emptied with it.
  EXPECT_FALSE(Undo(doc));
  EXPECT_EQ(Image(doc), before);
  EXPECT_FALSE(doc.History().CanUndo());
}

// The event edits return the size of the event in bytes, or 0 when they refuse. The staff shrinks
// from 10 bytes to 1: the note takes 4, its step 5, and the end code stays.
TEST(ScoreEventEdits, DeleteAndRecordWholeEventsButNeverTheTerminator) {
  Document doc;
  BuildSample(doc);
  const Pos entry = DirEntryAddress(2, 2, 0);
  StreamView s = EntryStream(doc, entry);
  EXPECT_EQ(DeleteScoreEvent(doc, kAt, s, s.begin() + 1), 0u);  // a data byte
  EXPECT_EQ(RecordEventOverwrite(doc, kAt, s, s.begin()), 4u);
  EXPECT_EQ(DeleteScoreEvent(doc, kAt, s, s.begin()), 4u);
  // Taken again after each deletion, because the old view was made for the longer section.
  s = EntryStream(doc, entry);
  EXPECT_EQ(s.At(s.begin()), EV_STEP);
  EXPECT_EQ(DeleteScoreEvent(doc, kAt, s, s.begin()), 5u);
  s = EntryStream(doc, entry);
  EXPECT_EQ(DeleteScoreEvent(doc, kAt, s, s.begin()), 0u);
  EXPECT_EQ(s.section().Size(), 1u);
  // Not pending: the cursor byte is recorded with the step.
  EXPECT_TRUE(RecordCursorByte(doc, {entry, s.begin()}));
  BeginUndoStep(doc);
  // A step that is open but has no record yet counts as pending, so the same call now returns
  // false.
  EXPECT_FALSE(RecordCursorByte(doc, {entry, s.begin()}));
}

// Random edits inside the staff sections, each step validated; every step undoes to the state
// before it and redoes to the state after it, byte for byte.
TEST(UndoProperty, RandomStepsUndoAndRedoExactly) {
  // Fixed seeds make a failure repeatable with the same standard library; the mapping done by
  // uniform_int_distribution may differ in another.
  for (uint32_t seed : {1u, 7u, 2024u, 99991u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    Document doc;
    BuildSample(doc);
    std::vector<Pos> staves;
    for (int part = 1; part <= 16; ++part) staves.push_back(DirEntryAddress(part, 1, 0));
    staves.push_back(DirEntryAddress(2, 2, 0));

    std::vector<Bytes> states{DocBytes(doc)};
    for (int step = 0; step < 150; ++step) {
      BeginUndoStep(doc);
      const int records = static_cast<int>(pick(1, 4));
      for (int i = 0; i < records; ++i) {
        // Fetched anew for each record, because the one before may have moved or resized this
        // section.
        const Section sec = EntrySection(doc, staves[pick(0, static_cast<uint32_t>(staves.size() - 1))]);
        const uint32_t body = sec.Size() - 1;  // the last byte is the stream's terminator
        const UndoCursor at{sec.begin, pick(0, 1000)};
        // Empty staves only take insertions, so that every record changes the document.
        switch (body == 0 ? 0 : pick(0, 2)) {
          case 0: {
            Bytes data(pick(1, 12));
            for (auto& b : data) b = static_cast<uint8_t>(pick(0, 255));
            // The position may be that of the terminator itself; the data then goes in front of it
            // and the terminator stays last. Random values are fine, as validation accepts bytes
            // that form no proper event.
            ASSERT_TRUE(InsertDocData(doc, at, sec.begin + pick(0, body), data));
            break;
          }
          case 1: {
            const uint32_t from = pick(0, body - 1);
            // With a body of 9 and from at 7, 1 or 2 bytes go, so the terminator is never reached.
            ASSERT_TRUE(DeleteDocBytes(doc, at, sec.begin + from, pick(1, body - from)));
            break;
          }
          default: {
            const uint32_t from = pick(0, body - 1);
            Bytes data(pick(1, body - from));
            for (auto& b : data) b = static_cast<uint8_t>(pick(0, 255));
            ASSERT_TRUE(OverwriteDocData(doc, at, sec.begin + from, data));
          }
        }
        ASSERT_TRUE(ValidateDocument(doc)) << ValidateDocument(doc).reason;
      }
      states.push_back(DocBytes(doc));
    }
    // Relies on all 150 steps still being in the log. Insertions of at most 12 bytes keep the
    // staves, and so the records, short.
    for (size_t i = states.size() - 1; i > 0; --i) {
      ASSERT_TRUE(Undo(doc));
      ASSERT_EQ(DocBytes(doc), states[i - 1]) << "undo to state " << i - 1;
      ASSERT_TRUE(ValidateDocument(doc));
    }
    EXPECT_FALSE(Undo(doc));
    for (size_t i = 1; i < states.size(); ++i) {
      ASSERT_TRUE(Redo(doc));
      ASSERT_EQ(DocBytes(doc), states[i]) << "redo to state " << i;
    }
    EXPECT_FALSE(Redo(doc));
    // Nothing is left behind the end.
    const auto tail = doc.Image().subspan(doc.Length());
    // DocBytes is not compared behind the length, so this check shows that deletions and undone
    // insertions zero the space they free.
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0; }));
  }
}

}  // namespace
}  // namespace melodar::doc
