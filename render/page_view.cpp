/*
 * Paints the score on screen, either as a scaled sheet on a coloured surround or on a plain white
 * area, and prints ranges of pages. The painters and the print loop send the score through a fresh
 * DrawPass over the shared ViewState, which holds the page, zoom and geometry. The sheet painter
 * leaves a rectangle in PageTurnCorner, and the click handler tests against it later. Printing
 * borrows the same ViewState: it lays out for the target, selects and draws one page at a time,
 * then puts the state back.
 */
#include "render/page_view.h"

#include <algorithm>
#include <array>

#include "core/doc/header_blocks.h"
#include "render/draw_pass.h"
#include "render/pagination.h"
#include "render/units.h"
#include "render/view_geometry.h"

namespace melodar::render {

using platform::Canvas;
using platform::Point;
using platform::Rect;
using platform::Rgb;

namespace {

constexpr Rgb kSurround{128, 0, 0};
constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kBlackRgb{0, 0, 0};
constexpr std::string_view kPageNumberFace = "ＭＳ Ｐ明朝";
// In pixels and independent of the zoom. Painting and click testing both rely on it, so the fold
// that is drawn and the fold that reacts stay the same size.
constexpr int32_t kCornerSize = 16;

// Restores pen, brush, font and text colour when a drawing step ends.
class SavedState {
 public:
  // Must be built before the first change to the canvas, because it captures the state at that
  // moment. It keeps a reference, so the canvas has to outlive it.
  explicit SavedState(Canvas& c)
      : c_(c), pen_(c.GetPen()), brush_(c.GetBrush()), font_(c.GetFont()), text_(c.GetTextColour()) {}
  ~SavedState() {
    c_.SetPen(pen_);
    c_.SetBrush(brush_);
    // An empty face means the canvas had no font to go back to, so the one set last stays
    // selected.
    if (!font_.face.empty()) c_.SetFont(font_);
    c_.SetTextColour(text_);
  }

 private:
  Canvas& c_;
  platform::Pen pen_;
  platform::Brush brush_;
  platform::FontSpec font_;
  Rgb text_;
};

// Resets pen, brush and text colour to black. No font is chosen here; each text step sets its own.
void SelectDrawingState(Canvas& c) {
  c.SetPen(platform::Pen{kBlackRgb, 1, true});
  c.SetBrush(platform::Brush{kBlackRgb, false});
  c.SetTextColour(kBlackRgb);
}

// The face name goes through the document decoder and then to UTF-8. The height comes from the
// caller, already in pixels, because the record's own height is in layout units.
platform::FontSpec FontFromRecord(const PaintInputs& in, const doc::FontRecord& r, int32_t height) {
  const auto face = r.FaceBytes();
  platform::FontSpec f;
  f.face = platform::Utf16ToUtf8(in.decode(std::string_view(reinterpret_cast<const char*>(face.data()), face.size())));
  f.height = height;
  f.weight = r.Weight();
  f.italic = r.italic != 0;
  f.underline = r.underline != 0;
  f.strike_out = r.strike_out != 0;
  return f;
}

// A 40-byte text of the document up to its first zero byte.
std::string_view TextField(const doc::Document& doc, doc::Pos at, uint32_t size) {
  const auto image = doc.Image();
  // An offset past the end of a short image gives an empty text, and the next line cuts a field
  // that would run over the end.
  if (at >= image.size()) return {};
  const size_t n = std::min<size_t>(size, image.size() - at);
  const auto* p = reinterpret_cast<const char*>(image.data() + at);
  // Without a zero byte, find returns p + n and the whole field is used. The result is a view, not
  // a copy.
  return std::string_view(p, std::find(p, p + n, '\0') - p);
}

// Keeps two-byte characters whole, since the decoder needs both bytes. A text with nothing to show
// becomes an empty string, which callers test before drawing.
std::u16string DisplayText(const PaintInputs& in, std::string_view raw) {
  const auto shown = MakeHeaderDisplayText(raw, true);
  return shown ? in.decode(*shown) : std::u16string();
}

void GlyphsAtZoom(Canvas& canvas, GlyphMetricTable& glyphs, int32_t zoom) {
  // Repaints at an unchanged zoom reuse the table; it is built again only when it is invalid or
  // belongs to another zoom.
  if (!glyphs.valid() || glyphs.zoom() != zoom) glyphs.Build(canvas, zoom);
}

void RunDrawScore(const PaintInputs& in, ViewState& view, Canvas& canvas, const GlyphMetricTable& glyphs) {
  DrawPass pass(DrawInputs{in.doc, canvas, glyphs, in.settings.Header()}, view);
  pass.DrawScore();
}

}  // namespace

std::u16string DecodeAsciiOnly(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // The loop variable must be unsigned: as a signed char, a byte from 0x80 up would be negative
  // and pass for ASCII. Bytes are treated singly, so the pair 83 41 becomes U+FFFD followed by
  // "A".
  for (unsigned char c : bytes) out.push_back(c < 0x80 ? char16_t{c} : u'\uFFFD');
  return out;
}

// True for 0x0E and for the Shift-JIS lead bytes. The gap from 0xA0 to 0xDF holds the one-byte
// half-width katakana, which must not swallow the byte after them.
bool IsTwoByteUnit(uint8_t b) { return b == 0x0E || (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Walks the text unit by unit, so a second byte is never mistaken for a lead byte. The bytes 41 0E
// 42 82 A0 give 41 7F 82 A0 with a Japanese font and 41 42 7F without one.
std::optional<std::string> MakeHeaderDisplayText(std::string_view text, bool japanese_font) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b == 0) break;
    if (!IsTwoByteUnit(b)) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    if (i + 1 >= text.size() || text[i + 1] == '\0') break;  // a lead byte without its pair
    // Steps over the second byte here, so the loop's own increment lands on the next unit.
    const char second = text[++i];
    if (b == 0x0E) {
      out.push_back(japanese_font ? '\x7F' : second);
    } else if (japanese_font) {
      out.push_back(static_cast<char>(b));
      out.push_back(second);
    } else {
      out.push_back('\x7F');
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<ClippedRect> ClipRectToClient(const Rect& r, int32_t cw, int32_t ch, int32_t src_x, int32_t src_y) {
  // The edges are 64-bit because x + width can exceed the 32-bit range.
  int64_t x0 = r.x, y0 = r.y, x1 = int64_t{r.x} + r.width, y1 = int64_t{r.y} + r.height;
  if (x0 < 0) {
    // x0 is negative here, so subtracting it moves the source right by the part cut off. With x =
    // -5, width 20, a client 10 wide and src_x 3, the result starts at 0, is 10 wide and has src_x
    // 8.
    src_x = Wrap32(int64_t{src_x} - x0);
    x0 = 0;
  }
  if (y0 < 0) {
    src_y = Wrap32(int64_t{src_y} - y0);
    y0 = 0;
  }
  x1 = std::min<int64_t>(x1, cw);
  y1 = std::min<int64_t>(y1, ch);
  if (x1 - x0 < 1 || y1 - y0 < 1) return std::nullopt;
  return ClippedRect{Rect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                          static_cast<int32_t>(y1 - y0)},
                     src_x, src_y};
}

// Appears on page 1 only, and a nonzero title switch drops the credits along with the title. A
// title without height, text or font is skipped on its own, and the credits are still drawn.
void DrawTitleBlock(const PaintInputs& in, const ViewState& view, Canvas& canvas) {
  if (view.current_page != 1 || in.settings.Print().title_switch != 0) return;
  const PageGeometry& g = view.page;
  const doc::FontRecord rec = doc::GetTitleFont(in.doc);
  const int32_t h = UnitsToPixels(view, Wrap32(int64_t{rec.height} * 1000));
  if (h > 0) {
    SavedState saved(canvas);
    // Subtracting h puts the title just above the top margin line, which is where the credits
    // begin.
    const int32_t y = MarginUnitsToPixels(view, view.top_margin) + g.outer_gap_y + g.unprintable_top - view.scroll_y - h;
    const std::u16string text = DisplayText(in, TextField(in.doc, doc::kTitleOffset, doc::kTitleSize));
    if (!text.empty() && canvas.SetFont(FontFromRecord(in, rec, h))) {
      canvas.SetTextColour(kBlackRgb);
      const int32_t w = canvas.MeasureText(text).width;
      canvas.DrawText(g.printable_width / 2 - w / 2 + g.outer_gap_x + g.unprintable_left - view.scroll_x, y, text);
    }
  }
  DrawCredits(in, view, canvas);
}

// Stacks lyricist, composer and arranger downwards from the top margin, each ending at the right
// indent.
void DrawCredits(const PaintInputs& in, const ViewState& view, Canvas& canvas) {
  const PageGeometry& g = view.page;
  const doc::FontRecord rec = doc::GetCreditsFont(in.doc);
  const int32_t h = UnitsToPixels(view, Wrap32(int64_t{rec.height} * 1000));
  if (h <= 0) return;
  SavedState saved(canvas);
  if (!canvas.SetFont(FontFromRecord(in, rec, h))) return;
  canvas.SetTextColour(kBlackRgb);
  int32_t y = MarginUnitsToPixels(view, view.top_margin) + g.outer_gap_y + g.unprintable_top - view.scroll_y;
  const int32_t right = g.outer_gap_x + g.unprintable_left + g.printable_width -
                        MarginUnitsToPixels(view, view.right_indent) - view.scroll_x;
  for (const auto& block : {doc::GetLyricistText(in.doc), doc::GetComposerText(in.doc), doc::GetArrangerText(in.doc)}) {
    const std::u16string text = block ? DisplayText(in, TextField(in.doc, block->data, doc::kCreditTextSize)) : u"";
    const int32_t w = canvas.MeasureText(text).width;
    if (!text.empty()) canvas.DrawText(right - w, y, text);
    // Moves down even when a text is empty, so each credit keeps its row: without a lyricist the
    // composer still stands on the second line.
    y += h;
  }
}

void DrawPageNumber(const PaintInputs& in, const ViewState& view, Canvas& canvas) {
  if (in.settings.Print().page_number_switch == 1) return;
  const PageGeometry& g = view.page;
  const int32_t h = MarginUnitsToPixels(view, 16000);
  if (h <= 0) return;
  SavedState saved(canvas);
  if (!canvas.SetFont(platform::FontSpec{std::string(kPageNumberFace), h, 400})) return;
  canvas.SetTextColour(kBlackRgb);
  // The clamp keeps the text to four digits at most. The digits are ASCII, so the next line can
  // widen them one by one to UTF-16.
  const std::string digits = std::to_string(std::clamp(view.current_page, 0, 9999));
  const std::u16string text(digits.begin(), digits.end());
  const int32_t w = canvas.MeasureText(text).width;
  const int32_t centre = g.outer_gap_x + g.unprintable_left + g.printable_width / 2 - view.scroll_x;
  // The number's top edge lies 32000 margin units above the bottom of the printable area, and the
  // text is 16000 units high.
  const int32_t top = g.outer_gap_y + g.unprintable_top + g.printable_height - MarginUnitsToPixels(view, 32000) -
                      view.scroll_y;
  canvas.DrawText(centre - w / 2, top, text);
}

// Paints from back to front: surround, shadow, paper, fold, then the page's contents. Later fills
// cover the overlaps of earlier ones, so the order matters.
void PaintPageView(const PaintInputs& in, ViewState& view, Canvas& canvas, GlyphMetricTable& glyphs,
                   PageTurnCorner& corner) {
  SavedState saved(canvas);
  SelectDrawingState(canvas);
  GlyphsAtZoom(canvas, glyphs, view.zoom);
  const PageGeometry& g = view.page;
  const int32_t f = in.preview_scale;
  const int32_t cw = view.client_width, ch = view.client_height;
  const int32_t paper_w = PreviewScale(f, in.printer.physical_width);
  const int32_t paper_h = PreviewScale(f, in.printer.physical_height);
  const Rect paper{g.outer_gap_x - view.scroll_x, g.outer_gap_y - view.scroll_y, paper_w, paper_h};
  auto fill = [&](Rect r, Rgb colour) {
    // Bands wholly outside the client area are dropped, and partly visible ones are cut to it.
    if (auto c = ClipRectToClient(r, cw, ch)) canvas.FillRect(c->rect, colour);
  };
  // The surround: four bands over the page extent or the client area, whichever is larger.
  const int32_t extent_w = std::max(2 * g.outer_gap_x + paper_w, cw);
  const int32_t extent_h = std::max(2 * g.outer_gap_y + paper_h, ch);
  fill({-view.scroll_x, -view.scroll_y, g.outer_gap_x, extent_h}, kSurround);
  fill({-view.scroll_x, -view.scroll_y, extent_w, g.outer_gap_y}, kSurround);
  fill({paper.Right(), -view.scroll_y, extent_w, extent_h}, kSurround);
  fill({-view.scroll_x, paper.Bottom(), extent_w, extent_h}, kSurround);
  // The shadow right of and below the sheet.
  fill({paper.Right(), paper.y + g.unprintable_top, PreviewScale(f, in.printer.physical_offset_x), paper_h}, kBlackRgb);
  fill({paper.x + g.unprintable_left, paper.Bottom(), paper_w, PreviewScale(f, in.printer.physical_offset_y)}, kBlackRgb);
  fill(paper, kPaper);
  // The page-turn corner: a folded corner, shaded darker on the last page.
  corner.rect = Rect{paper.Right() - kCornerSize, paper.Bottom() - kCornerSize, kCornerSize, kCornerSize};
  {
    const bool last = view.current_page >= view.page_count;
    const Rgb fold = last ? Rgb{96, 96, 96} : Rgb{192, 192, 192};
    // The triangle fills the lower right half of the corner, the half that HandlePageTurnClick
    // takes as "next".
    const Point pts[] = {{corner.rect.x, corner.rect.Bottom() - 1},
                         {corner.rect.Right() - 1, corner.rect.y},
                         {corner.rect.Right() - 1, corner.rect.Bottom() - 1}};
    canvas.SetPen(platform::Pen{Rgb{64, 64, 64}, 1, true});
    canvas.SetBrush(platform::Brush{fold, false});
    canvas.DrawPolygon(pts);
    // Puts the black pen and brush back, as the score would otherwise be drawn with the fold's
    // greys.
    SelectDrawingState(canvas);
  }
  // Keeps score and texts from spilling over the surround when they are wider or taller than the
  // sheet.
  canvas.PushClip(paper);
  DrawTitleBlock(in, view, canvas);
  RunDrawScore(in, view, canvas, glyphs);
  DrawPageNumber(in, view, canvas);
  canvas.PopClip();
}

// Fills the client area with white and draws the score alone, without sheet, title, credits or
// page number.
void PaintPlainView(const PaintInputs& in, ViewState& view, Canvas& canvas, GlyphMetricTable& glyphs) {
  SavedState saved(canvas);
  SelectDrawingState(canvas);
  GlyphsAtZoom(canvas, glyphs, view.zoom);
  canvas.FillRect(Rect{0, 0, view.client_width, view.client_height}, kPaper);
  RunDrawScore(in, view, canvas, glyphs);
}

bool HandlePageTurnClick(const doc::Document& doc, ViewState& view, const PageTurnCorner& corner, int32_t x,
                         int32_t y) {
  if (!view.page_view) return false;
  const Rect& r = corner.rect;
  // Right and bottom edges are exclusive. Before the first paint the rectangle is empty, so no
  // click hits it.
  if (x < r.x || y < r.y || x >= r.Right() || y >= r.Bottom()) return false;
  const int32_t dx = x - r.x, dy = y - r.y;
  const int32_t before = view.current_page;
  // The diagonal belongs to the "next" half: an offset of (10, 6) sums to 16 and goes forward,
  // while (5, 5) goes back. On the last or first page the matching half does nothing.
  if (dx + dy >= kCornerSize) {
    if (view.current_page < view.page_count) SelectPage(doc, view, view.current_page + 1);
  } else if (view.current_page >= 2) {
    SelectPage(doc, view, view.current_page - 1);
  }
  return view.current_page != before;
}

// Lays the document out again for the target and walks the range with SelectPage. From here on,
// each exit after the view is changed must call restore.
PrintResult PrintPageRange(const PaintInputs& in, ViewState& view, PrintTarget& target, int first, int last) {
  PrintResult result;
  const ViewState saved = view;
  const PrinterCaps caps = target.Caps();
  if (caps.log_pixels_y <= 0 || caps.horz_res <= 0 || caps.vert_res <= 0) {
    result.error = "the printer reports no page size";
    return result;
  }
  const PrintLayoutSettings print = in.settings.Print();
  // The order counts: margins first, then the print settings, then the printer geometry, because
  // PaginateSystems needs the final margins and printable height.
  view.page_layout = 1;
  view.top_margin = 64000;
  view.system_gap = 32000;
  view.bottom_margin = 64000;
  view.left_indent = 32000;
  view.right_indent = 32000;
  LoadPrintViewSettings(view, print);
  ApplyPrinterGeometry(view, caps);
  view.scroll_x = view.scroll_y = 0;
  PaginateSystems(in.doc, view, print);
  auto restore = [&] {
    view = saved;
    RecomputeDocumentExtent(in.doc, view);
  };
  SelectPage(in.doc, view, first);
  // SelectPage clamps to the existing pages, so a different current page shows that the first one
  // asked for does not exist.
  if (last < first || view.current_page != first) {
    // Nothing to print: a reversed range or a first page beyond the last.
    restore();
    result.ok = true;
    return result;
  }
  Canvas* canvas = target.Begin(&result.error);
  if (!canvas) {
    restore();
    if (result.error.empty()) result.error = "the print job could not be started";
    return result;
  }
  // Pagination is done over the printable area; a sheet-corner origin only moves the drawing.
  if (target.OriginAtSheetCorner()) {
    // Must follow pagination, since the unprintable top margin counts in the height
    // PaginateSystems shares out. SelectPage leaves the systems per page alone, so the later calls
    // do not undo the split.
    view.page.unprintable_left = caps.physical_offset_x;
    view.page.unprintable_top = caps.physical_offset_y;
  }
  GlyphMetricTable glyphs;
  bool failed = false;
  result.first_page = first;
  for (int page = first;;) {
    if (!target.BeginPage()) {
      result.error = "page " + std::to_string(page) + " could not be started";
      failed = true;
      break;
    }
    // Built once, on the first page, and reused, as the zoom stays the same for the whole job.
    if (!glyphs.valid()) glyphs.Build(*canvas, view.zoom);
    {
      SavedState state(*canvas);
      SelectDrawingState(*canvas);
      DrawTitleBlock(in, view, *canvas);
      RunDrawScore(in, view, *canvas, glyphs);
      DrawPageNumber(in, view, *canvas);
    }
    if (!target.EndPage()) {
      result.error = "page " + std::to_string(page) + " could not be finished";
      failed = true;
      break;
    }
    result.pages += 1;
    if (page >= last || target.SinglePage()) break;
    page += 1;
    SelectPage(in.doc, view, page);
    // Past the final page the clamp holds current_page back. With 3 pages and last = 10, asking
    // for page 4 leaves 3 selected and the loop ends.
    if (view.current_page != page) break;
  }
  std::string end_error;
  // Called even after a page has failed, so a job that was begun is also ended. The page's error
  // then takes precedence over one from End.
  const bool ended = target.End(&end_error);
  if (!ended && !failed) result.error = end_error.empty() ? "the print job could not be finished" : end_error;
  result.ok = !failed && ended;
  restore();
  return result;
}

PrintResult PrintPages(const PaintInputs& in, ViewState& view, PrintTarget& target) {
  const PrintLayoutSettings print = in.settings.Print();
  return PrintPageRange(in, view, target, print.first_page, print.last_page);
}

}  // namespace melodar::render
