// The program's player on the test device: the view's start and stop, the stop report handed to
// the interface thread, the drop playlist, the palette's transport and the follow.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "core/app/commands.h"
#include "core/app/stream_playback.h"
#include "core/app/tool_windows.h"
#include "core/app/view_controller.h"
#include "platform/midi/clock.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/test_midi_device.h"
#include "playback/midi_devices.h"
#include "tests/app/fake_dialogs.h"
#include "tests/app/test_score.h"

namespace melodar::app {
namespace {

namespace fs = std::filesystem;

// The interface thread's queue: the stream's thread only appends.
class PostedCalls {
 public:
  void Post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  size_t size() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  void RunAll() {
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard lock(mutex_);
        if (calls_.empty()) return;
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

struct NullWindow final : forms::WindowHost {
  void SetTimer(int, int) override {}
  void KillTimer(int) override {}
  void CaptureMouse(bool) override {}
  platform::Canvas* DrawingCanvas() override { return nullptr; }
  void Invalidate() override {}
  void Close() override {}
};

bool IsNoteOn(const platform::RecordedMidiMessage& m) {
  return m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] != 0;
}
bool IsNoteOff(const platform::RecordedMidiMessage& m) {
  return m.bytes.size() == 3 && ((m.bytes[0] & 0xF0) == 0x80 || ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] == 0));
}
bool IsAllNotesOff(const platform::RecordedMidiMessage& m) {
  return m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0xB0 && (m.bytes[1] == 0x7B || m.bytes[1] == 0x78);
}

// Notes still sounding after the messages: note-ons without a later note-off or all-notes-off.
int SoundingAtEnd(const std::vector<platform::RecordedMidiMessage>& messages) {
  std::map<std::pair<int, int>, int> on;
  for (const auto& m : messages) {
    if (IsNoteOn(m)) ++on[{m.bytes[0] & 0x0F, m.bytes[1]}];
    else if (IsNoteOff(m)) on[{m.bytes[0] & 0x0F, m.bytes[1]}] = 0;
    else if (IsAllNotesOff(m))
      for (auto& [key, count] : on)
        if (key.first == (m.bytes[0] & 0x0F)) count = 0;
  }
  int n = 0;
  for (const auto& [key, count] : on) n += count > 0;
  return n;
}

class PlaybackWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    WriteAll(dir_ + "/score.mdf", ThreeMeasureScore());
    options_.SetU32(platform::opt::kMidiOutIndex, 0);
    ASSERT_TRUE(devices_.OpenMidiOut(0));

    ViewHooks hooks;
    hooks.enable_item = [this](int id, bool on) { enabled_[id] = on; };
    hooks.set_title = [this](const std::string& t) { titles_.push_back(t); };
    hooks.position_changed = [this] { ++positions_; };
    hooks.playback_started = [this] { ++started_; };
    hooks.playback_stopped = [this] { ++stopped_; };
    controller_ = std::make_unique<ViewController>(doc_, store_, options_, files_, player_, dialogs_, hooks);
    ASSERT_TRUE(files_.OpenFile(dir_ + "/score.mdf"));
    controller_->Resize(800, 600);
    controller_->FinishDocumentLoad();
    device_.ClearMessages();
  }
  void TearDown() override {
    player_.Stop();
    fs::remove_all(dir_);
  }

  PlaybackHooks MakeHooks() {
    PlaybackHooks h;
    h.post = [this](std::function<void()> call) { posted_.Post(std::move(call)); };
    h.stop_view = [this] { controller_->StopPlayback(); };
    h.follow_timer = [this](bool on) { timer_log_.push_back(on); };
    h.screen_position = [this](uint32_t what) { screen_log_.push_back(what); };
    return h;
  }
  // Moves the clock in 10 ms steps, giving the stream's thread time to follow each.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 10) {
      clock_.AdvanceMs(10);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 4000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Lets the stream play until it reports its end.
  bool PlayUntilStopReport(int max_ms = 60000) {
    for (int ms = 0; ms < max_ms && posted_.size() == 0; ms += 100) Advance(100);
    return WaitFor([this] { return posted_.size() > 0; });
  }
  size_t NoteOns() {
    size_t n = 0;
    for (const auto& m : device_.Messages()) n += IsNoteOn(m);
    return n;
  }
  bool FileCommandsEnabled() {
    for (int id : kFileCommandsGreyedWhilePlaying)
      if (!enabled_[id]) return false;
    return true;
  }

  platform::VirtualClock clock_{false};
  platform::MidiSystem system_{clock_};
  platform::TestMidiDevice& device_{system_.Add(std::make_unique<platform::TestMidiDevice>(clock_))};
  playback::MidiDevices devices_{system_};
  doc::Document doc_;
  playback::MidiSender sender_{devices_, doc_};
  forms::SettingsStore store_;
  platform::OptionsRecord options_;
  FakeDialogs dialogs_;
  VexilLibrary vexil_;
  DocumentFiles files_{doc_, dialogs_, vexil_};
  PostedCalls posted_;
  std::vector<bool> timer_log_;
  std::vector<uint32_t> screen_log_;
  StreamPlayback player_{sender_, options_, store_, MakeHooks()};
  std::unique_ptr<ViewController> controller_;
  std::map<int, bool> enabled_;
  std::vector<std::string> titles_;
  int positions_ = 0, started_ = 0, stopped_ = 0;
  std::string dir_;
};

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
  const doc::Pos start = controller_->view().cursor_event;
  std::vector<doc::Pos> seen{start};
  // A tick every 100 ms over the set-up, the lead-in and two measures and a half.
  for (int t = 0; t < 45; ++t) {
    Advance(100);
    player_.FollowTick(*controller_);
    if (controller_->view().cursor_event != seen.back()) seen.push_back(controller_->view().cursor_event);
  }
  // The tenth note (the second of measure 3) has sounded by 4.5 s.
  ASSERT_TRUE(WaitFor([this] { return NoteOns() >= 10; }));
  player_.FollowTick(*controller_);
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
  EXPECT_EQ(screen_log_.back(), 0xFFu);
}

TEST_F(PlaybackWiringTest, TheFollowOffSettingLeavesTheCursor) {
  store_.GetFollowOffSetting()[0] = 1;
  controller_->KeyDown(ViewController::Key::Home, false, false, false);
  ASSERT_TRUE(player_.IsPlaying());
  const doc::Pos start = controller_->view().cursor_event;
  for (int t = 0; t < 20; ++t) {
    clock_.AdvanceMs(100);
    player_.FollowTick(*controller_);
  }
  EXPECT_EQ(controller_->view().cursor_event, start);
  EXPECT_TRUE(timer_log_.empty());
}

}  // namespace
}  // namespace melodar::app
