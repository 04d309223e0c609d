// The print settings window: parts to print, measures per system, systems per page, the page
// range, the header switches and the print size, with preview and print. A form of the
// toolkit working on a private copy of the print settings.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "forms/form_button_caption.h"
#include "forms/form_toolkit.h"
#include "forms/settings_store.h"

namespace melodar::forms {

// What the window asks of the view and the printer.
class PrintWindowActions {
 public:
  virtual ~PrintWindowActions() = default;
  virtual void MarkDeviceTime() = 0;
  // What is left of the 500 ms after the mark.
  virtual uint32_t SettleRemainingMs() = 0;
  // Page view on, relayout, the first page of the range selected, a visible part current,
  // scroll bars updated, the view invalidated.
  virtual void ShowPreview(uint32_t first_page) = 0;
  virtual void PrintPages() = 0;
};

inline constexpr int32_t kPrintWindowWidth = 408, kPrintWindowHeight = 240;

class PrintSettingsWindow final : public ControlContent, public FormDispatch {
 public:
  // Controls in focus order, as record indices of the template.
  enum Control : size_t {
    kPart1 = 1, kMeasures = 17, kSystemsMode, kSystems, kFirstPage, kLastPage, kPreview,
    kTitle, kPartNumbers, kPageNumbers, kMeasureNumbers, kSize, kPrint, kClose, kControlCount
  };

  PrintSettingsWindow(FormToolkit& toolkit, SettingsStore& store, doc::Document& doc, PrintWindowActions& actions);

  void OpenPrintWindow();

  // The window's current values (bindings and part states).
  uint32_t PartState(int part) const { return part_states_[static_cast<size_t>(part - 1)]; }
  uint32_t NumberValue(Control c) const;
  uint32_t ChoiceIndex(Control c) const;
  bool AnyPartChosen() const;
  const ControlRecord& ControlAt(Control c) const { return records_[c]; }
  bool ButtonPressed(Control c) const;

  // ControlContent
  std::span<ControlRecord> Children(uint32_t data) override;
  std::string_view Text(uint32_t data) const override;
  const ControlHandlerBlock* Handlers(uint16_t index) const override;
  // FormDispatch
  uint32_t CallHandler(uint8_t handler, ControlRecord& record) override;

 private:
  void Build();
  uint32_t AddText(std::string_view utf8);
  uint32_t AddChildren(std::vector<ControlRecord> children);
  void AddChoice(Control c, ControlRecord box, const std::vector<std::pair<int32_t, std::string_view>>& items);
  void AddButton(Control c, ControlRecord rect, ButtonCaption caption, int32_t caption_width);
  void StylePartButton(size_t part);
  void Load();
  void Apply();
  void SetPressed(Control c, bool pressed);
  void Act(Control c);
  int NumberSlot(Control c) const;
  int ChoiceSlot(Control c) const;

  FormToolkit& toolkit_;
  SettingsStore& store_;
  doc::Document& doc_;
  PrintWindowActions& actions_;
  ButtonCaptions captions_;
  Record<kPrintSettingsSize> working_{};

  std::vector<ControlRecord> records_;
  std::vector<std::vector<ControlRecord>> children_;
  std::vector<std::string> texts_;
  std::array<uint32_t, 16> part_states_{};
  std::array<std::array<uint8_t, 4>, 4> number_text_{};
  std::array<NumberFieldBinding, 4> numbers_{};
  std::array<ChoiceBinding, 6> choices_{};
  std::array<uint32_t, 6> choice_items_{};  // child table of each choice's items
  std::array<uint32_t, kControlCount> button_children_{};
};

}  // namespace melodar::forms
