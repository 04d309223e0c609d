// Music glyphs measured at the current zoom, and the routines that draw
// glyph slots, labels, mark texts and rehearsal letters through a Canvas.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/gfx/canvas.h"
#include "render/glyph_table.h"

namespace melodar::render {

// Faces the renderer asks for; the platform maps them to installed fonts.
inline constexpr std::string_view kMusicFace = "Vorna5";
inline constexpr std::string_view kRehearsalFace = "Vorna Rehearsal";
inline constexpr std::string_view kMarkTextFace = "ＭＳ Ｐ明朝";

// ScoreUnit sizes of the fonts.
inline constexpr int32_t kMusicEmUnits = 24000;       // four staff spaces
inline constexpr int32_t kMarkTextHeightUnits = 14000;
inline constexpr int32_t kMarkTextWidthUnits = 168000;
inline constexpr int32_t kRehearsalHeightUnits = 20000;
inline constexpr int32_t kRehearsalWidthUnits = 80000;

struct GlyphMetric {
  int32_t x = 0;       // pixels from the drawing point
  int32_t y = 0;       // pixels from the drawing point to the top of the music font cell
  int32_t width = 0;   // measured: words before, glyphs, words after
  int32_t height = 0;  // nominal height in pixels
  std::u16string_view glyphs;
  GlyphSize size = GlyphSize::Normal;
  int8_t quarter_turns = 0;
  std::string_view text_before;
  std::string_view text_after;
  int32_t text_before_width = 0;  // pixels, in the mark-text font
  int32_t glyph_advance = 0;      // pixels, the music glyphs alone
};

// The 16 drawing colours; a colour byte's high nibble indexes them.
inline constexpr std::array<platform::Rgb, 16> kControlPalette{{
    {0, 0, 0},       {0, 0, 255},   {255, 0, 0},   {255, 0, 255}, {0, 255, 0},   {0, 255, 255},
    {255, 255, 0},   {255, 255, 255}, {128, 128, 128}, {0, 0, 128}, {128, 0, 0},   {128, 0, 128},
    {0, 128, 0},     {0, 128, 128}, {128, 128, 0}, {192, 192, 192},
}};

// Colour of a palette index; only the low four bits count.
constexpr platform::Rgb GetControlPaletteColour(int32_t index) { return kControlPalette[static_cast<size_t>(index & 0x0F)]; }

class GlyphMetricTable {
 public:
  // Measures every slot at `zoom` (pixels per 1,000,000 ScoreUnits) with the
  // canvas's fonts; the canvas state is left as it was. False when the music
  // font is missing: every slot then measures 0 wide and draws nothing.
  bool Build(platform::Canvas& canvas, int32_t zoom);
  // Forgets the measurements (nothing is drawn until the next Build).
  void Free();

  // The metric of a slot; an empty metric for a slot outside the table, so
  // an index taken from a document never reads past it.
  const GlyphMetric& operator[](GlyphSlot slot) const;
  // `row` + `index`, checked against the table.
  const GlyphMetric& At(GlyphSlot row, int32_t index) const { return (*this)[row + index]; }

  bool valid() const { return valid_; }
  int32_t zoom() const { return zoom_; }
  int32_t em_pixels() const { return em_pixels_; }
  int32_t cue_em_pixels() const { return cue_em_pixels_; }
  int32_t ascent() const { return ascent_; }            // of the music font, pixels
  int32_t cell_height() const { return cell_height_; }  // of the music font, pixels
  int32_t mark_text_ascent() const { return mark_ascent_; }

 private:
  std::array<GlyphMetric, kGlyphSlotCount> metrics_{};
  bool valid_ = false;
  int32_t zoom_ = 0;
  int32_t em_pixels_ = 0;
  int32_t cue_em_pixels_ = 0;
  int32_t ascent_ = 0;
  int32_t cell_height_ = 0;
  int32_t mark_ascent_ = 0;
};

// A box of text drawn with the canvas's current font.
struct Label {
  int32_t x = 0, y = 0, width = 0, height = 0;  // pixels; (x, y) is the cell top left
  uint8_t kind = 0;
  uint8_t colour = 0;  // high nibble: palette index
  std::u16string_view text;
};

// Transparent text in the label's colour with the current font. Skipped only
// when the box lies wholly outside the device, so nothing that reaches the
// page is dropped at any resolution.
void DrawFreeLabel(platform::Canvas& canvas, const Label& label);

// Draws a slot's glyphs (and words) with the drawing point at (x, y).
void DrawGlyph(platform::Canvas& canvas, const GlyphMetricTable& table, uint8_t colour, const GlyphMetric& metric,
               int32_t x, int32_t y);
inline void DrawGlyph(platform::Canvas& canvas, const GlyphMetricTable& table, uint8_t colour, GlyphSlot slot,
                      int32_t x, int32_t y) {
  DrawGlyph(canvas, table, colour, table[slot], x, y);
}

// Words in the mark-text font, the bottom of their cell at y.
void DrawMarkText(platform::Canvas& canvas, int32_t zoom, uint8_t colour, std::u16string_view text, int32_t x,
                  int32_t y);

// A rehearsal letter in the rehearsal face, the bottom of its cell at y.
void DrawRehearsalGlyph(platform::Canvas& canvas, int32_t zoom, uint8_t colour, const RehearsalGlyph& glyph,
                        int32_t x, int32_t y);

}  // namespace melodar::render
