// Every command id the view receives, from a fresh view each: what it changes, which items it
// checks, which window it reaches, and the ids that do nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "app/commands.h"
#include "app/view_controller.h"
#include "core/doc/bytes.h"
#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "render/pagination.h"
#include "render/units.h"
#include "tests/app/fake_dialogs.h"
#include "tests/app/test_score.h"
#include "tests/support/doc_builder.h"

namespace melodar::app {
namespace {

namespace fs = std::filesystem;

// Player that makes no sound: it keeps what the controller asks of it in plain fields. A case can
// set `playing` itself to act as if a song were running, without going through Start.
struct RecordingPlayer final : Player {
  bool playing = false;
  int starts = 0;
  // Holds just the channels that were set at least once, so its size tells how many different
  // channels were reached.
  std::map<int, uint8_t> channels;
  bool IsPlaying() const override { return playing; }
  void SetPlayRequest(const playback::PlayRequest&) override {}
  bool Start() override {
    ++starts;
    // Assigns and returns in one step: starting succeeds here and IsPlaying answers true until
    // Stop.
    return playing = true;
  }
  void Stop() override { playing = false; }
  void SetChannelEnabled(int channel, uint8_t value) override { channels[channel] = value; }
};

// Three parts with notes (2, 3 and 4), part 3 with an overlay staff beside its first staff.
std::vector<uint8_t> ThreePartScore() {
  // Six measures, each with four values counting up from `first`. The starts used below lie four
  // apart, so no two staves share a value: 0x20 runs to 0x23, 0x24 to 0x27, 0x28 to 0x2B and 0x2C
  // to 0x2F.
  auto stream = [](uint8_t first) {
    testing::StreamBuilder s;
    s.Clef(0).Time(4, 4);
    for (int m = 0; m < 6; ++m) {
      for (int i = 0; i < 4; ++i) s.N(static_cast<uint8_t>(first + i), 24);
      s.Bar();
    }
    s.End();
    return s.bytes();
  };
  return testing::DocBuilder()
      .SongHeaderByte(doc::sh::kTempo, 120)
      .SongHeaderByte(doc::sh::kTempoBeat, 31)
      .Staff(2, stream(0x20))
      .Staff(3, stream(0x24))
      .Staff(3, stream(0x28), doc::SEC_STAFF_FIVE_LINE | doc::STAFF_OVERLAY, 1, 1)
      .Staff(4, stream(0x2C))
      .Build();
}

// A whole view on a freshly written three-part score, with every hook turned into a record the
// cases can read. The hooks capture `this`, so a Rig has to stay where it was built and must not
// be copied or moved.
struct Rig {
  explicit Rig(const std::string& folder) : dir(folder) {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and gtest does
    // not allow that in a constructor.
    EXPECT_TRUE(vexil.Load(VEXIL_SO_PATH)) << vexil.error();
    WriteAll(dir + "/three.mdf", ThreePartScore());
    ViewHooks h;
    h.check_item = [this](int id, bool on) { checked[id] = on; };
    h.invalidate = [this] { ++invalidations; };
    h.position_changed = [this] { ++notices; };
    // Makes one counting hook per window. The inner lambda outlives this call, so it takes `name`
    // by value; the pointer stays good because the names are string literals.
    auto count = [this](const char* name) { return [this, name] { ++reached[name]; }; };
    h.page_setup = count("page setup");
    h.open_print_window = count("print window");
    h.midi_settings = count("midi settings");
    h.help = count("help");
    h.toggle_palette = count("palette");
    h.toggle_screen = count("screen");
    h.exit_program = count("exit");
    // The controller comes first, then the file is read into `doc`, then the view gets its size,
    // and FinishDocumentLoad runs last, when both document and size are there.
    controller = std::make_unique<ViewController>(doc, store, options, files, player, dialogs, h);
    EXPECT_TRUE(files.OpenFile(dir + "/three.mdf"));
    controller->Resize(900, 500);
    controller->FinishDocumentLoad();
    // The steps above may have called the hooks themselves. Dropping those records here lets a
    // test count from zero.
    checked.clear();
    invalidations = notices = 0;
  }
  render::ViewState& view() { return controller->view(); }
  int Part() const { return doc::EntryToPartNumber(controller->view().current_part_entry); }

  doc::Document doc;
  forms::SettingsStore store;
  platform::OptionsRecord options;
  FakeDialogs dialogs;
  VexilLibrary vexil;
  // Built from `doc`, `dialogs` and `vexil`, so those three must stay declared above it: members
  // are initialised in the order of declaration.
  DocumentFiles files{doc, dialogs, vexil};
  RecordingPlayer player;
  // Declared after the store, files, player and dialogs it is given, so it is destroyed before
  // them.
  std::unique_ptr<ViewController> controller;
  std::map<int, bool> checked;
  std::map<std::string, int> reached;
  int invalidations = 0, notices = 0;
  doc::Pos mark = 0;  // an event a case remembers
  std::string dir;
};

// One note in a format-0 Standard MIDI File, 96 ticks per quarter.
std::vector<uint8_t> OneNoteMidi() {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
          0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
}

// One row of the table: `before` brings a fresh Rig into the starting state, then the command is
// sent, then `expect` looks at the result. `what` names the row in failure messages, which matters
// because several rows share an id.
struct CommandCase {
  int id;
  const char* what;
  std::function<void(Rig&)> before;  // may be empty
  std::function<void(Rig&)> expect;
};

// Exactly `on` of `items` is checked, the others unchecked.
void ExpectChecked(Rig& r, std::initializer_list<int> items, int on) {
  // The count comes first because operator[] would add a missing item as false, and an item the
  // command never reported would then pass as unchecked.
  for (int id : items) {
    ASSERT_TRUE(r.checked.count(id)) << id;
    EXPECT_EQ(r.checked[id], id == on) << id;
  }
}

void ExpectReached(Rig& r, const char* name) {
  // operator[] adds a missing name with the count 0, which fails here. With the name known to be
  // present, a size of 1 on the next line means that no other window was reached.
  EXPECT_EQ(r.reached[name], 1) << name;
  EXPECT_EQ(r.reached.size(), 1u);
}

// Builds the `expect` half of a width row. `id` is captured by value because the closure sits in
// the table long after this call returns. It relies on CursorIntoMeasureTwo having set `mark`.
std::function<void(Rig&)> Width(int id) {
  return [id](Rig& r) {
    // The factors hold until the layout's extent measurement puts them back to 1000, which
    // the relayout after the command does; what stays is the cursor and the check.
    ExpectChecked(r, {CMD_WIDTH_50, CMD_WIDTH_100, CMD_WIDTH_200}, id);
    // The cursor went from the middle of measure 2 to its start.
    EXPECT_EQ(r.controller->MeasureAtCursor(), 2);
    EXPECT_EQ(r.view().cursor_event, r.mark);
    EXPECT_GT(r.invalidations, 0);
  };
}

// In the plain view with paged systems, where the layout keeps the factors.
void CursorIntoMeasureTwo(Rig& r) {
  // A fresh Rig starts in the page view, so one toggle leads to the plain view. The layout mode is
  // written before the cursor moves, and the start of measure 2 is noted before the two column
  // steps leave it.
  r.controller->Dispatch(CMD_TOGGLE_PAGE_VIEW);
  r.store.GetScreenViewSettings()[forms::screen::kLayoutMode] = 0;
  r.controller->GoToMeasure(2);
  const doc::Pos start = r.view().cursor_event;
  r.controller->CursorToNextColumn();
  r.controller->CursorToNextColumn();
  // Without a cursor that is off the start yet still inside measure 2, the width rows would pass
  // even if the command never moved it.
  ASSERT_NE(r.view().cursor_event, start);
  ASSERT_EQ(r.controller->MeasureAtCursor(), 2);
  r.mark = start;  // where the command must bring it back
}

// The vertical origin must not be 0, or scaling it would show no difference.
void ScrollDown(Rig& r) { r.controller->ScrollTo(0, 200); }

// Expects the origin ScrollDown left at 200 to follow the spacing: 200 * 750 / 1000 = 150, 1000
// keeps 200, and 1250 gives 250. The repaint is expected for 1000 as well, where the origin stays
// put.
std::function<void(Rig&)> Spacing(int id, int32_t v) {
  return [id, v](Rig& r) {
    EXPECT_EQ(r.controller->vertical_spacing(), v);
    // The origin scales with the spacing (from 1000).
    EXPECT_EQ(r.view().scroll_y, 200 * v / 1000);
    ExpectChecked(r, {CMD_SPACING_750, CMD_SPACING_1000, CMD_SPACING_1250}, id);
    EXPECT_GT(r.invalidations, 0);
  };
}

// The rows using this expect the id less 1045: 1046 stores 1, 1048 stores 3, 1051 stores 6. The
// row for 0 first puts 9 in the setting, so the 0 it finds must have been written by the command.
std::function<void(Rig&)> CommandValue(uint32_t v) {
  return [v](Rig& r) { EXPECT_EQ(doc::LoadU32(r.store.CommandValueSetting(), 0), v); };
}

// An edit of the title made with the cursor on measure 2, then the cursor back at the start.
void EditTheTitle(Rig& r) {
  // The cursor is placed before the edit, since the edit is given that position along with the
  // part. Undo and redo are expected to bring the cursor back to it.
  r.controller->GoToMeasure(2);
  r.mark = r.view().cursor_event;
  doc::BeginUndoStep(r.doc);
  const uint8_t x[] = {'X'};
  ASSERT_TRUE(doc::OverwriteDocData(r.doc, {r.view().current_part_entry, r.mark}, 0x10, x));
  // Leaving measure 2 makes the return visible; with the cursor still on `mark` the check after
  // undo would prove nothing.
  r.controller->GoToMeasure(1);
}

// Each row runs on its own Rig, so rows do not depend on the state left by earlier ones. They do
// share one folder on disk, so a file written by one row is still there for the next.
const CommandCase kCases[] = {
    {CMD_UNDO, "undo", EditTheTitle,
     [](Rig& r) {
       EXPECT_NE(r.doc.U8(0x10), 'X');
       EXPECT_EQ(r.view().cursor_event, r.mark);  // back where the change was made
       EXPECT_EQ(r.notices, 1);
     }},
    {CMD_REDO, "redo",
     [](Rig& r) {
       // Redo needs a step that was undone. Undo itself moves the cursor to `mark`, so it is sent
       // to measure 1 once more before the redo is tried.
       EditTheTitle(r);
       r.controller->Dispatch(CMD_UNDO);
       r.controller->GoToMeasure(1);
     },
     [](Rig& r) {
       EXPECT_EQ(r.doc.U8(0x10), 'X');
       EXPECT_EQ(r.view().cursor_event, r.mark);
       EXPECT_EQ(r.notices, 1);
     }},
    {CMD_OPEN, "open",
     [](Rig& r) {
       WriteAll(r.dir + "/other.mdf", ThreeMeasureScore());
       r.dialogs.file_names = {r.dir + "/other.mdf"};
     },
     [](Rig& r) {
       EXPECT_EQ(r.files.CurrentFileName(), r.dir + "/other.mdf");
       EXPECT_EQ(r.Part(), 2);  // the score's only part with notes
       EXPECT_EQ(r.notices, 1);
     }},
    {CMD_OPEN, "open while playing",
     [](Rig& r) {
       r.player.playing = true;
       r.dialogs.file_names = {r.dir + "/three.mdf"};
     },
     [](Rig& r) {
       // The file name offered in `before` is still waiting and no dialog title was recorded, so
       // the open dialog never came up while the song was playing. The command still counts as
       // handled.
       EXPECT_TRUE(r.dialogs.dialog_titles.empty());
       EXPECT_EQ(r.dialogs.file_names.size(), 1u);
     }},
    {CMD_IMPORT, "import",
     [](Rig& r) {
       WriteAll(r.dir + "/tune.mid", OneNoteMidi());
       r.dialogs.file_names = {r.dir + "/tune.mid"};
     },
     [](Rig& r) {
       EXPECT_TRUE(r.dialogs.errors.empty()) << (r.dialogs.errors.empty() ? "" : r.dialogs.errors[0].text);
       // The document takes the MIDI file's name with the document extension, while the import
       // name keeps the path that was read.
       EXPECT_EQ(r.files.CurrentFileName(), r.dir + "/tune.mdf");
       EXPECT_EQ(r.files.ImportFileName(), r.dir + "/tune.mid");
       EXPECT_EQ(r.notices, 1);
     }},
    {CMD_SAVE, "save",
     [](Rig& r) {
       r.files.SetCurrentFileName(r.dir + "/saved.mdf");
       r.doc.SetModified();
     },
     [](Rig& r) {
       EXPECT_TRUE(fs::exists(r.dir + "/saved.mdf"));
       EXPECT_FALSE(r.doc.IsModified());
     }},
    {CMD_SAVE, "save while playing",
     [](Rig& r) {
       // A name of its own is needed: saved.mdf from the row above is still in the shared folder
       // and would make the check for a missing file fail.
       r.files.SetCurrentFileName(r.dir + "/saved_while_playing.mdf");
       r.doc.SetModified();
       r.player.playing = true;
     },
     [](Rig& r) {
       EXPECT_FALSE(fs::exists(r.dir + "/saved_while_playing.mdf"));
       EXPECT_TRUE(r.doc.IsModified());
     }},
    {CMD_ZOOM_MAX, "zoom max", nullptr,
     [](Rig& r) {
       EXPECT_EQ(r.options.ZoomIndex(), 3u);
       // The item after CMD_ZOOM_MAX is listed too, so it must have been reported, and as
       // unchecked.
       ExpectChecked(r, {CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200, CMD_ZOOM_MAX, CMD_ZOOM_MAX + 1}, CMD_ZOOM_MAX);
     }},
    {CMD_WIDTH_50, "width 50", CursorIntoMeasureTwo, Width(CMD_WIDTH_50)},
    {CMD_WIDTH_100, "width 100", CursorIntoMeasureTwo, Width(CMD_WIDTH_100)},
    {CMD_WIDTH_200, "width 200", CursorIntoMeasureTwo, Width(CMD_WIDTH_200)},
    {CMD_SPACING_750, "spacing 750", ScrollDown, Spacing(CMD_SPACING_750, 750)},
    {CMD_SPACING_1000, "spacing 1000", ScrollDown, Spacing(CMD_SPACING_1000, 1000)},
    {CMD_SPACING_1250, "spacing 1250", ScrollDown, Spacing(CMD_SPACING_1250, 1250)},
    {CMD_DISPLAY_FLAG_OFF, "display flag off", nullptr,
     [](Rig& r) {
       EXPECT_EQ(r.controller->display_flag(), 0);
       ExpectChecked(r, {CMD_DISPLAY_FLAG_OFF, CMD_DISPLAY_FLAG_ON}, CMD_DISPLAY_FLAG_OFF);
       EXPECT_GT(r.invalidations, 0);
     }},
    {CMD_DISPLAY_FLAG_ON, "display flag on", [](Rig& r) { r.controller->Dispatch(CMD_DISPLAY_FLAG_OFF); },
     [](Rig& r) {
       // The row turned the flag off beforehand, so the 1 seen here is the command's doing and not
       // the value the view started with.
       EXPECT_EQ(r.controller->display_flag(), 1);
       ExpectChecked(r, {CMD_DISPLAY_FLAG_OFF, CMD_DISPLAY_FLAG_ON}, CMD_DISPLAY_FLAG_ON);
     }},
    {1045, "value 0", [](Rig& r) { doc::StoreU32(r.store.CommandValueSetting(), 0, 9); }, CommandValue(0)},
    {1046, "value 1", nullptr, CommandValue(1)},
    {1048, "value 3", nullptr, CommandValue(3)},
    {1051, "value 6", nullptr, CommandValue(6)},
    {CMD_ZOOM_200, "zoom 200", nullptr,
     [](Rig& r) {
       EXPECT_EQ(r.options.ZoomIndex(), 2u);
       ExpectChecked(r, {CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200, CMD_ZOOM_MAX}, CMD_ZOOM_200);
       EXPECT_EQ(r.notices, 1);
     }},
    {CMD_TOGGLE_PAGE_VIEW, "page view off", nullptr,
     [](Rig& r) {
       EXPECT_EQ(r.view().page_view, 0);
       EXPECT_EQ(r.view().page_layout, 0u);
       EXPECT_EQ(r.Part(), 2);
     }},
    // Back to the page view with part 3 current but not printed: the first printed part
    // becomes current at its start.
    {CMD_TOGGLE_PAGE_VIEW, "page view on, current part hidden",
     [](Rig& r) {
       // Goes to the plain view first, so that the command under test is the toggle back to the
       // page view.
       r.controller->Dispatch(CMD_TOGGLE_PAGE_VIEW);
       r.controller->CursorToNextPart();
       ASSERT_EQ(r.Part(), 3);
       auto& print = r.store.GetPrintSettings();
       // The flags count from 0 and the parts from 1: index 3 is part 4. Clearing them all first
       // leaves part 3, the current one, unprinted.
       for (size_t i = 0; i < doc::kPartCount; ++i) print[forms::print::kPartFlags + i] = 0;
       print[forms::print::kPartFlags + 3] = 1;  // part 4 only
     },
     [](Rig& r) {
       EXPECT_EQ(r.view().page_view, 1);
       EXPECT_EQ(r.Part(), 4);
       EXPECT_EQ(r.view().cursor_event, doc::DirEntryStream(r.doc, doc::GetPartEntry(4)));
     }},
    // In the plain view, which follows the screen settings: paged systems of four measures,
    // then one continuous line.
    {CMD_TOGGLE_LAYOUT_MODE, "layout mode",
     [](Rig& r) {
       r.controller->Dispatch(CMD_TOGGLE_PAGE_VIEW);
       r.store.GetScreenViewSettings()[forms::screen::kLayoutMode] = 0;
       // The setting was written straight into the store, so the layout has to be worked out again
       // before the system count follows it. Six measures at four to a system need a second
       // system, which the command must then bring down to one.
       r.controller->RecalcLayout();
       ASSERT_GT(r.view().system_count, 1);
     },
     [](Rig& r) {
       EXPECT_EQ(r.store.ScreenLayoutMode(), 1);
       EXPECT_EQ(r.view().system_count, 1);
       EXPECT_GT(r.invalidations, 0);
     }},
    {CMD_TOGGLE_1082, "compact screen on", nullptr,
     [](Rig& r) {
       EXPECT_EQ(r.view().compact_screen, 1);
       // Just one item is reported, unlike the zoom, width and spacing commands, which set a whole
       // group.
       EXPECT_EQ(r.checked.size(), 1u);
       EXPECT_TRUE(r.checked[CMD_TOGGLE_1082]);
       EXPECT_EQ(r.notices, 0);
     }},
    // Off again on the overlay staff: the row's first staff becomes current, at the same column.
    {CMD_TOGGLE_1082, "compact screen off on an overlay",
     [](Rig& r) {
       r.controller->Dispatch(CMD_TOGGLE_PAGE_VIEW);  // compact counts in the plain view only
       r.controller->Dispatch(CMD_TOGGLE_1082);
       r.controller->CursorToNextPart();  // part 3
       // With the compact screen on, the step from part 3 stops at its overlay. The last argument
       // of DirEntryAddress tells the two staves of the row apart: 1 is the overlay, 0 the first
       // staff.
       r.controller->CursorToNextPart();  // its overlay
       ASSERT_EQ(r.view().current_part_entry, doc::DirEntryAddress(3, 1, 1));
       r.controller->GoToMeasure(2);
       r.controller->CursorToNextColumn();
       // Cleared by the row itself, because the runner leaves the notices alone for this id. The
       // steps above may have sent some of their own.
       r.notices = 0;
     },
     [](Rig& r) {
       EXPECT_EQ(r.view().compact_screen, 0);
       EXPECT_FALSE(r.checked[CMD_TOGGLE_1082]);
       EXPECT_EQ(r.view().current_part_entry, doc::DirEntryAddress(3, 1, 0));
       EXPECT_EQ(r.controller->MeasureAtCursor(), 2);
       EXPECT_EQ(r.notices, 1);
     }},
    {CMD_PAGE_SETUP, "page set-up", nullptr,
     [](Rig& r) {
       ExpectReached(r, "page setup");
       EXPECT_GT(r.invalidations, 0);
     }},
    {CMD_PRINT, "print window", nullptr, [](Rig& r) { ExpectReached(r, "print window"); }},
    {CMD_MIDI_SETTINGS, "MIDI settings", nullptr, [](Rig& r) { ExpectReached(r, "midi settings"); }},
    {CMD_HELP_CONTENTS, "help", nullptr, [](Rig& r) { ExpectReached(r, "help"); }},
    {CMD_PERFORMANCE_PALETTE, "palette", nullptr, [](Rig& r) { ExpectReached(r, "palette"); }},
    {CMD_PERFORMANCE_SCREEN, "screen", nullptr, [](Rig& r) { ExpectReached(r, "screen"); }},
    {CMD_EXIT, "exit, modified, cancelled",
     [](Rig& r) {
       r.doc.SetModified();
       r.dialogs.answers = {Answer::Cancel};
     },
     [](Rig& r) {
       // Cancel must stop the exit hook from being called; the question alone would not show that.
       EXPECT_TRUE(r.reached.empty());
       ASSERT_EQ(r.dialogs.questions.size(), 1u);
       EXPECT_EQ(r.dialogs.questions[0].text, "変更されています。保存しますか？\n");
       EXPECT_EQ(r.dialogs.questions[0].caption, "終了");
     }},
    {CMD_EXIT, "exit, unmodified", nullptr,
     [](Rig& r) {
       ExpectReached(r, "exit");
       EXPECT_TRUE(r.dialogs.questions.empty());
     }},
    {CMD_VERSION_INFO, "version", nullptr, [](Rig& r) { EXPECT_EQ(r.dialogs.infos.size(), 1u); }},
};

TEST(CommandTable, EachCommandDoesWhatItsRowSays) {
  const std::string dir = TempDir("command_table");
  for (const CommandCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Rig r(dir);
    if (c.before) c.before(r);
    // `before` often sends commands and moves the cursor, so the records are cleared after it and
    // show the tested command alone.
    r.checked.clear();
    r.reached.clear();
    r.invalidations = 0;
    if (c.id != CMD_TOGGLE_1082) r.notices = 0;
    // Every row expects true, also those where the command is refused during playback or
    // cancelled: the result says that the id is known, not that something changed.
    EXPECT_TRUE(r.controller->Dispatch(c.id)) << c.id;
    c.expect(r);
  }
  fs::remove_all(dir);
}

// The ids that do nothing: no state of the view, no item, no window, no notice changes.
TEST(CommandTable, TheNamedNoOpIdsDoNothing) {
  const std::string dir = TempDir("command_noops");
  Rig r(dir);
  // Off its starting place, the cursor would show a command that puts it back to the start.
  r.controller->CursorToNextColumn();
  // A copy, not a reference, so that it keeps the state from before the loop. One Rig serves all
  // ids, since each must leave the view equal to this copy.
  const render::ViewState before = r.view();
  const auto store_before = r.store.CommandValueSetting();
  std::vector<int> ids = {1017, 1039, 1041, 1042, 1044, 1081, 999, 1093, 5000};
  for (int id = 1052; id <= 1060; ++id) ids.push_back(id);
  for (int id = 1083; id <= 1091; ++id) ids.push_back(id);
  for (int id : ids) {
    SCOPED_TRACE(id);
    r.invalidations = r.notices = 0;
    // False is what sets these ids apart from the rows of the table, which all return true.
    EXPECT_FALSE(r.controller->Dispatch(id));
    EXPECT_EQ(r.view(), before);
    EXPECT_EQ(r.store.CommandValueSetting(), store_before);
    EXPECT_TRUE(r.checked.empty());
    EXPECT_TRUE(r.reached.empty());
    EXPECT_EQ(r.invalidations + r.notices, 0);
  }
  EXPECT_TRUE(r.dialogs.infos.empty() && r.dialogs.questions.empty());
  fs::remove_all(dir);
}

TEST(ViewReset, ALoadEnablesEveryChannelAgain) {
  const std::string dir = TempDir("view_reset");
  Rig r(dir);
  // Puts three entries in the map. It can reach sixteen only if the load sets the other channels
  // as well, not just those that were off.
  for (int ch : {0, 3, 15}) r.player.SetChannelEnabled(ch, 0);
  // 7 is neither of the two values expected afterwards, so a byte the load does not write is
  // noticed.
  r.store.GetResetOnOpenRecord().fill(7);
  ASSERT_TRUE(r.files.OpenFile(dir + "/three.mdf"));
  r.controller->FinishDocumentLoad();
  ASSERT_EQ(r.player.channels.size(), 16u);
  for (const auto& [ch, on] : r.player.channels) EXPECT_EQ(on, 1) << ch;
  const auto& reset = r.store.GetResetOnOpenRecord();
  // The first 17 bytes, 0 to 16, become 0 and the rest become 1.
  for (size_t i = 0; i < reset.size(); ++i) EXPECT_EQ(reset[i], i < 17 ? 0 : 1) << i;
  fs::remove_all(dir);
}

// A click on a staff moves the cursor and tells the tool windows (the palette shows the
// measure); a click beside every staff tells them too, with the cursor where it was.
TEST(ViewReset, AClickSendsThePositionNotice) {
  const std::string dir = TempDir("click_notice");
  Rig r(dir);
  auto& v = r.view();
  const doc::Pos entry = v.current_part_entry;
  // From page to window coordinates: the top of the first system plus the staff's offset in it,
  // less the scrolled height.
  const int32_t staff_y = render::SystemToPageY(v, 0).y + render::StaffYOffset(r.doc, v, entry) - v.scroll_y;
  // The first note of measure 2.
  r.controller->GoToMeasure(2);
  r.controller->CursorToNextColumn();
  const doc::Pos target = v.cursor_event;
  // Copied because `v` refers to the live view, whose cursor values can change in the load step
  // below.
  const int32_t view_x = v.cursor_view_x;
  r.controller->FinishDocumentLoad();
  // Uses the horizontal scroll as it is at the time of the click. The extra pixel puts the click
  // just inside the column.
  const int32_t x = view_x - v.scroll_x + 1;
  r.notices = 0;
  r.controller->Click(x, staff_y + render::UnitsToPixels(v, 12000), true);
  EXPECT_EQ(v.cursor_event, target);
  EXPECT_EQ(r.controller->MeasureAtCursor(), 2);
  EXPECT_EQ(r.notices, 1);
  r.controller->Click(x, staff_y - render::UnitsToPixels(v, 36000), true);
  EXPECT_EQ(v.cursor_event, target);
  // The counter was not reset between the clicks, so 2 means that the second one sent exactly one
  // notice.
  EXPECT_EQ(r.notices, 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace melodar::app
