/*
 * Runs the note editing operations on small staff streams and compares outcome and bytes. Tests
 * list Case rows: a stream, the index of the event under the cursor, an operation wrapped as an
 * Op, the expected outcome and the expected stream. RunCase builds the document, applies the Op
 * inside one undo step, validates the result and undoes it. In the lengths used here 32 is a
 * quarter, so 16 is an eighth and 64 a half. The last two tests call the operations directly, to
 * check row lookup and positions outside the staff.
 */
#include "editing/note_editing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/score_stream.h"
#include "core/doc/validate.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using doc::EditOutcome;
using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

const doc::UndoCursor kAt{};
const doc::Pos kEntry = doc::DirEntryAddress(1, 1, 0);

using Op = std::function<EditOutcome(doc::Document&, doc::Pos event)>;

// kDone with an empty expected stream is a valid pairing: the operation recorded a step but left
// the stream's bytes as they were.
struct Case {
  std::string name;
  Bytes stream;
  int event;  // index of the cursor event in the stream
  Op op;
  EditOutcome outcome;
  Bytes expected;  // empty: the stream stays as it was
};

// The copy runs to the section's end and so includes the terminator, which is why the expected
// streams close with End() as well.
Bytes StreamOf(const doc::Document& d) {
  const doc::StreamView s = doc::EntryStream(d, kEntry);
  return Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end());
}

// Builds the staff, runs the operation at the event, compares, checks the document and that one
// undo step brings every byte back.
void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  doc::Document d;
  DocBuilder().Staff(1, c.stream).BuildInto(d);
  // The whole image is kept, not just the staff, so that undo is also held to restoring the
  // directory offsets that move when the stream changes size.
  const Bytes before(d.Bytes().begin(), d.Bytes().end());
  const doc::StreamView s = doc::EntryStream(d, kEntry);
  doc::Pos p = s.begin();
  // The position is found before the operation runs, because edits shift the bytes behind them.
  for (int i = 0; i < c.event; ++i) p = doc::SkipEvent(s, p);
  // Clears the history first, so that CanUndo below tells whether this operation recorded
  // anything.
  doc::ResetUndo(d);
  doc::BeginUndoStep(d);
  EXPECT_EQ(c.op(d, p), c.outcome);
  EXPECT_EQ(StreamOf(d), c.expected.empty() ? c.stream : c.expected);
  EXPECT_TRUE(doc::ValidateDocument(d));
  if (d.History().CanUndo()) {
    ASSERT_TRUE(doc::Undo(d));
    EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
  } else {
    // Nothing was recorded, so nothing may have changed either. This catches an operation that
    // refuses after a partial edit.
    EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
  }
}

Op SetLength(int n) {
  // The length is captured by value because the Op runs long after this function has returned.
  return [n](doc::Document& d, doc::Pos p) { return SetNoteLengthAtCursor(d, kAt, {kEntry, p}, n); };
}
Op SetTupletLength(int n) {
  return [n](doc::Document& d, doc::Pos p) { return SetTupletNoteLengthAtCursor(d, kAt, {kEntry, p}, n); };
}

// A step with every field set away from its rest: centred, stem adjust -7, shown value 6, nudge.
StreamBuilder& FancyStep(StreamBuilder& b, int length) {
  const auto l = testing::EncodeLength(length);
  // The first length byte holds length - 1, so 32 is stored as 0x1F. A rest's plain step carries
  // 0x20, 0x00, 0x40 in the other three bytes, and each of them differs here so that a reset
  // shows.
  return b.Raw({doc::EV_STEP, l[0], static_cast<uint8_t>(0x44 | l[1]), 0x05, 0x50});
}

// Lengthening takes time from the rests that follow, and shortening gives the freed time back as
// rests. Asking for 64 from a note of 32 with only 16 of rest behind it yields 48; with 64 of rest
// behind it, 32 is left over.
TEST(NoteLength, PlainNotesAndRests) {
  StreamBuilder fancy_rest;
  fancy_rest.Rest();
  FancyStep(fancy_rest, 64).End();
  StreamBuilder fancy_note;
  fancy_note.Note(30);
  FancyStep(fancy_note, 32).R(32).End();
  // Shortening the fancy rest from 64 to 16 frees 48, which comes back as 16 and then 32. The
  // fancy note keeps its other step bytes and loses only the centring bit, so 0x44 becomes 0x04. A
  // length of 300 is refused although there is rest enough, while -1 simply does nothing.
  const Case cases[] = {
      {"same length records the step only", StreamBuilder().N(30, 32).R(32).End(), 0, SetLength(32),
       EditOutcome::kDone, {}},
      {"a rest with its own length", StreamBuilder().R(32).End(), 0, SetLength(32), EditOutcome::kNothing, {}},
      {"lengthen over a quarter rest", StreamBuilder().N(30, 32).R(32).N(31, 32).End(), 0, SetLength(64),
       EditOutcome::kDone, StreamBuilder().N(30, 64).N(31, 32).End()},
      {"not enough rest: dotted value", StreamBuilder().N(30, 32).R(16).N(31, 32).End(), 0, SetLength(64),
       EditOutcome::kDone, StreamBuilder().N(30, 48).N(31, 32).End()},
      {"too much rest: the remainder stays", StreamBuilder().N(30, 32).R(64).End(), 0, SetLength(64),
       EditOutcome::kDone, StreamBuilder().N(30, 64).R(32).End()},
      {"a layout setting goes with the rest", StreamBuilder().N(30, 32).Raw({doc::EV_LAYOUT_SETTING, 1, 2}).R(32).End(),
       0, SetLength(64), EditOutcome::kDone, StreamBuilder().N(30, 64).End()},
      {"nothing to take in", StreamBuilder().N(30, 32).N(31, 32).End(), 0, SetLength(64), EditOutcome::kNothing, {}},
      {"a replay rest is not taken in", StreamBuilder().N(30, 32).Rest(0x10).Step(32).End(), 0, SetLength(64),
       EditOutcome::kNothing, {}},
      {"shorten a rest: fields reset, smallest rest first", fancy_rest, 0, SetLength(16), EditOutcome::kDone,
       StreamBuilder().R(16).R(16).R(32).End()},
      {"shorten a note: only length and centring change", fancy_note, 0, SetLength(16), EditOutcome::kDone,
       StreamBuilder().Note(30).Raw({doc::EV_STEP, 0x0F, 0x04, 0x05, 0x50}).R(16).R(32).End()},
      {"a tie to the next note keeps the chord", StreamBuilder().Note(30).Note(32, doc::NOTE_TIE_START).Step(32).R(32).End(),
       0, SetLength(64), EditOutcome::kNothing, {}},
      {"cursor on a mark finds the column's note", StreamBuilder().Raw({doc::EV_DYNAMIC, 3, 0x40, 0x40}).N(30, 64).End(),
       0, SetLength(32), EditOutcome::kDone,
       StreamBuilder().Raw({doc::EV_DYNAMIC, 3, 0x40, 0x40}).N(30, 32).R(32).End()},
      {"a replay rest is left alone", StreamBuilder().Rest(0x10).Step(64).End(), 0, SetLength(16),
       EditOutcome::kNothing, {}},
      {"no length", StreamBuilder().N(30, 32).End(), 0, SetLength(-1), EditOutcome::kNothing, {}},
      {"a length the step cannot hold", StreamBuilder().N(30, 32).R(256).R(256).End(), 0, SetLength(300),
       EditOutcome::kRefused, {}},
      {"a column without a step", StreamBuilder().Note(30).End(), 0, SetLength(16), EditOutcome::kNothing, {}},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(NoteLength, TupletMembers) {
  // Within a group the steps are split or joined at the same tuplet count, and the span in the
  // tuplet end stays 16. One member of 16 becomes two of 8, or two of 8 become one of 16.
  const Case cases[] = {
      {"shorten a tuplet rest", StreamBuilder().TupletRest().TupletStep(16, 3).TupletEnd(16).End(), 0,
       SetTupletLength(8), EditOutcome::kDone,
       StreamBuilder().TupletRest().TupletStep(8, 3).TupletRest().TupletStep(8, 3).TupletEnd(16).End()},
      {"lengthen a tuplet note over a tuplet rest",
       StreamBuilder().TupletNote(30).TupletStep(8, 5).TupletRest().TupletStep(8, 5).TupletEnd(16).End(), 0,
       SetTupletLength(16), EditOutcome::kDone, StreamBuilder().TupletNote(30).TupletStep(16, 5).TupletEnd(16).End()},
      {"a plain rest is not a tuplet member", StreamBuilder().R(32).End(), 0, SetTupletLength(16),
       EditOutcome::kNothing, {}},
  };
  for (const Case& c : cases) RunCase(c);
}

// Length is that of one member, not of the group: three members of 16 take the time of a quarter,
// 32.
Op MakeTuplet(int length, int count = 3) {
  return [=](doc::Document& d, doc::Pos p) {
    NoteInputState input;
    input.length = length;
    input.tuplet_count = static_cast<uint8_t>(count);
    return MakeTupletAtCursor(d, kAt, {kEntry, p}, input, doc::TupletSpanTable::kB);
  };
}

TEST(Tuplets, MakeFromARest) {
  // Left without a terminator on purpose, so that each case can add what follows the group.
  const Bytes triplet = StreamBuilder()
                            .TupletRest().TupletStep(16, 3).TupletRest().TupletStep(16, 3).TupletRest().TupletStep(16, 3)
                            .TupletEnd(32);
  // Appends the bytes after the triplet: just the terminator 0xFF, or first what is left of the
  // original rest. A half rest of 64 gives 32 to the triplet, and the remaining 32 shows as a rest
  // and a step whose length byte is 0x1F.
  auto then = [&](std::initializer_list<uint8_t> tail) {
    Bytes b = triplet;
    b.insert(b.end(), tail);
    return b;
  };
  // The outcomes draw a line between too little rest, which is kNothing, and a request that cannot
  // be met in this form, which is kRefused: a length of 12, a count of 0, a note column or a
  // replay rest.
  const Case cases[] = {
      {"a quarter rest", StreamBuilder().R(32).End(), 0, MakeTuplet(16), EditOutcome::kDone, then({0xFF})},
      {"two eighth rests", StreamBuilder().R(16).R(16).End(), 0, MakeTuplet(16), EditOutcome::kDone, then({0xFF})},
      {"a half rest leaves a quarter", StreamBuilder().R(64).End(), 0, MakeTuplet(16), EditOutcome::kDone,
       then({0xC0, 0x00, 0x40, 0x40, 0xD0, 0x1F, 0x20, 0x00, 0x40, 0xFF})},
      {"a grace note of the column goes", StreamBuilder().Raw({doc::EV_GRACE_NOTE, 3, 0, 0, 0, 0}).R(32).End(), 0,
       MakeTuplet(16), EditOutcome::kDone, then({0xFF})},
      {"not enough time", StreamBuilder().R(16).N(3, 16).End(), 0, MakeTuplet(16), EditOutcome::kNothing, {}},
      {"length 12", StreamBuilder().R(32).End(), 0, MakeTuplet(12), EditOutcome::kRefused, {}},
      {"a note column", StreamBuilder().N(3, 32).End(), 0, MakeTuplet(16), EditOutcome::kRefused, {}},
      {"a replay rest", StreamBuilder().Rest(0x10).Step(32).End(), 0, MakeTuplet(16), EditOutcome::kRefused, {}},
      {"count 0", StreamBuilder().R(32).End(), 0, MakeTuplet(16, 0), EditOutcome::kRefused, {}},
  };
  for (const Case& c : cases) RunCase(c);
}

// Dissolving replaces the whole group with one rest as long as its span, here 32. It is refused
// when a tie crosses either edge of the group, since the note outside would be left with half a
// tie.
TEST(Tuplets, DissolveAndTurnIntoRest) {
  auto dissolve = [](doc::Document& d, doc::Pos p) { return DissolveTuplet(d, kAt, kEntry, p); };
  auto to_rest = [](doc::Document& d, doc::Pos p) { return TurnColumnIntoRest(d, kAt, kEntry, p); };
  // The two flags belong to the notes on either side of the group's end, so a tie across that edge
  // can be set up from both sides.
  auto triplet = [](uint8_t last_flags, uint8_t next_flags) {
    return StreamBuilder()
        .N(20, 32)
        .TupletNote(30).TupletStep(16, 3).TupletNote(31).TupletStep(16, 3).TupletNote(32, last_flags).TupletStep(16, 3)
        .TupletEnd(32)
        .Note(33, next_flags).Step(32)
        .End();
  };
  auto dissolve_at = [](doc::Document& d, doc::Pos p) { return DissolveTupletAtCursor(d, kAt, {kEntry, p}); };
  // The articulation between the chord's notes has to survive and end up ahead of the new rest,
  // while the fancy step keeps its length and has its other fields reset.
  StreamBuilder chord;
  chord.Note(30).Raw({doc::EV_ARTICULATION, 1, 0x40, 0x40}).Note(32);
  FancyStep(chord, 32).End();
  // DissolveTuplet is given the plain note in front of the group and still finds it. The cursor
  // form starts at event 6: note and step 20 are events 0 and 1, and the members follow in pairs,
  // so the third member's note is the sixth after the first event.
  const Case cases[] = {
      {"dissolve a triplet", triplet(0, 0), 0, dissolve, EditOutcome::kDone,
       StreamBuilder().N(20, 32).Rest().Raw({doc::EV_STEP, 0x1F, 0x20, 0x00, 0x40}).N(33, 32).End()},
      {"from the cursor on the group's last member", triplet(0, 0), 6, dissolve_at, EditOutcome::kDone,
       StreamBuilder().N(20, 32).Rest().Raw({doc::EV_STEP, 0x1F, 0x20, 0x00, 0x40}).N(33, 32).End()},
      {"the last note tied on", triplet(doc::NOTE_TIE_START, doc::NOTE_TIE_END), 0, dissolve, EditOutcome::kRefused,
       {}},
      {"the first note tied from before", StreamBuilder().TupletNote(30, doc::NOTE_TIE_END).TupletStep(32, 1).TupletEnd(32).End(),
       0, dissolve, EditOutcome::kRefused, {}},
      {"no tuplet", StreamBuilder().N(20, 32).End(), 0, dissolve, EditOutcome::kRefused, {}},
      {"a group never closed", StreamBuilder().TupletNote(30).TupletStep(16, 3).End(), 0, dissolve,
       EditOutcome::kRefused, {}},
      {"a chord", chord, 0, to_rest, EditOutcome::kDone,
       StreamBuilder().Raw({doc::EV_ARTICULATION, 1, 0x40, 0x40}).Rest().Raw({doc::EV_STEP, 0x1F, 0x20, 0x00, 0x40}).End()},
      {"a tuplet column", StreamBuilder().TupletNote(30).TupletNote(31).TupletStep(16, 3).TupletEnd(16).End(), 0,
       to_rest, EditOutcome::kDone, StreamBuilder().TupletRest().TupletStep(16, 3).TupletEnd(16).End()},
      {"a rest column", StreamBuilder().R(32).End(), 0, to_rest, EditOutcome::kNothing, {}},
  };
  for (const Case& c : cases) RunCase(c);
}

// The length is split into plain note values: 100 becomes 4 + 32 + 64, and 300 becomes 4 + 8 + 32
// + 256. A length of 3 stays in one piece and is not split into 1 + 2. Tuplet rests of 129 come
// out as 1 + 64 + 64, although 128 alone is a single rest.
TEST(RestFill, SplitsIntoPlainValuesSmallestFirst) {
  auto rests = [](int length) {
    return [length](doc::Document& d, doc::Pos p) { return InsertRests(d, kAt, kEntry, p, length); };
  };
  auto tuplet_rests = [](int length, int count) {
    return [=](doc::Document& d, doc::Pos p) { return InsertTupletRests(d, kAt, kEntry, p, length, count); };
  };
  // The group's members are sized from count and span: five in 32 are written as 8 each, which is
  // 40 in plain values squeezed into 32.
  auto group = [](int count, int span) {
    return [=](doc::Document& d, doc::Pos p) { return InsertTupletGroup(d, kAt, kEntry, p, count, span); };
  };
  const Bytes end = StreamBuilder().End();
  const Case cases[] = {
      {"100", end, 0, rests(100), EditOutcome::kDone, StreamBuilder().R(4).R(32).R(64).End()},
      {"3", end, 0, rests(3), EditOutcome::kDone, StreamBuilder().R(3).End()},
      {"300", end, 0, rests(300), EditOutcome::kDone, StreamBuilder().R(4).R(8).R(32).R(256).End()},
      {"0", end, 0, rests(0), EditOutcome::kNothing, {}},
      {"tuplet 129", end, 0, tuplet_rests(129, 3), EditOutcome::kDone,
       StreamBuilder().TupletRest().TupletStep(1, 3).TupletRest().TupletStep(64, 3).TupletRest().TupletStep(64, 3).End()},
      {"tuplet 128", end, 0, tuplet_rests(128, 3), EditOutcome::kDone,
       StreamBuilder().TupletRest().TupletStep(128, 3).End()},
      {"tuplet count 0", end, 0, tuplet_rests(16, 0), EditOutcome::kRefused, {}},
      {"group of 5 in 32", end, 0, group(5, 32), EditOutcome::kDone,
       StreamBuilder()
           .TupletRest().TupletStep(8, 5).TupletRest().TupletStep(8, 5).TupletRest().TupletStep(8, 5)
           .TupletRest().TupletStep(8, 5).TupletRest().TupletStep(8, 5).TupletEnd(32).End()},
      {"group span 0", end, 0, group(3, 0), EditOutcome::kRefused, {}},
      {"group count 128", end, 0, group(128, 32), EditOutcome::kRefused, {}},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(NoteFlags, StampTheInputChoices) {
  NoteInputState input;
  input.accidental = doc::ACC_SHARP;
  input.flag_bits = doc::NOTE_CUE;
  input.attr_bits = doc::NOTE_ATTR_ALT_GLYPHS | 0x01;  // only the glyph bit is taken
  // The lambdas hold input by reference and run only in the loop at the end, so changing input
  // after this point would change every case that uses them.
  auto flags = [&](doc::Document& d, doc::Pos p) { return ApplyNoteInputFlags(d, kAt, kEntry, p, input); };
  auto marks = [&](doc::Document& d, doc::Pos p) { return ApplyNoteMarkFlags(d, kAt, kEntry, p, input); };
  NoteInputState bad = input;
  // The accidental 6 is one the operation has no form for, and the note must then stay untouched.
  bad.accidental = 6;
  auto bad_flags = [&](doc::Document& d, doc::Pos p) { return ApplyNoteInputFlags(d, kAt, kEntry, p, bad); };
  // In 0x13 the low bits are the accidental, 3. Stamping a sharp makes them 1 and cue adds 0x08,
  // giving 0x19. The marks form leaves the accidental alone, giving 0x1B. Of the attribute bits
  // only 0x10 arrives; the extra 0x01 is dropped. A note event too short to hold its flags is
  // refused.
  const Case cases[] = {
      {"note", StreamBuilder().Note(30, 0x13).Step(32).End(), 0, flags, EditOutcome::kDone,
       StreamBuilder().Note(30, 0x19, 0x10).Step(32).End()},
      {"tablature keeps its accidental bits", StreamBuilder().Raw({doc::EV_TAB_NOTE, 2, 0x03, 0x00, 0x00}).Step(32).End(),
       0, flags, EditOutcome::kDone, StreamBuilder().Raw({doc::EV_TAB_NOTE, 2, 0x0B, 0x10, 0x00}).Step(32).End()},
      {"marks: cue and glyph only", StreamBuilder().Note(30, 0x13).Step(32).End(), 0, marks, EditOutcome::kDone,
       StreamBuilder().Note(30, 0x1B, 0x10).Step(32).End()},
      {"marks skip tablature", StreamBuilder().Raw({doc::EV_TAB_NOTE, 2, 0x03, 0x00, 0x00}).Step(32).End(), 0, marks,
       EditOutcome::kNothing, {}},
      {"a short note event", StreamBuilder().Raw({doc::EV_NOTE, 30}).Step(32).End(), 0, flags, EditOutcome::kRefused,
       {}},
      {"an accidental without a form", StreamBuilder().Note(30).Step(32).End(), 0, bad_flags, EditOutcome::kRefused,
       {}},
      {"not a note", StreamBuilder().R(32).End(), 0, flags, EditOutcome::kNothing, {}},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(NoteEditing, FindsTheColumnsNoteOnARow) {
  doc::Document d;
  // A chord of steps 30 and 32 (32 on the partner row above), then a note at 31.
  DocBuilder().Staff(1, StreamBuilder().Note(30).Note(32, 0, 0x20).Step(32).N(31, 32).End()).BuildInto(d);
  const doc::Pos start = doc::EntrySection(d, kEntry).begin;
  struct RowCase {
    doc::NoteStep row;
    std::optional<doc::Pos> found;
  };
  // A note event takes 4 bytes, so the chord's second note is at start + 4. It is found only when
  // the partner row matches as well as the step. Step 31 exists in the staff but in the next
  // column, so it is not found from here.
  const RowCase cases[] = {
      {{30, 0}, start}, {{32, 1}, start + 4}, {{32, 0}, std::nullopt}, {{31, 0}, std::nullopt},
  };
  for (const RowCase& c : cases)
    EXPECT_EQ(FindNoteAtMouseRow(d, {kEntry, start}, c.row), c.found) << int(c.row.step) << " " << int(c.row.partner);
  // The next column begins after two notes of 4 bytes and a step of 5, at start + 13.
  EXPECT_EQ(FindNoteAtMouseRow(d, {kEntry, start + 13}, {31, 0}), start + 13);
  EXPECT_EQ(FindNoteAtMouseRow(d, {kEntry, 0}, {30, 0}), std::nullopt);
}

TEST(NoteEditing, PositionsOutsideTheStaffAreRefused) {
  doc::Document d;
  DocBuilder().Staff(1, StreamBuilder().N(30, 32).End()).BuildInto(d);
  const Bytes before(d.Bytes().begin(), d.Bytes().end());
  // Past the staff's own section, though other parts of the image may still lie there, so only a
  // check against the section can refuse it.
  const doc::Pos outside = doc::EntrySection(d, kEntry).end + 3;
  EXPECT_EQ(SetNoteLengthAtCursor(d, kAt, {kEntry, outside}, 16), EditOutcome::kRefused);
  EXPECT_EQ(InsertRests(d, kAt, kEntry, outside, 32), EditOutcome::kRefused);
  EXPECT_EQ(TurnColumnIntoRest(d, kAt, kEntry, 0), EditOutcome::kRefused);
  EXPECT_EQ(DissolveTuplet(d, kAt, doc::DirEntryAddress(1, 0, 0), 0), EditOutcome::kRefused);  // not a staff
  // A valid position this time, with a length that no staff can take in.
  EXPECT_EQ(InsertRests(d, kAt, kEntry, doc::EntrySection(d, kEntry).begin, 0x7FFFFFFF), EditOutcome::kRefused);
  // One comparison at the end covers all the refusals above: none of them may have touched a byte.
  EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
}

}  // namespace
}  // namespace melodar::editing
