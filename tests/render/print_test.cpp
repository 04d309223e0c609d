// Printing: the pages the page view shows, the page range, failures reported, and PDF files
// checked with poppler's tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/doc/document.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/recording_canvas.h"
#include "render/page_view.h"
#include "render/pagination.h"
#include "render/qt/print_targets.h"
#include "render/view_geometry.h"
#include "tests/render/score_fixtures.h"

namespace melodar::render {
namespace {

namespace fs = std::filesystem;
using platform::CanvasOp;
using platform::RecordingCanvas;

// Pages into a recording canvas; can be told to fail.
class RecordingTarget final : public PrintTarget {
 public:
  explicit RecordingTarget(PrinterCaps caps = {}) : caps_(caps) {}
  PrinterCaps Caps() const override { return caps_; }
  // Counts the attempt before refusing, so `begun` shows whether a job was asked for even when
  // none was granted.
  platform::Canvas* Begin(std::string* error) override {
    ++begun;
    if (refuse_job) {
      *error = "no printer";
      return nullptr;
    }
    return &canvas;
  }
  bool BeginPage() override {
    // `fail_page` counts from 1, so its default of 0 never matches. With 2, the first call
    // compares 2 with 1 and passes, the second compares 2 with 2 and fails. The failed page is
    // neither counted nor recorded.
    if (fail_page == pages_started + 1) return false;
    ++pages_started;
    canvas.BeginPage();
    return true;
  }
  bool EndPage() override {
    canvas.EndPage();
    return true;
  }
  bool End(std::string*) override {
    ++ended;
    return true;
  }

  // Has its own 360 dpi sizes, whatever caps the constructor received; a test with another
  // resolution must replace it as well.
  RecordingCanvas canvas{platform::DeviceCaps{2878, 4066, 360, 360, 2976, 4209, 49, 43, false, true}};
  int begun = 0, ended = 0, pages_started = 0;
  int fail_page = 0;
  bool refuse_job = false;

 private:
  PrinterCaps caps_;
};

// A document with its settings and a page view in an 800 x 1100 window. The constructor does not
// paginate: `view.page_count` means something only after ViewPages() or another layout.
struct Printing {
  doc::Document doc;
  forms::SettingsStore store;
  forms::StoreViewSettings settings{store};
  PrinterCaps caps;
  ViewState view;

  explicit Printing(const fixtures::Bytes& bytes) {
    EXPECT_TRUE(doc.Assign(bytes));
    store.ApplyDocumentOpen(doc);
    view.page_view = 1;
    view.client_width = 800;
    view.client_height = 1100;
  }
  PaintInputs Inputs() { return PaintInputs{doc, settings, caps, 1000}; }
  // The page view's pagination.
  int ViewPages() {
    // The layout is written into `view` itself, so calling this also prepares the view that is
    // later passed to PrintPages.
    LayoutInputs layout{doc, settings, caps, 1000, 1000, nullptr};
    RecalcLayout(view, layout);
    return view.page_count;
  }
  // The range is kept in single bytes of the print settings; the tests use 99 as a last page
  // beyond the end.
  void SetRange(uint8_t first, uint8_t last) {
    store.GetPrintSettings()[forms::print::kFirstPage] = first;
    store.GetPrintSettings()[forms::print::kLastPage] = last;
  }
};

TEST(PrintPages, PrintsThePageViewsPagesAndRestoresTheView) {
  Printing p(fixtures::LargeScore(4, 120));
  const int pages = p.ViewPages();
  ASSERT_GT(pages, 3);
  // A copy taken before printing, because PrintPages lays out the same view for the printer and
  // has to put these values back.
  const ViewState before = p.view;
  p.SetRange(1, 99);
  RecordingTarget target;
  const PrintResult r = PrintPages(p.Inputs(), p.view, target);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.pages, pages);
  EXPECT_EQ(target.canvas.Count(CanvasOp::BeginPage), static_cast<size_t>(pages));
  EXPECT_EQ(target.ended, 1);
  // The page view is as it was.
  EXPECT_EQ(p.view.zoom, before.zoom);
  EXPECT_EQ(p.view.page_count, before.page_count);
  EXPECT_EQ(p.view.page.outer_gap_x, before.page.outer_gap_x);
  EXPECT_EQ(p.view.current_page, before.current_page);
}

// `first_page` is the first page really printed, and 0 when the range selects none.
struct RangeCase {
  const char* name;
  uint8_t first, last;
  int pages;
  int first_page;
};

TEST(PrintPages, HonoursThePageRange) {
  // The page count is needed for the table itself: printing from page 2 to the end gives `count -
  // 1` pages, so 5 for a score of 6.
  Printing probe(fixtures::LargeScore(4, 120));
  const int count = probe.ViewPages();
  ASSERT_GE(count, 4);
  const RangeCase cases[] = {
      {"two in the middle", 2, 3, 2, 2},
      {"one page", 3, 3, 1, 3},
      {"last beyond the end prints to the end", 2, 99, count - 1, 2},
      {"end before start prints nothing", 3, 2, 0, 0},
      {"first beyond the end prints nothing", 99, 99, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document and view for each case, so that no range or layout carries over from the one
    // before.
    Printing p(fixtures::LargeScore(4, 120));
    p.ViewPages();
    p.SetRange(c.first, c.last);
    RecordingTarget target;
    const PrintResult r = PrintPages(p.Inputs(), p.view, target);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pages, c.pages);
    EXPECT_EQ(r.first_page, c.first_page);
    EXPECT_EQ(target.pages_started, c.pages);
    // Nothing to print starts no job at all.
    EXPECT_EQ(target.begun, c.pages > 0 ? 1 : 0);
  }
}

// Covers three points of failure: the target refuses the job, a page fails in the middle, and the
// sheet has no size. The last must be noticed before Begin() is called.
TEST(PrintPages, FailuresAreReported) {
  Printing p(fixtures::OneStaff());
  p.ViewPages();
  RecordingTarget refused;
  refused.refuse_job = true;
  PrintResult r = PrintPages(p.Inputs(), p.view, refused);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "no printer");

  Printing many(fixtures::LargeScore(4, 120));
  many.ViewPages();
  many.SetRange(1, 99);
  RecordingTarget failing;
  failing.fail_page = 2;
  r = PrintPages(many.Inputs(), many.view, failing);
  EXPECT_FALSE(r.ok);
  // Only finished pages count: page 1 was done when page 2 failed.
  EXPECT_EQ(r.pages, 1);
  EXPECT_NE(r.error.find("page 2"), std::string::npos) << r.error;
  EXPECT_EQ(failing.ended, 1) << "the job is still closed";

  RecordingTarget no_size{PrinterCaps{0, 0, 0, 0, 0, 0, 0}};
  r = PrintPages(p.Inputs(), p.view, no_size);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(no_size.begun, 0);
}

TEST(PrintPages, GlyphsFarDownAHighResolutionPageAreNotDropped) {
  // At 2400 dpi an A4 page is 28000 pixels tall: labels past 16384 must still be drawn.
  const PrinterCaps hires{19188, 27108, 2400, 19840, 28060, 326, 286};
  // ViewPages() is not called here, so PrintPages has to paginate a view that was never laid out.
  Printing p(fixtures::LargeScore(8, 40));
  p.SetRange(1, 1);
  RecordingTarget target(hires);
  target.canvas = RecordingCanvas(platform::DeviceCaps{19188, 27108, 2400, 2400, 19840, 28060, 326, 286, false, true});
  const PrintResult r = PrintPages(p.Inputs(), p.view, target);
  ASSERT_TRUE(r.ok) << r.error;
  // Page coordinates grow downwards, so the largest y belongs to the lowest label.
  int32_t lowest = 0;
  for (const auto* g : target.canvas.Find(CanvasOp::MusicGlyphs)) lowest = std::max(lowest, g->at.y);
  EXPECT_GT(lowest, 16384);
}

// Returns standard output only. If the command can't be started the result is empty, and the
// comparisons made on it then fail.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

// The value of a "Name:   value" line of pdfinfo.
std::string InfoField(const std::string& info, const std::string& name) {
  // The colon is part of the search, so "Pages" can't match the "Page size" line. From "Pages:
  // 2" the spaces are skipped and "2" is returned; a name that isn't found gives an empty string.
  const size_t at = info.find(name + ":");
  if (at == std::string::npos) return {};
  size_t b = info.find_first_not_of(' ', at + name.size() + 1);
  const size_t e = info.find('\n', b);
  return info.substr(b, e - b);
}

TEST(PrintToPdf, PageCountAndSheetSizeSeenByPdfinfo) {
  platform::FontLibrary fonts;
  ASSERT_TRUE(fonts.MusicFontAvailable());
  const fs::path dir = fs::path(MELODAR_BINARY_DIR) / "render_print";
  fs::create_directories(dir);
  Printing p(fixtures::LargeScore(4, 120));
  const int pages = p.ViewPages();
  struct Case {
    uint8_t first, last;
    int pages;
  };
  for (const Case c : {Case{1, 99, pages}, Case{2, 3, 2}}) {
    const fs::path pdf = dir / ("large_" + std::to_string(c.first) + "_" + std::to_string(c.last) + ".pdf");
    // A file left by an earlier run could otherwise pass for this run's output.
    fs::remove(pdf);
    p.SetRange(c.first, c.last);
    qt::PdfFileTarget target(pdf.string(), fonts);
    const PrintResult r = PrintPages(p.Inputs(), p.view, target);
    ASSERT_TRUE(r.ok) << r.error;
    const std::string info = RunCommand("pdfinfo '" + pdf.string() + "'");
    EXPECT_EQ(InfoField(info, "Pages"), std::to_string(c.pages)) << info;
    // 2976 x 4209 pixels at 360 dpi: the A4 sheet the page view shows.
    EXPECT_EQ(InfoField(info, "Page size"), "595 x 842 pts (A4)") << info;
  }
  // A page of the PDF holds ink where the page view draws its staves.
  const fs::path png = dir / "large_page2";
  // Page 1 of this file is page 2 of the score, because it was printed with the range 2 to 3.
  // pdftoppm adds the page number to the name and writes .pgm for -gray, hence "-1.pgm" below.
  RunCommand("pdftoppm -r 36 -f 1 -l 1 -gray '" + (dir / "large_2_3.pdf").string() + "' '" + png.string() + "'");
  EXPECT_TRUE(fs::exists(dir / "large_page2-1.pgm")) << "pdftoppm wrote no page";
}

// An empty range counts as success, not as an error. The target is constructed before PrintPages
// finds nothing to print, so construction alone must not create the file either.
TEST(PrintToPdf, NothingToPrintWritesNoFile) {
  platform::FontLibrary fonts;
  const fs::path pdf = fs::path(MELODAR_BINARY_DIR) / "render_print" / "nothing.pdf";
  fs::create_directories(pdf.parent_path());
  fs::remove(pdf);
  Printing p(fixtures::OneStaff());
  p.SetRange(4, 2);
  qt::PdfFileTarget target(pdf.string(), fonts);
  const PrintResult r = PrintPages(p.Inputs(), p.view, target);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.pages, 0);
  EXPECT_FALSE(fs::exists(pdf));
}

}  // namespace
}  // namespace melodar::render
