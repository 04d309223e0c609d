// A canvas that draws nothing and logs every call, for tests of the code that
// draws. Each drawing record carries the state it was drawn with, so a test
// asks "which glyphs, where, in which colour" without replaying state calls.
//
// Measurements come from a measuring canvas when one is given (so layouts see
// real font metrics), else from fixed rules: a text cell of height h has
// ascent 4h/5, every character is h/2 wide, and every music glyph advances a
// quarter em with an ink box one quarter em above and below the baseline.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"

namespace melodar::platform {

enum class CanvasOp : uint8_t {
  SetPen, SetBrush, SetFont, SetTextColour, SetRasterMode, PushClip, PopClip,
  Line, Polyline, Polygon, FillRect, Rectangle, Ellipse, Arc,
  FillPath, StrokePath, StrokeAndFillPath, InvertRect,
  Text, Blit, BeginPage, EndPage, MusicGlyphs,
};

const char* CanvasOpName(CanvasOp op);

struct CanvasRecord {
  CanvasOp op{};
  std::vector<Point> points;  // Line: from, to; Polyline/Polygon: all; Arc: start, end
  Rect rect{};                // FillRect, Rectangle, Ellipse/Arc box, clip, InvertRect, Blit source
  Point at{};                 // Text: cell top left; MusicGlyphs: origin; Blit: destination
  Path path;                  // FillPath, StrokePath, StrokeAndFillPath
  std::u16string text;        // Text, or the code points of MusicGlyphs
  int32_t em_pixels = 0;      // MusicGlyphs
  int quarter_turns = 0;      // MusicGlyphs
  Rgb colour{};               // FillRect colour; Text/MusicGlyphs text colour; other shapes pen colour
  BlitOp blit_op = BlitOp::Copy;
  int32_t image_width = 0, image_height = 0;  // Blit
  // State in force when the record was made.
  Pen pen{};
  Brush brush{};
  FontSpec font{};
  RasterMode mode = RasterMode::Copy;
  std::optional<Rect> clip;
};

class RecordingCanvas final : public Canvas {
 public:
  // `measurer` (optional, not owned) answers the measuring calls.
  explicit RecordingCanvas(DeviceCaps caps = {}, const Canvas* measurer = nullptr);

  const std::vector<CanvasRecord>& records() const { return records_; }
  void Clear() { records_.clear(); }
  std::vector<const CanvasRecord*> Find(CanvasOp op) const;
  size_t Count(CanvasOp op) const;
  // Music-glyph records whose run contains the code point.
  std::vector<const CanvasRecord*> FindGlyph(char16_t code_point) const;
  // Whether the device refuses raster modes, as printers do.
  void set_raster(bool raster) { caps_.raster = raster; }
  // Makes DrawMusicGlyphs and SetFont of a music face fail, as without a music font.
  void set_music_font_available(bool available) { music_font_ = available; }
  int open_clips() const { return static_cast<int>(clips_.size()); }

  DeviceCaps Caps() const override { return caps_; }
  void SetPen(const Pen& pen) override;
  Pen GetPen() const override { return pen_; }
  void SetBrush(const Brush& brush) override;
  Brush GetBrush() const override { return brush_; }
  bool SetFont(const FontSpec& font) override;
  FontSpec GetFont() const override { return font_; }
  void SetTextColour(Rgb colour) override;
  Rgb GetTextColour() const override { return text_colour_; }
  bool SetRasterMode(RasterMode mode) override;
  RasterMode GetRasterMode() const override { return mode_; }
  void PushClip(const Rect& r) override;
  void PopClip() override;
  std::optional<Rect> ClipBox() const override;
  void DrawLine(Point from, Point to) override;
  void DrawPolyline(std::span<const Point> points) override;
  void DrawPolygon(std::span<const Point> points) override;
  void FillRect(const Rect& r, Rgb colour) override;
  void DrawRectangle(const Rect& r) override;
  void DrawEllipse(const Rect& box) override;
  void DrawArc(const Rect& box, Point start, Point end) override;
  void FillPath(const Path& path) override;
  void StrokePath(const Path& path) override;
  void StrokeAndFillPath(const Path& path) override;
  bool InvertRect(const Rect& r) override;
  TextMetrics GetTextMetrics() const override;
  TextExtent MeasureText(std::u16string_view text) const override;
  void DrawText(int32_t x, int32_t y, std::u16string_view text) override;
  bool Blit(const Bitmap& image, const Rect& src, Point dest, BlitOp op) override;
  bool BeginPage() override;
  bool EndPage() override;
  bool DrawMusicGlyphs(Point origin, std::u16string_view code_points, int32_t em_pixels,
                       int quarter_turns = 0) override;
  std::optional<MusicGlyphExtent> MeasureMusicGlyphs(std::u16string_view code_points,
                                                     int32_t em_pixels) const override;

 private:
  CanvasRecord& Add(CanvasOp op);

  DeviceCaps caps_;
  const Canvas* measurer_;
  bool music_font_ = true;
  Pen pen_{};
  Brush brush_{};
  FontSpec font_{};
  Rgb text_colour_{};
  RasterMode mode_ = RasterMode::Copy;
  std::vector<Rect> clips_;
  std::vector<CanvasRecord> records_;
};

}  // namespace melodar::platform
