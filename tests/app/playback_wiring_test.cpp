// The program's player on the test device: the view's start and stop, the stop report handed to
// the interface thread, the drop playlist, the palette's transport and the follow.
#include <gtest/gtest.h>

#include "tests/app/playback_rig.h"

namespace melodar::app {
namespace {

using PlaybackWiringTest = rig::PlaybackRig;
using rig::NullWindow;
using rig::SoundingAtEnd;

TEST_F(PlaybackWiringTest, HomePlaysTheScoreFromTheStart) {
  controller_->GoToMeasure(3);
  player_.SetPlayRequest({0, 192, playback::kPlayToEnd, 0});
  controller_->KeyDown(ViewController::Key::Home, false, false, false);
  ASSERT_TRUE(player_.IsPlaying());
  EXPECT_EQ(controller_->MeasureAtCursor(), 1);
  EXPECT_EQ(player_.stream().active_range().start_tick, 0u);
  EXPECT_FALSE(FileCommandsEnabled());
  EXPECT_EQ(started_, 1);
  // A repeating Home does not start again.
  controller_->KeyDown(ViewController::Key::Home, false, false, true);
  EXPECT_EQ(started_, 1);

  ASSERT_TRUE(PlayUntilStopReport());
  EXPECT_EQ(NoteOns(), 12u);
  // The report only queued the stop: the view still plays until the interface thread runs it.
  EXPECT_TRUE(player_.IsPlaying());
  posted_.RunAll();
  EXPECT_FALSE(player_.IsPlaying());
  EXPECT_TRUE(FileCommandsEnabled());
  EXPECT_EQ(stopped_, 1);
  EXPECT_EQ(SoundingAtEnd(device_.Messages()), 0);
}

TEST_F(PlaybackWiringTest, EscapeSilencesThePlayingNotes) {
  controller_->KeyDown(ViewController::Key::Home, false, false, false);
  ASSERT_TRUE(player_.IsPlaying());
  // After the set-up and the lead-in the notes come every 375 ms: two have started by 1.2 s.
  Advance(1200);
  ASSERT_TRUE(WaitFor([this] { return NoteOns() == 2; })) << NoteOns();
  controller_->KeyDown(ViewController::Key::Esc, false, false, false);
  EXPECT_FALSE(player_.IsPlaying());
  EXPECT_TRUE(FileCommandsEnabled());
  EXPECT_EQ(SoundingAtEnd(device_.Messages()), 0);
  // Nothing more arrives once stopped.
  const size_t count = NoteOns();
  Advance(5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(NoteOns(), count);
  EXPECT_EQ(posted_.size(), 0u);
}

TEST_F(PlaybackWiringTest, TheStopReportPlaysTheNextDroppedFile) {
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    names.push_back(dir_ + "/drop" + std::to_string(i) + ".mdf");
    WriteAll(names.back(), ThreeMeasureScore());
  }
  controller_->DropFiles(names);
  ASSERT_TRUE(player_.IsPlaying());
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(PlayUntilStopReport());
    posted_.RunAll();
    EXPECT_EQ(titles_.back(), "drop" + std::to_string(i) + "  - Korvane Melodar View");
    EXPECT_TRUE(player_.IsPlaying());
    // The next file plays, so the file commands stay greyed.
    EXPECT_FALSE(FileCommandsEnabled());
  }
  ASSERT_TRUE(PlayUntilStopReport());
  posted_.RunAll();
  EXPECT_FALSE(player_.IsPlaying());
  EXPECT_FALSE(controller_->playlist_active());
  EXPECT_TRUE(FileCommandsEnabled());
  EXPECT_EQ(NoteOns(), 36u);
}

TEST_F(PlaybackWiringTest, ThePaletteDrivesThePlayer) {
  playback::SoundModuleSetup setup(sender_, player_.stream().MakeSetupHooks());
  PlayerControl control(player_, sender_, setup, [this] { controller_->StartPlayback(); },
                        [this] { controller_->StopPlayback(); });
  ControllerPaletteView view(doc_, *controller_);
  NullWindow window;
  forms::PaletteBitmaps bitmaps;
  forms::ControlEngine engine(&bitmaps);
  forms::PerformancePalette palette(doc_, control, view, engine, window);
  palette.PositionChanged();
  const auto button = [](forms::PaletteButton b) { return platform::Point{38 + 28 * static_cast<int32_t>(b), 57}; };
  const auto click = [&palette](platform::Point p, bool right) {
    if (right) palette.RightButtonDown(p.x, p.y);
    else palette.LeftButtonDown(p.x, p.y);
    palette.ButtonUp();
  };

  // Tempo up by one: the player's base tempo follows.
  click({87, 31}, true);
  EXPECT_EQ(player_.stream().controls().base_tempo, 121);
  click({87, 31}, false);
  EXPECT_EQ(player_.stream().controls().base_tempo, 120);

  // Play starts at the measure of the cursor: measure 3 begins after eight notes of 72 ticks.
  controller_->GoToMeasure(3);
  controller_->CursorToNextColumn();
  click(button(forms::PB_PLAY), false);
  ASSERT_TRUE(player_.IsPlaying());
  EXPECT_EQ(player_.stream().active_range().start_tick, 8 * 72u);
  click(button(forms::PB_STOP), false);
  EXPECT_FALSE(player_.IsPlaying());
  EXPECT_TRUE(FileCommandsEnabled());
  // Stopped before the clock moved: nothing sounded.
  EXPECT_EQ(NoteOns(), 0u);
}

TEST_F(PlaybackWiringTest, TheFollowMovesTheCursorThroughTheNotes) {
  controller_->KeyDown(ViewController::Key::Home, false, false, false);
  ASSERT_TRUE(player_.IsPlaying());
  ASSERT_EQ(timer_log_, std::vector<bool>{true});
  EXPECT_TRUE(controller_->playback_bar_shown());
  const doc::Pos start = controller_->view().cursor_event;
  std::vector<doc::Pos> seen{start};
  // A tick every 100 ms over the set-up, the lead-in and two measures and a half.
  for (int t = 0; t < 45; ++t) {
    Advance(100);
    player_.FollowTick();
    if (controller_->view().cursor_event != seen.back()) seen.push_back(controller_->view().cursor_event);
  }
  // The tenth note (the second of measure 3) has sounded by 4.5 s.
  ASSERT_TRUE(WaitFor([this] { return NoteOns() >= 10; }));
  player_.FollowTick();
  // The lead-in keeps the cursor on the first note; then it steps note by note, forwards only.
  EXPECT_EQ(seen.front(), start);
  EXPECT_GE(seen.size(), 5u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(controller_->MeasureAtCursor(), 3);
  // The playback bar stands at the cursor.
  const render::ViewState& v = controller_->view();
  EXPECT_EQ(controller_->playback_bar().rect().x, v.cursor_view_x - v.scroll_x);
  EXPECT_GT(controller_->playback_bar().rect().x, 0);
  ASSERT_FALSE(screen_log_.empty());
  EXPECT_EQ(screen_log_.back(), 0u);
  controller_->KeyDown(ViewController::Key::Esc, false, false, false);
  EXPECT_EQ(timer_log_, (std::vector<bool>{true, false}));
  EXPECT_FALSE(controller_->playback_bar_shown());
  EXPECT_EQ(screen_log_.back(), 0xFFu);
}

TEST_F(PlaybackWiringTest, TheFollowOffSettingLeavesTheCursor) {
  store_.GetFollowOffSetting()[0] = 1;
  controller_->KeyDown(ViewController::Key::Home, false, false, false);
  ASSERT_TRUE(player_.IsPlaying());
  const doc::Pos start = controller_->view().cursor_event;
  for (int t = 0; t < 20; ++t) {
    clock_.AdvanceMs(100);
    player_.FollowTick();
  }
  EXPECT_EQ(controller_->view().cursor_event, start);
  EXPECT_TRUE(timer_log_.empty());
  EXPECT_FALSE(controller_->playback_bar_shown());
}

}  // namespace
}  // namespace melodar::app
