/*
 * Checks moving a single dragged note or the cursor's whole chord into another column of a staff,
 * and the helper that finds room there. Move cases are table rows with a staff, a cursor column, a
 * mouse position and the expected staff. RunMoveCase builds a fixture from a row, performs the
 * move and compares the staff bytes, then the cursor and drag state if a move was expected. The
 * fixture replaces screen layout with a fixed column width, so a mouse x leads directly to a
 * column. Undo is tested at the end of every move case, refused ones included.
 */
#include "editing/drag_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/score_stream.h"
#include "tests/editing_drag/drag_test_support.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

const doc::Pos kEntry = doc::DirEntryAddress(1, 1, 0);
constexpr int32_t kColumnWidth = 100;

// Columns stand kColumnWidth pixels apart from x 0.
class MoveFixture {
 public:
  // The document comes first because cursor and dragged event are positions inside it. The undo
  // step is opened last, so it holds nothing but the move under test.
  MoveFixture(const Bytes& stream, int cursor_column, int dragged_index) {
    DocBuilder().Staff(1, stream).BuildInto(doc_);
    before_.assign(doc_.Bytes().begin(), doc_.Bytes().end());
    cursor_ = {kEntry, Column(cursor_column)};
    const doc::StreamView s = doc::EntryStream(doc_, kEntry);
    doc::Pos p = s.begin();
    // Counts events, not notes or columns. In a staff of R(32), Note(30), Note(34) the rest and
    // its step are events 0 and 1, so index 3 is the second note.
    for (int i = 0; i < dragged_index; ++i) p = doc::SkipEvent(s, p);
    state_.DraggedEvent = p;
    // Division rounds down, so x 100 to 199 all mean column 1; a negative x means no column. The
    // lambda captures this, so the fixture has to stay where it was built.
    env_.column_at_x = [this](int32_t x) -> std::optional<doc::Pos> {
      if (x < 0) return std::nullopt;
      return Column(x / kColumnWidth);
    };
    env_.compute_cursor = [this] { ++cursor_computed_; };
    doc::ResetUndo(doc_);
    doc::BeginUndoStep(doc_);
  }
  // Walks the stream afresh on each call, so after a move it gives the column's position in the
  // changed staff.
  doc::Pos Column(int n) const {
    const doc::StreamView s = doc::EntryStream(doc_, kEntry);
    doc::Pos p = s.begin();
    for (int i = 0; i < n; ++i) p = doc::NextColumn(s, p).pos;
    return p;
  }
  DragContext Context() { return DragContext{doc_, state_, cursor_, {}, {}, {}}; }

  doc::Document doc_;
  DragState state_;
  NoteCursor cursor_;
  ColumnMoveEnv env_;
  Bytes before_;
  int cursor_computed_ = 0;
};

struct MoveCase {
  std::string name;
  Bytes stream;
  int cursor_column;
  int dragged;  // event index; -1: move the chord
  int32_t mouse_x;
  bool moved;
  Bytes expected;  // empty: unchanged
  int new_cursor_column = -1;
};

void RunMoveCase(const MoveCase& c, bool playing = false, bool lyrics = false) {
  SCOPED_TRACE(c.name);
  // A chord case names no dragged event; index 0 merely gives the state a valid position.
  MoveFixture f(c.stream, c.cursor_column, c.dragged < 0 ? 0 : c.dragged);
  f.env_.playing = playing;
  f.env_.lyrics_mode = lyrics;
  f.state_.LastMousePos = {c.mouse_x, 0};
  DragContext ctx = f.Context();
  EXPECT_EQ(c.dragged < 0 ? MoveCursorChord(ctx, f.env_) : MoveDraggedNote(ctx, f.env_), c.moved);
  // For a refused move the staff must equal the input, which shows that nothing was half done.
  EXPECT_EQ(drag_testing::StaffBytes(f.doc_, kEntry), c.expected.empty() ? c.stream : c.expected);
  if (c.moved) {
    // An edit can shift the bytes before the target column, so the expected position is computed
    // from the staff as it is now.
    EXPECT_EQ(f.cursor_.event, f.Column(c.new_cursor_column));
    EXPECT_EQ(f.cursor_computed_, 1);
    EXPECT_EQ(f.state_.DragAnchor.x, c.mouse_x);
    // The dragged event is the note at its new place.
    if (c.dragged >= 0) {
      EXPECT_EQ(f.state_.DraggedEvent, f.Column(c.new_cursor_column));
    }
  }
  drag_testing::ExpectValidAndUndoable(f.doc_, f.before_);
}

TEST(MoveDraggedNote, IntoOtherColumns) {
  // In the first case x 150 is column 1. The rest there is replaced by the note, and column 0, now
  // without notes, gets a rest so that its step of 32 still has something to sound or be silent.
  // In the backward case Note(34) leaves Note(30) behind, so no rest is added.
  const MoveCase cases[] = {
      {"a plain rest gives way; the emptied column gets a rest", StreamBuilder().N(30, 32).R(32).End(), 0, 0, 150,
       true, StreamBuilder().R(32).N(30, 32).End(), 1},
      {"into a column with notes: in front of them", StreamBuilder().N(30, 32).N(40, 32).End(), 0, 0, 100, true,
       StreamBuilder().R(32).Note(30).Note(40).Step(32).End(), 1},
      {"backward into the column before", StreamBuilder().R(32).Note(30).Note(34).Step(32).End(), 1, 3, 0, true,
       StreamBuilder().N(34, 32).N(30, 32).End(), 0},
      {"into a tuplet group: the tuplet form",
       StreamBuilder().N(30, 32).TupletRest().TupletStep(32, 3).TupletEnd(64).End(), 0, 0, 100, true,
       StreamBuilder().R(32).TupletNote(30).TupletStep(32, 3).TupletEnd(64).End(), 1},
      {"out of a tuplet group: the plain form",
       StreamBuilder().TupletNote(30).TupletStep(32, 3).TupletEnd(64).R(32).End(), 0, 0, 100, true,
       StreamBuilder().TupletRest().TupletStep(32, 3).TupletEnd(64).N(30, 32).End(), 1},
      {"its step taken in the target: refused", StreamBuilder().N(30, 32).N(30, 32).End(), 0, 0, 100, false, {}},
      {"a replay mark: refused", StreamBuilder().N(30, 32).Rest(0x10).Step(32).End(), 0, 0, 100, false, {}},
      {"the cursor's own column: nothing", StreamBuilder().N(30, 32).R(32).End(), 0, 0, 50, false, {}},
      {"no note or rest in the target: refused", StreamBuilder().N(30, 32).Bar().N(30, 32).End(), 0, 0, 100, false,
       {}},
      {"a rest is not moved", StreamBuilder().R(32).R(32).End(), 0, 0, 100, false, {}},
  };
  for (const MoveCase& c : cases) RunMoveCase(c);
}

TEST(MoveDraggedNote, RefusedWhilePlayingOrInLyricsMode) {
  // The same staff and mouse position succeed in the table above, so only the two flags can cause
  // the refusal.
  const MoveCase c{"", StreamBuilder().N(30, 32).R(32).End(), 0, 0, 150, false, {}};
  RunMoveCase(c, true, false);
  RunMoveCase(c, false, true);
}

TEST(MoveCursorChord, AllOrNothing) {
  // Each note goes in front of those already in the target, which reverses the chord: 30 takes the
  // rest's place, then 34 lands before it. In the colliding case 30 alone would fit, but 34 is
  // already there, so neither moves.
  const MoveCase cases[] = {
      {"the chord moves into the rest's place", StreamBuilder().Note(30).Note(34).Step(32).R(32).End(), 0, -1, 100,
       true, StreamBuilder().R(32).Note(34).Note(30).Step(32).End(), 1},
      {"a colliding second note stops the whole chord",
       StreamBuilder().Note(30).Note(34).Step(32).N(34, 32).End(), 0, -1, 100, false, {}},
      {"a negative mouse x: refused", StreamBuilder().Note(30).Step(32).R(32).End(), 1, -1, -5, false, {}},
      {"into a tuplet group", StreamBuilder().Note(30).Note(34).Step(32).TupletRest().TupletStep(32, 3).TupletEnd(64).End(),
       0, -1, 100, true,
       StreamBuilder().R(32).TupletNote(34).TupletNote(30).TupletStep(32, 3).TupletEnd(64).End(), 1},
  };
  for (const MoveCase& c : cases) RunMoveCase(c);
}

TEST(MakeRoomInColumn, RestOrFront) {
  struct Case {
    std::string name;
    Bytes stream;
    bool ok;
    uint32_t place;  // offset in the stream
    int change;
  };
  // Room is asked for 6 bytes. A rest of 4 bytes gives way, so the stream grows by 6 - 4 = 2; in
  // front of a note nothing is removed and it grows by 6. The place 4 lies just after the 4-byte
  // dynamic mark, which stays ahead of the new event.
  const Case cases[] = {
      {"a rest is replaced", StreamBuilder().R(32).End(), true, 0, 2},
      {"a tuplet rest is replaced", StreamBuilder().TupletRest().TupletStep(32, 3).TupletEnd(64).End(), true, 0, 2},
      {"in front of the first note", StreamBuilder().Raw({doc::EV_DYNAMIC, 1, 0x40, 0x40}).N(30, 32).End(), true, 4,
       6},
      {"a replay mark", StreamBuilder().Rest(0x10).Step(32).End(), false, 0, 0},
      {"the column ends first", StreamBuilder().Bar().R(32).End(), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc::Document d;
    DocBuilder().Staff(1, c.stream).BuildInto(d);
    const doc::Pos begin = doc::EntryStream(d, kEntry).begin();
    const auto room = MakeRoomInColumn(d, {}, kEntry, begin, 6);
    ASSERT_EQ(room.has_value(), c.ok);
    if (!room) continue;
    EXPECT_EQ(room->place, begin + c.place);
    EXPECT_EQ(room->change, c.change);
  }
}

}  // namespace
}  // namespace melodar::editing
