// The ink of the music glyphs a drawing made, measured with the real font, and the overlaps
// between them that a reader would see.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/recording_canvas.h"

namespace melodar::render::ink {

struct InkBox {
  int32_t left, top, right, bottom;  // right and bottom exclusive
  std::u16string text;
};

// The ink boxes of every music glyph drawn, measured with the real font.
inline std::vector<InkBox> GlyphInk(const platform::RecordingCanvas& rec, const platform::Canvas& measurer) {
  std::vector<InkBox> out;
  for (const auto* r : rec.Find(platform::CanvasOp::MusicGlyphs)) {
    const auto ext = measurer.MeasureMusicGlyphs(r->text, r->em_pixels);
    if (!ext || ext->ink.width <= 0 || ext->ink.height <= 0) continue;
    out.push_back({r->at.x + ext->ink.x, r->at.y + ext->ink.y, r->at.x + ext->ink.x + ext->ink.width,
                   r->at.y + ext->ink.y + ext->ink.height, r->text});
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
