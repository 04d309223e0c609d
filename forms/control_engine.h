// Draws, hit-tests and moves control tables. One engine serves every tool window: it keeps
// the system palette, the cache of resource bitmaps and the clip rectangle that painters set
// to their client area before drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "forms/control_record.h"
#include "platform/gfx/canvas.h"
#include "platform/text/text_codec.h"

namespace melodar::forms {

// Where resource bitmaps come from (the program's resources; tests give their own).
class BitmapSource {
 public:
  virtual ~BitmapSource() = default;
  virtual std::optional<platform::Bitmap> Load(uint32_t resource_id, int32_t width, int32_t height) const = 0;
};

// The system colours read once: 3D dark shadow, button shadow, button face, button highlight,
// button text, grey text, window text, window.
using SystemColours = std::array<platform::Rgb, 8>;
inline constexpr SystemColours kDefaultSystemColours{{
    {64, 64, 64}, {128, 128, 128}, {212, 208, 200}, {255, 255, 255},
    {0, 0, 0}, {128, 128, 128}, {0, 0, 0}, {255, 255, 255},
}};

inline constexpr size_t kBitmapCacheSlots = 212;
// Groups nest no deeper than this; deeper (or cyclic) tables stop there.
inline constexpr int kMaxGroupDepth = 10;

class ControlEngine {
 public:
  explicit ControlEngine(const BitmapSource* bitmaps = nullptr, int display_bits_per_pixel = 32);

  void LoadSystemColours(const SystemColours& colours);
  // The colour of an index in the record's palette.
  platform::Rgb PaletteColour(const ControlRecord& record, int index) const;

  platform::Rect& clip() { return clip_; }
  const platform::Rect& clip() const { return clip_; }
  void SetClip(const platform::Rect& clip) { clip_ = clip; }
  // Narrows the clip rectangle to the record's rectangle.
  void IntersectClipRect(const ControlRecord& record);

  // Draws on `canvas` with the content of `content`; the canvas's clip follows the engine's
  // clip rectangle while a group clips its children.
  void DrawControl(platform::Canvas& canvas, ControlContent& content, const ControlRecord& record);
  void DrawControlTable(platform::Canvas& canvas, ControlContent& content, std::span<const ControlRecord> table,
                        size_t count);
  void DrawControlList(platform::Canvas& canvas, ControlContent& content, std::span<const ControlRecord> table);
  // Draw the record with its frame style forced to two-tone, flat or swapped.
  void DrawFrameTwoTone(platform::Canvas& canvas, ControlContent& content, ControlRecord& record);
  void DrawFrameFlat(platform::Canvas& canvas, ControlContent& content, ControlRecord& record);
  void DrawFrameTwoToneSwapped(platform::Canvas& canvas, ControlContent& content, ControlRecord& record);

  // The cached bitmap of a resource reference; nothing when it cannot be loaded or the cache
  // is full.
  const platform::Bitmap* GetCachedBitmap(const BitmapDescriptor& descriptor);
  void FreeBitmapCache() { cache_.clear(); }
  size_t cached_bitmaps() const { return cache_.size(); }

 private:
  void DrawTable(platform::Canvas& canvas, ControlContent& content, std::span<const ControlRecord> table,
                 size_t count, int depth);
  void DrawFrame(platform::Canvas& canvas, const ControlRecord& r, int style);
  void DrawImage(platform::Canvas& canvas, ControlContent& content, const ControlRecord& r);
  void DrawResourceBitmap(platform::Canvas& canvas, ControlContent& content, const ControlRecord& r);
  void DrawTextKind(platform::Canvas& canvas, ControlContent& content, const ControlRecord& r);

  struct CacheSlot {
    uint32_t id;
    int32_t width, height;
    platform::Bitmap bitmap;
  };

  const BitmapSource* bitmaps_;
  int display_bits_;
  SystemColours system_ = kDefaultSystemColours;
  platform::Rect clip_{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  std::vector<CacheSlot> cache_;
  platform::TextCodec codec_{platform::LegacyEncoding::Cp932};
};

// The topmost record under the point (last declared first); groups flagged GROUP_ENTERED are
// searched inside, and also flagged GROUP_NO_HITS are passed over. Children come from
// `content`.
ControlRecord* HitTestControlTable(int32_t x, int32_t y, std::span<ControlRecord> table, ControlContent& content);
// The same over the first `count` records of the top level only.
ControlRecord* HitTestControls(int32_t x, int32_t y, std::span<ControlRecord> table, ControlContent& content,
                               size_t count);

// Moves records by (dx, dy); a clipped group keeps its place and moves only its contents.
void OffsetControlTable(std::span<ControlRecord> table, ControlContent& content, int32_t dx, int32_t dy);
void OffsetControls(std::span<ControlRecord> table, ControlContent& content, int32_t dx, int32_t dy, size_t count);

// Row sizes of the image kinds.
constexpr size_t Image4RowBytes(int32_t width) { return width <= 0 ? 0 : static_cast<size_t>((width + 7) / 8) * 4; }
constexpr size_t Image1RowBytes(int32_t width) { return width <= 0 ? 0 : static_cast<size_t>((width + 31) / 32) * 4; }

}  // namespace melodar::forms
