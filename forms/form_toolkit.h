// The form toolkit: owns the one open form window, paints its control table, keeps the
// keyboard focus and its frame, routes keys and presses to the controls' handlers, captures
// the mouse for drags and auto-repeat, and implements the standard value controls.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "forms/control_engine.h"
#include "forms/form_template.h"
#include "forms/hosted_form.h"
#include "forms/window_host.h"

namespace melodar::forms {

// Creates the popup window of a form; the Qt shell hosts the toolkit in a FormWidget, tests
// record the calls. `client` is the client rectangle in desktop coordinates.
class FormShell {
 public:
  virtual ~FormShell() = default;
  virtual WindowHost* CreateFormWindow(std::string_view title, const platform::Rect& client, HostedForm& form) = 0;
  virtual platform::Rect WorkArea() const = 0;
  virtual void BringFrameToFront() {}
};

// The font every form draws with.
inline const platform::FontSpec kFormFont{"ＭＳ ゴシック", 12, 400};
// Selects the form font on the canvas, sized so that a full-width character takes the 12
// pixels the form tables are laid out for; returns what was selected.
platform::FontSpec SelectFormFont(platform::Canvas& canvas);

inline constexpr int kFormTimer = 1;
// Ends the hold of a push button's pressed look.
inline constexpr int kHoldTimer = 2;
inline constexpr int kRepeatDelayMs = 500;
inline constexpr int kRepeatIntervalMs = 50;

// Arguments of FormCall; each operation reads the fields it needs.
struct FormArgs {
  std::string_view title;
  FormTemplate form;
  FormDispatch* dispatch = nullptr;
  std::function<void()> close_hook;
  FocusFrameDescriptor frame;
  uint32_t index = 0;
  int32_t x = 0, y = 0;
  uint8_t button = 0;
  ChoiceBinding choice;
  NumberFieldBinding number;
};

class FormToolkit final : public HostedForm {
 public:
  FormToolkit(ControlEngine& engine, FormShell& shell) : engine_(engine), shell_(shell) {}

  // The one entry of the windows: the operation code picks the entry; unknown codes do nothing
  // and give 0.
  uint32_t FormCall(uint8_t operation, const FormArgs& args = {});
  uint32_t FormCall(FormOperation operation, const FormArgs& args = {}) {
    return FormCall(static_cast<uint8_t>(operation), args);
  }

  // Window.
  void OpenForm(std::string_view title, FormTemplate form, FormDispatch* dispatch, std::function<void()> close_hook);
  void RequestFormClose() { close_requested_ = true; }
  void CloseForm();
  // The shell reports a window closed by the window system (system menu).
  void FormWindowDestroyed();
  bool IsOpen() const { return window_ != nullptr; }
  const std::string& Title() const { return title_; }

  // Focus.
  void SetFocusFrameStyle(const FocusFrameDescriptor& d);
  void SetInitialFocus(uint32_t index) { initial_focus_ = index; }
  uint32_t InitialFocus() const { return initial_focus_; }
  void FormNavigationKey();
  bool FormFocusNext();
  bool FormFocusPrev();
  ControlRecord* Focused() const { return focused_; }
  const ControlRecord& FocusFrame() const { return frame_; }

  // Choice groups and grids.
  void BindChoice(const ChoiceBinding& b) { choice_ = b; }
  void UpdateChoiceStyles() { UpdateStyles(choice_); }
  uint32_t ChoiceKey();
  uint32_t ChoiceMouse(int32_t x, int32_t y) { return MouseChoice(choice_, x, y); }
  void BindGridChoice(const ChoiceBinding& b) { grid_ = b; }
  void UpdateGridStyles() { UpdateStyles(grid_); }
  uint32_t GridChoiceKey();
  uint32_t GridChoiceMouse(int32_t x, int32_t y) { return MouseChoice(grid_, x, y); }

  // Number and power-of-two fields.
  void BindNumberField(const NumberFieldBinding& b) { number_ = b; }
  void UpdateNumberFieldText();
  uint32_t NumberFieldKey();
  uint32_t NumberFieldMouse(uint8_t button);
  void NumberEntryReset();
  uint32_t NumberEntryCommit();
  void BindPow2Field(const NumberFieldBinding& b) { pow2_ = b; }
  void UpdatePow2FieldText() { WriteNumberText(pow2_, pow2_.value); }
  uint32_t Pow2FieldKey();
  uint32_t Pow2FieldMouse(uint8_t button);
  bool Typing() const { return typing_; }

  // Capture.
  void FormCaptureMouse();
  void FormCaptureRepeat();
  bool Dragging() const { return dragging_; }
  bool Repeating() const { return repeating_; }
  platform::Point DragPoint() const { return drag_point_; }
  platform::Point PressPoint() const { return press_point_; }
  uint8_t Button() const { return button_; }
  uint16_t Key() const { return key_; }
  bool ShiftHeld() const { return shift_; }

  // Push buttons. What handlers drew reaches the screen now, not when the message is done: the
  // pressed look is seen before the action runs.
  void UpdateScreen();
  // The pressed look of a button that acted stays until the device pacing is over: `raise`
  // runs after `ms` (at once for 0), from the event loop, so other windows keep painting.
  // Until then the form does not react: keys and presses wait and reach it after the raise, as
  // they would reach a window that was busy. A form closed meanwhile runs `raise` at its close.
  void HoldPressed(uint32_t ms, std::function<void()> raise);
  bool Holding() const { return holding_; }

  // Draws one record of the open form at once (handlers redraw what they change).
  void DrawControl(const ControlRecord& record);
  void DrawControlList(std::span<const ControlRecord> table);
  // The open form's template, for the windows' own hit tests and for renders.
  const FormTemplate& Template() const { return form_; }

  // Messages of the form window.
  void Paint(platform::Canvas& canvas) override;
  void MousePress(int32_t x, int32_t y, bool right, bool double_click) override;
  void MouseRelease() override;
  void MouseMove(int32_t x, int32_t y, bool button_held) override;
  void TimerTick(int id) override;
  void KeyPress(uint16_t virtual_key, bool shift) override;

 private:
  struct FocusLevel {
    std::span<ControlRecord> table;
    size_t index = 0;
  };
  struct FocusPath {
    int depth = 0;
    std::array<FocusLevel, kMaxGroupDepth + 1> levels{};
    FocusLevel& top() { return levels[static_cast<size_t>(depth)]; }
    ControlRecord& record() { return top().table[top().index]; }
  };

  size_t StartIndex() const { return size_t{1} + initial_focus_; }
  bool SettleForward(FocusPath& path);
  bool StepForward(FocusPath& path);
  bool StepBack(FocusPath& path);
  bool FindFirstFocusable();
  void MoveFocus(const FocusPath& to);
  void ShowFocusFrame();
  void HideFocusFrame();
  void PlaceFocusFrame();
  void CallSlot(ControlRecord& record, uint8_t ControlHandlerBlock::*slot);
  void FormMouseDown();
  void FormStopRepeat();
  void FormReleaseMouse();
  void CloseIfRequested();
  void RunCloseHook();
  void ReleaseHold();
  void ReplayHeldInput();

  void UpdateStyles(ChoiceBinding& b);
  void MoveChoice(ChoiceBinding& b, uint32_t to);
  uint32_t MouseChoice(ChoiceBinding& b, int32_t x, int32_t y);
  bool SpaceKey(ChoiceBinding& b);

  void WriteNumberText(NumberFieldBinding& b, uint32_t value);
  void ShowNumber(NumberFieldBinding& b, uint32_t value);
  void RedrawNumber(NumberFieldBinding& b);
  void ClearTyping();

  platform::Canvas* Drawing() const;

  ControlEngine& engine_;
  FormShell& shell_;
  WindowHost* window_ = nullptr;
  platform::Canvas* painting_ = nullptr;

  std::string title_;
  FormTemplate form_;
  FormDispatch* dispatch_ = nullptr;
  std::function<void()> close_hook_;
  uint32_t initial_focus_ = 0;
  ControlRecord* focused_ = nullptr;
  FocusPath path_;
  ControlRecord frame_{};
  FocusFrameDescriptor frame_offsets_{};

  uint16_t key_ = 0;
  bool shift_ = false;
  uint8_t button_ = 0;
  platform::Point press_point_{}, drag_point_{};
  bool close_requested_ = false;
  bool dragging_ = false, repeating_ = false;

  // Input that came while a pressed look was held, in order.
  struct HeldInput {
    enum Kind : uint8_t { kKey, kPress, kRelease } kind;
    uint16_t key = 0;
    bool shift = false, right = false, double_click = false;
    int32_t x = 0, y = 0;
  };
  bool holding_ = false;
  std::function<void()> raise_;
  std::deque<HeldInput> held_input_;

  ChoiceBinding choice_, grid_;
  NumberFieldBinding number_, pow2_;
  uint32_t typed_value_ = 0, typed_count_ = 0;
  bool typing_ = false;
};

}  // namespace melodar::forms
