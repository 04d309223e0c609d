// The tables a form window is declared with and what their data words name: fixed texts,
// text buffers the window rewrites, child tables and the button captions. Every control of a
// window carries its own handler block index, so the dispatch finds the control from the block
// and the slot from the handler id.
#pragma once

#include <deque>
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

#include "forms/form_button_caption.h"
#include "forms/form_template.h"
#include "forms/form_toolkit.h"

namespace melodar::forms {

// Handler ids: the four slots of every block.
enum FormSlot : uint8_t { kSlotKey = 1, kSlotMouse, kSlotGained, kSlotLost };

// Styles of the system palette shared by the function windows.
inline constexpr StyleBytes kChoiceItemOff{KIND_FILL_TEXT | FRAME_NONE, 0x60, 0x70, 0};  // text 6 on fill 7
inline constexpr StyleBytes kChoiceItemOn{KIND_FILL_TEXT | FRAME_NONE, 0xF0, 0x00, 0};   // text 15 on fill 0
// One pixel outside the focused control; erased in the face colour.
inline constexpr FocusFrameDescriptor kFormFocusFrame{-1, -1, 2, 2, KIND_FRAME | FRAME_SWAPPED, 1, 0x20, 0x30, 0};

constexpr ControlRecord Rec(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t kind, uint8_t sub = 0,
                            uint8_t flags = 0, uint8_t colours = 0, uint32_t data = 0, uint16_t handlers = 0) {
  ControlRecord r{x, y, w, h, kind, sub, flags, colours, data};
  r.handlers = handlers;
  return r;
}

class FormTables : public ControlContent {
 public:
  static constexpr uint32_t kChildrenBase = 0x10000, kBufferBase = 0x20000, kCaptionBase = 0x30000, kBitsBase = 0x40000;

  // A fixed text (UTF-8 in, CP932 kept).
  uint32_t AddText(std::string_view utf8);
  // A fixed text already in CP932.
  uint32_t AddRawText(std::string_view cp932);
  // A text buffer the window rewrites; starts as `utf8`.
  uint32_t AddBuffer(std::string_view utf8);
  std::string& Buffer(uint32_t data) { return buffers_[data - kBufferBase]; }
  void SetBuffer(uint32_t data, std::string_view utf8);
  // A child table (the end marker is added).
  uint32_t AddChildren(std::vector<ControlRecord> children);
  std::vector<ControlRecord>& Table(uint32_t data) { return children_[data - kChildrenBase]; }
  // The child table without its end marker.
  std::span<ControlRecord> Items(uint32_t data);
  // Image bits (rows padded to 4 bytes).
  uint32_t AddBits(std::vector<uint8_t> bits);
  std::vector<uint8_t>& BitsOf(uint32_t data) { return bits_[data - kBitsBase]; }
  // The toolkit's 6 x 6 masked black triangles: 0 up, 1 down, 2 left, 3 right.
  uint32_t Arrow(int direction);
  static uint32_t Caption(ButtonCaption c) { return kCaptionBase + static_cast<uint32_t>(c); }

  // A plain text record, text colour `colour` of the system palette.
  ControlRecord Label(int32_t x, int32_t y, int32_t w, int32_t h, std::string_view utf8, uint8_t colour = 4);
  // A push button: frame, face, pressed frame (nothing while raised) and the caption centred.
  ControlRecord Button(int32_t x, int32_t y, int32_t w, int32_t h, ButtonCaption caption, uint16_t control);
  // Moves a button's children to its rectangle (twice changes nothing), centres the caption and
  // hides the pressed frame.
  void LayoutButton(ControlRecord& button);
  // Draws the button pressed (on the screen at once, before its action runs) or raised.
  void SetButtonPressed(FormToolkit& toolkit, ControlRecord& button, bool pressed);
  // Keeps a button that acted pressed for `ms` more (the device's settle time), then raises it.
  void HoldButtonPressed(FormToolkit& toolkit, ControlRecord& button, uint32_t ms);
  bool ButtonPressed(const ControlRecord& button);
  // A choice: a box group holding its items, each `items` {x, y, w, text}; the box carries the
  // handlers. `box_look` draws the box itself (in the background).
  ControlRecord ChoiceGroup(const ControlRecord& box, const std::vector<std::tuple<int32_t, int32_t, int32_t, std::string_view>>& items,
                            uint16_t control);

  std::span<ControlRecord> Children(uint32_t data) override;
  std::string_view Text(uint32_t data) const override;
  std::span<const uint8_t> Bits(uint32_t data) const override;
  const ControlHandlerBlock* Handlers(uint16_t index) const override;

 private:
  ButtonCaptions captions_;
  std::vector<std::string> texts_;
  std::deque<std::string> buffers_;
  std::deque<std::vector<uint8_t>> bits_;
  std::array<uint32_t, 4> arrows_{};
  std::deque<std::vector<ControlRecord>> children_;  // references stay valid as tables are added
};

// A 1-bit picture drawn pixel by pixel, rows padded to 4 bytes, leftmost pixel in the high bit.
class Bits1 {
 public:
  Bits1(int32_t width, int32_t height);
  void Set(int32_t x, int32_t y);
  void Row(int32_t x0, int32_t x1, int32_t y);     // x0..x1 inclusive
  void Column(int32_t x, int32_t y0, int32_t y1);  // y0..y1 inclusive
  void Disc(int32_t cx, int32_t cy, int32_t r);
  std::vector<uint8_t> Take() { return std::move(bits_); }

 private:
  int32_t width_, height_;
  size_t row_;
  std::vector<uint8_t> bits_;
};

// The standard handling of a push button's key: Enter or Space act (true), Tab moves the focus.
bool ButtonKeyActs(FormToolkit& toolkit);

}  // namespace melodar::forms
