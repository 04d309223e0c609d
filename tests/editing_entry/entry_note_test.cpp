/*
 * Checks note entry by mouse click. Small tables first pin down how a click's y becomes a staff
 * row or a tablature string, and how chord voicings relate to one another. The entry tests then
 * build a document with one staff, send clicks with a given input state to the routine for that
 * staff kind, and compare the staff's bytes with a stream written out by hand. Afterwards undo has
 * to restore the whole document. The undo history must be reset after building, or undo would not
 * stop at the built document.
 */
#include "editing/entry_note.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/pitch.h"
#include "core/doc/score_stream.h"
#include "core/doc/validate.h"
#include "editing/entry_chord.h"
#include "editing/entry_rows.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using doc::EditOutcome;
using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

const doc::UndoCursor kAt{};
// The entry where DocBuilder().Staff(1, ...) puts its stream; the tests read and click only there.
const doc::Pos kEntry = doc::DirEntryAddress(1, 1, 0);
// 100 ScoreUnits to a pixel.
const UnitsToPixels kPx = [](int32_t v) { return v / 100; };
// A click at this y lands on step 68 of a five-line or one-line staff, and on string 0x44 of a
// tablature staff.
constexpr int32_t kStaffY = 100;

// The click y of a staff step on a five-line staff, in the middle of its row.
int32_t FiveLineY(int step) { return kStaffY + (54000 - (step - 50) * 3000) / 100 - 5; }

// A row is 30 pixels high, and step 68 covers the offsets -17 to 12 around kStaffY: -18 is already
// 69, and 30 - 17 = 13 is 67. Clicks far below or above the staff are held at steps 50 and 78.
TEST(EntryRows, FiveLine) {
  const struct {
    int32_t y;
    uint8_t step;
  } cases[] = {
      {kStaffY + 2000, 50}, {kStaffY + 540, 50}, {kStaffY, 68}, {kStaffY - 17, 68}, {kStaffY - 18, 69},
      {kStaffY + 30 - 17, 67}, {kStaffY - 300 - 17, 78}, {-5000, 78},
  };
  for (const auto& c : cases) EXPECT_EQ(FiveLineStaffRowFromMouseY(kStaffY, c.y, kPx), c.step) << c.y;
}

// The one-line staff holds its rows between 66 and 70. Tablature strings lie 80 pixels apart and
// count down from 0x44 at the top, so the third string is 0x42 at offset 160. The change to the
// next string falls between 42 and 43 pixels above it.
TEST(EntryRows, OneLineAndTablature) {
  EXPECT_EQ(OneLineStaffRowFromMouseY(kStaffY, kStaffY + 500, kPx), 66);
  EXPECT_EQ(OneLineStaffRowFromMouseY(kStaffY, kStaffY, kPx), 68);
  EXPECT_EQ(OneLineStaffRowFromMouseY(kStaffY, -1000, kPx), 70);
  const struct {
    int strings;
    int32_t y;
    uint8_t line;
  } cases[] = {
      {3, kStaffY + 500, 0x42}, {3, kStaffY + 160 - 42, 0x42}, {3, kStaffY + 160 - 43, 0x43},
      {3, kStaffY + 80, 0x43},  {3, kStaffY, 0x44},            {3, -1000, 0x44},
      {6, kStaffY + 400, 0x3F}, {6, kStaffY + 320, 0x40},      {6, kStaffY, 0x44},
      {4, kStaffY + 240, 0x41}, {5, kStaffY + 320, 0x40},      {9, kStaffY + 400, 0x3F},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TabStringFromMouseY(kStaffY, c.y, c.strings, kPx), c.line) << c.strings << " " << c.y;
}

// Voicing v is voicing v - 1 with its lowest note moved to the top, 12 semitones and 7 staff steps
// higher. A minor triad of 0, 3, 7 becomes 3, 7, 12. The tests that click chords rely on this
// table.
TEST(ChordVoicings, EachVoicingRaisesTheLowestNoteAnOctave) {
  for (uint8_t type = 1; type <= 16; ++type) {
    for (uint8_t v = 1; v < 4; ++v) {
      const ChordVoicing& a = *FindChordVoicing(type, v - 1);
      const ChordVoicing& b = *FindChordVoicing(type, v);
      // Triads mark their unused fourth place with kNoChordMember, so only three members are
      // compared for them.
      const size_t n = a.steps[3] == kNoChordMember ? 3 : 4;
      for (size_t i = 0; i + 1 < n; ++i) EXPECT_EQ(b.semitones[i], a.semitones[i + 1]) << int(type);
      EXPECT_EQ(b.semitones[n - 1], a.semitones[0] + 12) << int(type) << " " << int(v);
      EXPECT_EQ(b.steps[n - 1], a.steps[0] + 7) << int(type) << " " << int(v);
    }
  }
  // Types run from 1 to 16 and voicings from 0 to 3; a value outside gives a null pointer, which
  // callers have to test before using it.
  EXPECT_EQ(FindChordVoicing(0, 0), nullptr);
  EXPECT_EQ(FindChordVoicing(17, 0), nullptr);
  EXPECT_EQ(FindChordVoicing(1, 4), nullptr);
}

// begin() and end() are offsets into bytes(), so both iterators start from bytes().begin(). The
// result is a copy and stays as it was when later edits or undo steps change the document.
Bytes StreamOf(const doc::Document& d) {
  const doc::StreamView s = doc::EntryStream(d, kEntry);
  return Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end());
}

struct Click {
  int32_t y;
  uint8_t button = kEntryLeftButton;
};

enum class Kind { kFive, kOne, kTab3 };

// One input state serves all the clicks of a case, and last_drag is compared with the result of
// the final click only.
struct Case {
  std::string name;
  Bytes stream;
  NoteInputState input;
  std::vector<Click> clicks;
  Bytes expected;  // empty: unchanged
  EntryDrag last_drag = EntryDrag::kNone;
  Kind kind = Kind::kFive;
};

EntryResult ClickOnce(doc::Document& d, const Case& c, const Click& k) {
  EntryClick click;
  // The cursor is looked up again for each click and stands on the stream's first event, so a case
  // always works on the first column, whatever earlier clicks put there.
  click.cursor = {kEntry, doc::EntryStream(d, kEntry).begin()};
  click.button = k.button;
  click.staff_y = kStaffY;
  click.click_y = k.y;
  switch (c.kind) {
    case Kind::kFive: return EnterNoteFiveLine(d, kAt, c.input, click, kPx);
    case Kind::kOne: return EnterNoteOneLine(d, kAt, c.input, click, kPx);
    case Kind::kTab3: return EnterNoteTab(d, kAt, c.input, click, 3, kPx);
  }
  // Each Kind returns inside the switch; this line gives the function a result for a value outside
  // the enumerators.
  return {};
}

// Each click is its own undo step; undoing them all gives back the document.
void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  // The section type has to agree with the routine that ClickOnce picks for the same Kind.
  const uint16_t type = c.kind == Kind::kFive  ? doc::SEC_STAFF_FIVE_LINE
                        : c.kind == Kind::kOne ? doc::SEC_STAFF_PERC_ONE_LINE
                                               : doc::SEC_TAB_STAFF;
  doc::Document d;
  DocBuilder().Staff(1, c.stream, type).BuildInto(d);
  const Bytes before(d.Bytes().begin(), d.Bytes().end());
  // Without the reset, the undo loop at the end could go back past the state saved in before.
  doc::ResetUndo(d);
  EntryResult r;
  for (const Click& k : c.clicks) {
    // Opened here because the entry routines are called directly; a case with two clicks therefore
    // needs two undo calls.
    doc::BeginUndoStep(d);
    r = ClickOnce(d, c, k);
    EXPECT_TRUE(doc::ValidateDocument(d));
  }
  // An empty expected stream stands for the original one, so a click that should do nothing need
  // not repeat its bytes.
  EXPECT_EQ(StreamOf(d), c.expected.empty() ? c.stream : c.expected);
  EXPECT_EQ(r.drag, c.last_drag);
  // The position belongs to the last click's result, and no edit has followed it, so it can be
  // read in the final stream.
  if (r.note) {
    EXPECT_GE(doc::EntryStream(d, kEntry).At(*r.note), doc::EV_NOTE);
  }
  while (d.History().CanUndo()) ASSERT_TRUE(doc::Undo(d));
  EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
}

// With no argument the std::function is empty and must not be called; the state then keeps its
// defaults.
NoteInputState Input(std::function<void(NoteInputState&)> f = {}) {
  NoteInputState in;
  if (f) f(in);
  return in;
}

TEST(NoteEntry, FiveLinePlainColumns) {
  // These three settings end up in two bytes of the note: 0x09 holds the accidental 1 in its low
  // three bits with the cue bit 0x08 above them, and 0x10 is the glyph bit in the byte after it.
  const NoteInputState sharp = Input([](NoteInputState& i) {
    i.accidental = doc::ACC_SHARP;
    i.flag_bits = doc::NOTE_CUE;
    i.attr_bits = doc::NOTE_ATTR_ALT_GLYPHS;
  });
  // A column keeps its total length when the input is shorter: a rest of 16 entered on a note of
  // 32 leaves two rests of 16, and the columns after it do not move.
  const NoteInputState rests = Input([](NoteInputState& i) { i.input_code = doc::EV_REST; i.length = 16; });
  const NoteInputState eighth = Input([](NoteInputState& i) { i.length = 16; });
  const Case cases[] = {
      {"a note on a quarter rest", StreamBuilder().R(32).End(), Input(), {{FiveLineY(68)}},
       StreamBuilder().N(68, 32).End(), EntryDrag::kNote},
      {"a second row makes a chord, new note first", StreamBuilder().R(32).End(), Input(),
       {{FiveLineY(68)}, {FiveLineY(62)}}, StreamBuilder().Note(62).Note(68).Step(32).End(), EntryDrag::kNote},
      {"the input length is set", StreamBuilder().R(32).R(32).End(), eighth, {{FiveLineY(60)}},
       StreamBuilder().N(60, 16).R(16).R(32).End(), EntryDrag::kNote},
      {"accidental, cue and glyph bits on the new note", StreamBuilder().R(32).End(), sharp, {{FiveLineY(60)}},
       StreamBuilder().Raw({doc::EV_NOTE, 60, 0x09, 0x10}).Step(32).End(), EntryDrag::kNote},
      {"a note at the row is re-marked", StreamBuilder().N(60, 32).End(), sharp, {{FiveLineY(60)}},
       StreamBuilder().Raw({doc::EV_NOTE, 60, 0x09, 0x10}).Step(32).End(), EntryDrag::kNote},
      {"a replay rest takes no note", StreamBuilder().Rest(0x10).Step(32).End(), Input(), {{FiveLineY(60)}}, {},
       EntryDrag::kNone},
      {"rest input turns the column into a rest", StreamBuilder().N(60, 32).End(), rests, {{FiveLineY(60)}},
       StreamBuilder().R(16).R(16).End()},
      {"right button deletes the note at the row", StreamBuilder().Note(60).Note(64).Step(32).End(), Input(),
       {{FiveLineY(64), kEntryRightButton}}, StreamBuilder().N(60, 32).End(), EntryDrag::kRightButton},
      {"the last note leaves a rest", StreamBuilder().N(60, 32).End(), Input(), {{FiveLineY(60), kEntryRightButton}},
       StreamBuilder().R(32).End(), EntryDrag::kRightButton},
      {"right button elsewhere deletes nothing", StreamBuilder().N(60, 32).End(), Input(),
       {{FiveLineY(61), kEntryRightButton}}, {}, EntryDrag::kRightButton},
      {"a column with no note or rest", StreamBuilder().Bar().End(), Input(), {{FiveLineY(60)}}, {}, EntryDrag::kNone},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(NoteEntry, OtherStaffKinds) {
  // The accidental and the head are set on purpose although the one-line staff takes neither: the
  // expected note has zeros after its step, and only the note kind gets through.
  const NoteInputState perc = Input([](NoteInputState& i) {
    i.note_kind = doc::EV_PERC_NOTE;
    i.accidental = doc::ACC_FLAT;
    i.head = 5;
  });
  const Case cases[] = {
      {"one-line: no accidental, no head", StreamBuilder().R(32).End(), perc, {{kStaffY}},
       StreamBuilder().Raw({doc::EV_PERC_NOTE, 68, 0, 0, 0}).Step(32).End(), EntryDrag::kNote, Kind::kOne},
      {"one-line: plain kind", StreamBuilder().R(32).End(), Input(), {{kStaffY + 300}},
       StreamBuilder().N(66, 32).End(), EntryDrag::kNote, Kind::kOne},
      {"tablature: fret 1 on the clicked string", StreamBuilder().R(32).End(), Input(), {{kStaffY + 80}},
       StreamBuilder().TabNote(0x43, 1).Step(32).End(), EntryDrag::kTabNote, Kind::kTab3},
      {"tablature: right button leaves a rest", StreamBuilder().TabNote(0x42, 3).Step(32).End(), Input(),
       {{kStaffY + 160, kEntryRightButton}}, StreamBuilder().R(32).End(), EntryDrag::kRightButton, Kind::kTab3},
      {"tablature: another string stays", StreamBuilder().TabNote(0x42, 3).TabNote(0x44, 0).Step(32).End(), Input(),
       {{kStaffY, kEntryRightButton}}, StreamBuilder().TabNote(0x42, 3).Step(32).End(), EntryDrag::kRightButton,
       Kind::kTab3},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(NoteEntry, TupletColumns) {
  // Three places of length 16 fill the time of 32 given to TupletEnd. A note entered here replaces
  // the rest in its place, and the steps around it stay as they are.
  const StreamBuilder triplet = StreamBuilder()
                                    .TupletRest().TupletStep(16, 3)
                                    .TupletRest().TupletStep(16, 3)
                                    .TupletRest().TupletStep(16, 3)
                                    .TupletEnd(32)
                                    .End();
  const NoteInputState three = Input([](NoteInputState& i) { i.tuplet_input = 1; i.length = 16; });
  // The count must match that of the tuplet under the cursor; five against three leaves the stream
  // unchanged.
  const NoteInputState five = Input([](NoteInputState& i) { i.tuplet_input = 1; i.tuplet_count = 5; i.length = 16; });
  const Case cases[] = {
      {"a tuplet note on a tuplet rest", triplet, three, {{FiveLineY(64)}},
       StreamBuilder()
           .TupletNote(64).TupletStep(16, 3)
           .TupletRest().TupletStep(16, 3)
           .TupletRest().TupletStep(16, 3)
           .TupletEnd(32)
           .End(),
       EntryDrag::kNote},
      {"another count takes nothing", triplet, five, {{FiveLineY(64)}}, {}, EntryDrag::kNone},
      {"right button: the place gets a tuplet rest back", triplet, three,
       {{FiveLineY(64)}, {FiveLineY(64), kEntryRightButton}}, triplet, EntryDrag::kRightButton},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(NoteEntry, GraceGroups) {
  const NoteInputState group = Input([](NoteInputState& i) {
    i.grace_input = 1;
    i.grace_form = 2;
    i.grace_value = 3;
  });
  const NoteInputState single = Input([](NoteInputState& i) { i.grace_input = 1; i.grace_form = 1; });
  const NoteInputState after = Input([](NoteInputState& i) { i.grace_input = 1; i.grace_form = 4; });
  // The fifth byte packs the sequence number above a three-bit form: sequence 1 with form 2 is 1
  // << 3 | 2 = 10. Counting from 0, a group ends at sequence 7.
  auto grace = [](uint8_t step, uint8_t seq, uint8_t form, uint8_t value) {
    return Bytes{doc::EV_GRACE_NOTE, step, 0, 0, static_cast<uint8_t>(seq << 3 | form), value};
  };
  StreamBuilder eight, seven;
  for (uint8_t s = 0; s < 8; ++s) eight.Raw(grace(68, s, 2, 3));
  for (uint8_t s = 0; s < 7; ++s) seven.Raw(grace(68, s, 2, 3));
  eight.N(60, 32).End();
  seven.N(60, 32).End();
  const std::vector<Click> eight_clicks(8, Click{FiveLineY(68)});
  // Nine left clicks and one right click leave seven notes, which shows that the ninth was not
  // stored: the right click takes sequence 7 and not some later one.
  std::vector<Click> nine_and_right(9, Click{FiveLineY(68)});
  nine_and_right.push_back({FiveLineY(68), kEntryRightButton});
  // The row matters only when a grace note is added. The last case right-clicks far below the
  // staff, away from the grace note at step 62, and still removes it. Form 4 is written between
  // the notes and the step, the other forms in front of the notes.
  const Case cases[] = {
      {"eight clicks: sequences 0-7", StreamBuilder().N(60, 32).End(), group, eight_clicks, eight},
      {"a ninth adds nothing, the right button takes the last", StreamBuilder().N(60, 32).End(), group,
       nine_and_right, seven},
      {"another form replaces the group", eight, single, {{FiveLineY(62)}},
       StreamBuilder().Raw(grace(62, 0, 1, 0)).N(60, 32).End()},
      {"form 4 goes after the notes", StreamBuilder().N(60, 32).End(), after, {{FiveLineY(62)}},
       StreamBuilder().Note(60).Raw(grace(62, 0, 4, 0)).Step(32).End()},
      {"right button on a single grace note", StreamBuilder().Raw(grace(62, 0, 1, 0)).N(60, 32).End(), single,
       {{FiveLineY(0), kEntryRightButton}}, StreamBuilder().N(60, 32).End()},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(NoteEntry, Chords) {
  doc::Document d;
  DocBuilder().Staff(1, StreamBuilder().R(32).End()).BuildInto(d);
  const doc::Pos p = doc::EntryStream(d, kEntry).begin();
  // Taken before the chord goes in and used again below; it describes the pitch state at p, which
  // notes inserted there do not alter.
  const doc::PitchContext ctx = doc::ComputePitchContext(d, kEntry, p);
  NoteInputState in;
  in.chord_type = 1;
  // Root on step 60 with key 64. Type 1 adds 4 and 7 semitones, giving the keys 68 and 71 on every
  // second step.
  ASSERT_EQ(InsertChord(d, kAt, kEntry, ctx, in, p, 60, 64, 0), EditOutcome::kDone);
  const doc::StreamView s = doc::EntryStream(d, kEntry);
  const struct {
    uint8_t step;
    int key;
  } members[] = {{60, 64}, {62, 68}, {64, 71}};
  doc::Pos q = p;
  for (const auto& m : members) {
    ASSERT_EQ(s.At(q), doc::EV_NOTE);
    EXPECT_EQ(s.At(q + 1), m.step);
    const uint8_t code = s.At(q + 2) & doc::NOTE_ACCIDENTAL_MASK;
    EXPECT_EQ(doc::StepToMidiKey(ctx, m.step, 0, code), m.key);
    // No smaller accidental code may give the same key, so the chord has to be spelled with the
    // lowest code that fits.
    for (uint8_t lower = 0; lower < code; ++lower) EXPECT_NE(doc::StepToMidiKey(ctx, m.step, 0, lower), m.key);
    q = doc::SkipEvent(s, q);
  }
  // InsertChord only adds notes in front of what is there; clearing the column is left to its
  // caller.
  EXPECT_EQ(s.At(q), doc::EV_REST);
}

TEST(NoteEntry, ChordClickReplacesTheColumn) {
  doc::Document d;
  DocBuilder().Staff(1, StreamBuilder().N(40, 32).R(32).End()).BuildInto(d);
  const Bytes before(d.Bytes().begin(), d.Bytes().end());
  doc::ResetUndo(d);
  doc::BeginUndoStep(d);
  NoteInputState in;
  in.chord_type = 9;  // minor triad
  // The first voicing lifts the root by an octave, so the notes are 3, 7 and 12 semitones over the
  // clicked row, on steps 62, 64 and 67.
  in.chord_voicing = 1;
  EntryClick click{{kEntry, doc::EntryStream(d, kEntry).begin()}, kEntryLeftButton, kStaffY, FiveLineY(60)};
  EXPECT_EQ(EnterNoteFiveLine(d, kAt, in, click, kPx).outcome, EditOutcome::kDone);
  const doc::StreamView s = doc::EntryStream(d, kEntry);
  const doc::PitchContext ctx = doc::ComputePitchContext(d, kEntry, s.begin());
  // The natural key of the clicked row is the root from which the three offsets are counted.
  const auto root = doc::StepToMidiKey(ctx, 60, 0, doc::ACC_NATURAL);
  ASSERT_TRUE(root);
  const int offsets[][2] = {{2, 3}, {4, 7}, {7, 12}};
  doc::Pos q = s.begin();
  for (const auto& o : offsets) {
    ASSERT_EQ(s.At(q), doc::EV_NOTE);
    EXPECT_EQ(s.At(q + 1), 60 + o[0]);
    EXPECT_EQ(doc::StepToMidiKey(ctx, 60 + o[0], 0, s.At(q + 2) & 7), *root + o[1]);
    q = doc::SkipEvent(s, q);
  }
  // The step directly after three notes proves that the old note on step 40 is gone.
  EXPECT_EQ(s.At(q), doc::EV_STEP);
  EXPECT_TRUE(doc::ValidateDocument(d));
  ASSERT_TRUE(doc::Undo(d));
  EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
}

TEST(NoteEntry, ClicksOutsideTheStreamAreRefused) {
  doc::Document d;
  DocBuilder().Staff(1, StreamBuilder().R(32).End()).BuildInto(d);
  const Bytes before(d.Bytes().begin(), d.Bytes().end());
  // Two positions before the staff's stream and one past the end of the document; none may be read
  // as an event.
  const doc::Pos bad[] = {0, 5, static_cast<doc::Pos>(d.Bytes().size() + 100)};
  for (doc::Pos p : bad) {
    EntryClick click{{kEntry, p}, kEntryLeftButton, kStaffY, FiveLineY(60)};
    EXPECT_EQ(EnterNoteFiveLine(d, kAt, NoteInputState{}, click, kPx).outcome, EditOutcome::kNothing);
  }
  // The position here is valid, so only the last member, true, can be the reason that nothing is
  // entered.
  EntryClick lyrics{{kEntry, doc::EntryStream(d, kEntry).begin()}, kEntryLeftButton, kStaffY, FiveLineY(60), true};
  EXPECT_EQ(EnterNoteFiveLine(d, kAt, NoteInputState{}, lyrics, kPx).outcome, EditOutcome::kNothing);
  EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
}

}  // namespace
}  // namespace melodar::editing
