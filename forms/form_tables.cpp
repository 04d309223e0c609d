/*
 * Stores what a window's control records refer to and builds push buttons, choice boxes and arrow
 * images on top of those stores. Adding an entry returns a data word; fixed texts count from 1 and
 * the other stores start at separate bases, so a lookup tells from the number which store is
 * meant. A button's pressed state is kept only in the frame style of its third child, which
 * layout, drawing and the pressed test share.
 */
#include "forms/form_tables.h"

#include <algorithm>

#include "platform/text/text_codec.h"

namespace melodar::forms {

namespace {

std::string Cp932(std::string_view utf8) {
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  return codec.EncodeUtf8(utf8).bytes;
}

// Every control's block names the four slots; the control is the block index.
constexpr ControlHandlerBlock kBlock{kSlotKey, kSlotMouse, kSlotGained, kSlotLost};

}  // namespace

uint32_t FormTables::AddText(std::string_view utf8) {
  texts_.push_back(Cp932(utf8));
  // The size after the push is the word, so the first text is 1 and 0 stays free to mean no text.
  return static_cast<uint32_t>(texts_.size());
}

uint32_t FormTables::AddRawText(std::string_view cp932) {
  texts_.emplace_back(cp932);
  return static_cast<uint32_t>(texts_.size());
}

uint32_t FormTables::AddBuffer(std::string_view utf8) {
  buffers_.push_back(Cp932(utf8));
  return kBufferBase + static_cast<uint32_t>(buffers_.size() - 1);
}

// The word must come from AddBuffer, as Buffer subtracts the base and indexes without a check.
void FormTables::SetBuffer(uint32_t data, std::string_view utf8) { Buffer(data) = Cp932(utf8); }

uint32_t FormTables::AddChildren(std::vector<ControlRecord> children) {
  children.push_back(kEndRecord);
  children_.push_back(std::move(children));
  return kChildrenBase + static_cast<uint32_t>(children_.size() - 1);
}

std::span<ControlRecord> FormTables::Items(uint32_t data) {
  std::span<ControlRecord> all = Children(data);
  return all.empty() ? all : all.first(all.size() - 1);
}

std::span<ControlRecord> FormTables::Children(uint32_t data) {
  if (data < kChildrenBase || data - kChildrenBase >= children_.size()) return {};
  return children_[data - kChildrenBase];
}

std::string_view FormTables::Text(uint32_t data) const {
  if (data >= kCaptionBase) {
    const uint32_t slot = data - kCaptionBase;
    if (slot >= static_cast<uint32_t>(ButtonCaption::kCount)) return {};
    return captions_.Slot(static_cast<ButtonCaption>(slot));
  }
  if (data >= kBufferBase) return data - kBufferBase < buffers_.size() ? buffers_[data - kBufferBase] : std::string_view{};
  if (data == 0 || data > texts_.size()) return {};
  return texts_[data - 1];
}

const ControlHandlerBlock* FormTables::Handlers(uint16_t index) const { return index == 0 ? nullptr : &kBlock; }

ControlRecord FormTables::Label(int32_t x, int32_t y, int32_t w, int32_t h, std::string_view utf8, uint8_t colour) {
  return Rec(x, y, w, h, KIND_TEXT | FRAME_FLAT, static_cast<uint8_t>(colour << 4), 0, 0, AddText(utf8));
}

ControlRecord FormTables::Button(int32_t x, int32_t y, int32_t w, int32_t h, ButtonCaption caption,
                                 uint16_t control) {
  const int32_t caption_width = caption == ButtonCaption::kClose ? 36 : 24;
  // The first three are written as insets of a rectangle still to be added: in a 60 x 18 button
  // the -2 and -4 sizes become 58 x 16 and 56 x 14.
  std::vector<ControlRecord> children{
      Rec(0, 0, 0, 0, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x10),
      Rec(1, 1, -2, -2, KIND_FILL | FRAME_TWO_TONE, 2, 0x20, 0x31),
      Rec(2, 2, -4, -4, KIND_FRAME | FRAME_NONE, 2, 0, 0x13),
      Rec(0, 0, caption_width, 12, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, Caption(caption)),
  };
  ControlRecord r = Rec(x, y, w, h, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, AddChildren(std::move(children)), control);
  LayoutButton(r);
  return r;
}

void FormTables::LayoutButton(ControlRecord& button) {
  std::span<ControlRecord> c = Children(button.data);
  if (c.size() < 4) return;
  // The first three keep their offsets from the first child, which goes to the group's place.
  if (c[0].width == 0 && c[0].height == 0) {
    // Sizes are added only while the first child is still 0 x 0, so a later call moves the parts
    // without growing them again.
    for (int i = 0; i < 3; ++i) {
      c[static_cast<size_t>(i)].width += button.width;
      c[static_cast<size_t>(i)].height += button.height;
    }
  }
  const int32_t dx = button.x - c[0].x, dy = button.y - c[0].y;
  for (int i = 0; i < 3; ++i) {
    c[static_cast<size_t>(i)].x += dx;
    c[static_cast<size_t>(i)].y += dy;
  }
  // A 24 x 12 caption in a 60 x 18 button at (10, 20) goes to x = 10 + 18 = 28, y = 20 + 3 = 23.
  c[3].x = button.x + (button.width - c[3].width) / 2;
  c[3].y = button.y + (button.height - c[3].height) / 2;
  // Laid out raised: a button whose action closed the window last time was left pressed.
  c[2].kind = static_cast<uint8_t>(KIND_FRAME | FRAME_NONE);
}

void FormTables::SetButtonPressed(FormToolkit& toolkit, ControlRecord& button, bool pressed) {
  std::span<ControlRecord> c = Children(button.data);
  if (c.size() < 4) return;
  c[2].kind = static_cast<uint8_t>(KIND_FRAME | (pressed ? FRAME_TWO_TONE : FRAME_NONE));
  toolkit.DrawControl(button);
  if (pressed) toolkit.UpdateScreen();
}

void FormTables::HoldButtonPressed(FormToolkit& toolkit, ControlRecord& button, uint32_t ms) {
  // The callback holds references to the toolkit, the button and these tables, so each must live
  // until it has run.
  toolkit.HoldPressed(ms, [this, &toolkit, &button] { SetButtonPressed(toolkit, button, false); });
}

bool FormTables::ButtonPressed(const ControlRecord& button) {
  std::span<ControlRecord> c = Children(button.data);
  return c.size() >= 4 && (c[2].kind & 0x03) != FRAME_NONE;
}

// Only the rectangle of `box` is used, and item positions are taken as given, not relative to it.
// Each item starts in the unselected style.
ControlRecord FormTables::ChoiceGroup(
    const ControlRecord& box, const std::vector<std::tuple<int32_t, int32_t, int32_t, std::string_view>>& items,
    uint16_t control) {
  std::vector<ControlRecord> children;
  for (const auto& [x, y, w, text] : items)
    children.push_back(Rec(x, y, w, 12, kChoiceItemOff[0], kChoiceItemOff[1], kChoiceItemOff[2], 0, AddText(text)));
  return Rec(box.x, box.y, box.width, box.height, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0,
             AddChildren(std::move(children)), control);
}

uint32_t FormTables::AddBits(std::vector<uint8_t> bits) {
  bits_.push_back(std::move(bits));
  return kBitsBase + static_cast<uint32_t>(bits_.size() - 1);
}

std::span<const uint8_t> FormTables::Bits(uint32_t data) const {
  if (data < kBitsBase || data - kBitsBase >= bits_.size()) return {};
  return bits_[data - kBitsBase];
}

uint32_t FormTables::Arrow(int direction) {
  direction &= 3;
  // A direction is built once; 0 can mark one not yet built because AddBits returns at least
  // kBitsBase.
  if (arrows_[static_cast<size_t>(direction)] != 0) return arrows_[static_cast<size_t>(direction)];
  // Drawn with the fixed palette. Mask plane: 7 (white, kept) around the triangle, 0 on it; the image plane all 0 (black).
  constexpr size_t kRow = 4, kSize = 6;
  // Six 4-bit pixels take 3 bytes, padded to 4, so a plane is 24 bytes and the two planes 48.
  std::vector<uint8_t> bits(2 * kRow * kSize, 0);
  for (size_t y = 0; y < kSize; ++y) {
    for (size_t x = 0; x < kSize; ++x) {
      // A triangle pointing up: row y holds the middle 2 (y / 2 + 1) pixels.
      auto inside = [](size_t along, size_t across) {
        const size_t half = along / 2 + 1;
        return across + half >= 3 && across < 3 + half;
      };
      bool on = false;
      // The bounds leave the line beyond the tip blank and keep the unsigned subtractions from
      // wrapping. Up gives an empty row 0, then rows of 2, 2, 4, 4 and 6 pixels.
      switch (direction) {
        case 0: on = y >= 1 && inside(y - 1, x); break;
        case 1: on = y <= 4 && inside(4 - y, x); break;
        case 2: on = x >= 1 && inside(x - 1, y); break;
        default: on = x <= 4 && inside(4 - x, y); break;
      }
      // The left pixel of a pair is the high nibble: x = 3, y = 2 sets the low half of byte 9.
      if (!on) bits[y * kRow + x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? 0x70 : 0x07);  // white of the fixed palette
    }
  }
  return arrows_[static_cast<size_t>(direction)] = AddBits(std::move(bits));
}

Bits1::Bits1(int32_t width, int32_t height)
    : width_(width), height_(height), row_(static_cast<size_t>((width + 31) / 32) * 4),
      bits_(row_ * static_cast<size_t>(std::max(0, height)), 0) {}

// Points outside are dropped, so the shapes below may run over the edges. x = 10 sets 0x20 in byte
// 1 of its row.
void Bits1::Set(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  bits_[static_cast<size_t>(y) * row_ + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

void Bits1::Row(int32_t x0, int32_t x1, int32_t y) {
  for (int32_t x = x0; x <= x1; ++x) Set(x, y);
}

void Bits1::Column(int32_t x, int32_t y0, int32_t y1) {
  for (int32_t y = y0; y <= y1; ++y) Set(x, y);
}

void Bits1::Disc(int32_t cx, int32_t cy, int32_t r) {
  // The extra r / 2 rounds out the rim: with r = 2 the limit is 5, which takes in (1, 2) but not
  // the corner (2, 2) at 8.
  for (int32_t y = -r; y <= r; ++y)
    for (int32_t x = -r; x <= r; ++x)
      if (x * x + y * y <= r * r + r / 2) Set(cx + x, cy + y);
}

bool ButtonKeyActs(FormToolkit& toolkit) {
  const uint16_t key = toolkit.Key();
  if (key == vk::kReturn || key == vk::kSpace) return true;
  // Tab moves the focus and still returns false, so a caller must not read false as a key left
  // unused.
  if (key == vk::kTab) {
    if (toolkit.ShiftHeld())
      toolkit.FormFocusPrev();
    else
      toolkit.FormFocusNext();
  }
  return false;
}

}  // namespace melodar::forms
