// mdftool render: the page view of a document as a PNG, its printed pages as a PDF, or one
// page as an SVG.
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/doc/document.h"
#include "core/doc/validate.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/text/text_codec.h"
#include "render/page_view.h"
#include "render/pagination.h"
#include "render/qt/print_targets.h"
#include "render/view_geometry.h"
#include "tools/mdftool/command.h"
#include "tools/mdftool/media_commands.h"

namespace mdftool {
namespace {

using namespace melodar;

// The length is tested first because the subtraction is unsigned: for a shorter string it would
// wrap to a huge position and compare would throw.
bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Compares the text, not a value: "87" and "87.5" both give index 2, while "100.0" is refused
// although it means the same as "100".
std::optional<uint8_t> SizeIndexForPercent(const std::string& percent) {
  static const std::pair<const char*, uint8_t> kSizes[] = {{"50", 0},  {"75", 1},  {"87", 2},  {"87.5", 2},
                                                           {"100", 3}, {"125", 4}, {"150", 5}, {"200", 6}};
  for (const auto& [name, index] : kSizes) {
    if (percent == name) return index;
  }
  return std::nullopt;
}

// Digits only, so a sign, a space or a decimal point is refused. The limit of six characters keeps
// stoi within int, so it cannot throw here; "000" passes these tests but is refused as not above
// zero.
std::optional<int> ParsePositive(const std::string& s) {
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int v = std::stoi(s);
  return v > 0 ? std::optional<int>(v) : std::nullopt;
}

int Render(const Args& args) {
  std::string problem;
  const auto parsed = ParseArgs(args,
                                {.with_value = {"-o", "--page", "--zoom", "--print-size"},
                                 .flags = {"--plain"},
                                 .positional = 1,
                                 .required = {"-o"}},
                                &problem);
  if (!parsed) return UsageError("render", problem);
  const std::string out = *parsed->Get("-o");
  // The ending of the output name alone picks the format, and case counts: "a.PNG" is refused.
  // This and the other options are checked before the document is read or Qt is started.
  const bool png = EndsWith(out, ".png"), pdf = EndsWith(out, ".pdf"), svg = EndsWith(out, ".svg");
  if (!png && !pdf && !svg) return UsageError("render", "-o must name a .png, .pdf or .svg file");
  std::optional<int> page;
  if (auto p = parsed->Get("--page")) {
    page = ParsePositive(*p);
    if (!page) return UsageError("render", "--page wants a page number from 1");
  }
  int zoom_index = 1;
  if (auto z = parsed->Get("--zoom")) {
    if (*z == "50") zoom_index = 0;
    else if (*z == "100") zoom_index = 1;
    else if (*z == "200") zoom_index = 2;
    else return UsageError("render", "--zoom is 50, 100 or 200");
  }
  std::optional<uint8_t> size_index;
  if (auto size = parsed->Get("--print-size")) {
    size_index = SizeIndexForPercent(*size);
    if (!size_index) return UsageError("render", "--print-size is one of 50, 75, 87.5, 100, 125, 150, 200");
  }

  doc::Document document;
  std::string reason;
  if (!LoadDocumentFile(parsed->positional[0], document, &reason)) return Refuse(reason);

  // Must come before the QGuiApplication, which picks its platform plugin when it is constructed.
  // The offscreen plugin needs no display; a choice already in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these are
  // locals declared before it and destroyed after it.
  int argc = 1;
  char name[] = "mdftool";
  char* argv[] = {name, nullptr};
  // Has to exist before the font library and the canvas, since Qt's font and painting classes rely
  // on a running application object.
  QGuiApplication app(argc, argv);
  platform::FontLibrary fonts;
  if (!fonts.MusicFontAvailable()) return Refuse("music font missing: " + fonts.MusicFontError());

  forms::SettingsStore store;
  store.ApplyDocumentOpen(document);
  // Written after the document's own settings are applied, so that the size from the command line
  // has the last word.
  if (size_index) store.GetPrintSettings()[forms::print::kSizeIndex] = *size_index;
  forms::StoreViewSettings settings(store);
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  render::PrinterCaps caps;
  render::ViewState view;
  render::PaintInputs paint{document, settings, caps, 1000,
                            [&codec](std::string_view b) { return codec.DecodeToUtf16(b); }};

  if (pdf || svg) {
    const int first = page.value_or(1);
    // Without --page an SVG takes page 1 only, while a PDF asks for 1 to 255. That is an upper
    // bound, not a count: r.pages tells how many pages were really printed. With --page both ends
    // are that page.
    const int last = page.value_or(svg ? 1 : 255);
    std::unique_ptr<render::PrintTarget> target;
    if (pdf) target = std::make_unique<render::qt::PdfFileTarget>(out, fonts, caps);
    else target = std::make_unique<render::qt::SvgPageTarget>(out, fonts, caps);
    const render::PrintResult r = render::PrintPageRange(paint, view, *target, first, last);
    if (!r.ok) return Refuse(r.error);
    // Nothing printed without an error means the range starts after the last page.
    if (r.pages == 0) return Refuse(parsed->positional[0] + ": the document has no page " + std::to_string(first));
    std::printf("%d page%s\n", r.pages, r.pages == 1 ? "" : "s");
    return kOk;
  }

  view.page_view = parsed->Has("--plain") ? 0 : 1;
  view.client_width = 1000;
  view.client_height = zoom_index == 0 ? 1000 : 1400;
  render::LayoutInputs layout{document, settings, caps, render::PageZoomForIndex(zoom_index),
                              render::ScreenSizeForIndex(zoom_index), nullptr};
  // The layout fills in the view, including the extents and page count used below, and returns the
  // scale that painting needs.
  paint.preview_scale = render::RecalcLayout(view, layout).preview_scale;
  if (page) {
    render::SelectPage(document, view, *page);
    // SelectPage gives no result to test, so a page the document does not have shows as a current
    // page different from the one asked for.
    if (view.current_page != *page)
      return Refuse(parsed->positional[0] + ": the document has no page " + std::to_string(*page));
  }
  // The sheet's height is known only after a first layout. At 100 and 200 percent a sheet taller
  // than 1400 enlarges the window, and then layout, scale and page are set again for the new
  // height. At 50 percent the window stays 1000 high.
  if (view.page_view && zoom_index > 0 && view.document_height > view.client_height) {
    // Show the whole sheet: a window as tall as the page view's extent.
    view.client_height = view.document_height;
    paint.preview_scale = render::RecalcLayout(view, layout).preview_scale;
    if (page) render::SelectPage(document, view, *page);
  }
  // The width only grows: a document 800 wide keeps 1000, one of 1300 gets 1300. It must be
  // settled before the canvas is made, which takes its size from the view.
  if (view.page_view) view.client_width = std::max(view.client_width, view.document_width);
  platform::ImageCanvas canvas(view.client_width, view.client_height, fonts);
  if (!canvas.Started())
    return Refuse("cannot draw an image of " + std::to_string(view.client_width) + " x " +
                  std::to_string(view.client_height) + " pixels for " + out);
  render::GlyphMetricTable glyphs;
  if (view.page_view) {
    render::PageTurnCorner corner;
    render::PaintPageView(paint, view, canvas, glyphs, corner);
  } else {
    render::PaintPlainView(paint, view, canvas, glyphs);
  }
  std::string error;
  if (!canvas.SavePng(out, &error)) return Refuse(error);
  std::printf("page %d of %d\n", view.current_page, view.page_count);
  return kOk;
}

}  // namespace

MDFTOOL_COMMAND("render", kRenderUsage, Render, kRenderOptions);

}  // namespace mdftool
