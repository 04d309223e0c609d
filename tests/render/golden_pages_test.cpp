// Whole pages of the page view compared with stored images. The pages drawn are written to the
// build folder (render_golden/) so a person can look at them; MELODAR_UPDATE_GOLDEN=1 stores
// them as the new references.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/doc/document.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "render/page_view.h"
#include "render/view_geometry.h"
#include "tests/render/score_fixtures.h"

namespace melodar::render {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// Each case ties a name to a function that builds the bytes of one document. The test writes those
// bytes to disk, has RenderPage lay out and paint them into an image, saves it, and then either
// stores it as the reference or has DifferingShare measure it against the stored one. The name is
// the file stem of the document, the drawn page and the reference, so it must be unique, and
// renaming a case means renaming its stored image.
struct GoldenCase {
  const char* name;
  Bytes (*build)();
};

const GoldenCase kGolden[] = {
    {"one_staff", fixtures::OneStaff},
    {"grand_staff", fixtures::GrandStaff},
    {"key_time_changes", fixtures::KeyAndTimeChanges},
    {"every_bar_line", fixtures::EveryBarLine},
    {"marks", fixtures::MarksPage},
    {"navigation", fixtures::NavigationPage},
    {"lyrics", fixtures::LyricsPage},
    {"notes_scale_chords", fixtures::ScaleAndChords},
    {"notes_beams", fixtures::Beams},
    {"notes_ties_tuplets", fixtures::TiesAndTuplets},
    {"tablature", fixtures::Tablature},
    {"split_beams_tremolos", fixtures::SplitBeamsAndTremolos},
    {"flags_arpeggios", fixtures::FlagsAndArpeggios},
};

QImage RenderPage(const Bytes& bytes, const platform::FontLibrary& fonts) {
  doc::Document d;
  // A fatal assertion can't be used in a function that returns a value, so a refused document is
  // recorded as a failure and rendering still goes on.
  EXPECT_TRUE(d.Assign(bytes));
  forms::SettingsStore store;
  store.ApplyDocumentOpen(d);
  forms::StoreViewSettings settings(store);
  PrinterCaps caps;
  ViewState view;
  view.page_view = 1;
  view.client_width = 800;
  view.client_height = 1160;
  LayoutInputs layout{d, settings, caps, 1000, 1000, nullptr};
  // The layout must be computed before painting, since the paint inputs carry the preview scale it
  // returns.
  PaintInputs paint{d, settings, caps, RecalcLayout(view, layout).preview_scale};
  platform::ImageCanvas canvas(view.client_width, view.client_height, fonts);
  GlyphMetricTable glyphs;
  PageTurnCorner corner;
  PaintPageView(paint, view, canvas, glyphs, corner);
  // DifferingShare reads scan lines as 32-bit QRgb values, so both images must be in this format.
  return canvas.image().convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ by more than a little in any channel.
double DifferingShare(const QImage& a, const QImage& b) {
  // Besides counting as a total mismatch, this keeps the loops below inside b's rows and columns.
  if (a.size() != b.size()) return 1.0;
  int64_t differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                              std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
      // The largest channel difference decides: (10, 49, 0) counts, (48, 48, 48) does not.
      if (d > 48) ++differing;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

TEST(GoldenPages, PageViewMatchesTheStoredImages) {
  platform::FontLibrary fonts;
  ASSERT_TRUE(fonts.MusicFontAvailable()) << fonts.MusicFontError();
  const fs::path out_dir = fs::path(MELODAR_BINARY_DIR) / "render_golden";
  const fs::path golden_dir = fs::path(MELODAR_SOURCE_DIR) / "tests/render/golden";
  fs::create_directories(out_dir);
  // Only the variable's presence is tested, so a value of 0 also turns updating on.
  const bool update = std::getenv("MELODAR_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : kGolden) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.build();
    // Written before rendering, so the input is on disk even if drawing it crashes.
    std::ofstream(out_dir / (std::string(c.name) + ".mdf"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const QImage page = RenderPage(bytes, fonts);
    const fs::path actual = out_dir / (std::string(c.name) + ".png");
    ASSERT_TRUE(page.save(QString::fromStdString(actual.string())));
    const fs::path golden = golden_dir / (std::string(c.name) + ".png");
    if (update) {
      fs::create_directories(golden_dir);
      ASSERT_TRUE(page.save(QString::fromStdString(golden.string())));
      continue;
    }
    QImage expected(QString::fromStdString(golden.string()));
    ASSERT_FALSE(expected.isNull()) << "no stored image " << golden;
    // An 800 by 1160 page has 928000 pixels, so fewer than 1856 may differ. A mismatch lets the
    // remaining cases run, while a missing reference ends the test.
    EXPECT_LT(DifferingShare(page, expected.convertToFormat(QImage::Format_RGB32)), 0.002)
        << "compare " << actual << " with " << golden;
  }
}

}  // namespace
}  // namespace melodar::render
