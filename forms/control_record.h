// The record of the control tables that every tool window is declared with: a rectangle, a
// kind byte saying what to draw, style bytes, a data word naming the content and, for form
// controls, the handler block that reacts to keys and clicks.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace melodar::platform {
class Canvas;
}

namespace melodar::forms {

// x of the record that ends a table.
inline constexpr int32_t kControlTableEnd = std::numeric_limits<int32_t>::min();

// Content kinds; bits 0-1 choose the frame style (0 two-tone, 1 flat, 2 swapped, 3 none).
inline constexpr uint8_t KIND_FRAME = 0x00;
inline constexpr uint8_t KIND_FILL = 0x04;
inline constexpr uint8_t KIND_IMAGE4 = 0x08;
inline constexpr uint8_t KIND_MASKED4 = 0x0C;
inline constexpr uint8_t KIND_IMAGE1 = 0x10;
inline constexpr uint8_t KIND_IMAGE1_CLEAR = 0x14;
inline constexpr uint8_t KIND_BITMAP = 0x18;
inline constexpr uint8_t KIND_BITMAP_DEEP = 0x1C;  // flat fill on shallow displays
inline constexpr uint8_t KIND_FILL_TEXT = 0x20;
inline constexpr uint8_t KIND_TEXT = 0x24;
inline constexpr uint8_t KIND_OWNER_DRAWN = 0xE0;
inline constexpr uint8_t KIND_GROUP = 0xF0;
inline constexpr uint8_t KIND_LAST_CONTENT = 0x27;

inline constexpr uint8_t FRAME_TWO_TONE = 0, FRAME_FLAT = 1, FRAME_SWAPPED = 2, FRAME_NONE = 3;

// Group flags.
inline constexpr uint8_t GROUP_HAS_CHILDREN = 0x80;
inline constexpr uint8_t GROUP_CLIP = 0x40;
inline constexpr uint8_t GROUP_ENTERED = 0x20;
inline constexpr uint8_t GROUP_NO_HITS = 0x08;

// Mouse button bytes handed to handlers.
inline constexpr uint8_t BUTTON_LEFT = 0x20;
inline constexpr uint8_t BUTTON_RIGHT = 0x80;

struct ControlRecord {
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t kind = 0;
  uint8_t sub = 0;      // groups: child stride; others: thickness (low), text colour (high)
  uint8_t flags = 0;    // groups: GROUP_*; others: fill colour (high), fixed palette (low != 0)
  uint8_t colours = 0;  // frame colours: top/left (high), bottom/right (low)
  uint32_t data = 0;    // content reference, resolved by the window's ControlContent
  uint16_t handlers = 0;  // form controls: 1-based index of the handler block, 0 none

  constexpr bool IsEnd() const { return x == kControlTableEnd; }
  constexpr bool IsGroup() const { return kind >= KIND_GROUP && (flags & GROUP_HAS_CHILDREN) != 0; }
  constexpr bool Contains(int32_t px, int32_t py) const {
    return x <= px && int64_t{px} < int64_t{x} + width && y <= py && int64_t{py} < int64_t{y} + height;
  }
  constexpr int FrameStyle() const { return kind & 0x03; }
  constexpr int Thickness() const { return sub & 0x0F; }
  constexpr int TextColour() const { return sub >> 4; }
  constexpr int FillColour() const { return flags >> 4; }
  constexpr bool FixedPalette() const { return (flags & 0x0F) != 0; }
};

inline constexpr ControlRecord kEndRecord{kControlTableEnd};

// The four handler entries of a form control; each is a handler id of the window (0 none).
struct ControlHandlerBlock {
  uint8_t key = 0;           // a key while focused
  uint8_t mouse = 0;         // a press, an auto-repeat or a drag move
  uint8_t focus_gained = 0;  // focus taken by a click
  uint8_t focus_lost = 0;    // focus lost to a click elsewhere
};

// A resource bitmap reference: which bitmap at which size, and the part and raster
// operation of the copy.
struct BitmapDescriptor {
  uint32_t resource_id = 0;
  uint32_t width = 0, height = 0;
  uint32_t source_x = 0, source_y = 0;
  uint32_t raster_op = 0;
};

inline constexpr uint32_t ROP_SRCCOPY = 0x00CC0020;
inline constexpr uint32_t ROP_SRCAND = 0x008800C6;
inline constexpr uint32_t ROP_SRCINVERT = 0x00660046;

// What a window's data words name. A word that names nothing yields an empty answer and the
// record draws nothing, so a wrong table entry is harmless.
class ControlContent {
 public:
  virtual ~ControlContent() = default;
  virtual std::span<ControlRecord> Children(uint32_t /*data*/) { return {}; }
  // Text bytes in CP932; drawing stops at the first zero byte.
  virtual std::string_view Text(uint32_t /*data*/) const { return {}; }
  // Image bits (4-bit or 1-bit rows, top row first, each row padded to 4 bytes).
  virtual std::span<const uint8_t> Bits(uint32_t /*data*/) const { return {}; }
  virtual std::optional<BitmapDescriptor> Bitmap(uint32_t /*data*/) const { return std::nullopt; }
  virtual void OwnerDraw(uint32_t /*data*/, const ControlRecord& /*record*/, platform::Canvas& /*canvas*/) {}
  virtual const ControlHandlerBlock* Handlers(uint16_t /*index*/) const { return nullptr; }
};

}  // namespace melodar::forms
