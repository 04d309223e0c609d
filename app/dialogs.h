// Message boxes and file dialogs behind one small interface, so the file logic runs in tests
// without a window. The program's implementation is QtDialogs (qt_dialogs.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/dialog_forms.h"

namespace melodar::app {

enum class Answer { Yes, No, Cancel };

struct FileDialogSpec {
  const char* title;
  const char* filter;         // Qt filter: description and patterns
  const char* default_suffix; // added when the chosen name has none
  bool save;                  // save dialogs ask before replacing a file
};

inline constexpr FileDialogSpec kOpenDialog{"ファイルを開く", "Melodar ﾌｧｲﾙ (*.mdf)", "mdf", false};
inline constexpr FileDialogSpec kSaveAsDialog{"名前を付けて保存", "Melodar ﾌｧｲﾙ (*.mdf)", "mdf", true};
inline constexpr FileDialogSpec kImportDialog{"インポート", "ｽﾀﾝﾀﾞｰﾄﾞMIDIﾌｧｲﾙ (*.mid *.smf)", "mid", false};

// The fixed texts the user sees.
inline constexpr char kReadFailedText[] = "このファイルは読み込みできません。";
inline constexpr char kReadFailedCaption[] = "ファイル";
inline constexpr char kWriteFailedText[] = "書き込みできません。";
inline constexpr char kWriteFailedCaption[] = "保存";
inline constexpr char kUnsavedText[] = "変更されています。保存しますか？\n";
inline constexpr char kUnsavedCaption[] = "Melodar View";
inline constexpr char kExitCaption[] = "終了";
inline constexpr char kVersionCaption[] = "Melodar Viewのﾊﾞｰｼﾞｮﾝ情報";
inline constexpr char kVersionText[] =
    "Melodar View Version 5.092\n"
    "Korvane Melodar View for Linux\n"
    "Music font: Bravura (SIL Open Font License 1.1)";

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A stop-icon box with an OK button.
  virtual void ShowError(std::string_view text, std::string_view caption) = 0;
  // An information box with an OK button.
  virtual void ShowInfo(std::string_view text, std::string_view caption) = 0;
  virtual Answer AskYesNoCancel(std::string_view text, std::string_view caption) = 0;
  // The chosen file, or nothing when cancelled. `current` preselects a name.
  virtual std::optional<std::string> AskFileName(const FileDialogSpec& spec, const std::string& current) = 0;
  // The modal resource dialogs: true when the user confirmed the edited form.
  virtual bool EditPrintTitles(PrintTitlesForm&) { return false; }
  virtual bool EditMidiSettings(MidiSettingsForm&) { return false; }
};

}  // namespace melodar::app
