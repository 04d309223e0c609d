// The settings window in its page frame: the sound-module page and the five pages that no tab
// names, each opened through the frame, its focus walked, its controls driven and applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "core/doc/song_header.h"
#include "forms/settings_pages_window.h"
#include "tests/forms_windows/form_probe.h"
#include "tests/support/doc_builder.h"

namespace melodar::forms {
namespace {

using probe::FormRig;

struct FakeActions final : SettingsActions {
  std::vector<std::string> calls;
  std::chrono::steady_clock::time_point mark{};
  void MarkDeviceTime() override {
    calls.push_back("mark");
    mark = std::chrono::steady_clock::now();
  }
  // The rest of the settle time when the action is done; none: raised at once.
  uint32_t settle_rest = 0;
  uint32_t SettleRemainingMs() override {
    calls.push_back("settle");
    return settle_rest;
  }
  std::function<void()> on_setup;
  void SendDocumentSetup() override {
    calls.push_back("setup");
    if (on_setup) on_setup();
  }
  void PositionChanged() override { calls.push_back("position"); }
  void RefreshPerformanceScreen() override { calls.push_back("screen"); }
  void SetReverbType(int t) override { calls.push_back("reverb " + std::to_string(t)); }
  void SetChorusType(int t) override { calls.push_back("chorus " + std::to_string(t)); }
  void SetMasterTune(int hz) override { calls.push_back("tune " + std::to_string(hz)); }
  void AuditionNote(int ch, int key) override {
    calls.push_back("audition " + std::to_string(ch) + " " + std::to_string(key));
  }
};

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(testing::DocBuilder()); }
  void Build(testing::DocBuilder b) {
    b.BuildInto(doc_);
    window_ = std::make_unique<SettingsWindow>(rig_.toolkit, store_, doc_, actions_);
  }
  uint8_t HeaderByte(uint32_t offset) const { return doc::SongHeader(doc_).Byte(offset); }
  ControlRecord& PageControl(size_t i) { return window_->PageControls()[i]; }
  // Clicks the centre of a background record of the page.
  void ClickBackground(size_t i) { rig_.ClickCentre(window_->PageBackground()[i]); }
  // Keys from the first control: Tab n times.
  void TabTo(size_t n) {
    for (size_t i = 0; i < n; ++i) rig_.Key(vk::kTab);
  }

  FormRig rig_;
  SettingsStore store_;
  doc::Document doc_;
  FakeActions actions_;
  std::unique_ptr<SettingsWindow> window_;
};

TEST_F(SettingsWindowTest, OpensOnTheSoundModulePageWithTheTabFocused) {
  window_->OpenSettingsWindow();
  ASSERT_TRUE(rig_.toolkit.IsOpen());
  EXPECT_EQ(rig_.shell.titles, std::vector<std::string>{"使用音源"});
  // The client centred in the work area.
  EXPECT_EQ(rig_.shell.placed.width, 504);
  EXPECT_EQ(rig_.shell.placed.height, 274);
  EXPECT_EQ(rig_.shell.placed.x, (1600 - 504) / 2);
  EXPECT_EQ(rig_.toolkit.Focused(), &window_->Record(SettingsWindow::kTab));
  EXPECT_EQ(window_->shown(), SettingsPageId::kSoundModule);
  // Tab walks tab, choice, "実行", "閉じる" and stops there; Shift+Tab goes back.
  const std::vector<const ControlRecord*> order{&window_->Record(SettingsWindow::kTab), &PageControl(0),
                                                &PageControl(1), &window_->Record(SettingsWindow::kClose)};
  for (size_t i = 1; i < order.size(); ++i) {
    rig_.Key(vk::kTab);
    EXPECT_EQ(rig_.toolkit.Focused(), order[i]) << i;
  }
  rig_.Key(vk::kTab);
  EXPECT_EQ(rig_.toolkit.Focused(), order.back());
  rig_.Key(vk::kTab, true);
  EXPECT_EQ(rig_.toolkit.Focused(), order[2]);
  rig_.Screenshot("settings_sound_module");
  EXPECT_EQ(probe::TextFaults(rig_), std::vector<std::string>{});
}

TEST_F(SettingsWindowTest, ApplyWritesEveryCodeAndSendsTheSetUpOnlyOnRun) {
  struct Case {
    uint8_t stored;
    int moves;  // Down presses on the choice
    uint8_t written;
  };
  // GS codes show GS; GS -> XG -> other -> GM wraps in item order.
  const Case cases[] = {{1, 0, 0}, {2, 1, 5}, {4, 2, 5}, {4, 3, 3}, {5, 2, 4}, {3, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.stored});
    Build(testing::DocBuilder().SongHeaderByte(doc::sh::kSoundModule, c.stored));
    actions_.calls.clear();
    window_->OpenSettingsWindow();
    TabTo(1);
    for (int i = 0; i < c.moves; ++i) rig_.Key(vk::kDown);
    rig_.Key(vk::kTab);
    ASSERT_EQ(rig_.toolkit.Focused(), &PageControl(1));
    EXPECT_TRUE(actions_.calls.empty());
    rig_.Key(vk::kReturn);
    EXPECT_EQ(actions_.calls, (std::vector<std::string>{"mark", "setup", "position", "screen", "settle"}));
    for (uint32_t ch = 0; ch < 16; ++ch) EXPECT_EQ(HeaderByte(doc::sh::kSoundModule + ch), c.written);
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_FALSE(window_->ButtonPressed(PageControl(1)));
    EXPECT_TRUE(rig_.toolkit.IsOpen());
  }
}

TEST_F(SettingsWindowTest, RunIsPressedOnTheScreenBeforeItActsAndUntilTheDeviceSettled) {
  window_->OpenSettingsWindow();
  probe::ProbeWindow& screen = *rig_.shell.window;
  const ControlRecord& run = PageControl(1);
  // Two pixels in, the pressed frame's dark top left; raised, the face's light frame is there.
  const int32_t x = run.x + 2, y = run.y + 2;
  const platform::Rgb pressed = kDefaultSystemColours[1], raised = kDefaultSystemColours[3];
  std::vector<platform::Rgb> seen;  // on the screen when the set-up goes out
  actions_.on_setup = [&] { seen.push_back(screen.ScreenPixel(x, y)); };
  actions_.settle_rest = 350;
  rig_.ClickCentre(run);
  EXPECT_EQ(seen, std::vector<platform::Rgb>{pressed});
  EXPECT_TRUE(window_->ButtonPressed(run));
  EXPECT_EQ(screen.timers.back(), (std::pair<int, int>{kHoldTimer, 350}));
  // A click on "閉じる" meanwhile waits for the raise.
  rig_.ClickCentre(window_->Record(SettingsWindow::kClose));
  EXPECT_TRUE(rig_.toolkit.IsOpen());
  EXPECT_FALSE(window_->ButtonPressed(window_->Record(SettingsWindow::kClose)));
  const std::vector<std::string> run_calls{"mark", "setup", "position", "screen", "settle"};
  EXPECT_EQ(actions_.calls, run_calls);
  rig_.toolkit.TimerTick(kHoldTimer);
  EXPECT_FALSE(window_->ButtonPressed(run));
  EXPECT_FALSE(rig_.toolkit.IsOpen());
  // Raised at the next opening, "閉じる" too, which closed the window drawn pressed.
  actions_.on_setup = nullptr;
  window_->OpenSettingsWindow();
  rig_.shell.window->PaintNow();
  for (const ControlRecord* b : {&run, static_cast<const ControlRecord*>(&window_->Record(SettingsWindow::kClose))}) {
    EXPECT_FALSE(window_->ButtonPressed(*b));
    EXPECT_EQ(rig_.shell.window->ScreenPixel(b->x + 2, b->y + 2), raised);
  }
  // The action itself took the whole time: raised at once, nothing waits.
  actions_.settle_rest = 0;
  rig_.ClickCentre(run);
  EXPECT_FALSE(window_->ButtonPressed(run));
  EXPECT_FALSE(rig_.toolkit.Holding());
}

TEST_F(SettingsWindowTest, AChangedChoiceClosedWithoutRunChangesNothing) {
  Build(testing::DocBuilder().SongHeaderByte(doc::sh::kSoundModule, 4));
  window_->OpenSettingsWindow();
  ClickBackground(5 + 2);  // "  ＸＧ音源  "
  rig_.ClickCentre(window_->Record(SettingsWindow::kClose));
  EXPECT_FALSE(rig_.toolkit.IsOpen());
  EXPECT_EQ(HeaderByte(doc::sh::kSoundModule), 4);
  EXPECT_TRUE(actions_.calls.empty());
  // Escape closes as well.
  window_->OpenSettingsWindow();
  rig_.Key(vk::kEscape);
  EXPECT_FALSE(rig_.toolkit.IsOpen());
}

TEST_F(SettingsWindowTest, ReverbAndChorusPage) {
  Build(testing::DocBuilder().SongHeaderByte(doc::sh::kReverbType, 4).SongHeaderByte(doc::sh::kChorusType, 2));
  window_->OpenOnPage(SettingsPageId::kReverbChorus);
  ASSERT_TRUE(rig_.toolkit.IsOpen());
  rig_.Screenshot("settings_reverb_chorus");
  EXPECT_EQ(probe::TextFaults(rig_), std::vector<std::string>{});
  TabTo(1);
  ASSERT_EQ(rig_.toolkit.Focused(), &PageControl(0));
  // Down from " ホール２" (4) goes to 5; from the last item it wraps to the first.
  rig_.Key(vk::kDown);
  rig_.Key(vk::kDown);
  rig_.Key(vk::kDown);
  rig_.Key(vk::kDown);
  // A click on " フランジャー" chooses chorus 5.
  ClickBackground(16 + 5);
  EXPECT_EQ(rig_.toolkit.Focused(), &PageControl(1));
  rig_.ClickCentre(PageControl(2));
  EXPECT_EQ(HeaderByte(doc::sh::kReverbType), 0);
  EXPECT_EQ(HeaderByte(doc::sh::kChorusType), 5);
  EXPECT_EQ(actions_.calls, (std::vector<std::string>{"mark", "reverb 0", "chorus 5", "settle"}));
  EXPECT_FALSE(doc_.IsModified());
}

TEST_F(SettingsWindowTest, StoredValuesWithoutAnItemOpenOnTheLastItemAndApplyInRange) {
  // Types above 7 and a sync byte above 2, which no document or store should hold.
  Build(testing::DocBuilder().SongHeaderByte(doc::sh::kReverbType, 200).SongHeaderByte(doc::sh::kChorusType, 9));
  const uint8_t sync = 7;
  store_.SetSyncSetting(std::span<const uint8_t>(&sync, 1));
  window_->OpenOnPage(SettingsPageId::kReverbChorus);
  EXPECT_EQ(window_->PageBackground()[6 + 7].FillColour(), 0);
  rig_.ClickCentre(PageControl(2));
  EXPECT_EQ(HeaderByte(doc::sh::kReverbType), 7);
  EXPECT_EQ(HeaderByte(doc::sh::kChorusType), 7);
  window_->OpenOnPage(SettingsPageId::kSync);
  rig_.ClickCentre(PageControl(1));
  EXPECT_EQ(store_.GetSyncSetting()[0], 2);
}

// A document that was never loaded: every page opens and applies inside the image.
TEST_F(SettingsWindowTest, WithoutADocumentEveryPageOpensAndApplies) {
  doc::Document empty;
  const size_t length = empty.Bytes().size();
  window_ = std::make_unique<SettingsWindow>(rig_.toolkit, store_, empty, actions_);
  const std::pair<SettingsPageId, size_t> pages[] = {
      {SettingsPageId::kSoundModule, 1}, {SettingsPageId::kNoteLength, 16}, {SettingsPageId::kReverbChorus, 2},
      {SettingsPageId::kSync, 1},        {SettingsPageId::kMasterTune, 2},  {SettingsPageId::kRhythm, 6}};
  for (const auto& [page, apply] : pages) {
    SCOPED_TRACE(static_cast<int>(page));
    window_->OpenOnPage(page);
    ASSERT_TRUE(rig_.toolkit.IsOpen());
    rig_.ClickCentre(PageControl(apply));
    EXPECT_EQ(empty.Bytes().size(), length);
  }
  rig_.Key(vk::kEscape);
}

TEST_F(SettingsWindowTest, SyncPageStoresTheChoice) {
  window_->OpenOnPage(SettingsPageId::kSync);
  rig_.Screenshot("settings_sync");
  EXPECT_EQ(probe::TextFaults(rig_), std::vector<std::string>{});
  TabTo(1);
  rig_.Key(vk::kSpace, true);  // from 0 back to 2
  EXPECT_EQ(store_.GetSyncSetting()[0], 0);
  rig_.Key(vk::kTab);
  rig_.Key(vk::kSpace);
  EXPECT_EQ(store_.GetSyncSetting()[0], 2);
  EXPECT_EQ(actions_.calls, (std::vector<std::string>{"mark", "settle"}));
}

TEST_F(SettingsWindowTest, MasterTunePageFieldBarAndApply) {
  Build(testing::DocBuilder().SongHeaderByte(doc::sh::kMasterTune, 440 & 0xFF).SongHeaderByte(doc::sh::kMasterTune + 1, 440 >> 8));
  window_->OpenOnPage(SettingsPageId::kMasterTune);
  rig_.Screenshot("settings_master_tune");
  EXPECT_EQ(probe::TextFaults(rig_), std::vector<std::string>{});
  ControlRecord& bar = PageControl(1);
  std::span<ControlRecord> parts = window_->Children(bar.data);
  // 440 Hz: the thumb's left edge at x 320, under the triangle's centre.
  EXPECT_EQ(parts[6].x, 320);
  TabTo(1);
  rig_.Type("445");
  rig_.Key(vk::kReturn);
  EXPECT_EQ(parts[6].x, 213 + 161);
  EXPECT_EQ(rig_.toolkit.Focused(), &bar);
  // Keys do nothing on the bar, Tab included.
  rig_.Key(vk::kTab);
  EXPECT_EQ(rig_.toolkit.Focused(), &bar);
  // The right arrow steps up; at 450 it stays.
  for (int i = 0; i < 8; ++i) rig_.Click(bar.x + bar.width - 8, bar.y + 8);
  rig_.ClickCentre(PageControl(2));
  EXPECT_EQ(doc::SongHeader(doc_).MasterTune(), 450);
  EXPECT_EQ(actions_.calls, (std::vector<std::string>{"mark", "tune 450", "settle"}));
  // Dragging the thumb to the far left gives 430.
  rig_.toolkit.MousePress(parts[6].x + 6, bar.y + 8, false, false);
  rig_.toolkit.MouseMove(0, bar.y + 8, true);
  rig_.toolkit.MouseRelease();
  EXPECT_EQ(parts[6].x, 213);
  actions_.calls.clear();
  rig_.ClickCentre(PageControl(2));
  EXPECT_EQ(actions_.calls, (std::vector<std::string>{"mark", "tune 430", "settle"}));
}

TEST_F(SettingsWindowTest, NoteLengthPageDragsAKnobAndWritesTheGates) {
  window_->OpenOnPage(SettingsPageId::kNoteLength);
  rig_.Screenshot("settings_note_length");
  EXPECT_EQ(probe::TextFaults(rig_), std::vector<std::string>{});
  const uint16_t before = doc::SongHeader(doc_).Gate(1);
  // The knob sits at 7 + gate / 200 right of its track.
  const ControlRecord& track = window_->PageBackground()[4 + 16];
  const ControlRecord& knob = window_->PageBackground()[4 + 16 + 1];
  EXPECT_EQ(knob.x - track.x, 7 + before / 200);
  // A slider's key handler does nothing, so Tab stays.
  TabTo(1);
  rig_.Key(vk::kTab);
  EXPECT_EQ(rig_.toolkit.Focused(), &PageControl(0));
  // Channel 2: dragged to the left end gives 100, channel 9 to the right end 20100.
  const ControlRecord& t2 = PageControl(1);
  rig_.toolkit.MousePress(t2.x + 60, t2.y + 5, false, false);
  rig_.toolkit.MouseMove(t2.x + 1, t2.y + 5, true);
  rig_.toolkit.MouseRelease();
  const ControlRecord& t9 = PageControl(8);
  rig_.toolkit.MousePress(t9.x + 60, t9.y + 5, false, false);
  rig_.toolkit.MouseMove(t9.x + t9.width - 1, t9.y + 5, true);
  rig_.toolkit.MouseRelease();
  rig_.ClickCentre(PageControl(16));
  const doc::SongHeader song(doc_);
  EXPECT_EQ(song.Gate(2), 100);
  EXPECT_EQ(song.Gate(9), 20100);
  EXPECT_EQ(song.Gate(1), before);
  EXPECT_EQ(actions_.calls, (std::vector<std::string>{"mark", "settle"}));
}

TEST_F(SettingsWindowTest, RhythmPagePicksAPositionAndSetsTheMap) {
  // Position 22 (A2, written pitch 45) maps to key 36 on row 0.
  Build(testing::DocBuilder().SongHeaderByte(doc::sh::kPercussionKeyMap + 45, 36));
  window_->OpenOnPage(SettingsPageId::kRhythm);
  const ControlRecord& picker = PageControl(5);
  rig_.Click(picker.x + 10, 109 + 3 * 22 + 1);
  rig_.Screenshot("settings_rhythm");
  EXPECT_EQ(probe::TextFaults(rig_), std::vector<std::string>{});
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  const ControlRecord& name = window_->PageBackground()[10];
  EXPECT_EQ(codec.DecodeToUtf8(window_->Text(name.data)), "キック・ドラム　１　　　　");
  // The list scrolled so that the key's entry (index 9) is row 3, highlighted.
  std::span<ControlRecord> list = window_->Children(PageControl(7).data);
  EXPECT_EQ(codec.DecodeToUtf8(window_->Text(list[3].data)).substr(0, 27), "キック・ドラム　１");
  EXPECT_EQ(list[3].FillColour(), 3);
  // Row 4 is the next entry, key 37: highlight it, then "設定" writes it into the map.
  rig_.ClickCentre(list[4]);
  EXPECT_EQ(list[4].FillColour(), 3);
  EXPECT_EQ(list[3].FillColour(), 2);
  rig_.ClickCentre(PageControl(6));
  EXPECT_EQ(doc::SongHeader(doc_).PercussionKey(0, 45), 37);
  EXPECT_EQ(codec.DecodeToUtf8(window_->Text(name.data)).substr(0, 27), "サイド・スティック");
  EXPECT_FALSE(doc_.IsModified());
  // Clicking the highlighted row again auditions it on channel 10.
  rig_.ClickCentre(list[4]);
  EXPECT_EQ(actions_.calls.back(), "audition 9 37");
  // The sharp raises the written pitch: position 22 with sharp is 46.
  rig_.ClickCentre(PageControl(0));
  rig_.ClickCentre(PageControl(6));
  EXPECT_EQ(doc::SongHeader(doc_).PercussionKey(0, 46), 37);
  // The down arrow stops when the last entry is in the first row.
  const ControlRecord& bar = list[8];
  for (int i = 0; i < 70; ++i) rig_.Click(bar.x + 8, bar.y + bar.height - 8);
  EXPECT_EQ(codec.DecodeToUtf8(window_->Text(list[0].data)).substr(0, 24), "オープン・スルド");
  EXPECT_EQ(window_->Text(list[1].data)[29], '\xFF');
}

TEST_F(SettingsWindowTest, RhythmPageStaffLinesStandAtTheirPositionsRows) {
  // Position p is centred at picture row 3 + 3p: the treble lines F5 ... E4 at positions 3-11,
  // the middle-C ledger at 13, the bass lines A3 ... G2 at 15-23.
  window_->OpenOnPage(SettingsPageId::kRhythm);
  const auto bg = window_->PageBackground();
  const auto staff = std::find_if(bg.begin(), bg.end(), [](const ControlRecord& r) {
    return r.x == 202 && r.y == 107 && r.width == 48 && r.height == 88;
  });
  ASSERT_NE(staff, bg.end());
  const platform::Rect placed = rig_.shell.placed;
  platform::ImageCanvas canvas(placed.width, placed.height, rig_.fonts);
  rig_.toolkit.Paint(canvas);
  rig_.Screenshot("settings_rhythm_staff");
  const QImage& image = canvas.image();
  // The picture rows that are inked in one column of the picture.
  auto inked_positions = [&](int32_t column) {
    std::vector<int> rows;
    const QRgb fill = image.pixel(staff->x + column, staff->y);
    for (int32_t y = 0; y < staff->height; ++y)
      if (image.pixel(staff->x + column, staff->y + y) != fill) rows.push_back(y);
    return rows;
  };
  auto rows_of = [](std::initializer_list<int> positions) {
    std::vector<int> rows;
    for (int p : positions) rows.push_back(3 + 3 * p);
    return rows;
  };
  // Right of the note marker (x 226-241) the five-line staves run alone.
  EXPECT_EQ(inked_positions(45), rows_of({3, 5, 7, 9, 11, 15, 17, 19, 21, 23}));
  // The ledger line is short: it stands where the note heads stand, left of the marker.
  EXPECT_EQ(inked_positions(23), rows_of({3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}));
}

}  // namespace
}  // namespace melodar::forms
