// What the print settings window does to the program: the device settle around the preview,
// the preview in the view and the print of the chosen pages. Qt-free.
#pragma once

#include <functional>

#include "app/view_controller.h"
#include "forms/print_settings_window.h"
#include "playback/midi_devices.h"

namespace melodar::app {

class ViewPrintActions final : public forms::PrintWindowActions {
 public:
  // `print`: the program's print path (printer target, errors to the user).
  ViewPrintActions(ViewController& view, playback::MidiDevices& devices, std::function<void()> print)
      : view_(view), devices_(devices), print_(std::move(print)) {}

  void MarkDeviceTime() override { devices_.MarkDeviceTime(); }
  uint32_t SettleRemainingMs() override { return devices_.SettleRemainingMs(); }
  void ShowPreview(uint32_t first_page) override { view_.ShowPrintPreview(first_page); }
  void PrintPages() override {
    if (print_) print_();
  }

 private:
  ViewController& view_;
  playback::MidiDevices& devices_;
  std::function<void()> print_;
};

}  // namespace melodar::app
