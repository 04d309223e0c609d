// The cursor's logical place: key navigation, click-to-locate, undo and redo, the playback bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/click_locate.h"
#include "app/commands.h"
#include "app/view_controller.h"
#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/header_blocks.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"
#include "render/pagination.h"
#include "render/units.h"
#include "tests/app/form_dialogs.h"
#include "tests/support/doc_builder.h"

namespace melodar::app {
namespace {

using Key = ViewController::Key;
using testing::DocBuilder;
using testing::StreamBuilder;

constexpr int kMeasures = 6;  // two systems of four measures

class ViewPositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Parts 1-3 are empty; parts 4 and 5 hold the same six measures of quarter notes.
    StreamBuilder s;
    s.Clef(0).Time(4, 4);
    for (int m = 0; m < kMeasures; ++m) {
      for (int i = 0; i < 4; ++i) s.N(static_cast<uint8_t>(0x20 + i), 24);
      s.Bar();
    }
    s.End();
    // Print settings: parts 4 and 5 printed, 4 measures per system.
    testing::Bytes print(doc::kPrintSettingsSize, 0);
    print[3] = print[4] = 1;
    print[0x15] = 4;
    const auto blocks = testing::HeaderBlocksBuilder().Add(doc::HB_PRINT_SETTINGS, print).bytes();
    WriteAll(dir_ + "/score.mdf",
             DocBuilder()
                 .Title("Old title")
                 .HeaderBlocks(blocks)
                 .Staff(4, s.bytes())
                 .Staff(5, s.bytes())
                 .EntryHeight(4, 1, 0, 50)
                 .EntryHeight(5, 1, 0, 50, 10)
                 .Build());
    ViewHooks hooks;
    hooks.enable_item = [this](int id, bool on) { enabled_[id] = on; };
    hooks.send_document_setup = [this] { ++setups_; };
    controller_ = std::make_unique<ViewController>(doc_, store_, options_, files_, player_, dialogs_, hooks);
    ASSERT_TRUE(files_.OpenFile(dir_ + "/score.mdf"));
    controller_->Resize(1000, 700);
    controller_->FinishDocumentLoad();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  render::ViewState& view() { return controller_->view(); }
  // The start of column k of a part, walking the stream by columns.
  doc::Pos Column(int part, int k) {
    const auto s = doc::EntryStream(doc_, doc::GetPartEntry(part));
    doc::Pos p = s.begin();
    for (int i = 0; i < k; ++i) p = doc::NextColumn(s, p).pos;
    return p;
  }
  int CursorSystem() {
    return render::LocateEvent(doc_, view(), view().current_part_entry, view().cursor_event).system;
  }
  void Press(Key key) { controller_->KeyDown(key, false, true, false); }
  // Client y of a place on a part's staff, in score units from the staff's top.
  int32_t StaffClientY(int part, int32_t system, int32_t units) {
    const int32_t staff = render::SystemToPageY(view(), system).y + render::StaffYOffset(doc_, view(), doc::GetPartEntry(part));
    return staff + render::MulDiv(units * view().page_fit / 1000, view().zoom, 1000000) - view().scroll_y;
  }
  // Unjustified, as FindEventAtX sees the layout.
  int32_t LayoutX(int part, int k) {
    return render::LocateEvent(doc_, view(), doc::GetPartEntry(part), Column(part, k)).x - view().scroll_x;
  }
  // Where the cursor is shown on column k of part 4 or 5 of the first system.
  int32_t ColumnClientX(int part, int k) {
    controller_->FinishDocumentLoad();
    for (int i = 0; i < k; ++i) Press(Key::Right);
    if (part == 5) Press(Key::Down);
    EXPECT_EQ(view().cursor_event, Column(part, k));
    const int32_t x = view().cursor_view_x - view().scroll_x;
    controller_->FinishDocumentLoad();
    return x;
  }

  doc::Document doc_;
  forms::SettingsStore store_;
  platform::OptionsRecord options_;
  FormDialogs dialogs_;
  VexilLibrary vexil_;
  DocumentFiles files_{doc_, dialogs_, vexil_};
  IdlePlayer player_;
  std::unique_ptr<ViewController> controller_;
  std::map<int, bool> enabled_;
  int setups_ = 0;
  std::string dir_;
};

TEST_F(ViewPositionTest, LoadMakesTheFirstPartWithNotesCurrentAndSendsTheSetUp) {
  EXPECT_EQ(view().current_part_entry, doc::GetPartEntry(4));
  EXPECT_EQ(view().cursor_event, Column(4, 0));
  EXPECT_EQ(setups_, 1);
  EXPECT_FALSE(enabled_[CMD_UNDO]);
  EXPECT_FALSE(enabled_[CMD_REDO]);
  ASSERT_EQ(view().system_count, 2);
}

struct KeyCase {
  const char* name;
  std::vector<Key> keys;
  int part;
  int column;  // -1: not checked
  int system;
};

TEST_F(ViewPositionTest, KeysMoveTheCursor) {
  const KeyCase cases[] = {
      {"right twice", {Key::Right, Key::Right}, 4, 2, 0},
      {"left stops at the start", {Key::Right, Key::Left, Key::Left}, 4, 0, 0},
      {"down to the next part at the same x", {Key::Right, Key::Right, Key::Right, Key::Down}, 5, 3, 0},
      {"up and back", {Key::Right, Key::Down, Key::Up}, 4, 1, 0},
      {"up on the first staff of the first system stays", {Key::Right, Key::Up}, 4, 1, 0},
      {"down on the last staff moves to the next system", {Key::Right, Key::Down, Key::Down}, 4, -1, 1},
      {"down on the last staff of the last system stays", {Key::End, Key::Down, Key::Down}, 5, -1, 1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    controller_->FinishDocumentLoad();
    for (Key k : c.keys) Press(k);
    EXPECT_EQ(view().current_part_entry, doc::GetPartEntry(c.part));
    if (c.column >= 0) {
      EXPECT_EQ(view().cursor_event, Column(c.part, c.column));
    }
    EXPECT_EQ(CursorSystem(), c.system);
    EXPECT_EQ(view().current_stream_start, doc::DirEntryStream(doc_, view().current_part_entry));
  }
}

TEST_F(ViewPositionTest, AColumnIsTakenUpToThreeQuartersOfItsWidth) {
  const doc::Pos entry = doc::GetPartEntry(4);
  // Columns 2 and 3 are the first two notes.
  const int32_t a = LayoutX(4, 2), b = LayoutX(4, 3);
  ASSERT_GT(b - a, 8);
  const struct {
    int percent;
    int column;
  } cases[] = {{0, 2}, {70, 2}, {80, 3}, {99, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(FindEventAtX(doc_, view(), entry, a + (b - a) * c.percent / 100, 0), Column(4, c.column));
  }
}

TEST_F(ViewPositionTest, ClickLocatesOnTheStaffBands) {
  const int32_t x = ColumnClientX(5, 4) + 1;
  // Between part 5's band and the band of part 4 on the next system.
  ASSERT_GT(StaffClientY(5, 0, 27000), StaffClientY(5, 0, 24500));
  ASSERT_LT(StaffClientY(5, 0, 27000), StaffClientY(4, 1, -33000));
  const struct {
    const char* name;
    int part;
    int32_t units;  // from the staff top of the part
    int result_part;
    int column;
  } cases[] = {
      {"on the other part's staff", 5, 12000, 5, 4},
      {"below the other staff's band, above the next", 5, 27000, 4, 0},
      {"the current part's ledger lines reach higher", 4, -30000, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller_->FinishDocumentLoad();
    controller_->Click(x, StaffClientY(c.part, 0, c.units), true);
    EXPECT_EQ(view().current_part_entry, doc::GetPartEntry(c.result_part));
    EXPECT_EQ(view().cursor_event, Column(c.result_part, c.column));
  }
}

TEST_F(ViewPositionTest, ClickOnTheSecondSystem) {
  controller_->Click(ColumnClientX(4, 4) + 1, StaffClientY(4, 1, 12000), true);
  EXPECT_EQ(view().current_part_entry, doc::GetPartEntry(4));
  EXPECT_EQ(CursorSystem(), 1);
}

TEST_F(ViewPositionTest, PrintTitlesUndoAndRedo) {
  Press(Key::Right);
  Press(Key::Down);  // part 5, column 1
  const doc::Pos where = view().cursor_event;
  dialogs_.print_titles = [](PrintTitlesForm& f) {
    EXPECT_TRUE(f.edits[0].present);
    EXPECT_EQ(f.edits[0].text, "Old title");
    f.edits[0].text = "New title";
    return true;
  };
  ASSERT_TRUE(controller_->Dispatch(CMD_PRINT_TITLES));
  const auto title = [&] { return std::string(reinterpret_cast<const char*>(&doc_.Image()[doc::kTitleOffset])); };
  EXPECT_EQ(title(), "New title");
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_TRUE(enabled_[CMD_UNDO]);
  EXPECT_FALSE(enabled_[CMD_REDO]);

  Press(Key::Up);
  Press(Key::Right);
  ASSERT_TRUE(controller_->Dispatch(CMD_UNDO));
  EXPECT_EQ(title(), "Old title");
  EXPECT_EQ(view().current_part_entry, doc::GetPartEntry(5));
  EXPECT_EQ(view().cursor_event, where);
  EXPECT_FALSE(enabled_[CMD_UNDO]);
  EXPECT_TRUE(enabled_[CMD_REDO]);
  // Nothing more to undo: nothing changes.
  ASSERT_TRUE(controller_->Dispatch(CMD_UNDO));
  EXPECT_EQ(title(), "Old title");

  ASSERT_TRUE(controller_->Dispatch(CMD_REDO));
  EXPECT_EQ(title(), "New title");
  EXPECT_TRUE(enabled_[CMD_UNDO]);
  EXPECT_FALSE(enabled_[CMD_REDO]);

  // A load empties the log.
  controller_->FinishDocumentLoad();
  EXPECT_FALSE(enabled_[CMD_UNDO]);
  EXPECT_FALSE(enabled_[CMD_REDO]);
}

TEST_F(ViewPositionTest, CancelledPrintTitlesChangeNothing) {
  dialogs_.print_titles = [](PrintTitlesForm& f) {
    f.edits[0].text = "Changed";
    return false;
  };
  const std::vector<uint8_t> before(doc_.Image().begin(), doc_.Image().begin() + doc_.Length());
  controller_->Dispatch(CMD_PRINT_TITLES);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), doc_.Image().begin()));
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_FALSE(enabled_[CMD_UNDO]);
}

TEST_F(ViewPositionTest, PlaybackBarDrawnTwiceLeavesThePictureUnchanged) {
  platform::FontLibrary fonts;
  platform::ImageCanvas canvas(200, 200, fonts, {255, 255, 255});
  canvas.FillRect({20, 20, 100, 100}, {0, 0, 0});
  const QImage before = canvas.image().copy();
  Press(Key::Right);
  view().scroll_x = view().scroll_y = 0;
  render::PlaybackBar bar;
  bar.Place(doc_, view());
  EXPECT_EQ(bar.rect().width, 1);
  EXPECT_EQ(bar.rect().height, view().row_height);
  bar.Show(canvas);
  bar.Show(canvas);  // already drawn: nothing
  EXPECT_TRUE(bar.drawn());
  EXPECT_NE(canvas.image(), before);
  bar.Erase(canvas);
  EXPECT_FALSE(bar.drawn());
  EXPECT_EQ(canvas.image(), before);
}

// The red bars the view's paint leaves after the page: their left edges and tops.
struct Marker {
  std::vector<platform::Point> corners;  // first corner of each bar
  bool last = false;                     // nothing was drawn after the bars
};

Marker PaintedMarker(ViewController& c) {
  platform::RecordingCanvas canvas;
  render::GlyphMetricTable glyphs;
  c.Paint(canvas, glyphs, [](std::string_view b) { return std::u16string(b.begin(), b.end()); });
  Marker m;
  const auto& records = canvas.records();
  size_t last_bar = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    if (r.op == platform::CanvasOp::Polygon && r.pen.colour == platform::Rgb{255, 0, 0}) {
      m.corners.push_back(r.points[0]);
      last_bar = i;
    }
  }
  m.last = !m.corners.empty() && last_bar + 2 == records.size() - 1;  // its outline, then the pen put back
  return m;
}

TEST_F(ViewPositionTest, TheCursorIsPaintedWhereItStandsAtEveryZoomInBothViews) {
  for (const bool page_view : {true, false}) {
    for (const int zoom : {CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200, CMD_ZOOM_MAX}) {
      SCOPED_TRACE(::testing::Message() << "page view " << page_view << " zoom " << zoom);
      if ((view().page_view != 0) != page_view) controller_->Dispatch(CMD_TOGGLE_PAGE_VIEW);
      controller_->Dispatch(zoom);
      controller_->FinishDocumentLoad();
      Press(Key::Right);
      Press(Key::Right);
      Press(Key::Down);  // part 5, the first note
      const Marker before = PaintedMarker(*controller_);
      ASSERT_EQ(before.corners.size(), 10u);  // five ledger positions above, five below
      EXPECT_TRUE(before.last);
      // The top bar stands 30000 units above the staff's top, the first below it 30000 under
      // (marker offsets are not fitted to the page like staff heights).
      const int32_t system = CursorSystem();
      const int32_t top = StaffClientY(5, system, 0);
      EXPECT_NEAR(before.corners[4].y, top + render::UnitsToPixels(view(), -30000), 1);
      EXPECT_NEAR(before.corners[5].y, top + render::UnitsToPixels(view(), 30000), 1);
      // In the plain view nothing is justified: the marker stands where the layout puts the
      // cursor event, 2000 units to its left.
      if (!page_view) {
        const auto at = render::EventToScreenXY(doc_, view(), view().current_part_entry, view().cursor_event);
        EXPECT_EQ(before.corners[0].x + render::UnitsToPixels(view(), 2000), at.x - view().scroll_x);
        EXPECT_EQ(at.system, system);
      }
      // Clicking just right of the marker's left edge plus its lead takes the cursor's column.
      const doc::Pos at = view().cursor_event;
      const int32_t lead = render::UnitsToPixels(view(), 2000);
      controller_->Click(before.corners[0].x + lead + 1, StaffClientY(5, system, 12000), false);
      EXPECT_EQ(view().cursor_event, at);
      // A key moves it: the next note's marker stands further right on the same staff.
      Press(Key::Right);
      const Marker after = PaintedMarker(*controller_);
      ASSERT_EQ(after.corners.size(), 10u);
      EXPECT_GT(after.corners[0].x, before.corners[0].x);
      EXPECT_EQ(after.corners[0].y, before.corners[0].y);
    }
  }
}

TEST_F(ViewPositionTest, WhilePlaybackShowsItsBarOrInLyricsModeTheCursorIsNotPainted) {
  Press(Key::Right);
  controller_->ShowPlaybackBar();
  EXPECT_TRUE(PaintedMarker(*controller_).corners.empty());
  controller_->ErasePlaybackBar();
  EXPECT_EQ(PaintedMarker(*controller_).corners.size(), 10u);
  store_.GetLyricsModeSetting()[0] = 1;
  EXPECT_TRUE(PaintedMarker(*controller_).corners.empty());
  store_.GetLyricsModeSetting()[0] = 0;
  EXPECT_EQ(PaintedMarker(*controller_).corners.size(), 10u);
}

}  // namespace
}  // namespace melodar::app
