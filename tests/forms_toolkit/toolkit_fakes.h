// A recording window system for forms.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/form_toolkit.h"
#include "platform/gfx/recording_canvas.h"

namespace melodar::forms::testing {

// Stands in for the window system: timer, capture, paint and close requests are recorded and
// nothing happens by itself, so a test sends the ticks by hand. The shell makes one window per
// form and gives it a pointer to its own log, so both write a single ordered list of events.
struct FakeFormWindow final : WindowHost {
  platform::RecordingCanvas canvas;
  std::vector<std::pair<int, int>> timers;
  std::vector<int> killed;
  int captured = 0, closed = 0;
  std::vector<std::string>* log = nullptr;
  void SetTimer(int id, int ms) override { timers.emplace_back(id, ms); }
  void KillTimer(int id) override { killed.push_back(id); }
  // A balance, not a flag: 0 means as many releases as captures.
  void CaptureMouse(bool c) override { captured += c ? 1 : -1; }
  platform::Canvas* DrawingCanvas() override { return &canvas; }
  void Invalidate() override {}
  // What is on the screen: the test sees each time the window puts its drawing there.
  std::function<void()> on_paint_now;
  void PaintNow() override {
    if (log != nullptr) log->push_back("paint now");
    if (on_paint_now) on_paint_now();
  }
  void Close() override {
    ++closed;
    if (log != nullptr) log->push_back("close window");
  }
};

struct FakeFormShell final : FormShell {
  // Closed windows stay in the list, so their timers and counts can still be read through last(),
  // which needs at least one window.
  std::vector<std::unique_ptr<FakeFormWindow>> windows;
  std::vector<platform::Rect> placed;
  std::vector<std::string> titles;
  std::vector<std::string> log;
  platform::Rect work{0, 0, 800, 600};
  WindowHost* CreateFormWindow(std::string_view title, const platform::Rect& client, HostedForm&) override {
    windows.push_back(std::make_unique<FakeFormWindow>());
    windows.back()->log = &log;
    placed.push_back(client);
    titles.emplace_back(title);
    log.push_back("create " + std::string(title));
    return windows.back().get();
  }
  platform::Rect WorkArea() const override { return work; }
  void BringFrameToFront() override { log.push_back("front"); }
  FakeFormWindow& last() { return *windows.back(); }
};

}  // namespace melodar::forms::testing
