// The six tone windows as forms of the toolkit: the GS, XG and GM tone windows (family selector
// and tone list), the GS drum-set and XG drum-kit windows (set grid) and the program-number
// window (three number fields); each with the part label and measure field, the direction
// choice, "移動", "削除", "入力" and "閉じる". The tone logic is ToneWindows'.
#pragma once

#include <array>
#include <vector>

#include "forms/form_tables.h"
#include "forms/tones/tone_window.h"

namespace melodar::forms {

class ToneForms final : public FormTables, public FormDispatch {
 public:
  // The controls of a window, as handler codes.
  enum Code : uint16_t {
    kFamily = 1, kList, kGrid, kMeasure, kDirection, kMove, kDelete, kEnter, kProgram, kMsb, kLsb, kClose
  };

  ToneForms(FormToolkit& toolkit, ToneWindows& tones);

  // CMD_TONE_WINDOW: the window for the part in the ToneChoice; none for a GM drum part.
  ToneWindowKind OpenToneSelectionWindow();
  // Another document was loaded: an open tone window goes without writing or sending anything,
  // since its part and saved set belong to the old document.
  void DocumentReplaced();

  // The open variant's control of `code`, or null.
  ControlRecord* ControlOf(Code code);
  // The variant's first record (the background) and its focus group's controls.
  std::span<ControlRecord> FocusControls(ToneWindowKind kind);
  // The measure field's text and the fields' bindings, for tests.
  std::string_view MeasureText() const;
  std::string_view PartLabel() const;

  uint32_t CallHandler(uint8_t handler, ControlRecord& record) override;

 private:
  struct Variant {
    std::vector<ControlRecord> records;  // background, focus group, "閉じる", end
    uint32_t focus = 0;
    std::array<int, kClose + 1> index{};  // focus-group index of each code, -1 none
    uint32_t part_label = 0, measure_text = 0;
    std::array<uint32_t, 3> field_text{};  // program, MSB, LSB
    NumberFieldBinding measure, program, msb, lsb;
    ChoiceBinding direction, grid;
    // Tone list: rows and scroll-bar records in the list group's children.
    uint32_t list = 0;
    std::array<uint32_t, TONE_LIST_ROWS> rows{};
    std::string_view title;
  };
  void Build(ToneWindowKind kind);
  void BuildMelodic(Variant& v, const ToneTable& table, bool gm);
  void BuildDrum(Variant& v, const DrumSetList& sets, bool gs);
  void BuildProgram(Variant& v);
  void AddCommon(Variant& v, std::vector<ControlRecord>& bg, std::vector<ControlRecord>& focus, int32_t label_x,
                 int32_t label_y, int32_t label_w, int32_t label_h, std::string_view label, int32_t measure_x,
                 int32_t measure_y, int32_t dir_x, int32_t dir_y, std::array<platform::Point, 3> buttons,
                 platform::Point close, int32_t width, int32_t height);
  Variant& Open() { return variants_[static_cast<size_t>(open_)]; }
  // Brings every control of the open window up to the model's state.
  void Sync();
  void SyncList();
  void RedrawAll();
  void Act(ControlRecord& button, Code code);
  bool NumberSlot(uint8_t slot, NumberFieldBinding& b);

  FormToolkit& toolkit_;
  ToneWindows& tones_;
  std::array<Variant, kToneWindowKinds> variants_;
  ToneWindowKind open_ = ToneWindowKind::kNone;
  uint32_t generation_ = 0;
};

}  // namespace melodar::forms
