/*
 * Turns nominal glyph offsets into pixel metrics for one zoom, then draws glyphs, labels, mark
 * texts and rehearsal letters with them. Build must succeed before DrawGlyph puts anything on the
 * canvas, and a zoom change needs another Build. DrawGlyph takes its font sizes and ascents from
 * the table, so the metric passed in has to come from that same table. The mark-text and rehearsal
 * routines need no table: they scale from the zoom, select a font and hand a Label to
 * DrawFreeLabel.
 */
#include "render/glyph_metrics.h"

#include <optional>

namespace melodar::render {
namespace {

using platform::Canvas;
using platform::FontSpec;

// Multiplies in 64 bits, then truncates toward zero: at zoom 4000, 24000 units give 96 pixels and
// -240 units give 0.
int32_t ZoomUnits(int64_t units, int32_t zoom) { return static_cast<int32_t>(units * zoom / 1'000'000); }

FontSpec MusicFontSpec(int32_t em) { return FontSpec{std::string(kMusicFace), -em}; }

FontSpec MarkTextFontSpec(int32_t cell) { return FontSpec{std::string(kMarkTextFace), cell, 700}; }

// Measures in whatever font is selected, so the caller must select the mark-text font first.
int32_t TextWidth(const Canvas& canvas, std::string_view text) {
  return text.empty() ? 0 : canvas.MeasureTextUtf8(text).width;
}

// Restores the font and text colour a drawing routine changed.
class SavedTextState {
 public:
  // Construct this before the first SetFont or SetTextColour, as it captures the state at that
  // moment. The canvas must outlive it.
  explicit SavedTextState(Canvas& canvas)
      : canvas_(canvas), font_(canvas.GetFont()), colour_(canvas.GetTextColour()) {}
  ~SavedTextState() {
    canvas_.SetFont(font_);
    canvas_.SetTextColour(colour_);
  }
  SavedTextState(const SavedTextState&) = delete;
  SavedTextState& operator=(const SavedTextState&) = delete;

 private:
  Canvas& canvas_;
  FontSpec font_;
  platform::Rgb colour_;
};

// Wholly outside the device (or an empty device): nothing of the box shows.
bool OutsideDevice(const Canvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height) {
  // The 64-bit parameters keep the sums from overflowing. A box ending exactly at 0 still counts
  // as inside: x -50 with width 50 passes, width 40 does not. The right and bottom tests apply
  // only where the reported size is positive.
  const platform::DeviceCaps caps = canvas.Caps();
  if (x + width < 0 || y + height < 0) return true;
  return (caps.width > 0 && x >= caps.width) || (caps.height > 0 && y >= caps.height);
}

}  // namespace

bool GlyphMetricTable::Build(Canvas& canvas, int32_t zoom) {
  Free();
  zoom_ = zoom;
  em_pixels_ = std::max(ZoomUnits(kMusicEmUnits, zoom), 1);
  cue_em_pixels_ = std::max(em_pixels_ * kCueSizeNumerator / kCueSizeDenominator, 1);
  const int32_t mark_cell = std::max(ZoomUnits(kMarkTextHeightUnits, zoom), 1);

  SavedTextState saved(canvas);
  const bool music = canvas.SetFont(MusicFontSpec(em_pixels_));
  if (music) {
    const platform::TextMetrics tm = canvas.GetTextMetrics();
    ascent_ = tm.ascent;
    cell_height_ = tm.height;
  }
  // This font stays selected for the TextWidth calls in the loop below.
  canvas.SetFont(MarkTextFontSpec(mark_cell));
  mark_ascent_ = canvas.GetTextMetrics().ascent;

  for (GlyphSlot slot = 0; slot < kGlyphSlotCount; ++slot) {
    const GlyphDef& d = GlyphDefFor(slot);
    GlyphMetric& m = metrics_[static_cast<size_t>(slot)];
    m.x = ZoomUnits(d.dx, zoom);
    // Stores the cell top rather than the baseline; DrawGlyph adds the same ascent back.
    m.y = ZoomUnits(d.dy, zoom) - ascent_;
    m.height = ZoomUnits(d.height, zoom);
    m.glyphs = d.glyphs;
    m.size = d.size;
    m.quarter_turns = d.quarter_turns;
    m.text_before = d.text_before;
    m.text_after = d.text_after;
    // Without the music font the offsets are filled in but the widths keep the zeros set by Free.
    if (!music) continue;
    m.text_before_width = TextWidth(canvas, d.text_before);
    if (!d.glyphs.empty()) {
      const int32_t em = d.size == GlyphSize::Cue ? cue_em_pixels_ : em_pixels_;
      const std::optional<platform::MusicGlyphExtent> e = canvas.MeasureMusicGlyphs(d.glyphs, em);
      // A glyph turned a quarter is as wide as it is tall.
      if (e) m.glyph_advance = d.quarter_turns % 2 != 0 ? e->ink.height : e->advance;
    }
    m.width = m.text_before_width + m.glyph_advance + TextWidth(canvas, d.text_after);
    // The filled head (slot 221) is measured before the flags.
    if (HangsFromUpStem(slot)) m.x += metrics_[glyph_row::kNoteHeads + 3].width - ZoomUnits(kStemWidthUnits, zoom) - 1;
  }
  valid_ = music;
  return music;
}

// Leaves the zoom and em sizes as they were; clearing valid_ is what stops DrawGlyph.
void GlyphMetricTable::Free() {
  metrics_ = {};
  valid_ = false;
  ascent_ = cell_height_ = mark_ascent_ = 0;
}

const GlyphMetric& GlyphMetricTable::operator[](GlyphSlot slot) const {
  static const GlyphMetric kNone{};
  if (slot < 0 || slot >= kGlyphSlotCount) return kNone;
  return metrics_[static_cast<size_t>(slot)];
}

void DrawFreeLabel(Canvas& canvas, const Label& label) {
  if (OutsideDevice(canvas, label.x, label.y, label.width, label.height)) return;
  const platform::Rgb saved = canvas.GetTextColour();
  // The high nibble picks the colour: 0x2F gives index 2, red.
  canvas.SetTextColour(GetControlPaletteColour(label.colour >> 4));
  canvas.DrawText(label.x, label.y, label.text);
  canvas.SetTextColour(saved);
}

void DrawGlyph(Canvas& canvas, const GlyphMetricTable& table, uint8_t colour, const GlyphMetric& m, int32_t x,
               int32_t y) {
  if (!table.valid() || (m.glyphs.empty() && m.text_before.empty() && m.text_after.empty())) return;
  const int64_t left = int64_t{x} + m.x;
  const int64_t top = int64_t{y} + m.y;
  // The box covers the cell and, for turned glyphs, their length above the baseline.
  const int64_t reach = std::max<int64_t>(table.cell_height(), m.height + table.ascent());
  if (OutsideDevice(canvas, left, top - reach, m.width, 2 * reach)) return;

  SavedTextState saved(canvas);
  canvas.SetTextColour(GetControlPaletteColour(colour >> 4));
  const int32_t baseline = static_cast<int32_t>(top) + table.ascent();
  int32_t pen = static_cast<int32_t>(left);
  const bool words = !m.text_before.empty() || !m.text_after.empty();
  // Must match the cell height used in Build, or the stored text_before_width would no longer fit
  // the words drawn.
  if (words) canvas.SetFont(MarkTextFontSpec(std::max(ZoomUnits(kMarkTextHeightUnits, table.zoom()), 1)));
  if (!m.text_before.empty()) {
    canvas.DrawTextUtf8(pen, baseline - table.mark_text_ascent(), m.text_before);
    pen += m.text_before_width;
  }
  if (!m.glyphs.empty()) {
    const int32_t em = m.size == GlyphSize::Cue ? table.cue_em_pixels() : table.em_pixels();
    // A glyph turned clockwise hangs from its origin: shift it right by its width.
    const int32_t shift = m.quarter_turns < 0 ? m.glyph_advance : 0;
    canvas.DrawMusicGlyphs({pen + shift, baseline}, m.glyphs, em, m.quarter_turns);
    // The pen runs through words, glyphs, words: from 100, with widths 40 and 20, the glyphs start
    // at 140 and the closing words at 160.
    pen += m.glyph_advance;
  }
  if (!m.text_after.empty()) canvas.DrawTextUtf8(pen, baseline - table.mark_text_ascent(), m.text_after);
}

void DrawMarkText(Canvas& canvas, int32_t zoom, uint8_t colour, std::u16string_view text, int32_t x, int32_t y) {
  const int32_t h = ZoomUnits(kMarkTextHeightUnits, zoom);
  // Unlike Build, which clamps to 1, a height that truncates to 0 draws nothing; zoom 71 is such a
  // case.
  if (h <= 0) return;
  // The nominal width serves only the outside-device test; DrawFreeLabel does not clip or wrap to
  // it.
  const Label label{x, y - h, ZoomUnits(kMarkTextWidthUnits, zoom), h, 0, colour, text};
  // Off the device not even the font changes.
  if (OutsideDevice(canvas, label.x, label.y, label.width, label.height)) return;
  SavedTextState saved(canvas);
  canvas.SetFont(MarkTextFontSpec(h));
  DrawFreeLabel(canvas, label);
}

void DrawRehearsalGlyph(Canvas& canvas, int32_t zoom, uint8_t colour, const RehearsalGlyph& glyph, int32_t x,
                        int32_t y) {
  const int32_t h = ZoomUnits(kRehearsalHeightUnits, zoom);
  if (h <= 0 || glyph.text.empty()) return;
  // Label holds only a view, so this string must live until DrawFreeLabel returns.
  const std::u16string text = platform::Utf8ToUtf16(glyph.text);
  // At zoom 4000 the height is 80 and a dy of -5000 gives -20, so y 300 puts the cell top at 200.
  const Label label{x + ZoomUnits(glyph.dx, zoom), y + ZoomUnits(glyph.dy, zoom) - h,
                    ZoomUnits(kRehearsalWidthUnits, zoom), h, 0, colour, text};
  if (OutsideDevice(canvas, label.x, label.y, label.width, label.height)) return;
  SavedTextState saved(canvas);
  canvas.SetFont(FontSpec{std::string(kRehearsalFace), h, 700});
  DrawFreeLabel(canvas, label);
}

}  // namespace melodar::render
