// Canvas back-ends over QPainter: the screen back buffer and test images
// (ImageCanvas), printers (PrinterCanvas), PDF files (PdfCanvas) and the
// vector page copy (SvgCanvas, glyphs written as outlines).
//
// Lines, stems, beams, boxes and fills are drawn without antialiasing, so their
// pixels are exact; music glyphs and text are smoothed on raster devices in copy
// mode (as the screen fonts were), and drawn hard in the inverting modes so that a
// second drawing removes them. Music glyphs come by glyph index from the FontLibrary's music font; a code point
// the font lacks is left out rather than drawn as a box.
//
// On PDF files and printers every state change and every shape costs bytes: bars, stems and
// staff lines are written as the filled rectangles of their pixels, glyphs of one colour wait
// to go out as one text object per font, and pen, brush and clip are set only when they change.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QSvgGenerator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fonts/font_library.h"
#include "platform/gfx/atomic_file_device.h"
#include "platform/gfx/canvas.h"

class QPrinter;

namespace melodar::platform {

class PainterCanvas : public Canvas {
 public:
  DeviceCaps Caps() const override { return caps_; }
  void SetPen(const Pen& pen) override;
  Pen GetPen() const override { return pen_; }
  void SetBrush(const Brush& brush) override;
  Brush GetBrush() const override { return brush_; }
  bool SetFont(const FontSpec& font) override;
  FontSpec GetFont() const override { return font_; }
  void SetTextColour(Rgb colour) override { text_colour_ = colour; }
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
  bool BeginPage() override { return true; }
  bool EndPage() override { return true; }
  bool DrawMusicGlyphs(Point origin, std::u16string_view code_points, int32_t em_pixels,
                       int quarter_turns = 0) override;
  std::optional<MusicGlyphExtent> MeasureMusicGlyphs(std::u16string_view code_points,
                                                     int32_t em_pixels) const override;

  // The family the current text font resolved to (empty for the music face).
  std::string LoadedFamily() const;

 protected:
  PainterCanvas(const FontLibrary& fonts, DeviceCaps caps, bool glyphs_as_paths);
  // Starts drawing on `device`; the canvas state is applied afresh.
  bool BeginPainter(QPaintDevice* device);
  bool EndPainter();
  QPainter& painter() { return painter_; }
  // Vector devices hold glyphs back and write them, per font, as one text object of one
  // colour; anything of another colour, a clip change or the page's end writes them first.
  void FlushGlyphs();

 private:
  // A shaped run of music glyphs at one em size, its outline and ink box, kept per
  // (em, code points): pages draw the same few symbols hundreds of times.
  struct GlyphRun {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal advance = 0;
    QPainterPath outline;  // every glyph at its position, origin on the baseline
    QRectF ink;
  };
  // A run rasterised once (smoothed) into an image whose alpha is the outline's coverage
  // of each pixel; `offset` is its top left from the origin.
  struct GlyphMask {
    QImage image;
    QPoint offset;
  };
  using RunKey = std::pair<int32_t, std::u16string>;
  struct MaskKey {
    int32_t em = 0;
    int quarter_turns = 0;
    uint32_t colour = 0;
    std::u16string code_points;
    auto operator<=>(const MaskKey&) const = default;
  };
  bool Active() const { return painter_.isActive(); }
  // Applies the canvas state the call draws with (only what changed, since every change costs
  // a vector device's file bytes). `ink` and `ink2` are colours the call paints besides its pen
  // and brush.
  void Prepare(bool with_pen, bool with_brush, std::optional<Rgb> ink = std::nullopt,
               std::optional<Rgb> ink2 = std::nullopt);
  void ApplyBrush(std::optional<Rgb> colour);
  // Device pixels in one colour: a fill on raster devices, a filled rectangle without a stroke
  // on vector ones.
  void FillPixels(const QRect& r, Rgb colour);
  bool HoldsGlyphs() const { return !caps_.raster && !glyphs_as_paths_; }
  // Holds glyphs at `positions` moved by `offset`; the caller has prepared for the colour.
  void HoldGlyphs(const QRawFont& font, const QList<quint32>& glyphs, const QList<QPointF>& positions,
                  QPointF offset);
  void CoverBox(const QRect& closed, bool solid, Rgb border);
  // A pixel-exact outline in a solid pen of at most one pixel, drawn as fills.
  bool ThinSolidPen() const;
  const QRawFont& RawFont(int32_t em_pixels) const;
  const QRawFont& EmbeddableMusicFont(int32_t em_pixels) const;
  const GlyphRun* ShapeMusic(std::u16string_view code_points, int32_t em_pixels) const;
  const GlyphMask& MaskFor(const GlyphRun& run, std::u16string_view code_points, int32_t em_pixels,
                           int quarter_turns);
  void DrawRun(const GlyphRun& run, std::u16string_view code_points, int32_t em_pixels, QPoint origin,
               int quarter_turns);
  void DrawShapePath(const Path& path, bool stroke, bool fill);
  // Axis-aligned rectangles and right-angled outlines as plain fills where that gives the
  // same pixels as the general rasteriser; false when the shape or state needs the latter.
  bool OnDevice(std::span<const Point> points) const;
  bool FillRectPolygon(std::span<const Point> points);
  bool FillRightAngledPolyline(std::span<const Point> points);
  bool OutlineCovered(std::span<const Point> points) const;

  const FontLibrary& fonts_;
  DeviceCaps caps_;
  bool glyphs_as_paths_;
  QPainter painter_;
  Pen pen_{};
  Brush brush_{};
  FontSpec font_{};
  bool music_face_ = false;
  int32_t music_em_ = 0;
  QFont qfont_;
  Rgb text_colour_{};
  RasterMode mode_ = RasterMode::Copy;
  std::vector<Rect> clips_;
  mutable std::map<int32_t, QRawFont> raw_fonts_;
  mutable std::map<int32_t, QRawFont> file_fonts_;  // invalid where the file font is not at hand
  mutable std::map<RunKey, GlyphRun> runs_;
  std::map<MaskKey, GlyphMask> masks_;
  std::optional<Rect> applied_clip_;
  struct HeldGlyphs {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
  };
  std::vector<HeldGlyphs> held_;  // one per font, in `held_colour_`
  Rgb held_colour_{};
  // The renderer outlines every filled shape again with the same points. On vector devices
  // the outline of the shape just drawn is covered already and is not written twice.
  uint64_t calls_ = 0;  // drawing calls so far (each prepares once)
  struct Covered {
    uint64_t call = ~uint64_t{0};  // the call that drew it
    QRect box;            // the closed box of an axis-aligned rectangle, its border in `border`
    bool solid = false;   // the whole box is `border`
    Rgb border{};
    std::vector<Point> polygon;  // or the points of a general polygon outlined in `pen`
    Pen pen{};
  };
  Covered covered_;
};

// Draws into a QImage: the view's back buffer, and every raster test.
class ImageCanvas final : public PainterCanvas {
 public:
  ImageCanvas(int32_t width, int32_t height, const FontLibrary& fonts, Rgb background = {255, 255, 255});
  ~ImageCanvas() override;
  // The image as drawn so far (drawing is immediate on raster devices).
  const QImage& image() const { return image_; }
  // False when the image could not be made (too large a size): nothing is drawn.
  bool Started() const { return started_; }
  // Replaces `path` whole or not at all; `error` says why it failed.
  bool SavePng(const std::string& path, std::string* error = nullptr) const;

 private:
  QImage image_;
  bool started_ = false;
};

// Pages into a PDF file. Every page is BeginPage .. EndPage; Finish closes
// the file and tells whether everything was written.
class PdfCanvas final : public PainterCanvas {
 public:
  PdfCanvas(const std::string& path, const QPageSize& page, int dpi, const FontLibrary& fonts,
            const std::string& title = "Melodar");
  ~PdfCanvas() override;
  bool BeginPage() override;
  bool EndPage() override;
  // True when every page reached the file and the file is in place.
  bool Finish();
  int pages() const { return pages_; }
  // False when the file could not be started; the first page then fails.
  bool Started() const { return file_.isOpen(); }
  std::string Error() const { return file_.Error(); }

 private:
  AtomicFileDevice file_;
  QBuffer page_;  // the writer's output, finished and written to file_ at Finish
  QPdfWriter writer_;
  int pages_ = 0;
  bool failed_ = false;
};

// Pages on a printer that the caller chose and set up (or a PDF file when the
// printer's output file name is set). The canvas does not own the printer.
class PrinterCanvas final : public PainterCanvas {
 public:
  PrinterCanvas(QPrinter& printer, const FontLibrary& fonts);
  ~PrinterCanvas() override;
  bool BeginPage() override;
  bool EndPage() override;
  bool Finish();
  int pages() const { return pages_; }

 private:
  QPrinter& printer_;
  int pages_ = 0;
  bool failed_ = false;
};

// One page as an SVG file, music glyphs written as filled outlines, each outline defined once
// and referenced wherever it recurs (on Finish).
class SvgCanvas final : public PainterCanvas {
 public:
  SvgCanvas(const std::string& path, int32_t width, int32_t height, int dpi, const FontLibrary& fonts,
            const std::string& title = "Melodar");
  ~SvgCanvas() override;
  // False when the file could not be started; Finish then fails too.
  bool Started() const { return started_; }
  bool Finish();
  std::string Error() const { return file_.Error(); }

 private:
  AtomicFileDevice file_;
  QBuffer page_;  // the generator's text, shared and written to file_ at Finish
  QSvgGenerator generator_;
  bool started_ = false;
};

// Bitmaps from image files (PNG, BMP) for the blits.
std::optional<Bitmap> LoadBitmap(const std::string& path);
Bitmap BitmapFromImage(const QImage& image);

}  // namespace melodar::platform
