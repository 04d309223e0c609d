// Draws every page of the documents named on the command line in the page view at 100 % and
// lists the music glyphs whose ink overlaps, by the pair of symbols, with one place of each.
// A looking aid for imported scores, not a test: what it lists is judged by a person.
#include <QGuiApplication>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/doc/document.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "render/page_view.h"
#include "render/pagination.h"
#include "render/view_geometry.h"
#include "tests/render/glyph_ink.h"

namespace {

using namespace melodar;

std::string Hex(const std::u16string& t) {
  std::string s;
  char buf[8];
  for (char16_t c : t) {
    std::snprintf(buf, sizeof buf, "%s%04X", s.empty() ? "" : "+", static_cast<unsigned>(c));
    s += buf;
  }
  return s;
}

struct Seen {
  int count = 0;
  std::string where;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  platform::FontLibrary fonts;
  if (!fonts.MusicFontAvailable()) {
    std::fprintf(stderr, "music font missing\n");
    return 1;
  }
  platform::ImageCanvas measurer(8, 8, fonts);
  std::map<std::pair<std::string, std::string>, Seen> pairs;
  int pages_drawn = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    doc::Document d;
    if (!d.Assign(bytes)) {
      std::fprintf(stderr, "%s: not a document\n", argv[i]);
      continue;
    }
    forms::SettingsStore store;
    store.ApplyDocumentOpen(d);
    forms::StoreViewSettings settings(store);
    render::PrinterCaps caps;
    render::ViewState view;
    view.page_view = 1;
    view.client_width = 1000;
    view.client_height = 1400;
    render::LayoutInputs layout{d, settings, caps, render::PageZoomForIndex(1), render::ScreenSizeForIndex(1), nullptr};
    render::PaintInputs paint{d, settings, caps, render::RecalcLayout(view, layout).preview_scale};
    if (view.document_height > view.client_height) {
      view.client_height = view.document_height;
      paint.preview_scale = render::RecalcLayout(view, layout).preview_scale;
    }
    const int pages = view.page_count;
    for (int page = 1; page <= pages; ++page) {
      render::SelectPage(d, view, page);
      platform::DeviceCaps device;
      device.width = view.client_width;
      device.height = view.client_height;
      platform::RecordingCanvas rec(device, &measurer);
      render::GlyphMetricTable glyphs;
      render::PageTurnCorner corner;
      render::PaintPageView(paint, view, rec, glyphs, corner);
      ++pages_drawn;
      const auto boxes = render::ink::GlyphInk(rec, measurer);
      for (size_t a = 0; a < boxes.size(); ++a) {
        for (size_t b = a + 1; b < boxes.size(); ++b) {
          const auto& x = boxes[a];
          const auto& y = boxes[b];
          // The same glyph drawn twice at one place (a grace group redraws its members) is one.
          if (x.text == y.text && x.left == y.left && x.top == y.top) continue;
          if (!render::ink::Overlap(x, y)) continue;
          std::string first = Hex(x.text), second = Hex(y.text);
          if (second < first) std::swap(first, second);
          Seen& s = pairs[{first, second}];
          if (s.count++ == 0) {
            s.where = std::string(argv[i]) + " page " + std::to_string(page) + " at " + std::to_string(x.left) + "," +
                      std::to_string(x.top);
          }
        }
      }
    }
  }
  std::printf("%d pages\n", pages_drawn);
  for (const auto& [k, s] : pairs) std::printf("%6d  %s / %s  (first: %s)\n", s.count, k.first.c_str(), k.second.c_str(), s.where.c_str());
  return 0;
}
