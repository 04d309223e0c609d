/*
 * Replays drags that change a note's accidental, percussion head, row, fret, length or shown
 * value, and checks the bytes, the reported changes and how far the anchor moved. DragFixture
 * builds one staff, opens an undo step and zeroes the anchor; Drag picks the begin and step
 * functions by mode and runs the moves in order. Leftover pixels stay between mouse and anchor, so
 * results depend on the whole path of a drag. Further tests call single helpers directly: mouse y
 * to staff row, step nudge, stem adjustment, and removing or finding a note in a column.
 */
#include "editing/drag_note.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"
#include "core/doc/validate.h"
#include "tests/editing_drag/drag_test_support.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

const doc::Pos kEntry = doc::DirEntryAddress(1, 1, 0);
// Not zero, so a mouse y that is wrongly taken relative to the staff gives a wrong row.
constexpr int32_t kStaffY = 100;

// Selects the pair of begin and step functions that DragFixture::Drag calls.
enum class Mode { kTab, kNote, kLength };

// One mouse move of a drag: the position and the modifiers held.
struct Move {
  int32_t x;
  int32_t y;
  bool shift = false;
  bool ctrl = false;
};

// A staff of part 1 with a drag begun on one of its events; the cursor is the stream's start.
class DragFixture {
 public:
  // dragged_index counts events, so the notes of a chord are 0, 1 and so on, and the step follows
  // them. The cursor stays at the start of the stream even when a later note is dragged.
  DragFixture(const Bytes& stream, uint16_t type, int dragged_index) {
    DocBuilder().Staff(1, stream, type).BuildInto(doc_);
    before_.assign(doc_.Bytes().begin(), doc_.Bytes().end());
    const doc::StreamView s = doc::EntryStream(doc_, kEntry);
    cursor_ = {kEntry, s.begin()};
    dragged_ = s.begin();
    for (int i = 0; i < dragged_index; ++i) dragged_ = doc::SkipEvent(s, dragged_);
    // The build must not be part of the undo history: the step opened next should take the
    // document back to before_.
    doc::ResetUndo(doc_);
    doc::BeginUndoStep(doc_);
    // With the anchor at the origin, the mouse positions in the cases read directly as distances.
    // It is set here and not in Drag, so a second Drag on the same fixture goes on from the anchor
    // the first one left.
    state_.DragAnchor = {0, 0};
    state_.LastMousePos = {0, 0};
  }

  // Runs the moves in one drag; gives DragChanged of each step.
  std::vector<bool> Drag(Mode mode, const std::vector<Move>& moves) {
    switch (mode) {
      case Mode::kTab: BeginTabNoteDrag(state_, dragged_); break;
      case Mode::kNote: BeginNoteDrag(state_, dragged_); break;
      case Mode::kLength: BeginLengthDrag(state_, dragged_); break;
    }
    std::vector<bool> changed;
    for (const Move& m : moves) {
      state_.LastMousePos = {m.x, m.y};
      DragContext ctx{doc_, state_, cursor_, {m.shift, m.ctrl}, Rows(), Audition()};
      changed.push_back(mode == Mode::kTab ? TabNoteDragStep(ctx)
                        : mode == Mode::kNote ? NoteDragStep(ctx)
                                              : LengthDragStep(ctx));
    }
    return changed;
  }

  Bytes Stream(doc::Pos entry = kEntry) const { return drag_testing::StaffBytes(doc_, entry); }
  void ExpectValidAndUndoable() { drag_testing::ExpectValidAndUndoable(doc_, before_); }

  // 1000 ScoreUnits to the pixel.
  static StaffRowGeometry Rows() { return {kStaffY, 0, [](int32_t u) { return u / 1000; }}; }
  // Records each sounded note as a channel and key pair. The callback captures this, so it must
  // not outlive the fixture.
  std::function<void(int, int)> Audition() {
    return [this](int channel, int key) { sounded_.emplace_back(channel, key); };
  }

  doc::Document doc_;
  DragState state_;
  NoteCursor cursor_;
  doc::Pos dragged_ = 0;
  Bytes before_;
  std::vector<std::pair<int, int>> sounded_;
};

// One drag on a single staff of the given type, with one value in changed for each move.
struct DragCase {
  std::string name;
  Bytes stream;
  uint16_t type;
  int dragged;  // index of the dragged event
  Mode mode;
  std::vector<Move> moves;
  std::vector<bool> changed;
  Bytes expected;  // empty: unchanged
};

// The stream is compared even when no change was reported, so a step that writes and yet returns
// false is caught.
void RunDragCase(const DragCase& c) {
  SCOPED_TRACE(c.name);
  DragFixture f(c.stream, c.type, c.dragged);
  EXPECT_EQ(f.Drag(c.mode, c.moves), c.changed);
  EXPECT_EQ(f.Stream(), c.expected.empty() ? c.stream : c.expected);
  f.ExpectValidAndUndoable();
}

// The y of a staff row on a five-line staff at the test geometry (rows 50-77, 3 pixels apart).
constexpr int32_t RowY(int row) { return kStaffY + (54000 - 3000 * (row - 50)) / 1000 - 1; }

TEST(NoteDrag, Accidentals) {
  const uint16_t five = doc::SEC_STAFF_FIVE_LINE;
  const Bytes plain = StreamBuilder().N(30, 32).End();
  // Each 8 pixels is one step along the accidentals; a natural lies one step below no accidental.
  // At the end of the list the anchor stays where the last step put it. In the second case double
  // sharp is reached at -16, so after going on to -24 the mouse must come back to -8: -9 is just 7
  // pixels from the anchor. Down 40 would be five steps, but the walk stops at double flat. Only
  // the accidental changes, so the cue flag survives.
  const DragCase cases[] = {
      {"up 16: sharp then double sharp", plain, five, 0, Mode::kNote, {{0, -8}, {0, -16}}, {true, true},
       StreamBuilder().Note(30, doc::ACC_DOUBLE_SHARP).Step(32).End()},
      {"past double sharp nothing; down 16 needed to step back", plain, five, 0, Mode::kNote,
       {{0, -16}, {0, -24}, {0, -16}, {0, -9}, {0, -8}},
       {true, false, false, false, true}, StreamBuilder().Note(30, doc::ACC_SHARP).Step(32).End()},
      {"down 40 walks to double flat and stops", plain, five, 0, Mode::kNote, {{0, 40}}, {true},
       StreamBuilder().Note(30, doc::ACC_DOUBLE_FLAT).Step(32).End()},
      {"other flag bits are kept", StreamBuilder().Note(30, doc::NOTE_CUE | doc::ACC_NATURAL).Step(32).End(), five, 0,
       Mode::kNote, {{0, -8}}, {true}, StreamBuilder().Note(30, doc::NOTE_CUE).Step(32).End()},
      {"7 pixels change nothing", plain, five, 0, Mode::kNote, {{0, -7}}, {false}, {}},
      {"ctrl changes nothing", plain, five, 0, Mode::kNote, {{0, -16, false, true}}, {false}, {}},
      {"a rest is not a dragged note", StreamBuilder().R(32).End(), five, 0, Mode::kNote, {{0, -16}}, {false}, {}},
  };
  for (const DragCase& c : cases) RunDragCase(c);
}

TEST(NoteDrag, AuditionFollowsTheAccidental) {
  DragFixture f(StreamBuilder().N(30, 32).End(), doc::SEC_STAFF_FIVE_LINE, 0);
  f.Drag(Mode::kNote, {{0, -16}});
  // A single move of 16 pixels makes two steps, and each of them is sounded, not just the final
  // pitch.
  ASSERT_EQ(f.sounded_.size(), 2u);
  EXPECT_EQ(f.sounded_[0].first, 0);  // part 1: channel index 0
  EXPECT_EQ(f.sounded_[1].second - f.sounded_[0].second, 1);  // sharp, then double sharp
}

TEST(NoteDrag, PercussionHeads) {
  const uint16_t five = doc::SEC_STAFF_PERC_FIVE_LINE;
  const uint16_t one = doc::SEC_STAFF_PERC_ONE_LINE;
  const Bytes plain = StreamBuilder().N(0x44, 32).End();
  // Returns bytes rather than the builder, so the result can be used directly as a stream or an
  // expected value.
  const auto head = [](uint8_t h) { return StreamBuilder().PercNote(0x44, h).Step(32).End().bytes(); };
  // A plain note has no head byte. The first step up adds one with value 0, so up 24 goes from
  // plain through 0 and 1 to 2, and stepping down below 0 removes the byte again. This makes the
  // stream longer or shorter during the drag. On the one-line staff the same 24 pixels stop at
  // head 0. Inside a tuplet the event code must change too, or the longer event would be read as
  // an ordinary tuplet note.
  const DragCase cases[] = {
      {"up 8 grows a head byte", plain, five, 0, Mode::kNote, {{0, -8}}, {true}, head(0)},
      {"up 24 walks the heads", plain, five, 0, Mode::kNote, {{0, -24}}, {true}, head(2)},
      {"up 24 and down 24 restore the plain note", plain, five, 0, Mode::kNote, {{0, -24}, {0, 0}},
       {true, true}, {}},
      {"down from a head drops the byte", head(1), five, 0, Mode::kNote, {{0, 16}}, {true}, plain},
      {"one-line staff: one head kind only", plain, one, 0, Mode::kNote, {{0, -24}}, {true}, head(0)},
      {"tuplet note takes the tuplet head code", StreamBuilder().TupletNote(0x44).TupletStep(32, 3).TupletEnd(64).End(),
       five, 0, Mode::kNote, {{0, -16}}, {true},
       StreamBuilder().Raw({doc::EV_TUPLET_PERC_NOTE, 0x44, 0, 0, 1}).TupletStep(32, 3).TupletEnd(64).End()},
  };
  for (const DragCase& c : cases) RunDragCase(c);
}

TEST(NoteDrag, ShiftMovesTheNoteToAFreeRow) {
  const uint16_t five = doc::SEC_STAFF_FIVE_LINE;
  const Bytes chord = StreamBuilder().Note(52).Note(56).Step(32).End();
  // With Shift the row comes from the mouse's absolute y, not from its distance to the anchor. A
  // row already used in the column is refused, and so is the note's own row, which would change
  // nothing. A y far below the staff is held at row 50. A note marked as lying on the partner
  // staff stays where it is.
  const DragCase cases[] = {
      {"onto a free row only byte 1 changes", chord, five, 0, Mode::kNote, {{0, RowY(60), true}}, {true},
       StreamBuilder().Note(60).Note(56).Step(32).End()},
      {"onto the other note's row nothing", chord, five, 0, Mode::kNote, {{0, RowY(56), true}}, {false}, {}},
      {"onto its own row nothing", chord, five, 0, Mode::kNote, {{0, RowY(52), true}}, {false}, {}},
      {"below the lowest row: row 50", chord, five, 1, Mode::kNote, {{0, 400, true}}, {true},
       StreamBuilder().Note(52).Note(50).Step(32).End()},
      {"a note on the partner staff does not follow", StreamBuilder().Note(52, 0, 0x20).Step(32).End(), five, 0,
       Mode::kNote, {{0, RowY(60), true}}, {false}, {}},
  };
  for (const DragCase& c : cases) RunDragCase(c);
}

// Most cases sit on either side of a threshold, so a rounding error of one pixel shows up as a
// neighbouring row.
TEST(StaffRowFromMouseY, RowsByStaffKind) {
  struct Case {
    uint16_t type;
    int32_t y;
    uint8_t row;
  };
  // Thresholds at 1000 units per pixel: staff y + v/1000 + t/1000, each truncated.
  const Case cases[] = {
      {doc::SEC_STAFF_FIVE_LINE, kStaffY + 53, 50}, {doc::SEC_STAFF_FIVE_LINE, kStaffY + 52, 51},
      {doc::SEC_STAFF_FIVE_LINE, kStaffY - 28, 77}, {doc::SEC_STAFF_FIVE_LINE, kStaffY - 29, 78},
      {doc::SEC_STAFF_PERC_ONE_LINE, kStaffY + 5, 66}, {doc::SEC_STAFF_PERC_ONE_LINE, kStaffY - 4, 69},
      {doc::SEC_STAFF_PERC_ONE_LINE, kStaffY - 5, 70}, {0x3006, kStaffY + 36, 63},
      {0x3006, kStaffY + 4, 67},                       {0x3006, kStaffY + 3, 68},
      {0x3004, kStaffY + 20, 65},                      {0x3005, kStaffY + 28, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " y " + std::to_string(c.y));
    doc::Document d;
    // An empty stream is enough, since the row depends on the staff type and the geometry and not
    // on the notes.
    DocBuilder().Staff(1, StreamBuilder().End(), c.type).BuildInto(d);
    EXPECT_EQ(StaffRowFromMouseY(d, kEntry, DragFixture::Rows(), c.y, 0).step, c.row);
  }
}

TEST(TabDrag, FretsAndStrings) {
  const uint16_t tab6 = 0x3006;
  const auto tab = [](uint8_t line, uint8_t fret) { return StreamBuilder().TabNote(line, fret).Step(32).End().bytes(); };
  // Frets run from 0 to 26, one for each 8 pixels, and going past an end leaves the end value. In
  // the last case y is kStaffY + 36, which is row 63 on this staff type, so the note moves from 65
  // to 63 and keeps its fret.
  const DragCase cases[] = {
      {"up 8: one fret", tab(65, 3), tab6, 0, Mode::kTab, {{0, -8}}, {true}, tab(65, 4)},
      {"up 24 from 25 stops at 26", tab(65, 25), tab6, 0, Mode::kTab, {{0, -24}, {0, -32}}, {true, false},
       tab(65, 26)},
      {"down past 0 stops at 0", tab(65, 2), tab6, 0, Mode::kTab, {{0, 40}}, {true}, tab(65, 0)},
      {"shift onto a free string", tab(65, 3), tab6, 0, Mode::kTab, {{0, kStaffY + 36, true}},
       {true}, tab(63, 3)},
  };
  for (const DragCase& c : cases) RunDragCase(c);
}

TEST(TabDrag, FretBoundMovesTheAnchorOnlyAsFarAsUsed) {
  DragFixture f(StreamBuilder().TabNote(65, 25).Step(32).End(), 0x3006, 0);
  f.Drag(Mode::kTab, {{0, -24}});
  // Up 24 offers three steps, but from 25 just one fret is left before 26, so the anchor uses 8
  // pixels and not 24.
  EXPECT_EQ(f.state_.DragAnchor.y, -8);
  // Coming down 8 pixels from there takes one fret off again.
  f.Drag(Mode::kTab, {{0, 0}});
  EXPECT_EQ(f.Stream(), StreamBuilder().TabNote(65, 25).Step(32).End().bytes());
  f.ExpectValidAndUndoable();
}

TEST(LengthDrag, StepsThroughTheLengthList) {
  const uint16_t five = doc::SEC_STAFF_FIVE_LINE;
  // A longer length takes its time from the rest behind it, so the column total is kept: 32 + 32
  // becomes 48 + 16. When a note follows instead of a rest, the longer length is refused and the
  // steps left over from the 24 pixels are not tried.
  const DragCase cases[] = {
      {"right 8: the next longer length takes in the rest", StreamBuilder().N(30, 32).R(32).End(), five, 0,
       Mode::kNote, {{8, 0}}, {true}, StreamBuilder().N(30, 48).R(16).End()},
      {"from 40 a step left gives 32", StreamBuilder().N(30, 40).R(24).End(), five, 0, Mode::kLength, {{-8, 0}},
       {true}, {}},
      {"beyond the breve nothing", StreamBuilder().N(30, 256).End(), five, 0, Mode::kLength, {{16, 0}}, {false}, {}},
      {"a refused longer length ends the stepping", StreamBuilder().N(30, 32).N(31, 32).End(), five, 0,
       Mode::kLength, {{24, 0}}, {false}, {}},
      {"ctrl changes nothing", StreamBuilder().N(30, 32).R(32).End(), five, 0, Mode::kLength, {{8, 0, false, true}},
       {false}, {}},
  };
  for (DragCase c : cases) {
    // This case goes by its name. Its empty expected value would mean an unchanged stream in
    // RunDragCase, so it must be checked here, and renaming it in the table alone would make the
    // test fail.
    if (c.name == "from 40 a step left gives 32") {
      // The shorter length leaves 8 units of rest behind it.
      DragFixture f(c.stream, c.type, c.dragged);
      EXPECT_EQ(f.Drag(c.mode, c.moves), c.changed);
      const doc::StreamView s = doc::EntryStream(f.doc_, kEntry);
      EXPECT_EQ(doc::SeekStepLength(s, s.begin()), 32);
      f.ExpectValidAndUndoable();
      continue;
    }
    RunDragCase(c);
  }
}

TEST(LengthDrag, ShownNoteValue) {
  const uint16_t five = doc::SEC_STAFF_FIVE_LINE;
  const Bytes same = StreamBuilder().N(30, 32).End();
  // With Shift a horizontal drag changes the note value shown and leaves the length at 32.
  // Starting from a note shown as its own length, the first step right gives 2 and the second 4.
  // In the case that drags x by 16, y is the note's own row, so the vertical part has no effect.
  // The last case has y 0, well above the staff, and lands on row 78.
  const DragCase cases[] = {
      {"shown as the length: left nothing", same, five, 0, Mode::kLength, {{-8, 0, true}}, {false}, {}},
      {"right gives 2", same, five, 0, Mode::kLength, {{8, 0, true}}, {true},
       StreamBuilder().Note(30).Step(32, 2).End()},
      {"from 24 right 16 gives 48", StreamBuilder().Note(30).Step(32, 24).End(), five, 0, Mode::kLength,
       {{16, 0, true}}, {true}, StreamBuilder().Note(30).Step(32, 48).End()},
      {"96 is the end", StreamBuilder().Note(30).Step(32, 96).End(), five, 0, Mode::kLength, {{8, 0, true}},
       {false}, {}},
      {"shift in mode 2 drags the value too, the row staying", StreamBuilder().N(60, 32).End(), five, 0, Mode::kNote,
       {{16, RowY(60), true}}, {true}, StreamBuilder().Note(60).Step(32, 4).End()},
      {"shift in mode 2 with the mouse above the staff: the top row", StreamBuilder().N(60, 32).End(), five, 0,
       Mode::kNote, {{0, 0, true}}, {true}, StreamBuilder().Note(78).Step(32).End()},
  };
  for (const DragCase& c : cases) RunDragCase(c);
}

TEST(NoteDrag, DominantAxisDiscardsTheOther) {
  DragFixture f(StreamBuilder().N(30, 32).R(32).End(), doc::SEC_STAFF_FIVE_LINE, 0);
  EXPECT_EQ(f.Drag(Mode::kNote, {{9, -8}}), std::vector<bool>{true});
  // x wins with 9 pixels against 8. It uses 8 and keeps 1 for later, while the anchor's y jumps to
  // the mouse, so the vertical movement cannot turn into an accidental on a later step.
  EXPECT_EQ(f.state_.DragAnchor, (MousePoint{8, -8}));  // y movement dropped
  EXPECT_EQ(f.Stream(), StreamBuilder().N(30, 48).R(16).End().bytes());
  f.ExpectValidAndUndoable();
}

TEST(StepDrags, NudgeAndStemAdjust) {
  // b4 is the nudge byte, with 0x40 as its centre.
  const auto nudge = [](uint8_t b4) { return StreamBuilder().Note(30).Raw({doc::EV_STEP, 31, 0x20, 0, b4}).End().bytes(); };
  {
    DragFixture f(nudge(0x40), doc::SEC_STAFF_FIVE_LINE, 0);
    f.state_.LastMousePos = {-100, 0};
    DragContext ctx{f.doc_, f.state_, f.cursor_, {}, DragFixture::Rows(), {}};
    EXPECT_TRUE(DragStepNudge(ctx));
    // The byte can go down by 64 at most before it reaches 0, so 64 of the 100 pixels are used and
    // the anchor stops at -64.
    EXPECT_EQ(f.Stream(), nudge(0));
    EXPECT_EQ(f.state_.DragAnchor.x, -64);
    f.ExpectValidAndUndoable();
  }
  // Stores the adjustment plus 8 above the two low bits, so 0 becomes 0x20, 7 becomes 0x3C and -7
  // becomes 0x04.
  const auto stem = [](int adj) {
    return StreamBuilder().Note(30).Raw({doc::EV_STEP, 31, static_cast<uint8_t>((adj + 8) << 2), 0, 0x40}).End().bytes();
  };
  struct Case {
    int32_t mouse_y;
    int adjust;
    int32_t anchor_y;
  };
  // Three pixels make one unit, and up is positive. At -7 two units are taken and the anchor stops
  // at -6, leaving one pixel over; -2 is too short to do anything. At 60 pixels either way the
  // adjustment stops at 7 units, so the anchor moves just 21.
  const Case cases[] = {{-7, 2, -6}, {-3, 1, -3}, {-2, 0, 0}, {-60, 7, -21}, {60, -7, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mouse_y);
    DragFixture f(stem(0), doc::SEC_STAFF_FIVE_LINE, 0);
    f.state_.LastMousePos = {0, c.mouse_y};
    DragContext ctx{f.doc_, f.state_, f.cursor_, {}, DragFixture::Rows(), {}};
    EXPECT_EQ(DragStemAdjust(ctx), c.adjust != 0);
    EXPECT_EQ(f.Stream(), stem(c.adjust));
    EXPECT_EQ(f.state_.DragAnchor.y, c.anchor_y);
    f.ExpectValidAndUndoable();
  }
}

// A column must keep a note or a rest before its step, so the last note is replaced and not simply
// deleted. The return value is the change of the stream's length in bytes.
TEST(RemoveNoteFromColumn, KeepsTheColumnValid) {
  struct Case {
    std::string name;
    Bytes stream;
    int note;  // index of the removed note
    int change;
    Bytes expected;
  };
  const Bytes fancy = StreamBuilder().Note(30).Raw({doc::EV_STEP, 31, 0x64, 5, 0x50}).End();
  // A note and a rest have the same size, so replacing the only note gives 0, while taking one
  // note out of a chord gives -4. The percussion note has one more byte for its head, hence -1.
  // When a rest is left, the step's display bytes go back to 0x20, 0 and 0x40, but its length
  // stays.
  const Case cases[] = {
      {"the only note leaves a rest and a reset step", fancy, 0, 0,
       StreamBuilder().Rest().Raw({doc::EV_STEP, 31, 0x20, 0, 0x40}).End()},
      {"one of two notes leaves the other", StreamBuilder().Note(30).Note(34).Step(32).End(), 1, -4,
       StreamBuilder().Note(30).Step(32).End()},
      {"the first of two", StreamBuilder().Note(30).Note(34).Step(32).End(), 0, -4,
       StreamBuilder().Note(34).Step(32).End()},
      {"a tuplet member leaves a tuplet rest",
       StreamBuilder().TupletNote(30).TupletStep(32, 3).TupletEnd(64).End(), 0, 0,
       StreamBuilder().TupletRest().TupletStep(32, 3).TupletEnd(64).End()},
      {"a percussion note with its head", StreamBuilder().PercNote(0x44, 1).Step(32).End(), 0, -1,
       StreamBuilder().R(32).End()},
      {"not a note: nothing", StreamBuilder().R(32).End(), 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragFixture f(c.stream, doc::SEC_STAFF_FIVE_LINE, c.note);
    EXPECT_EQ(RemoveNoteFromColumn(f.doc_, {}, kEntry, f.dragged_, f.cursor_.event), c.change);
    EXPECT_EQ(f.Stream(), c.expected.empty() ? c.stream : c.expected);
    f.ExpectValidAndUndoable();
  }
}

// A match needs both the step and the partner value: the note written with 0x40 is found as
// partner 2 and not as 0. The search ends with the column, so the note at 40 behind the step is
// not seen.
TEST(FindNoteInColumn, StepAndPartner) {
  const Bytes b = StreamBuilder().Note(30).Note(34, 0, 0x40).Step(32).N(40, 32).End();
  const doc::StreamView s = testing::ViewOf(b);
  EXPECT_TRUE(FindNoteInColumn(s, 0, {30, 0}));
  EXPECT_TRUE(FindNoteInColumn(s, 0, {34, 2}));
  EXPECT_FALSE(FindNoteInColumn(s, 0, {34, 0}));
  EXPECT_FALSE(FindNoteInColumn(s, 0, {40, 0}));  // the next column
}

}  // namespace
}  // namespace melodar::editing
