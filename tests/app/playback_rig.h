// The program's player on the test device against a manual virtual clock, with the view over a
// small score, for the playback and tool-window tests.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "app/commands.h"
#include "app/stream_playback.h"
#include "app/tool_windows.h"
#include "app/view_controller.h"
#include "platform/midi/clock.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/test_midi_device.h"
#include "playback/midi_devices.h"
#include "tests/app/fake_dialogs.h"
#include "tests/app/test_score.h"

namespace melodar::app::rig {

// The interface thread's queue: the stream's thread only appends.
class PostedCalls {
 public:
  // The call is taken by value and moved into the queue under the lock, so the posting thread
  // never runs it; it waits here until RunAll.
  void Post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Locked because the test thread polls this while the stream's thread may be appending.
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
      // Runs after the inner scope has released the lock. The mutex is not recursive, so a call
      // that posts again would deadlock if it were still held. Such a new call is also run before
      // RunAll returns, since the loop ends only on an empty queue.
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

// A note-on with velocity 0 counts as a note-off: 90 3C 64 is a note-on, 90 3C 00 is not.
inline bool IsNoteOn(const platform::RecordedMidiMessage& m) {
  return m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] != 0;
}
inline bool IsNoteOff(const platform::RecordedMidiMessage& m) {
  return m.bytes.size() == 3 && ((m.bytes[0] & 0xF0) == 0x80 || ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] == 0));
}
// Accepts controller 0x7B, all notes off, and 0x78, all sound off, as either one ends every note
// of its channel.
inline bool IsAllNotesOff(const platform::RecordedMidiMessage& m) {
  return m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0xB0 && (m.bytes[1] == 0x7B || m.bytes[1] == 0x78);
}

// Notes still sounding after the messages: note-ons without a later note-off or all-notes-off.
inline int SoundingAtEnd(const std::vector<platform::RecordedMidiMessage>& messages) {
  // Keyed by channel and note number, so the same note on two channels is tracked apart.
  std::map<std::pair<int, int>, int> on;
  for (const auto& m : messages) {
    if (IsNoteOn(m)) ++on[{m.bytes[0] & 0x0F, m.bytes[1]}];
    else if (IsNoteOff(m)) on[{m.bytes[0] & 0x0F, m.bytes[1]}] = 0;
    else if (IsAllNotesOff(m))
      for (auto& [key, count] : on)
        if (key.first == (m.bytes[0] & 0x0F)) count = 0;
  }
  // Counts keys still held, not strikes: a note struck twice and never released adds 1.
  int n = 0;
  for (const auto& [key, count] : on) n += count > 0;
  return n;
}

class PlaybackRig : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    WriteAll(dir_ + "/score.mdf", ThreeMeasureScore());
    options_.SetU32(platform::opt::kMidiOutIndex, 0);
    ASSERT_TRUE(devices_.OpenMidiOut(0));

    ViewHooks hooks;
    // Each forwarder looks at its on_ member when it is called, so a test can connect a window
    // after SetUp has run; an unset member is skipped.
    hooks.enable_item = [this](int id, bool on) {
      enabled_[id] = on;
      if (on_enable_item) on_enable_item(id, on);
    };
    hooks.check_item = [this](int id, bool on) {
      if (on_check_item) on_check_item(id, on);
    };
    hooks.toggle_palette = [this] {
      if (on_toggle_palette) on_toggle_palette();
    };
    hooks.toggle_screen = [this] {
      if (on_toggle_screen) on_toggle_screen();
    };
    hooks.set_title = [this](const std::string& t) { titles_.push_back(t); };
    hooks.position_changed = [this] {
      ++positions_;
      if (on_position_changed) on_position_changed();
    };
    hooks.playback_started = [this] {
      ++started_;
      if (on_started) on_started();
    };
    hooks.playback_stopped = [this] {
      ++stopped_;
      if (on_stopped) on_stopped();
    };
    hooks.open_print_window = [this] {
      if (on_open_print_window) on_open_print_window();
    };
    controller_ = std::make_unique<ViewController>(doc_, store_, options_, files_, player_, dialogs_, hooks);
    // The player gets a bare pointer to the controller, so TearDown has to detach it before the
    // controller is destroyed.
    player_.AttachView(controller_.get());
    ASSERT_TRUE(files_.OpenFile(dir_ + "/score.mdf"));
    controller_->Resize(800, 600);
    controller_->FinishDocumentLoad();
    // Drops whatever opening and loading sent, so the tests count only messages from playback
    // onwards.
    device_.ClearMessages();
  }
  void TearDown() override {
    // Stopping comes first, while the view is still attached and the controller still exists.
    player_.Stop();
    player_.AttachView(nullptr);
    std::filesystem::remove_all(dir_);
  }

  // Runs from the initializer of player_, before controller_ is constructed. The lambdas therefore
  // capture only this and read the members when called; stop_view must not be called before SetUp
  // has made the controller.
  PlaybackHooks MakeHooks() {
    PlaybackHooks h;
    h.post = [this](std::function<void()> call) { posted_.Post(std::move(call)); };
    h.stop_view = [this] { controller_->StopPlayback(); };
    h.follow_timer = [this](bool on) { timer_log_.push_back(on); };
    h.screen_position = [this](uint32_t what) {
      screen_log_.push_back(what);
      if (on_screen_position) on_screen_position(what);
    };
    return h;
  }
  // Moves the clock in 10 ms steps, giving the stream's thread time to follow each.
  void Advance(int ms) {
    // Rounds up to whole steps: 25 ms moves the clock by 30.
    for (int t = 0; t < ms; t += 10) {
      clock_.AdvanceMs(10);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  // Polls in real time for about four seconds at least and never moves the virtual clock, so the
  // condition must be reachable without more virtual time.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 4000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Lets the stream play until it reports its end.
  bool PlayUntilStopReport(int max_ms = 60000) {
    // The limit is virtual time, in steps of 100 ms. The posted report is left in the queue; the
    // test calls RunAll to let it take effect.
    for (int ms = 0; ms < max_ms && posted_.size() == 0; ms += 100) Advance(100);
    return WaitFor([this] { return posted_.size() > 0; });
  }
  size_t NoteOns() {
    size_t n = 0;
    for (const auto& m : device_.Messages()) n += IsNoteOn(m);
    return n;
  }
  bool FileCommandsEnabled() {
    // An id that was never reported is inserted as false by the map, so it counts as disabled.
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
  // Declared after the queue and the logs that its hooks write to, so it is destroyed before them.
  StreamPlayback player_{sender_, options_, store_, MakeHooks()};
  std::unique_ptr<ViewController> controller_;
  std::map<int, bool> enabled_;
  std::vector<std::string> titles_;
  int positions_ = 0, started_ = 0, stopped_ = 0;
  // Where the window tests connect their tool windows.
  std::function<void()> on_position_changed, on_started, on_stopped, on_open_print_window, on_toggle_palette,
      on_toggle_screen;
  std::function<void(int id, bool on)> on_check_item, on_enable_item;
  std::function<void(uint32_t)> on_screen_position;
  std::string dir_;
};

}  // namespace melodar::app::rig
