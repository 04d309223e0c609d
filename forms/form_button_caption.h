// The shared caption slots of the form buttons: 8 bytes of Shift-JIS each, zero-padded.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace melodar::forms {

enum class ButtonCaption : uint8_t {
  kBack, kRun, kSet, kCancel, kQuit, kShow,
  kPart1, kPart16 = kPart1 + 15,
  kYes, kNo, kBefore, kAfter, kNote, kLyric, kDelete, kInput, kMove, kClose, kConvert, kPrint,
  kCount
};

inline constexpr size_t kButtonCaptionSlot = 8;

// The slots, encoded once; a record's data names its slot.
class ButtonCaptions {
 public:
  ButtonCaptions();
  std::string_view Slot(ButtonCaption c) const;
  static ButtonCaption Part(int part) { return static_cast<ButtonCaption>(static_cast<int>(ButtonCaption::kPart1) + part - 1); }

 private:
  std::array<std::array<char, kButtonCaptionSlot>, static_cast<size_t>(ButtonCaption::kCount)> slots_{};
};

}  // namespace melodar::forms
