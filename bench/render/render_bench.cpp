// Layout and drawing of one page at 100 % of the largest imported corpus document, and
// pagination of the whole document. Targets: under 10 ms a page, under 50 ms for the pagination.
//
// At set-up every Standard MIDI File of the corpus is imported the way `mdftool import` does it,
// and the document with the most pages (then the longest) is used. Without the corpus the
// builder score of 16 staves x 240 measures stands in.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"
#include "render/page_view.h"
#include "render/pagination.h"
#include "render/view_geometry.h"
#include "tests/render/score_fixtures.h"
#include "vexil/smf/smf_import.h"

namespace {

using namespace melodar;

struct Large {
  doc::Document doc;
  forms::SettingsStore store;
  forms::StoreViewSettings settings{store};
  render::PrinterCaps caps;
  render::ViewState view;
  render::LayoutInputs layout{doc, settings, caps, 1000, 1000, nullptr};
  int32_t preview = 1000;

  explicit Large(const std::vector<uint8_t>& image) {
    doc.Assign(image);
    store.ApplyDocumentOpen(doc);
    view.page_view = 1;
    view.client_width = 1000;
    view.client_height = 1400;
    preview = render::RecalcLayout(view, layout).preview_scale;
  }
};

std::vector<uint8_t> ImportSmf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() > doc::kImageSize) return {};
  vexil::SmfImportRequest request;
  request.drum_mode = true;  // as mdftool import without --no-drums
  request.input_size = static_cast<uint32_t>(file.size());
  request.read = [&file](uint8_t* dest, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t p = uint64_t{offset} + i;
      dest[i] = p < file.size() ? file[p] : 0;
    }
  };
  std::vector<uint8_t> out(doc::kImageSize);
  vexil::SmfImporter importer;
  const int32_t size = importer.Run(request, out);
  if (size <= 0) return {};
  out.resize(static_cast<size_t>(size));
  if (!doc::ValidateDocument(out).ok) return {};
  return out;
}

struct Corpus {
  std::string name = "builder score 16x240";
  std::vector<uint8_t> image;
};

const Corpus& LargestDocument() {
  static const Corpus corpus = [] {
    Corpus best;
    int best_pages = -1;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(MELODAR_OPENMSX_DIR, ec)) {
      if (entry.path().extension() != ".mid") continue;
      std::vector<uint8_t> image = ImportSmf(entry.path());
      if (image.empty()) continue;
      const int pages = Large(image).view.page_count;
      if (pages > best_pages || (pages == best_pages && image.size() > best.image.size())) {
        best_pages = pages;
        best.name = entry.path().filename().string();
        best.image = std::move(image);
      }
    }
    if (best.image.empty()) {
      const auto fallback = render::fixtures::LargeScore(16, 240);
      best.image.assign(fallback.begin(), fallback.end());
    }
    return best;
  }();
  return corpus;
}

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "render_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(argc, argv);
  return app;
}

// The argument is the page's place in the document in percent: 0 the first page, 100 the last.
int PageAt(const Large& l, int64_t percent) {
  return std::max(1, static_cast<int>(1 + (l.view.page_count - 1) * percent / 100));
}

void Label(benchmark::State& state, const Large& l, int page) {
  state.SetLabel(LargestDocument().name);
  state.counters["page"] = page;
  state.counters["pages"] = l.view.page_count;
}

// The page view of the large document on an image canvas.
struct Painter {
  Large l{LargestDocument().image};
  platform::FontLibrary fonts;
  render::PaintInputs paint{l.doc, l.settings, l.caps, l.preview};
  platform::ImageCanvas canvas{l.view.client_width, l.view.client_height, fonts};
  render::GlyphMetricTable glyphs;
  render::PageTurnCorner corner;

  void Paint(render::ViewState& view, int page) {
    render::SelectPage(l.doc, view, page);
    render::PaintPageView(paint, view, canvas, glyphs, corner);
  }
};

void BM_LayoutAndDrawOnePage(benchmark::State& state) {
  App();
  Painter p;
  const int page = PageAt(p.l, state.range(0));
  for (auto _ : state) p.Paint(p.l.view, page);
  Label(state, p.l, page);
}
BENCHMARK(BM_LayoutAndDrawOnePage)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The same page drawn first after the document or the layout changed: the draw pass has no
// system starts of the view cached yet and walks every staff once to find them.
void BM_LayoutAndDrawOnePageCold(benchmark::State& state) {
  App();
  Painter p;
  const int page = PageAt(p.l, state.range(0));
  p.Paint(p.l.view, page);  // the glyph caches, once
  for (auto _ : state) {
    render::ViewState view = p.l.view;  // a copy holds no cache
    p.Paint(view, page);
  }
  Label(state, p.l, page);
}
BENCHMARK(BM_LayoutAndDrawOnePageCold)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// Every page in turn, as a reader pages through: the slowest page is the one the target is for.
void BM_LayoutAndDrawEveryPage(benchmark::State& state) {
  App();
  Painter p;
  Large& l = p.l;
  // One pass first: building the glyph table and the glyph caches is a one-off per zoom.
  for (int page = 1; page <= l.view.page_count; ++page) p.Paint(l.view, page);
  double slowest = 0;
  int slowest_page = 0;
  for (auto _ : state) {
    for (int page = 1; page <= l.view.page_count; ++page) {
      const auto start = std::chrono::steady_clock::now();
      p.Paint(l.view, page);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (ms > slowest) {
        slowest = ms;
        slowest_page = page;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * l.view.page_count);
  state.SetLabel(LargestDocument().name);
  state.counters["pages"] = l.view.page_count;
  state.counters["slowest_ms"] = slowest;
  state.counters["slowest_page"] = slowest_page;
}
BENCHMARK(BM_LayoutAndDrawEveryPage)->Unit(benchmark::kMillisecond);

// The same page on the recording canvas: the renderer's own share without rasterizing.
void BM_LayoutAndDrawOnePageRecorded(benchmark::State& state) {
  Large l(LargestDocument().image);
  const int page = PageAt(l, state.range(0));
  render::PaintInputs paint{l.doc, l.settings, l.caps, l.preview};
  platform::RecordingCanvas canvas;
  render::GlyphMetricTable glyphs;
  render::PageTurnCorner corner;
  size_t records = 0;
  for (auto _ : state) {
    canvas.Clear();
    render::SelectPage(l.doc, l.view, page);
    render::PaintPageView(paint, l.view, canvas, glyphs, corner);
    records = canvas.records().size();
  }
  Label(state, l, page);
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_LayoutAndDrawOnePageRecorded)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_PaginateWholeDocument(benchmark::State& state) {
  Large l(LargestDocument().image);
  const render::PrintLayoutSettings print = l.settings.Print();
  for (auto _ : state) {
    render::PaginateSystems(l.doc, l.view, print);
    benchmark::DoNotOptimize(l.view.page_count);
  }
  state.SetLabel(LargestDocument().name);
  state.counters["systems"] = l.view.system_count;
}
BENCHMARK(BM_PaginateWholeDocument)->Unit(benchmark::kMillisecond);

}  // namespace
