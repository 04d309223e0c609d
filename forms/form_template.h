// What a form window declares: its control table, the dispatch that runs its handlers, the
// style of the focus frame and the bindings of its value controls.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "forms/control_record.h"

namespace melodar::forms {

// Record 0 is the background group sized to the client area; then focus groups (kind 0xF0
// with GROUP_ENTERED, children in focus order) and top-level controls; then the end marker.
// Children, texts and handler blocks are resolved through `content`.
struct FormTemplate {
  std::span<ControlRecord> records;
  ControlContent* content = nullptr;
};

constexpr bool IsFocusGroup(const ControlRecord& r) { return r.kind == KIND_GROUP && (r.flags & GROUP_ENTERED) != 0; }

// Runs one handler of the window with the record it belongs to. The toolkit never calls a
// handler itself; the result matters only for key handlers.
class FormDispatch {
 public:
  virtual ~FormDispatch() = default;
  virtual uint32_t CallHandler(uint8_t handler, ControlRecord& record) = 0;
};

struct FocusFrameDescriptor {
  int32_t dx = -1, dy = -1, dw = 2, dh = 2;
  uint8_t kind = KIND_FRAME, sub = 1, flags = 0, colours = 0;
  uint32_t data = 0;
};

using StyleBytes = std::array<uint8_t, 4>;  // kind, sub, flags, colours

constexpr void ApplyStyle(ControlRecord& r, const StyleBytes& s) {
  r.kind = s[0];
  r.sub = s[1];
  r.flags = s[2];
  r.colours = s[3];
}

// One item of several selected; the items are plain records restyled as the choice moves.
struct ChoiceBinding {
  std::span<ControlRecord> items;
  uint32_t selected = 0;
  const StyleBytes* unselected_style = nullptr;
  const StyleBytes* selected_style = nullptr;
};

// An unsigned value of `digits` places (1-5) in minimum..maximum, shown in `text`: single-byte
// digits, or two-byte full-width ones when the buffer's first byte is 0x80 or above.
struct NumberFieldBinding {
  uint32_t digits = 1;
  uint32_t value = 0;
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  ControlRecord* field = nullptr;
  std::span<uint8_t> text;
};

// The operation codes of FormCall.
enum class FormOperation : uint8_t {
  kOpenForm = 0x04,
  kRequestFormClose = 0x05,
  kSetFocusFrameStyle = 0x06,
  kFormNavigationKey = 0x08,
  kSetInitialFocus = 0x0B,
  kUpdateChoiceStyles = 0x0C,
  kChoiceKey = 0x0D,
  kChoiceMouse = 0x0E,
  kBindChoice = 0x0F,
  kUpdateNumberFieldText = 0x14,
  kNumberFieldKey = 0x15,
  kNumberFieldMouse = 0x16,
  kBindNumberField = 0x17,
  kUpdatePow2FieldText = 0x1C,
  kPow2FieldKey = 0x1D,
  kPow2FieldMouse = 0x1E,
  kBindPow2Field = 0x1F,
  kUpdateGridStyles = 0x38,
  kGridChoiceKey = 0x39,
  kGridChoiceMouse = 0x3A,
  kBindGridChoice = 0x3B,
};
inline constexpr int kFormOperationCount = 64;

// Virtual-key codes the toolkit reacts to.
namespace vk {
inline constexpr uint16_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kEscape = 0x1B, kSpace = 0x20;
inline constexpr uint16_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
inline constexpr uint16_t kDigit0 = 0x30, kNumpad0 = 0x60;
}  // namespace vk

}  // namespace melodar::forms
