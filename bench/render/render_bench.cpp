// Layout and drawing of one page of a large document at 100 %, and pagination of the whole
// document. Targets: under 10 ms a page, under 50 ms for the pagination.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>

#include "core/doc/document.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"
#include "render/page_view.h"
#include "render/pagination.h"
#include "render/view_geometry.h"
#include "tests/render/score_fixtures.h"

namespace {

using namespace melodar;

struct Large {
  doc::Document doc;
  forms::SettingsStore store;
  forms::StoreViewSettings settings{store};
  render::PrinterCaps caps;
  render::ViewState view;
  render::LayoutInputs layout{doc, settings, caps, 1000, 1000, nullptr};

  Large() {
    doc.Assign(render::fixtures::LargeScore(16, 240));
    store.ApplyDocumentOpen(doc);
    view.page_view = 1;
    view.client_width = 1000;
    view.client_height = 1400;
  }
};

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "render_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(argc, argv);
  return app;
}

void BM_LayoutAndDrawOnePage(benchmark::State& state) {
  App();
  Large l;
  platform::FontLibrary fonts;
  const int32_t preview = render::RecalcLayout(l.view, l.layout).preview_scale;
  const int page = static_cast<int>(state.range(0));
  render::PaintInputs paint{l.doc, l.settings, l.caps, preview};
  platform::ImageCanvas canvas(l.view.client_width, l.view.client_height, fonts);
  render::GlyphMetricTable glyphs;
  render::PageTurnCorner corner;
  for (auto _ : state) {
    render::SelectPage(l.doc, l.view, page);
    render::PaintPageView(paint, l.view, canvas, glyphs, corner);
  }
  state.counters["pages"] = l.view.page_count;
  state.counters["staves"] = 16;
}
BENCHMARK(BM_LayoutAndDrawOnePage)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);

// The same page on the recording canvas: the renderer's own share without rasterizing.
void BM_LayoutAndDrawOnePageRecorded(benchmark::State& state) {
  Large l;
  const int32_t preview = render::RecalcLayout(l.view, l.layout).preview_scale;
  const int page = static_cast<int>(state.range(0));
  render::PaintInputs paint{l.doc, l.settings, l.caps, preview};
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
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_LayoutAndDrawOnePageRecorded)->Arg(1)->Arg(12)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_PaginateWholeDocument(benchmark::State& state) {
  Large l;
  render::RecalcLayout(l.view, l.layout);
  const render::PrintLayoutSettings print = l.settings.Print();
  for (auto _ : state) {
    render::PaginateSystems(l.doc, l.view, print);
    benchmark::DoNotOptimize(l.view.page_count);
  }
  state.counters["systems"] = l.view.system_count;
}
BENCHMARK(BM_PaginateWholeDocument)->Unit(benchmark::kMillisecond);

}  // namespace
