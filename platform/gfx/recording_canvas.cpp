/*
 * Keeps a list of the canvas calls made instead of drawing them, each with the pen, brush, font,
 * raster mode and clip in force, so that callers can search what was drawn and how. Setters change
 * the state first and record afterwards, so their own record already shows the new value. Calls
 * the described device would refuse return false and leave neither a record nor a change of state.
 * Measurements come from another canvas when one was given, otherwise from simple arithmetic on
 * the font height.
 */
#include "platform/gfx/recording_canvas.h"

#include <array>
#include <cstdlib>

#include "platform/fonts/face_substitution.h"
#include "platform/gfx/clip_stack.h"

namespace melodar::platform {
namespace {

// Indexed by the value of CanvasOp, so the names must stand in the enum's order. The assertion
// below checks only their number, and relies on MusicGlyphs being the last operation.
constexpr std::array kOpNames{
    "SetPen", "SetBrush", "SetFont", "SetTextColour", "SetRasterMode", "PushClip", "PopClip",
    "Line", "Polyline", "Polygon", "FillRect", "Rectangle", "Ellipse", "Arc",
    "FillPath", "StrokePath", "StrokeAndFillPath", "InvertRect",
    "Text", "Blit", "BeginPage", "EndPage", "MusicGlyphs",
};
static_assert(kOpNames.size() == static_cast<size_t>(CanvasOp::MusicGlyphs) + 1);

// A negative height is the em height and gets a quarter more for the cell: -40 gives 50, while 40
// stays 40. The 64-bit type leaves room for the multiplication by five.
int32_t CellHeight(const FontSpec& font) {
  const int64_t h = std::llabs(int64_t{font.height});
  return static_cast<int32_t>(font.height < 0 ? h * 5 / 4 : h);
}

}  // namespace

const char* CanvasOpName(CanvasOp op) {
  const auto i = static_cast<size_t>(op);
  return i < kOpNames.size() ? kOpNames[i] : "?";
}

// The measurer is kept by pointer and asked at every measurement, so it must outlive this canvas.
// SetFont is not passed on to it: it answers for the font set on itself.
RecordingCanvas::RecordingCanvas(DeviceCaps caps, const Canvas* measurer) : caps_(caps), measurer_(measurer) {}

// Appends a record with the current state and returns it for the caller to fill in its own fields.
// The colour starts as the pen's; fills, text, music glyphs and SetTextColour replace it with
// theirs.
CanvasRecord& RecordingCanvas::Add(CanvasOp op) {
  CanvasRecord& r = records_.emplace_back();
  r.op = op;
  r.pen = pen_;
  r.brush = brush_;
  r.font = font_;
  r.mode = mode_;
  r.clip = TopClip(clips_);
  r.colour = pen_.colour;
  return r;
}

// The pointers lead into the canvas's own records, in the order of the calls, so use them before
// recording more.
std::vector<const CanvasRecord*> RecordingCanvas::Find(CanvasOp op) const {
  std::vector<const CanvasRecord*> out;
  for (const CanvasRecord& r : records_)
    if (r.op == op) out.push_back(&r);
  return out;
}

size_t RecordingCanvas::Count(CanvasOp op) const {
  size_t n = 0;
  for (const CanvasRecord& r : records_) n += r.op == op ? 1 : 0;
  return n;
}

// Matches a run holding the code point at any position; a run that repeats it is still listed
// once.
std::vector<const CanvasRecord*> RecordingCanvas::FindGlyph(char16_t code_point) const {
  std::vector<const CanvasRecord*> out;
  for (const CanvasRecord& r : records_)
    if (r.op == CanvasOp::MusicGlyphs && r.text.find(code_point) != std::u16string::npos) out.push_back(&r);
  return out;
}

void RecordingCanvas::SetPen(const Pen& pen) {
  pen_ = pen;
  Add(CanvasOp::SetPen);
}

void RecordingCanvas::SetBrush(const Brush& brush) {
  brush_ = brush;
  Add(CanvasOp::SetBrush);
}

bool RecordingCanvas::SetFont(const FontSpec& font) {
  // Without a music font a music face is refused and the previous font stays in force.
  if (!music_font_ && SubstituteFace(font.face).kind == FaceKind::Music) return false;
  font_ = font;
  Add(CanvasOp::SetFont);
  return true;
}

void RecordingCanvas::SetTextColour(Rgb colour) {
  text_colour_ = colour;
  Add(CanvasOp::SetTextColour).colour = colour;
}

bool RecordingCanvas::SetRasterMode(RasterMode mode) {
  // Devices that are not raster accept only Copy, as they cannot combine with pixels already
  // drawn.
  if (mode != RasterMode::Copy && !caps_.raster) return false;
  mode_ = mode;
  Add(CanvasOp::SetRasterMode);
  return true;
}

void RecordingCanvas::PushClip(const Rect& r) {
  PushClipRect(clips_, r);
  Add(CanvasOp::PushClip).rect = r;
}

void RecordingCanvas::PopClip() {
  // A pop without a push leaves the clips alone but is still recorded, so the imbalance shows in
  // the list.
  if (!clips_.empty()) clips_.pop_back();
  Add(CanvasOp::PopClip);
}

std::optional<Rect> RecordingCanvas::ClipBox() const { return TopClip(clips_); }

void RecordingCanvas::DrawLine(Point from, Point to) { Add(CanvasOp::Line).points = {from, to}; }

void RecordingCanvas::DrawPolyline(std::span<const Point> points) {
  Add(CanvasOp::Polyline).points.assign(points.begin(), points.end());
}

void RecordingCanvas::DrawPolygon(std::span<const Point> points) {
  Add(CanvasOp::Polygon).points.assign(points.begin(), points.end());
}

void RecordingCanvas::FillRect(const Rect& r, Rgb colour) {
  CanvasRecord& rec = Add(CanvasOp::FillRect);
  rec.rect = r;
  rec.colour = colour;
}

void RecordingCanvas::DrawRectangle(const Rect& r) { Add(CanvasOp::Rectangle).rect = r; }

void RecordingCanvas::DrawEllipse(const Rect& box) { Add(CanvasOp::Ellipse).rect = box; }

void RecordingCanvas::DrawArc(const Rect& box, Point start, Point end) {
  CanvasRecord& rec = Add(CanvasOp::Arc);
  rec.rect = box;
  rec.points = {start, end};
}

void RecordingCanvas::FillPath(const Path& path) { Add(CanvasOp::FillPath).path = path; }
void RecordingCanvas::StrokePath(const Path& path) { Add(CanvasOp::StrokePath).path = path; }
void RecordingCanvas::StrokeAndFillPath(const Path& path) { Add(CanvasOp::StrokeAndFillPath).path = path; }

bool RecordingCanvas::InvertRect(const Rect& r) {
  if (!caps_.raster) return false;
  Add(CanvasOp::InvertRect).rect = r;
  return true;
}

// Without a measurer, a height of -40 gives a cell of 50, ascent 40, descent 10, internal leading
// 10 and average width 25. Descent is the remainder, so ascent and descent always add up to the
// cell despite rounding.
TextMetrics RecordingCanvas::GetTextMetrics() const {
  if (measurer_ != nullptr) return measurer_->GetTextMetrics();
  const int32_t cell = CellHeight(font_);
  TextMetrics m;
  m.height = cell;
  m.ascent = cell * 4 / 5;
  m.descent = cell - m.ascent;
  m.internal_leading = font_.height < 0 ? cell - std::abs(font_.height) : 0;
  m.average_width = cell / 2;
  return m;
}

TextExtent RecordingCanvas::MeasureText(std::u16string_view text) const {
  if (measurer_ != nullptr) return measurer_->MeasureText(text);
  const int32_t cell = CellHeight(font_);
  // Every UTF-16 unit is half a cell wide: three units in a cell of 50 measure 75 by 50. A
  // surrogate pair counts as two.
  return {static_cast<int32_t>(text.size()) * (cell / 2), cell};
}

void RecordingCanvas::DrawText(int32_t x, int32_t y, std::u16string_view text) {
  CanvasRecord& rec = Add(CanvasOp::Text);
  rec.at = {x, y};
  rec.text = std::u16string(text);
  rec.colour = text_colour_;
}

bool RecordingCanvas::Blit(const Bitmap& image, const Rect& src, Point dest, BlitOp op) {
  // A plain copy works on any device; the other operations need a raster one. The record keeps the
  // image's size but not its pixels.
  if (!image.Valid() || (op != BlitOp::Copy && !caps_.raster)) return false;
  CanvasRecord& rec = Add(CanvasOp::Blit);
  rec.rect = src;
  rec.at = dest;
  rec.blit_op = op;
  rec.image_width = image.width;
  rec.image_height = image.height;
  return true;
}

bool RecordingCanvas::BeginPage() {
  Add(CanvasOp::BeginPage);
  return true;
}

bool RecordingCanvas::EndPage() {
  Add(CanvasOp::EndPage);
  return true;
}

bool RecordingCanvas::DrawMusicGlyphs(Point origin, std::u16string_view code_points, int32_t em_pixels,
                                      int quarter_turns) {
  if (!music_font_) return false;
  CanvasRecord& rec = Add(CanvasOp::MusicGlyphs);
  rec.at = origin;
  rec.text = std::u16string(code_points);
  rec.em_pixels = em_pixels;
  rec.quarter_turns = quarter_turns;
  // Music glyphs take the text colour, not the pen's.
  rec.colour = text_colour_;
  return true;
}

std::optional<MusicGlyphExtent> RecordingCanvas::MeasureMusicGlyphs(std::u16string_view code_points,
                                                                    int32_t em_pixels) const {
  // Tested before the measurer is asked, so measuring fails exactly when DrawMusicGlyphs would.
  if (!music_font_) return std::nullopt;
  if (measurer_ != nullptr) return measurer_->MeasureMusicGlyphs(code_points, em_pixels);
  // Each code point advances a quarter em: three at em 40 advance 30, with the box Rect{0, -10,
  // 30, 20}.
  const int32_t space = em_pixels / 4;
  const int32_t advance = static_cast<int32_t>(code_points.size()) * space;
  return MusicGlyphExtent{advance, Rect{0, -space, advance, 2 * space}};
}

}  // namespace melodar::platform
