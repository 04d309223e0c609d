/*
 * Drives the view controller through its public calls, with real score files on disk but a fake
 * player and fake dialogs. The fixture writes a three-measure score, opens it, sizes the view and
 * finishes the load, so a test starts with a document on show. Tests then send commands, keys,
 * dropped files or scroll steps, and read the result from the view state, the player's counters,
 * the recorded dialogs and what the hooks stored. Playback does not end by itself here: a test
 * ends it by clearing the player's flag and reporting the stop to the controller.
 */
#include "app/view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/commands.h"
#include "tests/app/fake_dialogs.h"
#include "tests/app/test_score.h"
#include "tests/support/doc_builder.h"

namespace melodar::app {
namespace {

namespace fs = std::filesystem;
using testing::DocBuilder;
using testing::StreamBuilder;

// A player without sound or time. Start succeeds at once and playing stays true until Stop is
// called or a test clears it; neither reports back to the controller.
struct FakePlayer final : Player {
  bool playing = false;
  int starts = 0, stops = 0;
  std::vector<playback::PlayRequest> requests;
  bool IsPlaying() const override { return playing; }
  void SetPlayRequest(const playback::PlayRequest& r) override { requests.push_back(r); }
  bool Start() override {
    ++starts;
    playing = true;
    return true;
  }
  void Stop() override {
    // Only a stop that ends playback is counted, so a Stop on an idle player leaves the number
    // unchanged.
    if (playing) ++stops;
    playing = false;
  }
};

class ViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the running test, which keeps the files of different tests
    // apart.
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    score_ = ThreeMeasureScore();
    WriteAll(dir_ + "/score.mdf", score_);
    // The hooks write into the fixture's maps and lists, and must be filled in before the
    // controller is built with them.
    ViewHooks hooks;
    hooks.check_item = [this](int id, bool on) { checked_[id] = on; };
    hooks.enable_item = [this](int id, bool on) { enabled_[id] = on; };
    hooks.set_title = [this](const std::string& t) { titles_.push_back(t); };
    hooks.exit_program = [this] { ++exits_; };
    controller_ = std::make_unique<ViewController>(doc_, store_, options_, files_, player_, dialogs_, hooks);
    // The fixture does itself what follows an open: the file is read first, the view gets its
    // size, and then the load is finished.
    ASSERT_TRUE(files_.OpenFile(dir_ + "/score.mdf"));
    controller_->Resize(800, 600);
    controller_->FinishDocumentLoad();
  }
  void TearDown() override { fs::remove_all(dir_); }

  doc::Document doc_;
  forms::SettingsStore store_;
  platform::OptionsRecord options_;
  FakeDialogs dialogs_;
  VexilLibrary vexil_;  // not loaded: these cases read current documents only
  // Initialised from doc_, dialogs_ and vexil_, so it has to stay declared after them.
  DocumentFiles files_{doc_, dialogs_, vexil_};
  FakePlayer player_;
  std::unique_ptr<ViewController> controller_;
  std::map<int, bool> checked_, enabled_;
  std::vector<std::string> titles_;
  int exits_ = 0;
  std::string dir_;
  std::vector<uint8_t> score_;
};

TEST_F(ViewControllerTest, LoadShowsTheFirstPartWithNotes) {
  // Part 1 of the test score is empty, so the load has to pass over it and put the cursor at the
  // start of part 2's stream.
  EXPECT_EQ(controller_->view().current_part_entry, doc::GetPartEntry(2));
  EXPECT_EQ(controller_->view().cursor_event, doc::DirEntryStream(doc_, doc::GetPartEntry(2)));
  EXPECT_EQ(titles_.back(), "score  - Korvane Melodar View");
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_GT(controller_->view().document_height, 0);
}

TEST_F(ViewControllerTest, ZoomCommandsCheckOnlyTheirItem) {
  struct Case {
    int command;
    uint32_t index;
  } cases[] = {{CMD_ZOOM_50, 0}, {CMD_ZOOM_200, 2}, {CMD_ZOOM_MAX, 3}, {CMD_ZOOM_100, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    checked_.clear();
    EXPECT_TRUE(controller_->Dispatch(c.command));
    EXPECT_EQ(options_.ZoomIndex(), c.index);
    EXPECT_EQ(controller_->zoom_index(), static_cast<int>(c.index));
    // The loop also covers the id after the last zoom command. An id the hook never reported reads
    // as false, the same as one reported unchecked.
    for (int id = CMD_ZOOM_50; id <= CMD_ZOOM_MAX + 1; ++id) EXPECT_EQ(checked_[id], id == c.command) << id;
  }
}

TEST_F(ViewControllerTest, StoredZoomOutsideTheRangeChangesNothing) {
  options_.SetZoomIndex(7);
  checked_.clear();
  controller_->ApplyStoredZoom();
  // Empty means the hook was not called at all, so the existing check mark was left alone too.
  EXPECT_TRUE(checked_.empty());
  EXPECT_EQ(controller_->zoom_index(), 1);
  options_.SetZoomIndex(3);
  controller_->ApplyStoredZoom();
  EXPECT_TRUE(checked_[CMD_ZOOM_MAX]);
  EXPECT_FALSE(checked_[CMD_ZOOM_100]);
}

TEST_F(ViewControllerTest, CommandsWithoutAHandlerDoNothing) {
  const auto before = controller_->view().cursor_event;
  // Dispatch returns false for a number it does not handle; the checks below make sure that
  // nothing happened on the way either.
  for (int id : {1039, 1041, 1042, 1044, 1052, 1056, 1060, 1081, 1083, 1091, 999, 5000}) {
    EXPECT_FALSE(controller_->Dispatch(id)) << id;
  }
  EXPECT_EQ(controller_->view().cursor_event, before);
  EXPECT_EQ(exits_, 0);
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(ViewControllerTest, VersionBox) {
  EXPECT_TRUE(controller_->Dispatch(CMD_VERSION_INFO));
  ASSERT_EQ(dialogs_.infos.size(), 1u);
  EXPECT_EQ(dialogs_.infos[0].caption, "Melodar Viewのﾊﾞｰｼﾞｮﾝ情報");
  // rfind with position 0 matches only at the start, so this tests the beginning of the text and
  // leaves the rest open.
  EXPECT_EQ(dialogs_.infos[0].text.rfind("Melodar View Version 5.092\n", 0), 0u);
}

// Exit goes through the question about unsaved changes. The unmodified case has Cancel waiting as
// its answer, so its one exit shows that the answer was not used. In the last case the target
// directory does not exist: the save fails, and the program must keep running rather than lose the
// changes.
TEST_F(ViewControllerTest, ExitAsksWhenModified) {
  struct Case {
    const char* what;
    bool modified;
    Answer answer;
    std::string name;
    int exits;
  } cases[] = {
      {"unmodified", false, Answer::Cancel, "x.mdf", 1},
      {"Cancel keeps running", true, Answer::Cancel, "x.mdf", 0},
      {"No discards", true, Answer::No, "x.mdf", 1},
      {"Yes saves, then ends", true, Answer::Yes, "x.mdf", 1},
      {"Yes, save fails: keeps running", true, Answer::Yes, "missing/x.mdf", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one controller, so the count, file name, modified flag and dialog records
    // are set afresh for each.
    exits_ = 0;
    files_.SetCurrentFileName(dir_ + "/" + c.name);
    if (c.modified) doc_.SetModified();
    else doc_.ClearModified();
    dialogs_.answers = {c.answer};
    dialogs_.questions.clear();
    controller_->Dispatch(CMD_EXIT);
    EXPECT_EQ(exits_, c.exits);
    if (c.modified) {
      ASSERT_EQ(dialogs_.questions.size(), 1u);
      EXPECT_EQ(dialogs_.questions[0].caption, "終了");
    }
  }
}

// The rows build on each other, each key starting where the one before left the cursor: 1, 2, 3,
// 2, 1, 1, 4. PageUp goes forward and PageDown back. The score has three measures, and the end
// event behind the third bar line counts as measure 4.
TEST_F(ViewControllerTest, MeasureNavigation) {
  EXPECT_EQ(controller_->MeasureAtCursor(), 1);
  struct Case {
    ViewController::Key key;
    int measure;
  } cases[] = {
      {ViewController::Key::PageUp, 2},   {ViewController::Key::PageUp, 3},
      {ViewController::Key::PageDown, 2}, {ViewController::Key::PageDown, 1},
      {ViewController::Key::PageDown, 1},  // measure 1 at the least
      {ViewController::Key::End, 4},       // the stream end, after the last bar line
  };
  for (const auto& c : cases) {
    controller_->KeyDown(c.key, false, false, false);
    EXPECT_EQ(controller_->MeasureAtCursor(), c.measure);
  }
  EXPECT_EQ(doc_.U8(controller_->view().cursor_event), doc::EV_END);
  // Home goes to measure 1 and plays; held down it does nothing more.
  controller_->KeyDown(ViewController::Key::Home, false, false, false);
  EXPECT_EQ(controller_->MeasureAtCursor(), 1);
  EXPECT_EQ(player_.starts, 1);
  // The last argument marks a key being held down; the start count stays at 1.
  controller_->KeyDown(ViewController::Key::Home, false, false, true);
  EXPECT_EQ(player_.starts, 1);
  // An id never reported would read as false here as well; the check after Esc proves that the
  // hook was called for each id.
  for (int id : kFileCommandsGreyedWhilePlaying) EXPECT_FALSE(enabled_[id]) << id;
  controller_->KeyDown(ViewController::Key::Esc, false, false, false);
  EXPECT_FALSE(player_.playing);
  for (int id : kFileCommandsGreyedWhilePlaying) EXPECT_TRUE(enabled_[id]) << id;
}

TEST_F(ViewControllerTest, ColumnNavigationWalksTheNotes) {
  const auto start = controller_->view().cursor_event;
  controller_->KeyDown(ViewController::Key::Right, false, false, false);
  const auto next = controller_->view().cursor_event;
  // Cursor events are positions in the document, so a later note in the stream has a larger value.
  EXPECT_GT(next, start);
  controller_->KeyDown(ViewController::Key::Left, false, false, false);
  EXPECT_LT(controller_->view().cursor_event, next);
  // Left at the start stays inside the stream.
  for (int i = 0; i < 5; ++i) controller_->KeyDown(ViewController::Key::Left, false, false, false);
  EXPECT_GE(controller_->view().cursor_event, start);
}

// Of 25 dropped files the first 20 are kept, drop0 to drop19. drop3 is a single byte and cannot be
// read, which leaves 19 starts, 19 titles and one error.
TEST_F(ViewControllerTest, DroppedFilesPlayOneAfterTheOther) {
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) {
    names.push_back(dir_ + "/drop" + std::to_string(i) + ".mdf");
    // One file in the middle cannot be read and is skipped.
    if (i == 3) WriteAll(names.back(), {'x'});
    else WriteAll(names.back(), score_);
  }
  titles_.clear();
  controller_->DropFiles(names);
  EXPECT_TRUE(controller_->playlist_active());
  EXPECT_EQ(player_.starts, 1);
  // Ends the loop if the playlist should fail to run out; 50 is well above the 19 rounds needed.
  int guard = 0;
  while (player_.playing && guard++ < 50) {
    // Imitates a piece reaching its end: the player is idle first, then the controller is told and
    // starts the next file, which sets playing again. After drop19 nothing is started and the loop
    // ends.
    player_.playing = false;
    controller_->PlaybackStopped();
  }
  EXPECT_EQ(player_.starts, 19);  // 20 kept, one unreadable
  EXPECT_EQ(titles_.size(), 19u);
  EXPECT_EQ(titles_.back(), "drop19  - Korvane Melodar View");
  EXPECT_FALSE(controller_->playlist_active());
  EXPECT_EQ(dialogs_.errors.size(), 1u);
}

TEST_F(ViewControllerTest, OneDroppedFileOpensWithoutPlaying) {
  WriteAll(dir_ + "/one.mdf", score_);
  controller_->DropFiles({dir_ + "/one.mdf"});
  EXPECT_EQ(files_.CurrentFileName(), dir_ + "/one.mdf");
  // A single file is simply opened; the playlist and automatic playing begin only with several.
  EXPECT_EQ(player_.starts, 0);
  EXPECT_FALSE(controller_->playlist_active());
}

TEST_F(ViewControllerTest, HandedOverFileStopsPlaybackThenOpensAndPlays) {
  WriteAll(dir_ + "/handed.mdf", score_);
  controller_->StartPlayback();
  ASSERT_TRUE(player_.playing);
  controller_->OpenHandedOverFile(dir_ + "/handed.mdf");
  EXPECT_EQ(player_.stops, 1);
  // One start comes from StartPlayback above, the second from the file handed over.
  EXPECT_EQ(player_.starts, 2);
  EXPECT_EQ(files_.CurrentFileName(), dir_ + "/handed.mdf");
  // With unsaved changes and Cancel nothing is opened.
  doc_.SetModified();
  dialogs_.answers = {Answer::Cancel};
  controller_->OpenHandedOverFile(dir_ + "/score.mdf");
  EXPECT_EQ(files_.CurrentFileName(), dir_ + "/handed.mdf");
}

TEST_F(ViewControllerTest, ScrollingStaysInsideTheDocument) {
  // Fifty half steps are more than this small score needs to reach its edge. Comparing for
  // equality shows that scrolling gets to the limit and does not pass it.
  for (int i = 0; i < 50; ++i) controller_->ScrollHalf(1, 1);
  EXPECT_EQ(controller_->view().scroll_x, controller_->MaxScrollX());
  EXPECT_EQ(controller_->view().scroll_y, controller_->MaxScrollY());
  for (int i = 0; i < 50; ++i) controller_->ScrollHalf(-1, -1);
  EXPECT_EQ(controller_->view().scroll_x, 0);
  EXPECT_EQ(controller_->view().scroll_y, 0);
}

// Needs its own document and controller, since the fixture's already hold a score. The startup
// directory does not exist, so no document is found there. Much of the test is that the keys, the
// click and the commands return at all with no stream to walk.
TEST_F(ViewControllerTest, AnEmptyImageIsNeverWalked) {
  doc::Document empty;
  DocumentFiles files(empty, dialogs_, vexil_);
  files.LoadStartupDocument(std::nullopt, dir_ + "/nowhere/");
  ViewController c(empty, store_, options_, files, player_, dialogs_, {});
  c.AttachDocument();
  c.Resize(640, 480);
  for (auto k : {ViewController::Key::Right, ViewController::Key::Down, ViewController::Key::End,
                 ViewController::Key::Home, ViewController::Key::PageUp})
    c.KeyDown(k, false, false, false);
  c.Click(10, 10, true);
  for (int id : {CMD_ZOOM_200, CMD_TOGGLE_PAGE_VIEW, CMD_PRINT, CMD_SAVE}) c.Dispatch(id);
  // Home was among the keys, yet with no document it must not start the player.
  EXPECT_EQ(player_.starts, 0);
  EXPECT_EQ(c.view().document_width, 0);
}

}  // namespace
}  // namespace melodar::app
