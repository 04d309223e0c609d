// Dialogs whose two resource dialogs run a test's script.
#pragma once

#include <functional>

#include "tests/app/fake_dialogs.h"

namespace melodar::app {

// Passes message boxes and file name questions on to a FakeDialogs, so their scripts and records
// are found in boxes, while the two form dialogs run a callback that may edit the form in place.
struct FormDialogs final : Dialogs {
  FakeDialogs boxes;
  std::function<bool(PrintTitlesForm&)> print_titles;
  std::function<bool(MidiSettingsForm&)> midi_settings;

  void ShowError(std::string_view t, std::string_view c) override { boxes.ShowError(t, c); }
  void ShowInfo(std::string_view t, std::string_view c) override { boxes.ShowInfo(t, c); }
  Answer AskYesNoCancel(std::string_view t, std::string_view c) override { return boxes.AskYesNoCancel(t, c); }
  std::optional<std::string> AskFileName(const FileDialogSpec& s, const std::string& c) override {
    return boxes.AskFileName(s, c);
  }
  // The callback is tested first because calling an empty std::function throws; unset, it returns
  // false.
  bool EditPrintTitles(PrintTitlesForm& f) override { return print_titles && print_titles(f); }
  bool EditMidiSettings(MidiSettingsForm& f) override { return midi_settings && midi_settings(f); }
};

}  // namespace melodar::app
