// Recording stand-ins for the player, the view and the window system.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "forms/performance_palette.h"
#include "forms/performance_screen.h"
#include "platform/gfx/recording_canvas.h"

namespace melodar::forms::testing {

// The call list keeps the order of the commands that log there; channel switches, volumes and pans
// go only to their own lists. Tempo, transpose and master start at values the palette does not
// send (-1, 99, -1), so a test can tell that nothing arrived. Start and Stop leave the playing
// flag alone: a test sets it by hand.
struct FakePlayback final : PlaybackControl {
  bool playing = false;
  std::vector<std::string> calls;
  std::vector<PlayRequest> starts;
  std::vector<std::array<uint8_t, kChannels>> enabled;
  std::vector<std::pair<int, int>> pans, volumes;
  int tempo = -1, transpose = 99, master = -1;
  uint32_t bpm = 0;
  std::array<FollowChannelValues, kChannels> follow{};

  bool IsPlaying() const override { return playing; }
  void Start(const PlayRequest& r) override { starts.push_back(r); calls.push_back("start"); }
  void Stop() override { calls.push_back("stop"); }
  void SetBaseTempo(uint8_t t) override { tempo = t; calls.push_back("tempo"); }
  void SetGlobalTranspose(int s) override { transpose = s; calls.push_back("transpose"); }
  void SetMasterVolume(uint8_t v) override { master = v; calls.push_back("master"); }
  void SendChannelSetup() override { calls.push_back("setup"); }
  void SetChannelEnabled(const std::array<uint8_t, kChannels>& e) override { enabled.push_back(e); }
  void SendVolume(int ch, uint8_t v) override { volumes.emplace_back(ch, v); }
  void SendPan(int ch, uint8_t v) override { pans.emplace_back(ch, v); }
  uint32_t FollowBpm() const override { return bpm; }
  // Reading a channel also clears it, so a second take without new values returns the defaults.
  FollowChannelValues TakeFollowChannel(int ch) override { return std::exchange(follow[static_cast<size_t>(ch)], {}); }
};

struct FakeView final : PaletteView {
  int cursor = 1, last = 40;
  uint32_t tick = 0;
  std::vector<std::string> calls;
  int GoToMeasure(int m) override {
    // The log keeps the measure as requested, before clamping. With 40 measures a request for 1000
    // is logged as "go 1000", while the cursor ends at 40.
    calls.push_back("go " + std::to_string(m));
    cursor = std::clamp(m, 1, last);
    return cursor;
  }
  int MeasureAtCursor() const override { return cursor; }
  uint32_t CursorMeasureStartTick() const override { return tick; }
  void UpdateScrollBars() override { calls.push_back("scroll"); }
  void RepaintView() override { calls.push_back("repaint"); }
  void PositionChanged() override { calls.push_back("position"); }
  void ClearPlaylist() override { calls.push_back("playlist"); }
};

// Timers and repaints are only noted and never run by themselves. Tests call Timer and Paint on
// the form directly, which keeps them independent of real time.
struct FakeWindow final : WindowHost {
  platform::RecordingCanvas canvas;
  std::vector<std::pair<int, int>> timers;
  std::vector<int> killed;
  int captured = 0, closed = 0, drags = 0, fronts = 0, invalidated = 0;
  void SetTimer(int id, int ms) override { timers.emplace_back(id, ms); }
  void KillTimer(int id) override { killed.push_back(id); }
  // A running balance: 1 while the mouse is held, 0 once it is released. A release without a
  // capture would show as -1.
  void CaptureMouse(bool c) override { captured += c ? 1 : -1; }
  // The same canvas comes back each time, so operations pile up until a test clears it.
  platform::Canvas* DrawingCanvas() override { return &canvas; }
  void Invalidate() override { ++invalidated; }
  void Close() override { ++closed; }
  void DragWindow() override { ++drags; }
  void BringFrameToFront() override { ++fronts; }
};

// Channels index the arrays directly and must lie between 0 and kChannels - 1. The tone name is
// put together from module and program alone, for example "Tone 1/5"; the other two numbers do not
// show in it.
struct FakeScreenHost final : ScreenHost {
  std::array<bool, kChannels> percussion{}, empty{};
  int tone_windows = 0;
  bool IsPercussionPart(int ch) const override { return percussion[static_cast<size_t>(ch)]; }
  bool FirstStaffEmpty(int ch) const override { return empty[static_cast<size_t>(ch)]; }
  std::string ToneName(uint8_t module, uint8_t program, uint8_t, uint8_t, bool drums) const override {
    return (drums ? "Drums " : "Tone ") + std::to_string(module) + "/" + std::to_string(program);
  }
  void OpenToneWindow() override { ++tone_windows; }
};

}  // namespace melodar::forms::testing
