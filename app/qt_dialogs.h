// The program's dialogs: Qt message boxes and file dialogs over a parent window.
#pragma once

#include <QWidget>

#include "app/dialogs.h"

namespace melodar::app {

class QtDialogs final : public Dialogs {
 public:
  void SetParent(QWidget* parent) { parent_ = parent; }
  void ShowError(std::string_view text, std::string_view caption) override;
  void ShowInfo(std::string_view text, std::string_view caption) override;
  Answer AskYesNoCancel(std::string_view text, std::string_view caption) override;
  std::optional<std::string> AskFileName(const FileDialogSpec& spec, const std::string& current) override;
  // qt_form_dialogs.cpp
  bool EditPrintTitles(PrintTitlesForm& form) override;
  bool EditMidiSettings(MidiSettingsForm& form) override;

 private:
  QWidget* parent_ = nullptr;
};

}  // namespace melodar::app
