#include "platform/gfx/painter_canvas.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainterPath>
#include <QPrinter>
#include <QSize>
#include <QTextLayout>
#include <QTransform>
#include <cmath>
#include <numbers>

#include "platform/fonts/face_substitution.h"
#include "platform/gfx/clip_stack.h"
#include "platform/gfx/pdf_font_names.h"
#include "platform/gfx/svg_shared_paths.h"

namespace melodar::platform {
namespace {

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

QPainter::CompositionMode ModeFor(RasterMode mode) {
  switch (mode) {
    case RasterMode::Xor: return QPainter::RasterOp_SourceXorDestination;
    case RasterMode::Invert: return QPainter::RasterOp_NotDestination;
    case RasterMode::Copy: break;
  }
  return QPainter::CompositionMode_SourceOver;
}

Qt::PenStyle ToQtStyle(PenStyle style) {
  switch (style) {
    case PenStyle::Dot: return Qt::DotLine;
    case PenStyle::Dash: return Qt::DashLine;
    case PenStyle::None: return Qt::NoPen;
    case PenStyle::Solid: break;
  }
  return Qt::SolidLine;
}

QPolygon ToQPolygon(std::span<const Point> points) {
  QPolygon poly;
  poly.reserve(static_cast<qsizetype>(points.size()));
  for (const Point& p : points) poly.append(QPoint(p.x, p.y));
  return poly;
}

QPainterPath ToQPath(const Path& path) {
  QPainterPath out;
  bool has_point = false;
  for (const Path::Element& e : path.elements()) {
    switch (e.op) {
      case Path::Op::MoveTo:
        out.moveTo(e.p[0].x, e.p[0].y);
        has_point = true;
        break;
      case Path::Op::LineTo:
        if (has_point) out.lineTo(e.p[0].x, e.p[0].y);
        break;
      case Path::Op::CubicTo:
        if (has_point) out.cubicTo(e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
        break;
      case Path::Op::Close:
        if (has_point) out.closeSubpath();
        break;
    }
  }
  return out;
}

// The closed pixel span of a horizontal or vertical segment: a one-pixel cosmetic line
// covers both of its ends.
QRect SegmentPixels(Point a, Point b) {
  return QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
}

// Angle of a point as seen from the centre, degrees counter-clockwise from
// three o'clock on the screen.
double ScreenAngle(QPointF centre, Point p) {
  return std::atan2(-(p.y - centre.y()), p.x - centre.x()) * 180.0 / std::numbers::pi;
}

DeviceCaps CapsForLayout(const QPageLayout& layout, int dpi, bool raster) {
  const QRect full = layout.fullRectPixels(dpi);
  const QRect paint = layout.paintRectPixels(dpi);
  DeviceCaps caps;
  caps.width = paint.width();
  caps.height = paint.height();
  caps.dpi_x = dpi;
  caps.dpi_y = dpi;
  caps.physical_width = full.width();
  caps.physical_height = full.height();
  caps.physical_offset_x = paint.x() - full.x();
  caps.physical_offset_y = paint.y() - full.y();
  caps.raster = raster;
  caps.paged = true;
  return caps;
}

}  // namespace

PainterCanvas::PainterCanvas(const FontLibrary& fonts, DeviceCaps caps, bool glyphs_as_paths)
    : fonts_(fonts), caps_(caps), glyphs_as_paths_(glyphs_as_paths) {
  qfont_.setStyleStrategy(QFont::NoAntialias);
}

bool PainterCanvas::BeginPainter(QPaintDevice* device) {
  if (!painter_.begin(device)) return false;
  applied_clip_.reset();
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, false);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
  return true;
}

bool PainterCanvas::EndPainter() {
  if (!painter_.isActive()) return true;
  FlushGlyphs();
  return painter_.end();
}

// Pen, brush, clip and mode are applied before every call, so that a painter
// begun again for a new page draws with the canvas state.
void PainterCanvas::Prepare(bool with_pen, bool with_brush, std::optional<Rgb> ink, std::optional<Rgb> ink2) {
  const bool pen_on = with_pen && pen_.style != PenStyle::None;
  const bool brush_on = with_brush && !brush_.none;
  const std::optional<Rect> clip = TopClip(clips_);
  if (!held_.empty()) {
    auto other = [&](bool on, Rgb c) { return on && c != held_colour_; };
    if (clip != applied_clip_ || other(pen_on, pen_.colour) || other(brush_on, brush_.colour) ||
        other(ink.has_value(), ink.value_or(held_colour_)) || other(ink2.has_value(), ink2.value_or(held_colour_)))
      FlushGlyphs();
  }
  ++calls_;
  if (pen_on) {
    QPen pen(ToQColor(pen_.colour));
    pen.setStyle(ToQtStyle(pen_.style));
    pen.setCosmetic(pen_.cosmetic);
    pen.setWidth(std::max(pen_.width, 1));
    pen.setCapStyle(pen_.cosmetic ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter_.setPen(pen);
  } else {
    painter_.setPen(Qt::NoPen);
  }
  // Fills, text and images paint without the painter's brush: it is left as it is for them.
  if (brush_on) ApplyBrush(brush_.colour);
  else if (with_pen || with_brush) ApplyBrush(std::nullopt);
  painter_.setCompositionMode(ModeFor(mode_));
  if (clip != applied_clip_) {
    if (!clip) painter_.setClipping(false);
    else painter_.setClipRect(QRect(clip->x, clip->y, clip->width, clip->height));
    applied_clip_ = clip;
  }
}

// The painter takes every brush it is given for a change.
void PainterCanvas::ApplyBrush(std::optional<Rgb> colour) {
  const QBrush& now = painter_.brush();
  if (!colour) {
    if (now.style() != Qt::NoBrush) painter_.setBrush(Qt::NoBrush);
    return;
  }
  const QColor c = ToQColor(*colour);
  if (now.style() != Qt::SolidPattern || now.color() != c) painter_.setBrush(c);
}

void PainterCanvas::FillPixels(const QRect& r, Rgb colour) {
  if (caps_.raster) {
    painter_.fillRect(r, ToQColor(colour));
    return;
  }
  // QPainter::fillRect sets pen and brush afresh and back again around every rectangle.
  painter_.setPen(Qt::NoPen);
  ApplyBrush(colour);
  painter_.drawRect(r);
}

void PainterCanvas::FlushGlyphs() {
  if (held_.empty()) return;
  const auto held = std::move(held_);
  held_.clear();
  painter_.setPen(ToQColor(held_colour_));
  for (const HeldGlyphs& h : held) {
    QGlyphRun run;
    run.setRawFont(h.font);
    run.setGlyphIndexes(h.glyphs);
    run.setPositions(h.positions);
    painter_.drawGlyphRun(QPointF(0, 0), run);
  }
}

void PainterCanvas::CoverBox(const QRect& closed, bool solid, Rgb border) {
  if (caps_.raster) return;
  covered_ = Covered{};
  covered_.call = calls_;
  covered_.box = closed;
  covered_.solid = solid;
  covered_.border = border;
}

void PainterCanvas::HoldGlyphs(const QRawFont& font, const QList<quint32>& glyphs, const QList<QPointF>& positions,
                               QPointF offset) {
  auto it = std::find_if(held_.begin(), held_.end(), [&](const HeldGlyphs& h) { return h.font == font; });
  if (it == held_.end()) it = held_.insert(held_.end(), HeldGlyphs{font, {}, {}});
  held_colour_ = text_colour_;
  it->glyphs.append(glyphs);
  for (const QPointF& p : positions) it->positions.append(p + offset);
}

bool PainterCanvas::ThinSolidPen() const {
  if (pen_.style != PenStyle::Solid || pen_.width > 1) return false;
  // On raster devices only a cosmetic pen covers exactly the pixels the fills do.
  return pen_.cosmetic || !caps_.raster;
}

void PainterCanvas::SetPen(const Pen& pen) { pen_ = pen; }
void PainterCanvas::SetBrush(const Brush& brush) { brush_ = brush; }

bool PainterCanvas::SetFont(const FontSpec& font) {
  const FaceChoice choice = SubstituteFace(font.face);
  if (choice.kind == FaceKind::Music) {
    if (!fonts_.MusicFontAvailable()) return false;
    // A positive height is the cell: Bravura's cell is taller than its em,
    // so it is scaled down to keep ascent + descent at the asked height.
    int32_t em = std::abs(font.height);
    if (font.height > 0) {
      const QRawFont ref = fonts_.MusicRawFont(1000.0);
      const qreal cell = ref.ascent() + ref.descent();
      if (cell > 0) em = static_cast<int32_t>(std::lround(font.height * 1000.0 / cell));
    }
    font_ = font;
    music_face_ = true;
    music_em_ = std::max(em, 1);
    return true;
  }
  QFont q(QString::fromStdString(choice.family));
  q.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferOutline));
  q.setHintingPreference(QFont::PreferNoHinting);
  q.setWeight(static_cast<QFont::Weight>(std::clamp(choice.forced_weight != 0 ? choice.forced_weight : font.weight,
                                                    100, 900)));
  q.setItalic(font.italic);
  q.setUnderline(font.underline);
  q.setStrikeOut(font.strike_out);
  int32_t em = std::max(std::abs(font.height), 1);
  q.setPixelSize(em);
  if (font.height > 0) {
    // Cell height asked: find the em whose ascent + descent is that height.
    const QFontMetrics fm(q);
    const int cell = fm.ascent() + fm.descent();
    if (cell > 0 && cell != font.height) {
      em = std::max(1, static_cast<int32_t>(std::lround(double(font.height) * em / cell)));
      q.setPixelSize(em);
    }
  }
  font_ = font;
  music_face_ = false;
  qfont_ = q;
  return true;
}

std::string PainterCanvas::LoadedFamily() const {
  if (music_face_) return {};
  return QFontInfo(qfont_).family().toStdString();
}

bool PainterCanvas::SetRasterMode(RasterMode mode) {
  if (mode != RasterMode::Copy && !caps_.raster) return false;
  mode_ = mode;
  return true;
}

void PainterCanvas::PushClip(const Rect& r) { PushClipRect(clips_, r); }

void PainterCanvas::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
}

std::optional<Rect> PainterCanvas::ClipBox() const { return TopClip(clips_); }

void PainterCanvas::DrawLine(Point from, Point to) {
  if (!Active()) return;
  // A horizontal or vertical line on a vector device is its pixels as one filled rectangle.
  if (!caps_.raster && !glyphs_as_paths_ && (from.x == to.x) != (from.y == to.y) && ThinSolidPen()) {
    Prepare(false, false, pen_.colour);
    FillPixels(SegmentPixels(from, to), pen_.colour);
    return;
  }
  Prepare(true, false);
  painter_.drawLine(from.x, from.y, to.x, to.y);
}

void PainterCanvas::DrawPolyline(std::span<const Point> points) {
  if (!Active() || points.empty()) return;
  if (OutlineCovered(points) || FillRightAngledPolyline(points)) return;
  Prepare(true, false);
  painter_.drawPolyline(ToQPolygon(points));
}

void PainterCanvas::DrawPolygon(std::span<const Point> points) {
  if (!Active() || points.empty()) return;
  if (FillRectPolygon(points)) return;
  Prepare(true, true);
  painter_.drawPolygon(ToQPolygon(points));
  if (!caps_.raster) {
    covered_ = Covered{};
    covered_.call = calls_;
    covered_.polygon.assign(points.begin(), points.end());
    covered_.pen = pen_;
  }
}

// Qt's outline stroker leaves out pixels of shapes that cross the device's edge, so only
// shapes wholly on a raster device take the quick paths. A vector device's edge cuts nothing.
bool PainterCanvas::OnDevice(std::span<const Point> pts) const {
  return !caps_.raster || std::all_of(pts.begin(), pts.end(), [&](Point p) {
    return p.x >= 0 && p.y >= 0 && p.x < caps_.width && p.y < caps_.height;
  });
}

// Bar lines, stems and staff lines reach the canvas as four-point polygons. Filled without
// antialiasing, such a rectangle covers the pixels whose centres lie inside it, and its
// outline in a one-pixel cosmetic pen covers the border pixels of the closed rectangle;
// both are plain rectangle fills. On vector devices they are written as such: one filled
// rectangle where fill and outline are of one colour, without a stroke.
bool PainterCanvas::FillRectPolygon(std::span<const Point> pts) {
  if (glyphs_as_paths_ || mode_ != RasterMode::Copy || pts.size() != 4 || !OnDevice(pts)) return false;
  const bool pen = pen_.style != PenStyle::None;
  if (pen && !ThinSolidPen()) return false;
  const bool along_x = pts[0].y == pts[1].y && pts[1].x == pts[2].x && pts[2].y == pts[3].y && pts[3].x == pts[0].x;
  const bool along_y = pts[0].x == pts[1].x && pts[1].y == pts[2].y && pts[2].x == pts[3].x && pts[3].y == pts[0].y;
  if (!along_x && !along_y) return false;
  const int32_t x0 = std::min(pts[0].x, pts[2].x), x1 = std::max(pts[0].x, pts[2].x);
  const int32_t y0 = std::min(pts[0].y, pts[2].y), y1 = std::max(pts[0].y, pts[2].y);
  const QRect closed(QPoint(x0, y0), QPoint(x1, y1));
  if (x0 == x1 || y0 == y1) {
    // A box of no width or height fills nothing; its outline is the one line.
    if (!pen || (x0 == x1 && y0 == y1)) return false;
    Prepare(false, false, pen_.colour);
    FillPixels(closed, pen_.colour);
    CoverBox(closed, true, pen_.colour);
    return true;
  }
  const bool fill = !brush_.none;
  Prepare(false, false, pen ? std::optional<Rgb>(pen_.colour) : std::nullopt,
          fill ? std::optional<Rgb>(brush_.colour) : std::nullopt);
  if (!caps_.raster && pen && fill) {
    FillPixels(closed, pen_.colour);
    if (brush_.colour != pen_.colour && x1 - x0 > 1 && y1 - y0 > 1)
      FillPixels(QRect(x0 + 1, y0 + 1, x1 - x0 - 1, y1 - y0 - 1), brush_.colour);
    CoverBox(closed, brush_.colour == pen_.colour, pen_.colour);
    return true;
  }
  if (fill) FillPixels(QRect(x0, y0, x1 - x0, y1 - y0), brush_.colour);
  if (pen) {
    FillPixels(QRect(x0, y0, x1 - x0 + 1, 1), pen_.colour);
    FillPixels(QRect(x0, y1, x1 - x0 + 1, 1), pen_.colour);
    FillPixels(QRect(x0, y0 + 1, 1, y1 - y0 - 1), pen_.colour);
    FillPixels(QRect(x1, y0 + 1, 1, y1 - y0 - 1), pen_.colour);
    CoverBox(closed, false, pen_.colour);
  }
  return true;
}

// An outline of the shape just drawn on a vector device, under the same clip: a polygon's
// points in its pen (the closed outline covers the open one), or segments on the border of the
// rectangle just filled (or inside it where it is of one colour).
bool PainterCanvas::OutlineCovered(std::span<const Point> pts) const {
  if (caps_.raster || covered_.call != calls_ || pts.size() < 2 || TopClip(clips_) != applied_clip_) return false;
  if (!covered_.polygon.empty())
    return covered_.pen == pen_ && std::equal(pts.begin(), pts.end(), covered_.polygon.begin(), covered_.polygon.end());
  if (covered_.border != pen_.colour || !ThinSolidPen()) return false;
  const QRect& b = covered_.box;
  for (size_t i = 1; i < pts.size(); ++i) {
    if (pts[i].x != pts[i - 1].x && pts[i].y != pts[i - 1].y) return false;
    const QRect seg = SegmentPixels(pts[i - 1], pts[i]);
    const bool on_border = seg.right() == b.left() || seg.left() == b.right() || seg.bottom() == b.top() ||
                           seg.top() == b.bottom();
    if (!b.contains(seg) || !(covered_.solid || on_border)) return false;
  }
  return true;
}

// An open outline of horizontal and vertical segments in a one-pixel cosmetic pen: the
// union of each segment's pixel span, which in copy mode is the same whatever the order.
bool PainterCanvas::FillRightAngledPolyline(std::span<const Point> pts) {
  if (glyphs_as_paths_ || mode_ != RasterMode::Copy || pts.size() < 2 || (caps_.raster && pts.size() > 16) ||
      !OnDevice(pts) || !ThinSolidPen())
    return false;
  for (size_t i = 1; i < pts.size(); ++i) {
    const bool horizontal = pts[i].y == pts[i - 1].y, vertical = pts[i].x == pts[i - 1].x;
    // Slanted, or of no length: Qt's stroker then sometimes leaves out the last pixel.
    if (horizontal == vertical) return false;
  }
  Prepare(false, false, pen_.colour);
  for (size_t i = 1; i < pts.size(); ++i) FillPixels(SegmentPixels(pts[i - 1], pts[i]), pen_.colour);
  return true;
}

void PainterCanvas::FillRect(const Rect& r, Rgb colour) {
  if (!Active() || r.Empty()) return;
  Prepare(false, false, colour);
  FillPixels(QRect(r.x, r.y, r.width, r.height), colour);
}

void PainterCanvas::DrawRectangle(const Rect& r) {
  if (!Active() || r.Empty()) return;
  Prepare(true, true);
  // The outline lies inside the rectangle, so the shape covers exactly its pixels.
  painter_.drawRect(QRect(r.x, r.y, r.width - 1, r.height - 1));
}

void PainterCanvas::DrawEllipse(const Rect& box) {
  if (!Active() || box.Empty()) return;
  Prepare(true, true);
  // A polygon through pixel positions on the ellipse, so that fill and
  // outline keep inside the box as with every other shape.
  const double cx = box.x + (box.width - 1) / 2.0, cy = box.y + (box.height - 1) / 2.0;
  const double rx = (box.width - 1) / 2.0, ry = (box.height - 1) / 2.0;
  const int n = std::clamp(4 * std::max(box.width, box.height), 8, 1440);
  QPolygon poly;
  poly.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    poly.append(QPoint(static_cast<int>(std::lround(cx + rx * std::cos(a))),
                       static_cast<int>(std::lround(cy + ry * std::sin(a)))));
  }
  painter_.drawPolygon(poly);
}

void PainterCanvas::DrawArc(const Rect& box, Point start, Point end) {
  if (!Active() || box.Empty()) return;
  Prepare(true, false);
  const QRect q(box.x, box.y, box.width - 1, box.height - 1);
  const QPointF centre = QRectF(q).center();
  const double a0 = ScreenAngle(centre, start);
  double span = ScreenAngle(centre, end) - a0;
  while (span <= 0) span += 360.0;
  painter_.drawArc(q, static_cast<int>(std::lround(a0 * 16)), static_cast<int>(std::lround(span * 16)));
}

void PainterCanvas::DrawShapePath(const Path& path, bool stroke, bool fill) {
  if (!Active() || path.empty()) return;
  Prepare(stroke, fill);
  painter_.drawPath(ToQPath(path));
}

void PainterCanvas::FillPath(const Path& path) { DrawShapePath(path, false, true); }
void PainterCanvas::StrokePath(const Path& path) { DrawShapePath(path, true, false); }
void PainterCanvas::StrokeAndFillPath(const Path& path) { DrawShapePath(path, true, true); }

bool PainterCanvas::InvertRect(const Rect& r) {
  if (!caps_.raster) return false;
  if (!Active() || r.Empty()) return true;
  const RasterMode saved = mode_;
  mode_ = RasterMode::Invert;
  Prepare(false, false);
  painter_.fillRect(QRect(r.x, r.y, r.width, r.height), Qt::white);
  mode_ = saved;
  return true;
}

const QRawFont& PainterCanvas::RawFont(int32_t em_pixels) const {
  auto it = raw_fonts_.find(em_pixels);
  if (it == raw_fonts_.end()) {
    if (raw_fonts_.size() > 64) raw_fonts_.clear();  // zoom changes; keep the cache small
    it = raw_fonts_.emplace(em_pixels, fonts_.MusicRawFont(em_pixels)).first;
  }
  return it->second;
}

namespace {
// The family under which the music font file is known to the font database, registered once
// per file; empty when it cannot be.
QString RegisteredMusicFamily(const std::string& path) {
  static std::map<std::string, QString> families;
  auto it = families.find(path);
  if (it == families.end()) {
    QString family;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id >= 0) {
      const QStringList names = QFontDatabase::applicationFontFamilies(id);
      if (!names.isEmpty()) family = names.front();
    }
    it = families.emplace(path, family).first;
  }
  return it->second;
}
}  // namespace

// A font engine loaded from memory has no file, and Qt's PDF writer draws the glyphs of such
// a font as outlines. The same font taken from the font database is backed by its file, so
// the writer embeds a subset of it and writes the glyphs as text.
const QRawFont& PainterCanvas::EmbeddableMusicFont(int32_t em_pixels) const {
  auto it = file_fonts_.find(em_pixels);
  if (it != file_fonts_.end()) return it->second;
  QRawFont raw;
  const QString family = RegisteredMusicFamily(fonts_.music_font_path());
  if (!family.isEmpty()) {
    QFont f(family);
    f.setPixelSize(em_pixels);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::NoFontMerging);
    raw = QRawFont::fromFont(f);
    // Only the very font: same family and the same glyphs for a probe of symbols.
    const QRawFont& ref = RawFont(em_pixels);
    const QString probe = QString::fromUtf16(u"\uE050\uE062\uE0A4\uE4E5\uE262");
    if (!raw.isValid() || raw.familyName() != ref.familyName() ||
        raw.glyphIndexesForString(probe) != ref.glyphIndexesForString(probe))
      raw = QRawFont();
  }
  if (file_fonts_.size() > 64) file_fonts_.clear();
  return file_fonts_.emplace(em_pixels, raw).first->second;
}

namespace {
// Bounds of the glyph caches; past them a cache starts afresh.
constexpr size_t kMaxRuns = 4096;
constexpr size_t kMaxMasks = 2048;
constexpr qint64 kMaxMaskPixels = 1 << 20;  // larger runs are filled as outlines every time
}  // namespace

const PainterCanvas::GlyphRun* PainterCanvas::ShapeMusic(std::u16string_view code_points, int32_t em_pixels) const {
  if (!fonts_.MusicFontAvailable() || em_pixels <= 0) return nullptr;
  RunKey key{em_pixels, std::u16string(code_points)};
  if (auto it = runs_.find(key); it != runs_.end()) return &it->second;
  GlyphRun run;
  run.font = RawFont(em_pixels);
  if (!run.font.isValid()) return nullptr;
  const QList<quint32> all = run.font.glyphIndexesForString(ToQString(code_points));
  QList<quint32> kept;
  for (quint32 g : all)
    if (g != 0) kept.append(g);  // never the missing-glyph box
  const QList<QPointF> advances = run.font.advancesForGlyphIndexes(kept);
  // Font outlines are filled by the non-zero rule: glyphs of one run that overlap (the
  // wiggles of an arpeggio segment) and contours that overlap inside a glyph stay filled.
  run.outline.setFillRule(Qt::WindingFill);
  qreal x = 0;
  for (qsizetype i = 0; i < kept.size(); ++i) {
    run.glyphs.append(kept[i]);
    run.positions.append(QPointF(x, 0));
    run.outline.addPath(run.font.pathForGlyph(kept[i]).translated(run.positions.back()));
    run.ink |= run.font.boundingRect(kept[i]).translated(run.positions.back());
    x += i < advances.size() ? advances[i].x() : 0;
  }
  run.advance = x;
  if (runs_.size() >= kMaxRuns) runs_.clear();
  return &runs_.emplace(std::move(key), std::move(run)).first->second;
}

const PainterCanvas::GlyphMask& PainterCanvas::MaskFor(const GlyphRun& run, std::u16string_view code_points,
                                                       int32_t em_pixels, int quarter_turns) {
  const QColor colour = ToQColor(text_colour_);
  MaskKey key{em_pixels, quarter_turns, static_cast<uint32_t>(colour.rgb()), std::u16string(code_points)};
  if (auto it = masks_.find(key); it != masks_.end()) return it->second;
  QPainterPath shape = run.outline;
  if (quarter_turns != 0) shape = QTransform().rotate(-90.0 * quarter_turns).map(shape);
  // A margin round the outline's box, so that no covered pixel falls outside the image.
  const QRect box = shape.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
  GlyphMask mask;
  if (qint64{box.width()} * box.height() <= kMaxMaskPixels) {
    mask.offset = box.topLeft();
    mask.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    mask.image.fill(Qt::transparent);
    QPainter p(&mask.image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(-box.topLeft());
    p.fillPath(shape, colour);
  }
  if (masks_.size() >= kMaxMasks) masks_.clear();
  return masks_.emplace(std::move(key), std::move(mask)).first->second;
}

void PainterCanvas::DrawRun(const GlyphRun& run, std::u16string_view code_points, int32_t em_pixels, QPoint origin,
                            int quarter_turns) {
  if (run.glyphs.isEmpty()) return;
  Prepare(false, false, text_colour_);
  const int turns = quarter_turns % 4;
  // On raster devices in copy mode the outline covers the same pixels wherever it is moved
  // by whole pixels, so it is rasterised once and then blitted: opaque pixels over, the
  // transparent ones leave the page as it is.
  if (caps_.raster && !glyphs_as_paths_ && mode_ == RasterMode::Copy) {
    const GlyphMask& mask = MaskFor(run, code_points, em_pixels, turns);
    if (!mask.image.isNull()) {
      painter_.drawImage(origin + mask.offset, mask.image);
      return;
    }
  }
  if (HoldsGlyphs()) {
    // Text of the music font. Unturned runs are placed by their origin alone and held, so
    // that the symbols of one size and colour go out as one text object.
    const QRawFont& embeddable = EmbeddableMusicFont(em_pixels);
    if (turns == 0) {
      HoldGlyphs(embeddable.isValid() ? embeddable : run.font, run.glyphs, run.positions, QPointF(origin));
      return;
    }
    QGlyphRun glyphs;
    glyphs.setRawFont(embeddable.isValid() ? embeddable : run.font);
    glyphs.setGlyphIndexes(run.glyphs);
    glyphs.setPositions(run.positions);
    painter_.setPen(ToQColor(text_colour_));
    painter_.save();
    painter_.translate(origin);
    painter_.rotate(-90.0 * turns);
    painter_.drawGlyphRun(QPointF(0, 0), glyphs);
    painter_.restore();
    return;
  }
  // Outlines: exact on raster devices and real paths in the vector copy.
  painter_.save();
  painter_.translate(origin);
  if (turns != 0) painter_.rotate(-90.0 * turns);
  // Smoothed glyphs only where a second drawing need not remove them.
  painter_.setRenderHint(QPainter::Antialiasing, caps_.raster && mode_ == RasterMode::Copy);
  painter_.fillPath(run.outline, ToQColor(text_colour_));
  painter_.restore();
}

bool PainterCanvas::DrawMusicGlyphs(Point origin, std::u16string_view code_points, int32_t em_pixels,
                                    int quarter_turns) {
  const GlyphRun* run = ShapeMusic(code_points, em_pixels);
  if (!run) return false;
  if (Active()) DrawRun(*run, code_points, em_pixels, QPoint(origin.x, origin.y), quarter_turns);
  return true;
}

std::optional<MusicGlyphExtent> PainterCanvas::MeasureMusicGlyphs(std::u16string_view code_points,
                                                                  int32_t em_pixels) const {
  const GlyphRun* run = ShapeMusic(code_points, em_pixels);
  if (!run) return std::nullopt;
  const QRect box = run->ink.toAlignedRect();
  return MusicGlyphExtent{static_cast<int32_t>(std::lround(run->advance)),
                          Rect{box.x(), box.y(), box.width(), box.height()}};
}

TextMetrics PainterCanvas::GetTextMetrics() const {
  TextMetrics m;
  if (music_face_) {
    const QRawFont& f = RawFont(music_em_);
    m.ascent = static_cast<int32_t>(std::lround(f.ascent()));
    m.descent = static_cast<int32_t>(std::lround(f.descent()));
    m.height = m.ascent + m.descent;
    m.internal_leading = std::max(0, m.height - music_em_);
    m.average_width = static_cast<int32_t>(std::lround(f.averageCharWidth()));
    return m;
  }
  const QFontMetrics fm(qfont_);
  m.ascent = fm.ascent();
  m.descent = fm.descent();
  m.height = m.ascent + m.descent;
  m.internal_leading = std::max(0, m.height - qfont_.pixelSize());
  m.average_width = fm.averageCharWidth();
  return m;
}

TextExtent PainterCanvas::MeasureText(std::u16string_view text) const {
  const TextMetrics m = GetTextMetrics();
  if (music_face_) {
    const GlyphRun* run = ShapeMusic(text, music_em_);
    return {run ? static_cast<int32_t>(std::lround(run->advance)) : 0, m.height};
  }
  return {QFontMetrics(qfont_).horizontalAdvance(ToQString(text)), m.height};
}

void PainterCanvas::DrawText(int32_t x, int32_t y, std::u16string_view text) {
  if (!Active() || text.empty()) return;
  const TextMetrics m = GetTextMetrics();
  if (music_face_) {
    if (const GlyphRun* run = ShapeMusic(text, music_em_)) DrawRun(*run, text, music_em_, QPoint(x, y + m.ascent), 0);
    return;
  }
  Prepare(false, false, text_colour_);
  // Smoothed text in copy mode; hard pixels in the inverting modes, which must undo exactly.
  const bool smooth = mode_ == RasterMode::Copy;
  QFont f = qfont_;
  f.setStyleStrategy(QFont::StyleStrategy((smooth ? QFont::PreferAntialias : QFont::NoAntialias) | QFont::PreferOutline));
  const QPoint baseline(x, y + m.ascent);
  if (HoldsGlyphs() && !f.underline() && !f.strikeOut()) {
    // The string's glyphs as the painter places them, held with the others of its colour.
    QTextLayout layout(ToQString(text), f);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid()) {
      for (const QGlyphRun& run : layout.glyphRuns())
        HoldGlyphs(run.rawFont(), run.glyphIndexes(), run.positions(), QPointF(baseline) - QPointF(0, line.ascent()));
      return;
    }
  }
  painter_.setPen(ToQColor(text_colour_));
  painter_.setRenderHint(QPainter::TextAntialiasing, smooth);
  painter_.setFont(f);
  painter_.drawText(baseline, ToQString(text));
  painter_.setRenderHint(QPainter::TextAntialiasing, false);
}

bool PainterCanvas::Blit(const Bitmap& image, const Rect& src, Point dest, BlitOp op) {
  if (!image.Valid() || (op != BlitOp::Copy && !caps_.raster)) return false;
  if (!Active()) return true;
  const Rect part = IntersectRects(src, Rect{0, 0, image.width, image.height});
  if (part.Empty()) return true;
  const QImage q(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                 image.width * 4, QImage::Format_RGB32);
  FlushGlyphs();  // an image is of every colour
  Prepare(false, false);
  switch (op) {
    case BlitOp::Copy: painter_.setCompositionMode(QPainter::CompositionMode_Source); break;
    case BlitOp::And: painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case BlitOp::Xor: painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
  }
  painter_.drawImage(QPoint(dest.x + part.x - src.x, dest.y + part.y - src.y), q,
                     QRect(part.x, part.y, part.width, part.height));
  return true;
}

// --- ImageCanvas -------------------------------------------------------------

namespace {
DeviceCaps ScreenCaps(int32_t width, int32_t height) {
  DeviceCaps caps;
  caps.width = caps.physical_width = std::max(width, 1);
  caps.height = caps.physical_height = std::max(height, 1);
  return caps;
}
}  // namespace

ImageCanvas::ImageCanvas(int32_t width, int32_t height, const FontLibrary& fonts, Rgb background)
    : PainterCanvas(fonts, ScreenCaps(width, height), false),
      image_(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32) {
  image_.fill(ToQColor(background));
  started_ = BeginPainter(&image_);
}

ImageCanvas::~ImageCanvas() { EndPainter(); }

bool ImageCanvas::SavePng(const std::string& path, std::string* error) const {
  AtomicFileDevice file(path);
  const bool ok = file.open(QIODevice::WriteOnly) && image_.save(&file, "PNG") && file.Commit();
  if (!ok && error) *error = file.Error();
  return ok;
}

// --- PdfCanvas -----------------------------------------------------------------

namespace {
QPageLayout NoMargins(const QPageSize& page) {
  return QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}
}  // namespace

PdfCanvas::PdfCanvas(const std::string& path, const QPageSize& page, int dpi, const FontLibrary& fonts,
                     const std::string& title)
    : PainterCanvas(fonts, CapsForLayout(NoMargins(page), std::max(dpi, 1), false), false),
      file_(path),
      writer_(&page_) {
  // The PDF writer does not open a device it is given; a file that cannot be started fails
  // the first page.
  failed_ = !file_.open(QIODevice::WriteOnly) || !page_.open(QIODevice::WriteOnly);
  writer_.setResolution(std::max(dpi, 1));
  writer_.setPageLayout(NoMargins(page));
  writer_.setTitle(QString::fromStdString(title));
  writer_.setCreator("MelodarView");
}

PdfCanvas::~PdfCanvas() { EndPainter(); }

bool PdfCanvas::BeginPage() {
  if (failed_) return false;
  FlushGlyphs();
  bool ok = pages_ == 0 ? BeginPainter(&writer_) : writer_.newPage();
  if (!ok) failed_ = true;
  else ++pages_;
  return ok;
}

bool PdfCanvas::EndPage() {
  FlushGlyphs();
  return !failed_;
}

bool PdfCanvas::Finish() {
  if (!file_.isOpen()) return false;
  if (pages_ == 0) {
    // A document of no pages still gets a valid (one blank page) file.
    if (!BeginPainter(&writer_)) return false;
  }
  if (!EndPainter() || failed_) return false;
  const QByteArray& bytes = page_.data();
  const std::string_view pdf(bytes.constData(), static_cast<size_t>(bytes.size()));
  // A layout the pass does not know is written as Qt made it.
  const std::string text = TagSubsetBaseFonts(pdf).value_or(std::string(pdf));
  return file_.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
         file_.Commit();
}

// --- PrinterCanvas -------------------------------------------------------------

PrinterCanvas::PrinterCanvas(QPrinter& printer, const FontLibrary& fonts)
    : PainterCanvas(fonts, CapsForLayout(printer.pageLayout(), printer.resolution(), false), false),
      printer_(printer) {}

PrinterCanvas::~PrinterCanvas() { EndPainter(); }

bool PrinterCanvas::BeginPage() {
  if (failed_) return false;
  FlushGlyphs();
  const bool ok = pages_ == 0 ? BeginPainter(&printer_) : printer_.newPage();
  if (!ok) failed_ = true;
  else ++pages_;
  return ok;
}

bool PrinterCanvas::EndPage() {
  FlushGlyphs();
  return !failed_ && printer_.printerState() != QPrinter::Error;
}

bool PrinterCanvas::Finish() {
  const bool ended = EndPainter();
  return ended && !failed_ && pages_ > 0 && printer_.printerState() != QPrinter::Error &&
         printer_.printerState() != QPrinter::Aborted;
}

// --- SvgCanvas -------------------------------------------------------------------

SvgCanvas::SvgCanvas(const std::string& path, int32_t width, int32_t height, int dpi, const FontLibrary& fonts,
                     const std::string& title)
    : PainterCanvas(fonts, [&] {
        DeviceCaps caps = ScreenCaps(width, height);
        caps.dpi_x = caps.dpi_y = std::max(dpi, 1);
        caps.raster = false;
        return caps;
      }(), true),
      file_(path) {
  const QSize size(std::max(width, 1), std::max(height, 1));
  generator_.setOutputDevice(&page_);
  generator_.setSize(size);
  generator_.setViewBox(QRect(QPoint(0, 0), size));
  generator_.setResolution(std::max(dpi, 1));
  generator_.setTitle(QString::fromStdString(title));
  // The file is started first, so that an unwritable place is refused before anything is drawn.
  started_ = file_.open(QIODevice::WriteOnly) && page_.open(QIODevice::WriteOnly) && BeginPainter(&generator_);
}

SvgCanvas::~SvgCanvas() { EndPainter(); }

bool SvgCanvas::Finish() {
  if (!started_ || !EndPainter()) return false;
  const QByteArray& text = page_.data();
  const std::string shared = ShareRepeatedPaths(std::string_view(text.constData(), static_cast<size_t>(text.size())));
  return file_.write(shared.data(), static_cast<qint64>(shared.size())) == static_cast<qint64>(shared.size()) &&
         file_.Commit();
}

// --- bitmaps ---------------------------------------------------------------------

Bitmap BitmapFromImage(const QImage& image) {
  Bitmap out;
  if (image.isNull()) return out;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  out.width = rgb.width();
  out.height = rgb.height();
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
    std::copy(row, row + out.width, out.pixels.begin() + static_cast<ptrdiff_t>(y) * out.width);
  }
  return out;
}

std::optional<Bitmap> LoadBitmap(const std::string& path) {
  QImage image;
  if (!image.load(QString::fromStdString(path))) return std::nullopt;
  Bitmap b = BitmapFromImage(image);
  if (!b.Valid()) return std::nullopt;
  return b;
}

}  // namespace melodar::platform
