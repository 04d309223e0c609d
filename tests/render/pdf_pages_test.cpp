// The printed pages as a PDF look like the same pages drawn by the raster back-end at the
// printer's resolution (100 %): each page rasterised by pdftoppm at that resolution has the same
// ink within a pixel. Fixture pages of every kind of mark, and pages of real imported scores.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/doc/document.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "render/page_view.h"
#include "render/qt/print_targets.h"
#include "tests/render/score_fixtures.h"
#include "tests/support/command_output.h"

namespace melodar::render {
namespace {

namespace fs = std::filesystem;

// Everything the command printed, its errors too.
std::string Shell(const std::string& command) { return testing::CommandOutput(command + " 2>&1"); }

// The raster back-end as a print target: one image of the whole sheet.
class ImageTarget final : public PrintTarget {
 public:
  explicit ImageTarget(const platform::FontLibrary& fonts) : fonts_(fonts) {}
  PrinterCaps Caps() const override { return caps_; }
  bool OriginAtSheetCorner() const override { return true; }
  bool SinglePage() const override { return true; }
  platform::Canvas* Begin(std::string*) override {
    canvas_ = std::make_unique<platform::ImageCanvas>(caps_.physical_width, caps_.physical_height, fonts_);
    return canvas_.get();
  }
  bool BeginPage() override { return true; }
  bool EndPage() override { return true; }
  bool End(std::string*) override { return true; }
  const QImage& image() const { return canvas_->image(); }

 private:
  const platform::FontLibrary& fonts_;
  PrinterCaps caps_;
  std::unique_ptr<platform::ImageCanvas> canvas_;
};

// Ink: darker than mid grey. `near` is the ink grown by one pixel each way.
struct InkMap {
  int width = 0, height = 0;
  std::vector<uint8_t> ink, near;
  explicit InkMap(const QImage& image) : width(image.width()), height(image.height()) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    ink.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
      const uchar* row = grey.constScanLine(y);
      for (int x = 0; x < width; ++x) ink[static_cast<size_t>(y) * width + x] = row[x] < 128;
    }
    std::vector<uint8_t> across(ink.size(), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t i = static_cast<size_t>(y) * width + x;
        across[i] = ink[i] || (x > 0 && ink[i - 1]) || (x + 1 < width && ink[i + 1]);
      }
    near.assign(ink.size(), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t i = static_cast<size_t>(y) * width + x;
        near[i] = across[i] || (y > 0 && across[i - width]) || (y + 1 < height && across[i + width]);
      }
  }
};

struct InkMatch {
  int ink = 0;        // ink pixels of the raster page
  int unmatched = 0;  // ink of either page with no ink of the other within a pixel
};

// Over the part both images cover: the file's sheet is in whole points, and pdftoppm rounds
// its size in pixels.
InkMatch CompareInk(const QImage& raster, const QImage& pdf) {
  InkMatch m;
  if (std::abs(raster.width() - pdf.width()) > 1 || std::abs(raster.height() - pdf.height()) > 1) return {0, -1};
  const QRect common = raster.rect() & pdf.rect();
  const InkMap a(raster.copy(common)), b(pdf.copy(common));
  for (size_t i = 0; i < a.ink.size(); ++i) {
    m.ink += a.ink[i];
    if ((a.ink[i] && !b.near[i]) || (b.ink[i] && !a.near[i])) ++m.unmatched;
  }
  return m;
}

struct Score {
  doc::Document doc;
  forms::SettingsStore store;
  forms::StoreViewSettings settings{store};
  PrinterCaps caps;
  explicit Score(const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(doc.Assign(bytes));
    store.ApplyDocumentOpen(doc);
  }
  PaintInputs Inputs() { return PaintInputs{doc, settings, caps, 1000}; }
};

// Page `page` printed through the PDF back-end, read back by pdftoppm, and through the raster
// back-end.
void ExpectPageLooksTheSame(const std::string& name, const std::vector<uint8_t>& bytes, int page,
                            const platform::FontLibrary& fonts) {
  SCOPED_TRACE(name + " page " + std::to_string(page));
  const fs::path dir = fs::path(MELODAR_BINARY_DIR) / "test-output" / "render_pdf_pages";
  fs::create_directories(dir);
  const fs::path pdf = dir / (name + ".pdf");
  Score score(bytes);
  ViewState view;
  qt::PdfFileTarget file(pdf.string(), fonts);
  PrintResult r = PrintPageRange(score.Inputs(), view, file, page, page);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.pages, 1);
  ImageTarget image(fonts);
  r = PrintPageRange(score.Inputs(), view, image, page, page);
  ASSERT_TRUE(r.ok) << r.error;
  const fs::path png = dir / (name + "_pdf");
  Shell("pdftoppm -r " + std::to_string(score.caps.log_pixels_y) + " -aa no -aaVector no -png -singlefile '" +
        pdf.string() + "' '" + png.string() + "'");
  const QImage read(QString::fromStdString(png.string() + ".png"));
  ASSERT_FALSE(read.isNull()) << "pdftoppm did not read " << pdf;
  const InkMatch m = CompareInk(image.image(), read);
  ASSERT_GE(m.unmatched, 0) << "the sizes differ: " << read.width() << " x " << read.height();
  EXPECT_GT(m.ink, 20000);
  // Smoothed symbols on the raster page and hard ones from pdftoppm differ at a few edge pixels.
  EXPECT_LT(m.unmatched, m.ink / 100) << "ink " << m.ink;
}

TEST(PdfPages, LookLikeTheRasterPagesOfEveryKindOfMark) {
  platform::FontLibrary fonts;
  ASSERT_TRUE(fonts.MusicFontAvailable());
  const std::pair<const char*, fixtures::Bytes> pages[] = {
      {"beams", fixtures::Beams()},
      {"ties_tuplets", fixtures::TiesAndTuplets()},
      {"marks", fixtures::MarksPage()},
      {"navigation", fixtures::NavigationPage()},
      {"lyrics", fixtures::LyricsPage()},
      {"tablature", fixtures::Tablature()},
      {"split_beams", fixtures::SplitBeamsAndTremolos()},
      {"key_time", fixtures::KeyAndTimeChanges()},
  };
  for (const auto& [name, bytes] : pages) ExpectPageLooksTheSame(name, {bytes.begin(), bytes.end()}, 1, fonts);
}

TEST(PdfPages, LookLikeTheRasterPagesOfImportedScores) {
  platform::FontLibrary fonts;
  ASSERT_TRUE(fonts.MusicFontAvailable());
  const fs::path dir = fs::path(MELODAR_BINARY_DIR) / "test-output" / "render_pdf_pages";
  fs::create_directories(dir);
  struct Case {
    const char* file;
    int page;
  };
  // Dense pages: chords, beams, ledger lines, rests and drum parts.
  for (const Case c : {Case{"keep_on_rolling", 3}, Case{"tttheme2", 2}, Case{"the_hobo_redfarn", 5}}) {
    const fs::path mid = fs::path(MELODAR_OPENMSX_DIR) / (std::string(c.file) + ".mid");
    if (!fs::exists(mid)) GTEST_SKIP() << "no corpus installed (scripts/setup.sh)";
    const fs::path mdf = dir / (std::string(c.file) + ".mdf");
    const std::string out = Shell(std::string(MDFTOOL_PATH) + " import '" + mid.string() + "' -o '" + mdf.string() + "'");
    std::ifstream in(mdf, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << out;
    ExpectPageLooksTheSame(c.file, bytes, c.page, fonts);
  }
}

}  // namespace
}  // namespace melodar::render
