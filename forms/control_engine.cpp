/*
 * Draws tables of control records on a canvas, hit-tests them and moves them. Drawing takes a
 * table's records in order and fetches the children of groups, texts and images through
 * ControlContent. A content kind splits into a base, its upper six bits, and a style, its low two
 * bits, which picks the frame or text effect. DrawControl skips records outside clip_, which
 * clipping groups narrow for their children and then restore. Colours come from the fixed palette
 * or from system_, which LoadSystemColours replaces. Hit testing and moving walk the same group
 * tree under the same depth limit.
 */
#include "forms/control_engine.h"

#include <algorithm>

#include "render/glyph_metrics.h"

namespace melodar::forms {

using platform::Bitmap;
using platform::Canvas;
using platform::Rect;
using platform::Rgb;

namespace {

constexpr size_t kMaxTextBytes = 1000;

// Entries 8-15 of the system palette.
constexpr std::array<Rgb, 8> kSystemPaletteHigh{{
    {0, 0, 0}, {0, 0, 255}, {255, 0, 0}, {255, 0, 255}, {0, 255, 0}, {0, 255, 255}, {255, 255, 0}, {255, 255, 255},
}};

// Frame style of each content kind's low two bits; the masked image has no swapped frame.
constexpr std::array<int, 4> kMaskedFrameStyle{FRAME_TWO_TONE, FRAME_FLAT, FRAME_FLAT, FRAME_NONE};

// Sums are made in 64 bits so that a position near the int32 limit cannot overflow. Edges that
// only touch do not meet: a clip from 0 to 100 misses a record at x 100.
bool Meets(const Rect& clip, const ControlRecord& r) {
  const int64_t cx = clip.x, cy = clip.y, rx = r.x, ry = r.y;
  return !(cx >= rx + r.width || rx >= cx + clip.width || cy >= ry + r.height || ry >= cy + clip.height);
}

platform::Rect RectOf(const ControlRecord& r) { return {r.x, r.y, r.width, r.height}; }

uint32_t ArgbOf(Rgb c) { return 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// The records of a table up to `count` or its end marker.
std::span<const ControlRecord> Live(std::span<const ControlRecord> table, size_t count) {
  size_t n = 0;
  while (n < table.size() && n < count && !table[n].IsEnd()) ++n;
  return table.first(n);
}

// The same cut for tables whose records get moved or handed out as hits.
std::span<ControlRecord> Live(std::span<ControlRecord> table, size_t count) {
  size_t n = 0;
  while (n < table.size() && n < count && !table[n].IsEnd()) ++n;
  return table.first(n);
}

// A 4-bit image of the record's size from `bits` starting at `offset`; nothing when the bits
// are too short.
std::optional<Bitmap> Image4(std::span<const uint8_t> bits, size_t offset, int32_t width, int32_t height,
                             const std::array<Rgb, 16>& colours) {
  // The size cap also bounds the pixel buffer allocated below.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return std::nullopt;
  const size_t row = Image4RowBytes(width);
  // The offset is tested first because the subtraction is unsigned. Dividing avoids an overflowing
  // product: 100 bytes at offset 20 with 8-byte rows hold 10 rows.
  if (offset > bits.size() || (bits.size() - offset) / row < static_cast<size_t>(height)) return std::nullopt;
  Bitmap b{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t byte = bits[offset + static_cast<size_t>(y) * row + static_cast<size_t>(x / 2)];
      // The left pixel of a byte is its high nibble: 0x3A gives colour 3, then colour 10.
      const int index = (x % 2 == 0) ? byte >> 4 : byte & 0x0F;
      b.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          ArgbOf(colours[static_cast<size_t>(index)]);
    }
  }
  return b;
}

// The caller chooses the colours of 0 and 1 bits, so the same bits can serve as an opaque picture,
// an AND mask or an XOR image.
std::optional<Bitmap> Image1(std::span<const uint8_t> bits, int32_t width, int32_t height, Rgb zero, Rgb one) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return std::nullopt;
  const size_t row = Image1RowBytes(width);
  if (bits.size() / row < static_cast<size_t>(height)) return std::nullopt;
  Bitmap b{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t byte = bits[static_cast<size_t>(y) * row + static_cast<size_t>(x / 8)];
      // The highest bit is the leftmost pixel: x 10 reads bit 5 of the row's second byte.
      const bool set = (byte >> (7 - x % 8)) & 1;
      b.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = ArgbOf(set ? one : zero);
    }
  }
  return b;
}

// Any other raster operation is drawn as a plain copy.
platform::BlitOp BlitOpOf(uint32_t rop) {
  switch (rop) {
    case ROP_SRCAND: return platform::BlitOp::And;
    case ROP_SRCINVERT: return platform::BlitOp::Xor;
    default: return platform::BlitOp::Copy;
  }
}

}  // namespace

// The source may be null; resource bitmaps are then left out, while their frames are still drawn.
ControlEngine::ControlEngine(const BitmapSource* bitmaps, int display_bits_per_pixel)
    : bitmaps_(bitmaps), display_bits_(display_bits_per_pixel) {}

void ControlEngine::LoadSystemColours(const SystemColours& colours) { system_ = colours; }

Rgb ControlEngine::PaletteColour(const ControlRecord& record, int index) const {
  // Keeps any index inside the 16 entries: 0x13 becomes 3.
  index &= 0x0F;
  if (record.FixedPalette()) return render::GetControlPaletteColour(index);
  return index < 8 ? system_[static_cast<size_t>(index)] : kSystemPaletteHigh[static_cast<size_t>(index - 8)];
}

void ControlEngine::IntersectClipRect(const ControlRecord& r) {
  const int64_t left = std::max<int64_t>(clip_.x, r.x), top = std::max<int64_t>(clip_.y, r.y);
  const int64_t right = std::min<int64_t>(int64_t{clip_.x} + clip_.width, int64_t{r.x} + r.width);
  const int64_t bottom = std::min<int64_t>(int64_t{clip_.y} + clip_.height, int64_t{r.y} + r.height);
  // Without an overlap the size becomes 0, not negative. A clip from 0 to 100 and a record at 80
  // that is 50 wide leave x 80, width 20.
  clip_ = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(std::max<int64_t>(0, right - left)),
           static_cast<int32_t>(std::max<int64_t>(0, bottom - top))};
}

void ControlEngine::DrawFrame(Canvas& canvas, const ControlRecord& r, int style) {
  if (style == FRAME_NONE) return;
  Rgb first, second;
  if (style == FRAME_FLAT) {
    // A flat frame takes the fill colour, not the two nibbles that colour the other styles.
    first = second = PaletteColour(r, r.FillColour());
  } else {
    // The high nibble colours the top and left edges, the low nibble the bottom and right, until
    // the swapped style exchanges them.
    first = PaletteColour(r, r.colours >> 4);
    second = PaletteColour(r, r.colours & 0x0F);
    if (style == FRAME_SWAPPED) std::swap(first, second);
  }
  for (int ring = 0; ring < r.Thickness(); ++ring) {
    const int32_t x = r.x + ring, y = r.y + ring, w = r.width - 2 * ring, h = r.height - 2 * ring;
    // Each ring is 2 pixels smaller than the one before, so a record 4 wide gets at most two
    // rings.
    if (w <= 0 || h <= 0) break;
    // Only a flat frame covers the top right corner; in the two-colour styles the top line ends
    // one pixel short and that corner keeps what was there. The bottom left corner belongs to the
    // left edge.
    canvas.FillRect({x, y, style == FRAME_FLAT ? w : w - 1, 1}, first);
    canvas.FillRect({x, y + 1, 1, h - 1}, first);
    canvas.FillRect({x + 1, y + h - 1, w - 1, 1}, second);
    canvas.FillRect({x + w - 1, y + 1, 1, h - 1}, second);
  }
}

void ControlEngine::DrawImage(Canvas& canvas, ControlContent& content, const ControlRecord& r) {
  const auto bits = content.Bits(r.data);
  const uint8_t base = r.kind & 0xFC;
  std::array<Rgb, 16> colours{};
  for (int i = 0; i < 16; ++i) colours[static_cast<size_t>(i)] = PaletteColour(r, i);
  const Rect src{0, 0, r.width, r.height};
  const platform::Point at{r.x, r.y};
  if (base == KIND_IMAGE4) {
    if (auto b = Image4(bits, 0, r.width, r.height, colours)) canvas.Blit(*b, src, at, platform::BlitOp::Copy);
  } else if (base == KIND_MASKED4) {
    // The mask plane comes first and the image plane follows it directly. A negative height counts
    // as 0 here, so it cannot turn into a huge offset.
    const size_t plane = Image4RowBytes(r.width) * static_cast<size_t>(std::max(0, r.height));
    auto mask = Image4(bits, 0, r.width, r.height, colours);
    auto image = Image4(bits, plane, r.width, r.height, colours);
    // Both planes must decode before either is drawn, since the mask alone would only black out
    // parts of the background.
    if (mask && image) {
      // AND with a black mask pixel clears the background and XOR then puts the image's colour
      // there; a white mask pixel over a black image pixel leaves the background as it was.
      canvas.Blit(*mask, src, at, platform::BlitOp::And);
      canvas.Blit(*image, src, at, platform::BlitOp::Xor);
    }
  } else if (base == KIND_IMAGE1) {
    // 0 bits take the fill colour, 1 bits the text colour.
    if (auto b = Image1(bits, r.width, r.height, PaletteColour(r, r.FillColour()), PaletteColour(r, r.TextColour())))
      canvas.Blit(*b, src, at, platform::BlitOp::Copy);
  } else {  // transparent 1-bit: clear the 1 bits, then put the colour into them
    auto mask = Image1(bits, r.width, r.height, {255, 255, 255}, {0, 0, 0});
    auto ink = Image1(bits, r.width, r.height, {0, 0, 0}, PaletteColour(r, r.TextColour()));
    if (mask && ink) {
      canvas.Blit(*mask, src, at, platform::BlitOp::And);
      canvas.Blit(*ink, src, at, platform::BlitOp::Xor);
    }
  }
}

const Bitmap* ControlEngine::GetCachedBitmap(const BitmapDescriptor& d) {
  // The clamp keeps the unsigned sizes positive as int32. The clamped size is part of the cache
  // key, so one resource at two sizes takes two slots.
  const auto w = static_cast<int32_t>(std::min<uint32_t>(d.width, 0x7FFF));
  const auto h = static_cast<int32_t>(std::min<uint32_t>(d.height, 0x7FFF));
  for (const auto& slot : cache_)
    if (slot.id == d.resource_id && slot.width == w && slot.height == h) return &slot.bitmap;
  // No entry is replaced here: with every slot in use, a bitmap that is not cached gives null and
  // its control shows only its frame.
  if (bitmaps_ == nullptr || cache_.size() >= kBitmapCacheSlots) return nullptr;
  auto loaded = bitmaps_->Load(d.resource_id, w, h);
  // A failed load is not remembered, so the next draw tries it again.
  if (!loaded || !loaded->Valid()) return nullptr;
  cache_.push_back({d.resource_id, w, h, std::move(*loaded)});
  return &cache_.back().bitmap;
}

void ControlEngine::DrawResourceBitmap(Canvas& canvas, ControlContent& content, const ControlRecord& r) {
  // Displays below 9 bits per pixel get a plain filled rectangle in place of the picture.
  if ((r.kind & 0xFC) == KIND_BITMAP_DEEP && display_bits_ < 9) {
    canvas.FillRect(RectOf(r), PaletteColour(r, r.FillColour()));
    return;
  }
  const auto d = content.Bitmap(r.data);
  if (!d) return;
  const Bitmap* b = GetCachedBitmap(*d);
  if (b == nullptr) return;
  const auto sx = static_cast<int32_t>(std::min<uint32_t>(d->source_x, 0x7FFF));
  const auto sy = static_cast<int32_t>(std::min<uint32_t>(d->source_y, 0x7FFF));
  // The copy covers the record but never reads past the bitmap.
  const int32_t w = std::min(r.width, b->width - sx), h = std::min(r.height, b->height - sy);
  // A source offset at or beyond the bitmap's edge ends here, as the remaining size is then 0 or
  // negative.
  if (w <= 0 || h <= 0) return;
  canvas.Blit(*b, {sx, sy, w, h}, {r.x, r.y}, BlitOpOf(d->raster_op));
}

void ControlEngine::DrawTextKind(Canvas& canvas, ControlContent& content, const ControlRecord& r) {
  const uint8_t base = r.kind & 0xFC;
  // Filled before the text is looked at, so a control with empty text still gets its background.
  if (base == KIND_FILL_TEXT) canvas.FillRect(RectOf(r), PaletteColour(r, r.FillColour()));
  std::string_view bytes = content.Text(r.data);
  // Stops at the first NUL or at the cap, whichever comes first; without a NUL, find gives npos
  // and the cap decides.
  bytes = bytes.substr(0, std::min(bytes.find('\0'), kMaxTextBytes));
  if (bytes.empty()) return;
  const std::u16string text = codec_.DecodeToUtf16(bytes);
  const Rgb saved = canvas.GetTextColour();
  // Keeps long text and the shifted copies inside the record. Nothing returns before the matching
  // PopClip.
  canvas.PushClip(RectOf(r));
  const int style = r.kind & 0x03;
  // Style 0 is embossed and style 2 engraved; 1 and 3 draw the text once, without relief.
  if (style == 0 || style == 2) {
    // Embossed: the dark copy right and below, the light copy left and above; engraved swaps them.
    const Rgb low = PaletteColour(r, r.colours & 0x0F), high = PaletteColour(r, r.colours >> 4);
    const Rgb under = style == 0 ? low : high, over = style == 0 ? high : low;
    canvas.SetTextColour(under);
    canvas.DrawText(r.x + 2, r.y + 2, text);
    canvas.DrawText(r.x + 2, r.y + 1, text);
    canvas.DrawText(r.x + 1, r.y + 2, text);
    canvas.SetTextColour(over);
    canvas.DrawText(r.x, r.y, text);
    canvas.DrawText(r.x + 1, r.y, text);
    canvas.DrawText(r.x, r.y + 1, text);
    // The face goes on last, in the middle of the shifted copies, so that they show only around
    // its edges.
    canvas.SetTextColour(PaletteColour(r, r.TextColour()));
    canvas.DrawText(r.x + 1, r.y + 1, text);
  } else {
    canvas.SetTextColour(PaletteColour(r, r.TextColour()));
    canvas.DrawText(r.x, r.y, text);
  }
  canvas.PopClip();
  // The canvas is shared, so the caller gets its own text colour back.
  canvas.SetTextColour(saved);
}

void ControlEngine::DrawControl(Canvas& canvas, ControlContent& content, const ControlRecord& r) {
  if (r.IsEnd() || !Meets(clip_, r)) return;
  // An owner-drawn record is left wholly to the content, which gets no frame from here.
  if (r.kind == KIND_OWNER_DRAWN) {
    content.OwnerDraw(r.data, r, canvas);
    return;
  }
  // Without this, kinds past the last content kind would reach the default case and be drawn as
  // images.
  if (r.kind > KIND_LAST_CONTENT) return;
  const uint8_t base = r.kind & 0xFC;
  const int style = r.kind & 0x03;
  switch (base) {
    case KIND_FRAME:
      DrawFrame(canvas, r, style);
      return;
    case KIND_FILL:
      // This style leaves out the whole control, fill included.
      if (style == FRAME_NONE) return;
      canvas.FillRect(RectOf(r), PaletteColour(r, r.FillColour()));
      if (style != FRAME_FLAT) DrawFrame(canvas, r, style);
      return;
    case KIND_FILL_TEXT:
    case KIND_TEXT:
      DrawTextKind(canvas, content, r);
      return;
    case KIND_BITMAP:
    case KIND_BITMAP_DEEP:
      DrawResourceBitmap(canvas, content, r);
      // Pictures break out of the switch instead of returning, so their frame is drawn over them
      // afterwards.
      break;
    default:
      DrawImage(canvas, content, r);
      break;
  }
  DrawFrame(canvas, r, base == KIND_MASKED4 ? kMaskedFrameStyle[static_cast<size_t>(style)] : style);
}

void ControlEngine::DrawTable(Canvas& canvas, ControlContent& content, std::span<const ControlRecord> table,
                              size_t count, int depth) {
  // Later records paint over earlier ones; HitTest relies on this order.
  for (const ControlRecord& r : Live(table, count)) {
    if (r.kind < KIND_GROUP) {
      DrawControl(canvas, content, r);
      continue;
    }
    // The depth limit also ends the descent when a group turns up among its own descendants.
    if (!r.IsGroup() || depth >= kMaxGroupDepth) continue;
    const auto children = content.Children(r.data);
    // Without the clip flag the group's own rectangle plays no part, and its children are drawn
    // wherever they lie.
    if ((r.flags & GROUP_CLIP) == 0) {
      DrawTable(canvas, content, children, children.size(), depth + 1);
      continue;
    }
    // clip_ lets DrawControl skip records and the canvas clip cuts the pixels, so both are
    // narrowed together. Both are put back afterwards, or the records after the group would be cut
    // too.
    const Rect saved = clip_;
    IntersectClipRect(r);
    canvas.PushClip(clip_);
    DrawTable(canvas, content, children, children.size(), depth + 1);
    canvas.PopClip();
    clip_ = saved;
  }
}

void ControlEngine::DrawControlTable(Canvas& canvas, ControlContent& content, std::span<const ControlRecord> table,
                                     size_t count) {
  DrawTable(canvas, content, table, count, 0);
}

void ControlEngine::DrawControlList(Canvas& canvas, ControlContent& content, std::span<const ControlRecord> table) {
  DrawTable(canvas, content, table, table.size(), 0);
}

namespace {
void DrawWithStyle(ControlEngine& e, Canvas& canvas, ControlContent& content, ControlRecord& r, uint8_t style) {
  // The new style is written into the caller's record and stays for later draws: kind 0x15 with
  // style 2 becomes 0x16.
  r.kind = static_cast<uint8_t>((r.kind & 0xFC) | style);
  e.DrawControl(canvas, content, r);
}
}  // namespace

void ControlEngine::DrawFrameTwoTone(Canvas& c, ControlContent& content, ControlRecord& r) { DrawWithStyle(*this, c, content, r, FRAME_TWO_TONE); }
void ControlEngine::DrawFrameFlat(Canvas& c, ControlContent& content, ControlRecord& r) { DrawWithStyle(*this, c, content, r, FRAME_FLAT); }
void ControlEngine::DrawFrameTwoToneSwapped(Canvas& c, ControlContent& content, ControlRecord& r) { DrawWithStyle(*this, c, content, r, FRAME_SWAPPED); }

namespace {

ControlRecord* HitTest(int32_t x, int32_t y, std::span<ControlRecord> table, ControlContent& content, int depth) {
  // Goes from last to first, so where records overlap the one painted on top is found.
  for (size_t i = table.size(); i-- > 0;) {
    ControlRecord& r = table[i];
    // Only a group with the entered flag is searched; one without it is itself the hit, like a
    // plain record.
    if (r.kind >= KIND_GROUP && (r.flags & GROUP_ENTERED) != 0) {
      // Children count only inside their group's rectangle, whether or not the group clips its
      // drawing.
      if ((r.flags & GROUP_NO_HITS) != 0 || !r.Contains(x, y)) continue;
      if (!r.IsGroup() || depth >= kMaxGroupDepth) continue;
      auto children = content.Children(r.data);
      if (ControlRecord* hit = HitTest(x, y, Live(children, children.size()), content, depth + 1)) return hit;
      // A group whose children are all missed is no hit, and the search goes on to the records
      // painted beneath it.
      continue;
    }
    if (r.Contains(x, y)) return &r;
  }
  return nullptr;
}

void Offset(std::span<ControlRecord> table, ControlContent& content, int32_t dx, int32_t dy, int depth) {
  for (ControlRecord& r : table) {
    const bool group = r.IsGroup();
    // A clipping group keeps its rectangle while its children move, so the content scrolls behind
    // a fixed window: with dy -10 the children go up 10 and the window stays. Clipping groups
    // nested inside stay put as well.
    if (!group || (r.flags & GROUP_CLIP) == 0) {
      r.x += dx;
      r.y += dy;
    }
    // The limit matches the one in DrawTable, so the move reaches as deep as drawing does.
    if (group && depth < kMaxGroupDepth) {
      auto children = content.Children(r.data);
      Offset(Live(children, children.size()), content, dx, dy, depth + 1);
    }
  }
}

}  // namespace

// The result points into the caller's table or a child table, and is null when nothing is hit.
ControlRecord* HitTestControlTable(int32_t x, int32_t y, std::span<ControlRecord> table, ControlContent& content) {
  return HitTest(x, y, Live(table, table.size()), content, 0);
}

ControlRecord* HitTestControls(int32_t x, int32_t y, std::span<ControlRecord> table, ControlContent& content,
                               size_t count) {
  return HitTest(x, y, Live(table, count), content, 0);
}

void OffsetControlTable(std::span<ControlRecord> table, ControlContent& content, int32_t dx, int32_t dy) {
  Offset(Live(table, table.size()), content, dx, dy, 0);
}

void OffsetControls(std::span<ControlRecord> table, ControlContent& content, int32_t dx, int32_t dy, size_t count) {
  Offset(Live(table, count), content, dx, dy, 0);
}

}  // namespace melodar::forms
