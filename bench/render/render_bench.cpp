// Layout and drawing of one page at 100 % of the largest imported corpus document, and
// pagination of the whole document. Targets: under 10 ms a page, under 50 ms for the pagination.
// The whole document printed to a PDF file, in this process and as `mdftool render` makes it,
// beside MuseScore 3's PDF of the same MIDI file when `mscore3` is installed: ours no larger
// and made at least twice as fast (counters: pages, bytes).
//
// At set-up every Standard MIDI File of the corpus is imported the way `mdftool import` does it,
// and the document with the most pages (then the longest) is used. Without the corpus the
// builder score of 16 staves x 240 measures stands in.
#include <benchmark/benchmark.h>

#include <unistd.h>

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

#include "bench/support/bench_process.h"
#include "core/doc/document.h"
#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"
#include "platform/text/text_codec.h"
#include "render/page_view.h"
#include "render/pagination.h"
#include "render/qt/print_targets.h"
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

// --- the whole document as a PDF -------------------------------------------------------

std::filesystem::path WorkFile(const std::string& name) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("render_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir / name;
}

double FileBytes(const std::filesystem::path& p) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  return ec ? 0 : static_cast<double>(size);
}

void PdfCounters(benchmark::State& state, const std::filesystem::path& pdf, int pages) {
  state.SetLabel(LargestDocument().name);
  state.counters["pages"] = pages;
  state.counters["bytes"] = FileBytes(pdf);
}

// Printing in this process: layout, drawing and the PDF writer, as `mdftool render` does it.
void BM_PrintWholeDocumentToPdf(benchmark::State& state) {
  App();
  Large l(LargestDocument().image);
  platform::FontLibrary fonts;
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  const render::PaintInputs paint{l.doc, l.settings, l.caps, 1000,
                                  [&codec](std::string_view b) { return codec.DecodeToUtf16(b); }};
  const auto pdf = WorkFile("document.pdf");
  int pages = 0;
  for (auto _ : state) {
    render::qt::PdfFileTarget target(pdf.string(), fonts, l.caps);
    render::ViewState view;
    const render::PrintResult r = render::PrintPageRange(paint, view, target, 1, 255);
    if (!r.ok) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    pages = r.pages;
  }
  PdfCounters(state, pdf, pages);
}
BENCHMARK(BM_PrintWholeDocumentToPdf)->Unit(benchmark::kMillisecond);

// The whole process a user runs: `mdftool render DOC.mdf -o DOC.pdf`.
void BM_MdftoolRenderPdf(benchmark::State& state) {
  const auto mdf = WorkFile("document.mdf");
  {
    const auto& image = LargestDocument().image;
    std::ofstream(mdf, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                               static_cast<std::streamsize>(image.size()));
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto pdf = WorkFile("mdftool.pdf");
  for (auto _ : state) {
    if (bench::RunQuietly({MDFTOOL_PATH, "render", mdf.string(), "-o", pdf.string()}) < 0) {
      state.SkipWithError("mdftool render failed");
      return;
    }
  }
  PdfCounters(state, pdf, bench::PdfPages(pdf));
}
BENCHMARK(BM_MdftoolRenderPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A general notation program's PDF of the same MIDI file: MuseScore 3 (Debian's musescore3).
void BM_MuseScorePdf(benchmark::State& state) {
  const std::string mid = std::string(MELODAR_OPENMSX_DIR) + "/" + LargestDocument().name;
  if (bench::RunQuietly({"sh", "-c", "command -v mscore3"}) < 0) {
    state.SkipWithError("mscore3 is not installed (Debian package musescore3): no notation program to compare with");
    return;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto pdf = WorkFile("mscore3.pdf");
  for (auto _ : state) {
    if (bench::RunQuietly({"mscore3", "-o", pdf.string(), mid}) < 0) {
      state.SkipWithError("mscore3 could not export the file");
      return;
    }
  }
  PdfCounters(state, pdf, bench::PdfPages(pdf));
}
BENCHMARK(BM_MuseScorePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
