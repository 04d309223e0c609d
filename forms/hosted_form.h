// One tool window as the window shell sees it: paint, mouse, keys, timers and size. The
// adapters route these to the palette and the performance screen.
#pragma once

#include <cstdint>

#include "platform/gfx/canvas.h"

namespace melodar::forms {

class PerformancePalette;
class PerformanceScreen;

class HostedForm {
 public:
  virtual ~HostedForm() = default;
  virtual void Paint(platform::Canvas& canvas) = 0;
  virtual void MousePress(int32_t x, int32_t y, bool right, bool double_click) = 0;
  virtual void MouseRelease() = 0;
  virtual void MouseMove(int32_t /*x*/, int32_t /*y*/, bool /*button_held*/) {}
  virtual void TimerTick(int /*id*/) {}
  virtual void Resized(int32_t /*width*/, int32_t /*height*/) {}
  // A key press as a virtual-key code.
  virtual void KeyPress(uint16_t /*virtual_key*/, bool /*shift*/) {}
};

class PaletteForm final : public HostedForm {
 public:
  explicit PaletteForm(PerformancePalette& palette) : palette_(palette) {}
  void Paint(platform::Canvas& canvas) override;
  void MousePress(int32_t x, int32_t y, bool right, bool double_click) override;
  void MouseRelease() override;
  void TimerTick(int id) override;

 private:
  PerformancePalette& palette_;
};

class ScreenForm final : public HostedForm {
 public:
  explicit ScreenForm(PerformanceScreen& screen) : screen_(screen) {}
  void Paint(platform::Canvas& canvas) override;
  void MousePress(int32_t x, int32_t y, bool right, bool double_click) override;
  void MouseRelease() override;
  void MouseMove(int32_t x, int32_t y, bool button_held) override;
  void Resized(int32_t width, int32_t height) override;

 private:
  PerformanceScreen& screen_;
};

}  // namespace melodar::forms
