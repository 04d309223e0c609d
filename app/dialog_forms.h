// What the two resource dialogs show and hand back: the logic fills a form, the dialog edits it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/doc/header_blocks.h"

namespace melodar::app {

inline constexpr uint8_t kShiftJisCharset = 128;
inline constexpr uint8_t kAnsiCharset = 0;

inline constexpr char kPrintTitlesCaption[] = "タイトル";
inline constexpr char kPrintTitlesTitleLabel[] = "印刷時の曲名（ヘッダー）を設定します";
inline constexpr char kPrintTitlesCreditsLabel[] = "印刷時の作詞 作曲 編曲を設定します";
inline constexpr char kDialogOkText[] = "設定";
inline constexpr char kDialogCancelText[] = "ｷｬﾝｾﾙ";

inline constexpr char kMidiSettingsCaption[] = "MIDI設定 ";
inline constexpr char kMidiOutputLabel[] = "MIDI出力機器";
inline constexpr char kMidiInputLabel[] = "MIDI入力機器";
inline constexpr char kMidiOutputNote[] = "「MIDI出力機器」は、演奏させるMIDI機器を選択します。";
inline constexpr char kMidiInputNote[] = "「MIDI入力機器」は、録音するときのMIDI機器を選択します。";

// One edit of the print-titles dialog: the text as bytes of the field font's character set.
struct TitleEdit {
  int control = 0;       // 101 title, 104 lyricist, 105 composer, 106 arranger
  bool present = false;  // false: the document has no such block; the edit stays empty
  std::string text;      // at most 40 bytes
  doc::FontRecord font;  // the face the edit shows its text in
  uint8_t charset = kShiftJisCharset;
};

struct PrintTitlesForm {
  std::array<TitleEdit, 4> edits;
};

// The two drop-down lists of the MIDI settings dialog; -1 selects nothing.
struct MidiSettingsForm {
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
  int output = -1;
  int input = -1;
};

}  // namespace melodar::app
