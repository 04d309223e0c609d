// The page view (the current printed page scaled to the window, on a dark surround, with the
// title, credits, page number and the page-turn corner), the plain view, and printing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/doc/document.h"
#include "platform/gfx/canvas.h"
#include "render/glyph_metrics.h"
#include "render/view_settings.h"
#include "render/view_state.h"

namespace melodar::render {

// Document text bytes (Shift-JIS) to Unicode; the program passes its CP932 decoder.
using TextDecoder = std::function<std::u16string(std::string_view bytes)>;
// ASCII as it stands, every other byte as U+FFFD: for tools without a decoder.
std::u16string DecodeAsciiOnly(std::string_view bytes);

// A title or credit as shown: ASCII and half-width bytes copied, Shift-JIS pairs kept (or 0x7F
// for a non-Japanese font), 0x0E pairs as 0x7F (or their second byte). Nothing when empty.
std::optional<std::string> MakeHeaderDisplayText(std::string_view text, bool japanese_font);
bool IsTwoByteUnit(uint8_t byte);

// Cuts a rectangle to the client area; the source offsets move by what was cut on the left and
// top. Nothing when less than one pixel is left.
struct ClippedRect {
  platform::Rect rect;
  int32_t src_x = 0, src_y = 0;
};
std::optional<ClippedRect> ClipRectToClient(const platform::Rect& r, int32_t client_width, int32_t client_height,
                                            int32_t src_x = 0, int32_t src_y = 0);

struct PaintInputs {
  const doc::Document& doc;
  const ViewSettingsSource& settings;
  const PrinterCaps& printer;
  int32_t preview_scale = 1000;  // from the last layout recalculation
  TextDecoder decode = DecodeAsciiOnly;
};

// The corner of the paper that turns pages, remembered from the last paint.
struct PageTurnCorner {
  platform::Rect rect{};
};

// Paints the page view into `canvas` (sized to the client area). The glyph table is rebuilt
// for the view's zoom when it does not match.
void PaintPageView(const PaintInputs& in, ViewState& view, platform::Canvas& canvas, GlyphMetricTable& glyphs,
                   PageTurnCorner& corner);
void PaintPlainView(const PaintInputs& in, ViewState& view, platform::Canvas& canvas, GlyphMetricTable& glyphs);
// A click in the corner turns the page (lower right half: next, upper left half: previous).
// True when the page changed.
bool HandlePageTurnClick(const doc::Document& doc, ViewState& view, const PageTurnCorner& corner, int32_t x,
                         int32_t y);

// The texts of a page, drawn by the painters and the print loop.
void DrawTitleBlock(const PaintInputs& in, const ViewState& view, platform::Canvas& canvas);
void DrawCredits(const PaintInputs& in, const ViewState& view, platform::Canvas& canvas);
void DrawPageNumber(const PaintInputs& in, const ViewState& view, platform::Canvas& canvas);

// Where printed pages go: a printer, a PDF file, or one SVG page. Caps() must describe the
// device's pixels; the canvas is valid between Begin and End.
class PrintTarget {
 public:
  virtual ~PrintTarget() = default;
  virtual PrinterCaps Caps() const = 0;
  virtual platform::Canvas* Begin(std::string* error) = 0;  // nothing when the job cannot start
  virtual bool BeginPage() = 0;
  virtual bool EndPage() = 0;
  virtual bool End(std::string* error) = 0;
  // A single-page target stops after the first page.
  virtual bool SinglePage() const { return false; }
  // True when the canvas origin is the sheet's corner rather than the printable area's, as
  // for files: the unprintable margins are then left blank on the page.
  virtual bool OriginAtSheetCorner() const { return false; }
};

struct PrintResult {
  bool ok = false;
  int pages = 0;        // pages handed to the target
  int first_page = 0;   // first page printed (0 when none)
  std::string error;    // why it failed
};

// Prints the pages from the print settings' first to their last page (the last limited to the
// page count), laid out at the target's resolution. The view state is restored afterwards.
// A range whose end lies before its start, or a first page beyond the page count, prints
// nothing and succeeds with 0 pages.
PrintResult PrintPages(const PaintInputs& in, ViewState& view, PrintTarget& target);
// The same with an explicit range instead of the settings' one.
PrintResult PrintPageRange(const PaintInputs& in, ViewState& view, PrintTarget& target, int first, int last);

}  // namespace melodar::render
