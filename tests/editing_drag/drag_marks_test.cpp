/*
 * Replays mouse drags on notation marks in small built documents, then checks what each step
 * reports and which bytes the staff ends with. MarkFixture builds the document, puts the cursor on
 * an event and opens an undo step; its Drag feeds moves to MarkDragStep one by one, so a later
 * move starts from the anchor the earlier one left. Tables of single-staff cases go through
 * RunMarkCase. The tests with several staves rely on ColumnLayout, which makes x a plain column
 * number, so that a staff can be made to line up with the dragged one or to miss it.
 */
#include "editing/drag_marks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/score_stream.h"
#include "core/doc/validate.h"
#include "tests/editing_drag/drag_test_support.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

// The staff that the cursor stands on: part 1, row 1, overlay 0. Tests that need another part, row
// or overlay change these arguments.
const doc::Pos kEntry = doc::DirEntryAddress(1, 1, 0);

// A layout of one system where an event's x is the number of its column in its staff; a staff
// can be shifted to stand at other x values.
class ColumnLayout : public LinkedLayout {
 public:
  // Keeps a reference, so the document must outlive the layout, and edits made during a drag are
  // seen by the next lookup.
  explicit ColumnLayout(const doc::Document& d) : doc_(d) {}
  // Walks the staff column by column and counts x until the event's address falls inside a column.
  // An address anywhere in the column counts, not just its first event. An event outside the
  // walked columns gives nullopt.
  std::optional<SystemPos> LocateEvent(doc::Pos entry, doc::Pos event) override {
    const doc::StreamView s = doc::EntryStream(doc_, entry);
    int32_t x = 0;
    for (doc::Pos p = s.begin(); s.Contains(p) && s.At(p) != doc::EV_END;) {
      const doc::ColumnWalk next = doc::NextColumn(s, p);
      // Tested before the end check below, so an event in the last column is still found.
      if (event >= p && event < next.pos) return SystemPos{0, x + Shift(entry)};
      // The second condition stops a walk that makes no progress, which would otherwise loop
      // forever.
      if (next.ended || next.pos <= p) break;
      p = next.pos;
      ++x;
    }
    return std::nullopt;
  }
  // The reverse of LocateEvent: starts at the staff's own shift and advances one column per x.
  // With shift 1, x 1 is column 0 and x 2 is column 1. An x at or left of the shift skips the loop
  // and gives the first column.
  std::optional<LayoutHit> FindEventAtSystemPos(doc::Pos entry, SystemPos pos) override {
    const doc::StreamView s = doc::EntryStream(doc_, entry);
    doc::Pos p = s.begin();
    for (int32_t x = Shift(entry); x < pos.x; ++x) {
      const doc::ColumnWalk next = doc::NextColumn(s, p);
      // The staff has fewer columns than the asked x, so there is nothing to hit there.
      if (next.ended) return std::nullopt;
      p = next.pos;
    }
    // Tells the caller that the column lies in a tuplet group; the tuplet scope test below depends
    // on this flag.
    const bool tuplet = doc::SeekNoteOrRest(s, p).tuplet;
    return LayoutHit{p, tuplet, pos.x};
  }
  int32_t CursorX() override { return cursor_x; }
  // Moves no cursor and just records the position, so a test can check how often and where a drag
  // placed it.
  void PlaceCursor(doc::Pos, SystemPos pos, NoteCursor&) override {
    placed.push_back(pos);
  }
  // Staves without an entry in the map stand unshifted, so a test names just the staff it wants
  // out of line.
  int32_t Shift(doc::Pos entry) const {
    const auto it = shift.find(entry);
    return it == shift.end() ? 0 : it->second;
  }

  const doc::Document& doc_;
  int32_t cursor_x = 0;
  std::map<doc::Pos, int32_t> shift;
  std::vector<SystemPos> placed;
};

// Mouse position measured from the drag's starting point at (0, 0), not from the previous move.
// Negative y is up.
struct Move {
  int32_t x;
  int32_t y;
  bool shift = false;
};

class MarkFixture {
 public:
  MarkFixture(const DocBuilder& b, int cursor_index) : layout_(doc_) {
    b.BuildInto(doc_);
    // Copied before a drag can edit anything; this is the state that the undo check is given to
    // compare with.
    before_.assign(doc_.Bytes().begin(), doc_.Bytes().end());
    const doc::StreamView s = doc::EntryStream(doc_, kEntry);
    doc::Pos p = s.begin();
    // The index counts events, not columns. In a note, its step and then a clef, the clef has
    // index 2 although it stands in column 1.
    for (int i = 0; i < cursor_index; ++i) p = doc::SkipEvent(s, p);
    cursor_ = {kEntry, p};
    // The layout has to report the x of the cursor's own event, or linked staves would be looked
    // up at the wrong column.
    layout_.cursor_x = layout_.LocateEvent(kEntry, p).value_or(SystemPos{}).x;
    env_.layout = &layout_;
    // Reset after the build, so that the undo step opened next covers the drag alone.
    doc::ResetUndo(doc_);
    doc::BeginUndoStep(doc_);
  }
  // Runs one drag through the given moves and returns what MarkDragStep reported for each. The
  // note address matters to modes that act on a dragged note; the others leave it at 0.
  std::vector<bool> Drag(uint32_t mode, const std::vector<Move>& moves, doc::Pos note = 0) {
    BeginMarkDrag(state_, mode, note);
    // Set after the drag has begun, so each call measures from the origin whatever an earlier drag
    // left behind.
    state_.DragAnchor = {0, 0};
    std::vector<bool> changed;
    for (const Move& m : moves) {
      state_.LastMousePos = {m.x, m.y};
      // The row geometry and the audition callback stay empty, and ctrl is not held in these
      // tests.
      DragContext ctx{doc_, state_, cursor_, {m.shift, false}, {}, {}};
      changed.push_back(MarkDragStep(ctx, env_, mode));
    }
    return changed;
  }
  Bytes Stream(doc::Pos entry = kEntry) const { return drag_testing::StaffBytes(doc_, entry); }
  void ExpectValidAndUndoable() { drag_testing::ExpectValidAndUndoable(doc_, before_); }

  doc::Document doc_;
  ColumnLayout layout_;
  DragState state_;
  NoteCursor cursor_;
  MarkDragEnv env_;
  Bytes before_;
};

// One drag on a single staff. The cursor is an event index, and changed needs one value for each
// move.
struct MarkCase {
  std::string name;
  Bytes stream;
  int cursor;
  uint32_t mode;
  std::vector<Move> moves;
  std::vector<bool> changed;
  Bytes expected;  // empty: unchanged
};

// Checks the reported result and the stream separately, because a step may report true and still
// leave the bytes as they were, as the hairpin and key signature cases do.
void RunMarkCase(const MarkCase& c) {
  SCOPED_TRACE(c.name);
  MarkFixture f(DocBuilder().Staff(1, c.stream), c.cursor);
  EXPECT_EQ(f.Drag(c.mode, c.moves), c.changed);
  EXPECT_EQ(f.Stream(), c.expected.empty() ? c.stream : c.expected);
  f.ExpectValidAndUndoable();
}

// A stream with the event under test at index 0, followed by one note column for it to belong to.
Bytes Mark(std::initializer_list<uint8_t> event) { return StreamBuilder().Raw(event).N(30, 32).End(); }

TEST(MarkDrag, InPlaceModes) {
  // Without Shift a list step takes 8 pixels: left 16 takes dynamic 5 to 3. With Shift the offset
  // bytes follow the mouse pixel by pixel: (5, -3) turns 0x40, 0x40 into 0x45, 0x3D. Vertical
  // steps work on bit 0x40, with a direction that depends on the mark: up sets it on a dynamic,
  // down sets it on an accent, and up clears it on an articulation. The search for a mark stays in
  // the cursor's column and takes the first match.
  const MarkCase cases[] = {
      {"dynamic 0x0B right: nothing", Mark({doc::EV_DYNAMIC, 0x0B, 0x40, 0x40}), 0, 5, {{8, 0}}, {false}, {}},
      {"dynamic 0x0B up: 0x4B", Mark({doc::EV_DYNAMIC, 0x0B, 0x40, 0x40}), 0, 5, {{0, -8}}, {true},
       Mark({doc::EV_DYNAMIC, 0x4B, 0x40, 0x40})},
      {"dynamic left 16", Mark({doc::EV_DYNAMIC, 0x05, 0x40, 0x40}), 0, 5, {{-16, 0}}, {true},
       Mark({doc::EV_DYNAMIC, 0x03, 0x40, 0x40})},
      {"dynamic shift nudges x and y", Mark({doc::EV_DYNAMIC, 0x05, 0x40, 0x40}), 0, 5, {{5, -3, true}}, {true},
       Mark({doc::EV_DYNAMIC, 0x05, 0x45, 0x3D})},
      {"accent 0x25 right: 0x50", Mark({doc::EV_DYNAMIC, 0x25, 0x40, 0x40}), 0, 8, {{8, 0}}, {true},
       Mark({doc::EV_DYNAMIC, 0x50, 0x40, 0x40})},
      {"accent 0x15 right: nothing", Mark({doc::EV_DYNAMIC, 0x15, 0x40, 0x40}), 0, 8, {{8, 0}}, {false}, {}},
      {"accent 0x15 down: 0x55", Mark({doc::EV_DYNAMIC, 0x15, 0x40, 0x40}), 0, 8, {{0, 8}}, {true},
       Mark({doc::EV_DYNAMIC, 0x55, 0x40, 0x40})},
      {"mode 8 ignores a plain dynamic", Mark({doc::EV_DYNAMIC, 0x05, 0x40, 0x40}), 0, 8, {{8, 0}}, {false}, {}},
      {"articulation joins the list and keeps bits 6-7", Mark({doc::EV_ARTICULATION, 0x46, 0x40, 0x40}), 0, 6,
       {{8, 0}}, {true}, Mark({doc::EV_ARTICULATION, 0x48, 0x40, 0x40})},
      {"articulation up clears 0x40", Mark({doc::EV_ARTICULATION, 0x42, 0x40, 0x40}), 0, 6, {{0, -8}}, {true},
       Mark({doc::EV_ARTICULATION, 0x02, 0x40, 0x40})},
      {"a mark in the next column is not reached",
       StreamBuilder().N(30, 32).Raw({doc::EV_DYNAMIC, 5, 0x40, 0x40}).N(30, 32).End(), 0, 5, {{8, 0}}, {false}, {}},
      {"the first of two in the column",
       StreamBuilder().Raw({doc::EV_DYNAMIC, 5, 0x40, 0x40}).Raw({doc::EV_DYNAMIC, 5, 0x40, 0x40}).N(30, 32).End(), 0,
       5, {{8, 0}}, {true},
       StreamBuilder().Raw({doc::EV_DYNAMIC, 6, 0x40, 0x40}).Raw({doc::EV_DYNAMIC, 5, 0x40, 0x40}).N(30, 32).End()},
      {"a short event is not edited", Mark({doc::EV_DYNAMIC, 0x05}), 0, 5, {{8, 0}}, {false}, {}},
  };
  for (const MarkCase& c : cases) RunMarkCase(c);
}

TEST(MarkDrag, LocalModes) {
  // Byte 1 is the span, byte 4 the shape, and the last two bytes are the x and y nudge.
  const Bytes slur = Mark({doc::EV_SLUR, 100, 0, 1, 2, 0, 0, 0, 0, 0, 0x40, 0x40});
  // A slur's span is written as a multiple of 8, so any write first brings 100 down to 96; one
  // step right then gives 96 + 8 = 104. That is why a nudge or a shape change also alters byte 1.
  // The value lists are not plain counters: pedal 1 is followed by 8, navigation mark 0x10 by
  // 0x00, and three steps right take an octave shift from 17 to 19. A brace takes x and y in the
  // same step, while Shift does nothing to it.
  const MarkCase cases[] = {
      {"nav 0x0C up: nothing", Mark({doc::EV_NAV_MARK, 0x0C, 0x40, 0x40}), 0, 12, {{0, -8}}, {false}, {}},
      {"nav 0x0C down: 0x20", Mark({doc::EV_NAV_MARK, 0x0C, 0x40, 0x40}), 0, 12, {{0, 8}}, {true},
       Mark({doc::EV_NAV_MARK, 0x20, 0x40, 0x40})},
      {"nav 0x0C right: nothing", Mark({doc::EV_NAV_MARK, 0x0C, 0x40, 0x40}), 0, 12, {{8, 0}}, {false}, {}},
      {"nav 0x0C left: 0x0B", Mark({doc::EV_NAV_MARK, 0x0C, 0x40, 0x40}), 0, 12, {{-8, 0}}, {true},
       Mark({doc::EV_NAV_MARK, 0x0B, 0x40, 0x40})},
      {"nav 0x10 left: nothing", Mark({doc::EV_NAV_MARK, 0x10, 0x40, 0x40}), 0, 12, {{-8, 0}}, {false}, {}},
      {"nav 0x10 right: 0x00", Mark({doc::EV_NAV_MARK, 0x10, 0x40, 0x40}), 0, 12, {{8, 0}}, {true},
       Mark({doc::EV_NAV_MARK, 0x00, 0x40, 0x40})},
      {"pedal kind 2 never moves", Mark({doc::EV_PEDAL, 2, 0x40, 0x40}), 0, 13, {{16, 0}}, {false}, {}},
      {"pedal 1 right: 8", Mark({doc::EV_PEDAL, 1, 0x40, 0x40}), 0, 13, {{8, 0}}, {true},
       Mark({doc::EV_PEDAL, 8, 0x40, 0x40})},
      {"octave shift stays odd", Mark({doc::EV_OCTAVE_SHIFT, 17, 0x40, 0x40}), 0, 11, {{24, 0}}, {true},
       Mark({doc::EV_OCTAVE_SHIFT, 19, 0x40, 0x40})},
      {"slur span 100 with shift writes 96", slur, 0, 20, {{3, 0, true}}, {true},
       Mark({doc::EV_SLUR, 96, 0, 1, 2, 0, 0, 0, 0, 0, 0x43, 0x40})},
      {"slur right 8 grows one unit", slur, 0, 20, {{8, 0}}, {true},
       Mark({doc::EV_SLUR, 104, 0, 1, 2, 0, 0, 0, 0, 0, 0x40, 0x40})},
      {"slur shape down", slur, 0, 20, {{0, 8}}, {true}, Mark({doc::EV_SLUR, 96, 0, 1, 3, 0, 0, 0, 0, 0, 0x40, 0x40})},
      {"ornament glyph with accidentals: a nudge writes byte 2 = 0", Mark({doc::EV_NOTE_ORNAMENT, 5, 3, 0, 0x40, 0x40}),
       0, 31, {{0, 2, true}}, {true}, Mark({doc::EV_NOTE_ORNAMENT, 5, 0, 0, 0x40, 0x42})},
      {"ornament (0, 2) right: (1, 0)", Mark({doc::EV_NOTE_ORNAMENT, 0, 2, 0, 0x40, 0x40}), 0, 31, {{8, 0}}, {true},
       Mark({doc::EV_NOTE_ORNAMENT, 1, 0, 0, 0x40, 0x40})},
      {"brace has no shift action", Mark({doc::EV_BRACE, 2, 0}), 0, 29, {{8, 8, true}}, {false}, {}},
      {"brace x then y", Mark({doc::EV_BRACE, 2, 0}), 0, 29, {{8, 8}}, {true}, Mark({doc::EV_BRACE, 3, 1})},
      {"hairpin steps but writes nothing", Mark({doc::EV_HAIRPIN, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x40}), 0, 25,
       {{8, 0}}, {true}, {}},
      {"text mark kind 1", StreamBuilder().Raw({doc::EV_TEXT_MARK, 1, 0, 0x40, 0x40}).N(30, 32).End(), 0, 33,
       {{16, 0}}, {true}, StreamBuilder().Raw({doc::EV_TEXT_MARK, 1, 2, 0x40, 0x40}).N(30, 32).End()},
  };
  for (const MarkCase& c : cases) RunMarkCase(c);
}

// The cursor stays on the first note while the drag names the second, so a change to the first
// would show that the wrong address was used.
TEST(MarkDrag, NoteFlagToggleFromTheDraggedNote) {
  const Bytes b = StreamBuilder().Note(30).Note(34).Step(32).End();
  MarkFixture f(DocBuilder().Staff(1, b), 0);
  // A note event here is 4 bytes long, so this is the address of the second note of the chord.
  const doc::Pos second = f.cursor_.event + 4;
  // Together the moves cover 24 pixels, three steps of 8, after which the flag is set. Both moves
  // report a change.
  EXPECT_EQ(f.Drag(21, {{0, 8}, {0, 24}}, second), (std::vector<bool>{true, true}));
  EXPECT_EQ(f.Stream(), StreamBuilder().Note(30).Note(34, doc::NOTE_TIE_FLIP).Step(32).End().bytes());
  f.ExpectValidAndUndoable();
}

TEST(MarkDrag, ModifierChangeRestoresTheAnchor) {
  MarkFixture f(DocBuilder().Staff(1, Mark({doc::EV_DYNAMIC, 0x05, 0x40, 0x40})), 0);
  // Plain 6 pixels (no step), then Shift from that point: only the 4 further pixels nudge.
  EXPECT_EQ(f.Drag(5, {{6, 0}, {10, 0, true}}), (std::vector<bool>{false, true}));
  // 0x40 + 4. Had the anchor stayed at 0 when Shift went down, the nudge would have been 10 and
  // the byte 0x4A.
  EXPECT_EQ(f.Stream(), Mark({doc::EV_DYNAMIC, 0x05, 0x44, 0x40}));
  f.ExpectValidAndUndoable();
}

struct LinkedCase {
  std::string name;
  uint32_t mode;
  std::vector<Move> moves;
  Bytes expected;  // of the dragged staff
};

TEST(LinkedDrag, ValueListsOfTheLinkedModes) {
  // Builds a repeat control from its kind and two value bytes. The last two bytes are centred
  // offsets, which these drags leave alone.
  const auto repeat = [](uint8_t kind, uint8_t b2, uint8_t b3) {
    return Mark({doc::EV_REPEAT_CONTROL, kind, b2, b3, 0x40, 0x40});
  };
  // Two-byte values keep their low 7 bits first: volta mask 127 is (0x7F, 0), and one step right
  // makes 128, stored as (0, 1). Measure width 300 is (44, 2). Space and measure width follow the
  // mouse by the pixel and stop at a bound: 120 + 20 ends at 127, and 300 - 100 ends at 250. The
  // others step through lists every 8 pixels, so left 24 takes repeat value 2 through 1 and 0 to
  // 3. All cases use one staff; how far a change spreads is tested further down.
  const MarkCase cases[] = {
      {"repeat kind 1 at 2 right: nothing", repeat(1, 2, 0), 0, 15, {{8, 0}}, {false}, {}},
      {"repeat kind 1 at 2 left 24: 1, 0, 3; byte 3 cleared", repeat(1, 2, 5), 0, 15, {{-24, 0}}, {true},
       repeat(1, 3, 0)},
      {"volta mask 511 right: nothing", repeat(0, 0x7F, 3), 0, 23, {{8, 0}}, {false}, {}},
      {"volta end form (1, 0x40) left: nothing", repeat(0, 1, 0x40), 0, 23, {{-8, 0}}, {false}, {}},
      {"volta mask 1 left: (0, 0x40)", repeat(0, 1, 0), 0, 23, {{-8, 0}}, {true}, repeat(0, 0, 0x40)},
      {"volta 127 right: 128", repeat(0, 0x7F, 0), 0, 23, {{8, 0}}, {true}, repeat(0, 0, 1)},
      {"space 120 right 20 stops at 127", Mark({doc::EV_SPACE, 0, 120}), 0, 17, {{20, 0}}, {true},
       Mark({doc::EV_SPACE, 0, 127})},
      {"measure width 250 left: nothing", Mark({doc::EV_MEASURE_WIDTH, 250 & 0x7F, 250 >> 7}), 0, 18, {{-10, 0}},
       {false}, {}},
      {"measure width 300 right 40", Mark({doc::EV_MEASURE_WIDTH, 300 & 0x7F, 300 >> 7}), 0, 18, {{40, 0}}, {true},
       Mark({doc::EV_MEASURE_WIDTH, 340 & 0x7F, 340 >> 7})},
      {"measure width 300 left 100 stops at 250", Mark({doc::EV_MEASURE_WIDTH, 300 & 0x7F, 300 >> 7}), 0, 18,
       {{-100, 0}}, {true}, Mark({doc::EV_MEASURE_WIDTH, 250 & 0x7F, 250 >> 7})},
      {"time 4/4 left 32: 4/2", StreamBuilder().Time(4, 4).N(30, 32).End(), 0, 27, {{-32, 0}}, {true},
       StreamBuilder().Time(4, 2).N(30, 32).End()},
      {"time common left: cut", StreamBuilder().Time(0, 1).N(30, 32).End(), 0, 27, {{-8, 0}}, {true},
       StreamBuilder().Time(0, 0).N(30, 32).End()},
      {"clef kind 7 joins the list", StreamBuilder().N(30, 32).Clef(7).N(30, 32).End(), 2, 7, {{8, 0}}, {true},
       StreamBuilder().N(30, 32).Clef(8).N(30, 32).End()},
      {"clef shift drags the x nudge only", StreamBuilder().N(30, 32).Clef(2).N(30, 32).End(), 2, 7, {{-5, 9, true}},
       {true}, StreamBuilder().N(30, 32).Clef(2, 0x3B).N(30, 32).End()},
      {"key signature: the store writes nothing", StreamBuilder().Key(2, 0).N(30, 32).End(), 0, 24, {{8, 0}}, {true},
       {}},
  };
  for (const MarkCase& c : cases) RunMarkCase(c);
}

TEST(MarkDrag, MeasureWidthAnchorMovesOnlyToTheBound) {
  MarkFixture f(DocBuilder().Staff(1, Mark({doc::EV_MEASURE_WIDTH, 300 & 0x7F, 300 >> 7})), 0);
  // The bound consumes 50 of the 100 pixels; coming back, the width grows only past them.
  EXPECT_EQ(f.Drag(18, {{-100, 0}, {-60, 0}, {-40, 0}}), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(f.Stream(), Mark({doc::EV_MEASURE_WIDTH, 260 & 0x7F, 260 >> 7}));
}

// Four staves carry the same time signature in column 1. The change must reach the other part and
// the overlay, which line up with the dragged staff, and pass over the one that does not.
TEST(LinkedDrag, TimeSignatureReachesEveryStaffAtTheSameX) {
  const Bytes staff = StreamBuilder().N(30, 32).Time(3, 4).N(30, 32).End();
  const Bytes changed = StreamBuilder().N(30, 32).Time(4, 4).N(30, 32).End();
  const doc::Pos other_part = doc::DirEntryAddress(2, 1, 0);
  const doc::Pos shifted = doc::DirEntryAddress(3, 1, 0);
  const doc::Pos overlay = doc::DirEntryAddress(1, 1, 1);
  MarkFixture f(DocBuilder().Staff(1, staff).Staff(2, staff).Staff(3, staff).Staff(1, staff, doc::SEC_STAFF_FIVE_LINE, 1, 1),
                2);
  // Column 1 of this staff now stands at x 2, so a lookup at x 1 finds its first note instead of
  // the time signature.
  f.layout_.shift[shifted] = 1;  // that staff's time signature stands at another x
  EXPECT_EQ(f.Drag(27, {{8, 0}}), std::vector<bool>{true});
  EXPECT_EQ(f.Stream(), changed);
  EXPECT_EQ(f.Stream(other_part), changed);
  EXPECT_EQ(f.Stream(overlay), changed);
  EXPECT_EQ(f.Stream(shifted), staff);
  // However many staves were changed, the cursor is placed once, at the dragged signature's
  // column.
  ASSERT_EQ(f.layout_.placed.size(), 1u);
  EXPECT_EQ(f.layout_.placed[0], (SystemPos{0, 1}));
  f.ExpectValidAndUndoable();
}

// Each block pairs staves inside the reach of a mode with at least one outside it, and checks that
// the outside one keeps its bytes.
TEST(LinkedDrag, Scopes) {
  const Bytes bar = StreamBuilder().N(30, 32).Bar(0x40, 0).N(30, 32).End();
  const Bytes bar_joined = StreamBuilder().N(30, 32).Bar(0x41, 0).N(30, 32).End();
  const Bytes clef = StreamBuilder().N(30, 32).Clef(0x0A).N(30, 32).End();
  const doc::Pos row2 = doc::DirEntryAddress(1, 2, 0);
  const doc::Pos overlay = doc::DirEntryAddress(1, 1, 2);
  const doc::Pos part2 = doc::DirEntryAddress(2, 1, 0);
  {
    SCOPED_TRACE("bar line in the part block only; connection bits kept");
    MarkFixture f(DocBuilder().Staff(1, bar).Staff(1, bar_joined, doc::SEC_STAFF_FIVE_LINE, 2).Staff(2, bar), 2);
    f.env_.edit_options[0] = 1;
    // The step adds 4 to the bar line byte in both rows: 0x40 becomes 0x44 and 0x41 becomes 0x45.
    // The low bit that differs between the rows survives, so the new value is merged in rather
    // than copied from the dragged row.
    EXPECT_EQ(f.Drag(28, {{8, 0}}), std::vector<bool>{true});
    EXPECT_EQ(f.Stream(), StreamBuilder().N(30, 32).Bar(0x44, 0).N(30, 32).End().bytes());
    EXPECT_EQ(f.Stream(row2), StreamBuilder().N(30, 32).Bar(0x45, 0).N(30, 32).End().bytes());
    EXPECT_EQ(f.Stream(part2), bar);
    f.ExpectValidAndUndoable();
  }
  {
    SCOPED_TRACE("clef reaches the overlays of the row, not another row");
    MarkFixture f(DocBuilder().Staff(1, clef).Staff(1, clef, doc::SEC_STAFF_FIVE_LINE, 2).Staff(
                      1, clef, doc::SEC_STAFF_FIVE_LINE, 1, 2),
                  2);
    // The overlay shares row 1 with the dragged staff and follows it from 0x0A to 0x0B; row 2 of
    // the same part holds an identical clef and keeps it.
    EXPECT_EQ(f.Drag(7, {{8, 0}}), std::vector<bool>{true});
    const Bytes moved = StreamBuilder().N(30, 32).Clef(0x0B).N(30, 32).End();
    EXPECT_EQ(f.Stream(), moved);
    EXPECT_EQ(f.Stream(overlay), moved);
    EXPECT_EQ(f.Stream(row2), clef);
    f.ExpectValidAndUndoable();
  }
  {
    SCOPED_TRACE("a staff whose position is inside a tuplet group is skipped");
    // Column 1 of this staff, at the same x as the time signature in part 1, is the start of a
    // tuplet group.
    const Bytes tuplet = StreamBuilder().N(30, 32).TupletRest().TupletStep(32, 3).TupletEnd(64).End();
    const Bytes time = StreamBuilder().N(30, 32).Time(3, 4).N(30, 32).End();
    MarkFixture f(DocBuilder().Staff(1, time).Staff(2, tuplet), 2);
    EXPECT_EQ(f.Drag(27, {{8, 0}}), std::vector<bool>{true});
    EXPECT_EQ(f.Stream(part2), tuplet);
    f.ExpectValidAndUndoable();
  }
}

// This drag edits the height of a directory entry and not a stream. The staff of row 1 and its
// overlays lead to the same entry, so it does not matter which of them is dragged.
TEST(RowSpacingDrag, HeightOfTheEntryAboveTheRow) {
  const doc::Pos above = doc::DirEntryAddress(1, 0, 3);
  EXPECT_EQ(RowSpacingEntry(kEntry), above);
  EXPECT_EQ(RowSpacingEntry(doc::DirEntryAddress(1, 1, 2)), above);
  MarkFixture f(DocBuilder().Staff(1, StreamBuilder().N(30, 32).End()).EntryHeight(1, 0, 3, 20), 0);
  // The height starts at 20. Although the mouse goes down 400 pixels, the height ends at 200, and
  // a move with Shift held reports no change.
  EXPECT_EQ(f.Drag(19, {{0, 30}, {0, 400}, {0, 0, true}}), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(doc::EntryHeight(f.doc_, above), 200);
  // Reads the stored field directly, so the bound is shown to be in the document itself and not
  // applied by the accessor.
  EXPECT_EQ(f.doc_.U32(above + doc::kEntryHeightField), 200u);
  f.ExpectValidAndUndoable();
}

}  // namespace
}  // namespace melodar::editing
