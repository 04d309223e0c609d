// The drawing interface of the renderer and the tool windows.
//
// Everything is in integer device pixels with the origin at the top left of
// the device, y growing downwards. The canvas keeps a small current state
// (pen, brush, font, text colour, raster mode, clip stack) in the manner of a
// device context: shapes are outlined with the current pen and filled with the
// current brush, text is drawn in the current font and text colour.
//
// Text positions name the top left corner of the character cell (the baseline
// lies `ascent` pixels lower), and text is always drawn with a transparent
// background. Text is Unicode: document bytes are converted before they reach
// the canvas.
//
// Faces are named as documents name them ("ＭＳ Ｐ明朝", "Vorna5", ...); the
// back-end substitutes the installed family. The music faces draw SMuFL code
// points by glyph index from the bundled music font, never through fallback.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace melodar::platform {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

struct Point {
  int32_t x = 0, y = 0;
  friend constexpr bool operator==(Point, Point) = default;
};

// Half-open: covers x .. x + width - 1 and y .. y + height - 1.
struct Rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  constexpr bool Empty() const { return width <= 0 || height <= 0; }
  constexpr int32_t Right() const { return x + width; }
  constexpr int32_t Bottom() const { return y + height; }
  friend constexpr bool operator==(Rect, Rect) = default;
};

enum class PenStyle : uint8_t { Solid, Dot, Dash, None };

// A cosmetic pen is `width` device pixels wide whatever the transform; a
// geometric pen of width w covers w pixels centred on the line and has flat
// caps and mitred joins.
struct Pen {
  Rgb colour{};
  int32_t width = 1;
  bool cosmetic = true;
  PenStyle style = PenStyle::Solid;
  friend constexpr bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
  Rgb colour{};
  bool none = false;  // hollow: shapes are outlined only
  friend constexpr bool operator==(const Brush&, const Brush&) = default;
};

// `height` follows the usual device-context rule: positive is the cell height
// (ascent + descent), negative is the em height (character height without the
// internal leading). Weight is 100..900, 400 normal and 700 bold.
struct FontSpec {
  std::string face;  // UTF-8
  int32_t height = 0;
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

struct TextMetrics {
  int32_t height = 0;   // cell height, ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internal_leading = 0;
  int32_t average_width = 0;
  int32_t overhang = 0;  // extra width of synthesized styles; 0 for real faces
  friend constexpr bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

struct TextExtent {
  int32_t width = 0;   // advance of the whole run
  int32_t height = 0;  // cell height
  friend constexpr bool operator==(TextExtent, TextExtent) = default;
};

// How fills, outlines and blits combine with the pixels already there.
// Only raster devices (the screen back buffer) support the modes other than
// Copy; vector devices refuse them.
enum class RasterMode : uint8_t {
  Copy,    // the colour replaces the pixel
  Xor,     // pixel ^= colour (a second drawing removes the first)
  Invert,  // pixel = ~pixel, the colour is ignored
};

// How an image blit combines its pixels with the device.
enum class BlitOp : uint8_t {
  Copy,  // source replaces destination
  And,   // destination &= source (masks)
  Xor,   // destination ^= source
};

// 32-bit pixels 0xAARRGGBB, rows top to bottom, no padding. Alpha is ignored
// by the blits: images are opaque.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  bool Valid() const {
    return width > 0 && height > 0 && pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
  }
};

// A closed or open outline of straight and cubic Bezier segments, in device
// pixels. A path starts with MoveTo; a CubicTo without a preceding point is
// ignored by the back-ends.
class Path {
 public:
  enum class Op : uint8_t { MoveTo, LineTo, CubicTo, Close };
  struct Element {
    Op op;
    Point p[3];  // LineTo/MoveTo use p[0]; CubicTo uses control1, control2, end
  };

  Path& MoveTo(Point p) { elements_.push_back({Op::MoveTo, {p, {}, {}}}); return *this; }
  Path& LineTo(Point p) { elements_.push_back({Op::LineTo, {p, {}, {}}}); return *this; }
  Path& CubicTo(Point c1, Point c2, Point end) { elements_.push_back({Op::CubicTo, {c1, c2, end}}); return *this; }
  Path& Close() { elements_.push_back({Op::Close, {}}); return *this; }

  const std::vector<Element>& elements() const { return elements_; }
  bool empty() const { return elements_.empty(); }

 private:
  std::vector<Element> elements_;
};

// What the device is, for pagination and for the choices that differ between
// screen and paper. Printers report their page in device pixels; the screen
// reports the back buffer size at 100 dots per inch.
struct DeviceCaps {
  int32_t width = 0;            // printable width (HORZRES)
  int32_t height = 0;           // printable height (VERTRES)
  int32_t dpi_x = 100;
  int32_t dpi_y = 100;          // LOGPIXELSY
  int32_t physical_width = 0;   // whole sheet
  int32_t physical_height = 0;
  int32_t physical_offset_x = 0;  // unprintable left margin
  int32_t physical_offset_y = 0;  // unprintable top margin
  bool raster = true;           // false for printers, PDF and SVG
  bool paged = false;           // BeginPage/EndPage delimit pages
  friend constexpr bool operator==(const DeviceCaps&, const DeviceCaps&) = default;
};

struct MusicGlyphExtent {
  int32_t advance = 0;
  Rect ink{};  // bounding box of the outlines, origin-relative, rounded outwards
  friend constexpr bool operator==(const MusicGlyphExtent&, const MusicGlyphExtent&) = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual DeviceCaps Caps() const = 0;

  // --- state -------------------------------------------------------------
  virtual void SetPen(const Pen& pen) = 0;
  virtual Pen GetPen() const = 0;
  virtual void SetBrush(const Brush& brush) = 0;
  virtual Brush GetBrush() const = 0;
  // Selects a font; false (and the previous font stays) when no face could be
  // loaded for it, e.g. the music font is missing.
  virtual bool SetFont(const FontSpec& font) = 0;
  virtual FontSpec GetFont() const = 0;
  virtual void SetTextColour(Rgb colour) = 0;
  virtual Rgb GetTextColour() const = 0;
  // False, and the mode stays Copy, when the device does not support it.
  virtual bool SetRasterMode(RasterMode mode) = 0;
  virtual RasterMode GetRasterMode() const = 0;

  // --- clipping ----------------------------------------------------------
  // Narrows the clip to its intersection with `r` until the matching PopClip.
  virtual void PushClip(const Rect& r) = 0;
  virtual void PopClip() = 0;
  // Current clip, or nothing while the whole device is open.
  virtual std::optional<Rect> ClipBox() const = 0;

  // --- lines and shapes --------------------------------------------------
  // Straight line in the current pen, both end points drawn.
  virtual void DrawLine(Point from, Point to) = 0;
  // Open chain of lines through every point.
  virtual void DrawPolyline(std::span<const Point> points) = 0;
  // Filled with the brush and outlined with the pen (a closed polygon).
  virtual void DrawPolygon(std::span<const Point> points) = 0;
  // Fills exactly the pixels of `r` with `colour`, no outline.
  virtual void FillRect(const Rect& r, Rgb colour) = 0;
  // Filled with the brush and outlined with the pen.
  virtual void DrawRectangle(const Rect& r) = 0;
  // The ellipse inscribed in `box`, filled with the brush and outlined.
  virtual void DrawEllipse(const Rect& box) = 0;
  // Outline of part of the ellipse inscribed in `box`, counter-clockwise from
  // where the ray from the centre through `start` meets it to where the ray
  // through `end` meets it (a full ellipse when both rays coincide).
  virtual void DrawArc(const Rect& box, Point start, Point end) = 0;
  virtual void FillPath(const Path& path) = 0;    // brush only
  virtual void StrokePath(const Path& path) = 0;  // pen only
  virtual void StrokeAndFillPath(const Path& path) = 0;
  // Inverts every pixel of `r` (raster devices only; false elsewhere).
  virtual bool InvertRect(const Rect& r) = 0;

  // --- text ----------------------------------------------------------------
  virtual TextMetrics GetTextMetrics() const = 0;
  virtual TextExtent MeasureText(std::u16string_view text) const = 0;
  // Transparent text, cell top left at (x, y).
  virtual void DrawText(int32_t x, int32_t y, std::u16string_view text) = 0;

  // --- images --------------------------------------------------------------
  // Copies the part `src` of `image` to (dest.x, dest.y) without scaling.
  // False when the device cannot combine pixels that way (And and Xor need
  // a raster device) or the image is not valid; nothing is drawn then.
  virtual bool Blit(const Bitmap& image, const Rect& src, Point dest, BlitOp op) = 0;

  // --- pages (printers, PDF) ---------------------------------------------
  // False when the page could not be started or finished; screens accept both
  // and do nothing.
  virtual bool BeginPage() = 0;
  virtual bool EndPage() = 0;

  // Draws music glyphs: SMuFL code points in the given music face and em size
  // (pixels), origin (glyph baseline start) at `origin`, turned by
  // `quarter_turns` x 90 degrees counter-clockwise about the origin, in the
  // text colour. False when the music font is not available.
  virtual bool DrawMusicGlyphs(Point origin, std::u16string_view code_points, int32_t em_pixels,
                               int quarter_turns = 0) = 0;

  // Advance and ink box of a run of music glyphs at an em size, relative to
  // the origin (box y negative above the baseline); nothing when the music
  // font is not available.
  virtual std::optional<MusicGlyphExtent> MeasureMusicGlyphs(std::u16string_view code_points,
                                                             int32_t em_pixels) const = 0;

  // UTF-8 convenience over the UTF-16 text calls.
  TextExtent MeasureTextUtf8(std::string_view text) const;
  void DrawTextUtf8(int32_t x, int32_t y, std::string_view text);
};

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace melodar::platform
