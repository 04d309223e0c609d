// The palette and the performance screen in their windows, connected to the program's player
// on the test device: opening and closing, position changes, the transport look and the
// follow's messages to the screen.
#include "app/tool_window_frames.h"
#include "app/frame_window.h"
#include "app/view_widget.h"
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>
#include <map>
#include <optional>

#include "platform/fonts/font_library.h"
#include "tests/app/playback_rig.h"

namespace melodar::app {
namespace {

class ToolWindowsTest : public rig::PlaybackRig {
 protected:
  void SetUp() override {
    rig::PlaybackRig::SetUp();
    view_widget_.resize(800, 600);
    palette_view_.emplace(doc_, *controller_);
    tools_ = std::make_unique<ToolWindows>(fonts_, doc_, control_, *palette_view_, screen_host_, store_, nullptr);
    on_position_changed = [this] { tools_->PositionChanged(); };
    on_started = [this] { tools_->PlaybackStarted(); };
    on_stopped = [this] { tools_->PlaybackStopped(); };
    on_screen_position = [this](uint32_t what) { tools_->ScreenPosition(what); };
    tools_->RefreshScreen();
  }
  void TearDown() override {
    player_.Stop();
    tools_.reset();
    rig::PlaybackRig::TearDown();
  }
  // The look of the play and stop buttons: frame style, icon colour and place of each record.
  std::vector<std::array<int32_t, 4>> TransportLook() {
    std::vector<std::array<int32_t, 4>> look;
    for (auto b : {forms::PB_PLAY, forms::PB_STOP})
      for (const forms::ControlRecord* r : {&tools_->palette().button_frame(b), &tools_->palette().button_icon(b)})
        look.push_back({r->kind, r->sub, r->x, r->y});
    return look;
  }

  platform::FontLibrary fonts_;
  playback::SoundModuleSetup setup_{sender_, player_.stream().MakeSetupHooks()};
  PlayerControl control_{player_, sender_, setup_, [this] { controller_->StartPlayback(); },
                         [this] { controller_->StopPlayback(); }};
  std::optional<ControllerPaletteView> palette_view_;
  DocumentScreenHost screen_host_{doc_, {}};
  QWidget view_widget_;
  std::unique_ptr<ToolWindows> tools_;
};

TEST_F(ToolWindowsTest, ThePaletteOpensWithTheViewAndToggles) {
  std::map<int, bool> checked;
  tools_->SetCheckItem([&checked](int id, bool on) { checked[id] = on; });
  EXPECT_FALSE(tools_->palette_open());
  tools_->OpenPalette(view_widget_);
  EXPECT_TRUE(tools_->palette_open());
  EXPECT_TRUE(checked[CMD_PERFORMANCE_PALETTE]);
  EXPECT_EQ(tools_->palette_widget().size(), QSize(forms::kPaletteWidth, forms::kPaletteHeight));
  // Closed and opened again (command 1092).
  tools_->TogglePalette();
  EXPECT_FALSE(tools_->palette_open());
  EXPECT_FALSE(checked[CMD_PERFORMANCE_PALETTE]);
  tools_->TogglePalette();
  EXPECT_TRUE(tools_->palette_open());
  // The close box closes it as the command does, and the item is unchecked.
  tools_->palette().LeftButtonDown(205, 12);
  tools_->palette().ButtonUp();
  EXPECT_FALSE(tools_->palette_open());
  EXPECT_FALSE(checked[CMD_PERFORMANCE_PALETTE]);
  EXPECT_FALSE(checked[CMD_PERFORMANCE_SCREEN]);
}

TEST_F(ToolWindowsTest, ThePaletteStandsInTheClientCornerClearOfTheScrollBars) {
  // A view with both scroll bars, as the score view has them.
  QScrollArea view;
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view.setGeometry(100, 80, 800, 600);
  view.show();
  const QWidget& client = *view.viewport();
  const QRect client_rect(client.mapToGlobal(QPoint(0, 0)), client.size());
  const QRect bar(view.verticalScrollBar()->mapToGlobal(QPoint(0, 0)), view.verticalScrollBar()->size());
  ASSERT_GT(bar.width(), 0);
  tools_->OpenPalette(client);
  const QRect palette = tools_->palette_widget().geometry();
  EXPECT_EQ(palette.topRight(), client_rect.topRight());
  EXPECT_FALSE(palette.intersects(bar));
  // Dragged away, closed and opened again by the command: back in the corner.
  tools_->palette_widget().move(150, 300);
  tools_->TogglePalette();
  tools_->TogglePalette();
  EXPECT_EQ(tools_->palette_widget().geometry().topRight(), client_rect.topRight());
}

TEST_F(ToolWindowsTest, PositionChangesReachAnOpenPaletteOnly) {
  tools_->OpenPalette(view_widget_);
  controller_->KeyDown(ViewController::Key::PageUp, false, false, false);
  EXPECT_EQ(tools_->palette().measure_text(), "002");
  tools_->TogglePalette();
  controller_->KeyDown(ViewController::Key::PageUp, false, false, false);
  EXPECT_EQ(tools_->palette().measure_text(), "002");
  // Reopened, it shows where the cursor is now.
  tools_->TogglePalette();
  EXPECT_EQ(tools_->palette().measure_text(), "003");
}

TEST_F(ToolWindowsTest, TheTransportLooksFollowStartAndStop) {
  tools_->OpenPalette(view_widget_);
  const auto idle = TransportLook();
  controller_->KeyDown(ViewController::Key::Home, false, false, false);
  ASSERT_TRUE(player_.IsPlaying());
  EXPECT_NE(TransportLook(), idle);
  controller_->KeyDown(ViewController::Key::Esc, false, false, false);
  EXPECT_EQ(TransportLook(), idle);
}

TEST_F(ToolWindowsTest, TheFollowLightsTheScreensMeterAndTheStopClearsIt) {
  tools_->ToggleScreen();
  ASSERT_TRUE(tools_->screen_open());
  // The wheel scrolls the strips down by one row.
  tools_->screen_widget().resize(400, 200);
  QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&tools_->screen_widget(), &wheel);
  EXPECT_EQ(tools_->screen().scroll_y(), forms::kScrollStepY);
  // Part 2 plays on the second channel.
  EXPECT_EQ(tools_->screen().level(1), forms::kMeterIdle);
  controller_->KeyDown(ViewController::Key::Home, false, false, false);
  ASSERT_TRUE(player_.IsPlaying());
  Advance(1000);
  ASSERT_TRUE(WaitFor([this] { return NoteOns() >= 1; }));
  player_.FollowTick();
  EXPECT_NE(tools_->screen().level(1), forms::kMeterIdle);
  EXPECT_EQ(tools_->screen().level(0), forms::kMeterIdle);
  controller_->KeyDown(ViewController::Key::Esc, false, false, false);
  EXPECT_EQ(tools_->screen().level(1), forms::kMeterIdle);
  // The menu command closes it.
  tools_->ToggleScreen();
  EXPECT_FALSE(tools_->screen_open());
}

// The frame's menu wired as the program wires it: item states follow the windows and the
// commands, not the clicks.
class FrameMenuTest : public ToolWindowsTest {
 protected:
  void SetUp() override {
    ToolWindowsTest::SetUp();
    frame_ = std::make_unique<FrameWindow>(options_, player_);
    frame_->BuildMenu([this](int id) { controller_->Dispatch(id); });
    frame_->on_destroy = [this] { ++destroyed_; };
    tools_->SetCheckItem([this](int id, bool on) { frame_->CheckItem(id, on); });
    on_check_item = [this](int id, bool on) { frame_->CheckItem(id, on); };
    on_enable_item = [this](int id, bool on) { frame_->EnableItem(id, on); };
    on_toggle_palette = [this] { tools_->TogglePalette(); };
    on_toggle_screen = [this] { tools_->ToggleScreen(); };
    frame_->show();
  }
  void TearDown() override {
    player_.Stop();
    frame_.reset();
    ToolWindowsTest::TearDown();
  }
  bool Checked(int id) { return frame_->Item(id)->isChecked(); }
  void Choose(int id) { frame_->Item(id)->trigger(); }

  std::unique_ptr<FrameWindow> frame_;
  int destroyed_ = 0;
};

TEST_F(FrameMenuTest, ToolWindowItemsAreCheckedWhileTheirWindowsAreOpen) {
  for (const auto& [id, open] : {std::pair<int, std::function<bool()>>{CMD_PERFORMANCE_PALETTE, [this] { return tools_->palette_open(); }},
                                 {CMD_PERFORMANCE_SCREEN, [this] { return tools_->screen_open(); }}}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(frame_->Item(id)->isCheckable());
    EXPECT_FALSE(Checked(id));
    Choose(id);
    EXPECT_TRUE(open());
    EXPECT_TRUE(Checked(id));
    Choose(id);
    EXPECT_FALSE(open());
    EXPECT_FALSE(Checked(id));
  }
}

TEST_F(FrameMenuTest, ZoomItemsCarryOneCheck) {
  const int zooms[] = {CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200};
  for (int chosen : {CMD_ZOOM_200, CMD_ZOOM_50, CMD_ZOOM_50, CMD_ZOOM_100}) {
    SCOPED_TRACE(chosen);
    Choose(chosen);  // the second 50 % keeps its check rather than toggling it off
    for (int id : zooms) EXPECT_EQ(Checked(id), id == chosen) << id;
  }
  // Items outside the menu are checked without any effect on the menu.
  controller_->Dispatch(CMD_ZOOM_MAX);
  for (int id : zooms) EXPECT_FALSE(Checked(id)) << id;
}

TEST_F(FrameMenuTest, FileCommandsAreGreyedWhilePlayingAndTheFrameDoesNotClose) {
  controller_->StartPlayback();
  ASSERT_TRUE(player_.IsPlaying());
  for (int id : {CMD_OPEN, CMD_IMPORT}) EXPECT_FALSE(frame_->Item(id)->isEnabled()) << id;
  for (int id : {CMD_PAGE_SETUP, CMD_PRINT, CMD_EXIT}) EXPECT_TRUE(frame_->Item(id)->isEnabled()) << id;
  EXPECT_FALSE(frame_->close());
  EXPECT_TRUE(frame_->isVisible());
  EXPECT_EQ(destroyed_, 0);
  controller_->StopPlayback();
  for (int id : {CMD_OPEN, CMD_IMPORT}) EXPECT_TRUE(frame_->Item(id)->isEnabled()) << id;
  EXPECT_TRUE(frame_->close());
  EXPECT_EQ(destroyed_, 1);
}

// The scroll bars of the view: an arrow or a click beside the thumb moves half the client.
TEST_F(FrameMenuTest, ScrollBarArrowsMoveHalfTheClientArea) {
  ViewWidget view(*controller_, fonts_);
  view.resize(500, 300);
  view.show();
  controller_->Resize(view.viewport()->width(), view.viewport()->height());
  view.SyncScrollBars();
  const auto& v = controller_->view();
  ASSERT_GT(controller_->MaxScrollY(), v.client_height);
  struct Case {
    QAbstractSlider::SliderAction action;
    int32_t y;
  } cases[] = {{QAbstractSlider::SliderSingleStepAdd, v.client_height / 2},
               {QAbstractSlider::SliderPageStepAdd, v.client_height / 2 * 2},
               {QAbstractSlider::SliderSingleStepSub, v.client_height / 2},
               {QAbstractSlider::SliderPageStepSub, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    view.verticalScrollBar()->triggerAction(c.action);
    EXPECT_EQ(v.scroll_y, c.y);
  }
}

}  // namespace
}  // namespace melodar::app
