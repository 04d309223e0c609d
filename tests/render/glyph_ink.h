// The ink of the music glyphs a drawing made, measured with the real font, and the overlaps
// between them that a reader would see.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/recording_canvas.h"

namespace melodar::render::ink {

struct InkBox {
  int32_t left, top, right, bottom;  // right and bottom exclusive
  std::u16string text;
};

// The ink box of one music glyph record, measured with the real font and turned as drawn;
// nothing when the glyphs have no ink.
inline std::optional<InkBox> RecordInk(const platform::CanvasRecord& r, const platform::Canvas& measurer) {
  const auto ext = measurer.MeasureMusicGlyphs(r.text, r.em_pixels);
  if (!ext || ext->ink.width <= 0 || ext->ink.height <= 0) return std::nullopt;
  const platform::Rect k = ext->ink;
  switch (((r.quarter_turns % 4) + 4) % 4) {
    case 1:  // counter-clockwise: (x, y) -> (y, -x)
      return InkBox{r.at.x + k.y, r.at.y - k.x - k.width, r.at.x + k.y + k.height, r.at.y - k.x, r.text};
    case 2:
      return InkBox{r.at.x - k.x - k.width, r.at.y - k.y - k.height, r.at.x - k.x, r.at.y - k.y, r.text};
    case 3:  // clockwise: (x, y) -> (-y, x)
      return InkBox{r.at.x - k.y - k.height, r.at.y + k.x, r.at.x - k.y, r.at.y + k.x + k.width, r.text};
    default:
      return InkBox{r.at.x + k.x, r.at.y + k.y, r.at.x + k.x + k.width, r.at.y + k.y + k.height, r.text};
  }
}

// The ink boxes of every music glyph drawn, measured with the real font.
inline std::vector<InkBox> GlyphInk(const platform::RecordingCanvas& rec, const platform::Canvas& measurer) {
  std::vector<InkBox> out;
  for (const auto* r : rec.Find(platform::CanvasOp::MusicGlyphs)) {
    if (auto box = RecordInk(*r, measurer)) out.push_back(*box);
  }
  return out;
}

inline bool IsTimeDigit(const InkBox& b) { return b.text.size() == 1 && b.text[0] >= 0xE080 && b.text[0] <= 0xE089; }

// Boxes rounded outwards meet in a pixel row where two shapes only touch: a real overlap
// covers more than one pixel either way. The digits of one time signature form one column;
// Bravura's numerator and denominator meet at the middle line by design.
inline bool Overlap(const InkBox& a, const InkBox& b) {
  if (IsTimeDigit(a) && IsTimeDigit(b)) return false;
  const int32_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int32_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 1 && h > 1;
}

}  // namespace melodar::render::ink
