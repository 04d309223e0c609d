// The palette and the performance screen as a user sees them, written to the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/doc/song_header.h"
#include "fakes.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "tests/support/doc_builder.h"

namespace melodar::forms {
namespace {

namespace fs = std::filesystem;

// Creating a folder that already exists is no error, so both tests and repeated runs can call
// this.
fs::path OutDir() {
  const fs::path dir = fs::path(MELODAR_BINARY_DIR) / "forms_images";
  fs::create_directories(dir);
  return dir;
}

// An image left blank has one colour, so a count above a small threshold shows that several parts
// were painted. It says nothing about where they are.
int DistinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

TEST(FormImages, PaletteRendersThroughTheImageCanvas) {
  platform::FontLibrary fonts(MELODAR_BRAVURA_OTF);
  ASSERT_TRUE(fonts.MusicFontAvailable()) << fonts.MusicFontError();
  doc::Document doc;
  melodar::testing::DocBuilder().SongHeaderByte(doc::sh::kTempo, 120).SongHeaderByte(doc::sh::kTempoBeat, 47).BuildInto(doc);
  testing::FakePlayback playback;
  testing::FakeView view;
  testing::FakeWindow window;
  PaletteBitmaps bitmaps;
  ControlEngine engine(&bitmaps);
  PerformancePalette palette(doc, playback, view, engine, window);
  // The palette does not watch the view. PositionChanged has to follow the new cursor before
  // painting, or the measure field would not show 12.
  view.cursor = 12;
  palette.PositionChanged();
  palette.PaletteShowPlayPressed();
  palette.PaletteLightPlayIcon();
  platform::ImageCanvas canvas(kPaletteWidth, kPaletteHeight, fonts);
  palette.Paint(canvas);
  ASSERT_TRUE(canvas.SavePng((OutDir() / "palette.png").string()));
  EXPECT_GT(DistinctColours(canvas.image()), 8);
  // The play icon is lit blue.
  bool blue = false;
  // Buttons start at x 24 and are 28 pixels apart, and play is the fourth. The scan covers the 16
  // x 16 icon area at x 114 to 129 and y 49 to 64, and one pure blue pixel is enough.
  for (int y = 49; y < 65; ++y)
    for (int x = 24 + 28 * 3 + 6; x < 24 + 28 * 3 + 22; ++x) blue |= canvas.image().pixel(x, y) == qRgb(0, 0, 255);
  EXPECT_TRUE(blue);
}

TEST(FormImages, PerformanceScreenRendersThroughTheImageCanvas) {
  platform::FontLibrary fonts(MELODAR_BRAVURA_OTF);
  doc::Document doc;
  melodar::testing::DocBuilder b;
  for (int c = 1; c <= 16; ++c) {
    // Each channel gets a different level, from 7 for channel 1 up to 127 for channel 16, so the
    // rows can be told apart in the picture.
    b.SongHeaderByte(doc::SongHeader::ChannelSetupOffset(c) + doc::kSetupVolume, static_cast<uint8_t>(c * 8 - 1));
    b.SongHeaderByte(doc::SongHeader::ChannelSetupOffset(c) + doc::kSetupPan, static_cast<uint8_t>(127 - c * 8));
  }
  b.BuildInto(doc);
  testing::FakePlayback playback;
  testing::FakeScreenHost host;
  testing::FakeWindow window;
  SettingsStore settings;
  ControlEngine engine;
  PerformanceScreen screen(doc, playback, host, settings, engine, window);
  screen.RefreshPerformanceScreen();
  // Rows are 20 pixels high, so channel 3 starts 40 below the header and the extra 10 lands in the
  // middle of its row.
  screen.LeftButtonDown(88, kScreenHeaderHeight + 20 * 2 + 10);  // mute channel 3
  // The velocities rise from 0 to 120 in steps of 8 and must be in place before PlaybackPosition
  // is called.
  for (int c = 0; c < kChannels; ++c) playback.follow[static_cast<size_t>(c)].velocity = static_cast<uint8_t>(c * 8);
  platform::ImageCanvas canvas(kScreenContentWidth, kScreenContentHeight, fonts);
  screen.Paint(canvas);
  screen.PlaybackPosition(0);
  // This empties the recording canvas of the fake window. The image is a separate canvas and keeps
  // what the first Paint put there.
  window.canvas.Clear();
  screen.Paint(canvas);
  ASSERT_TRUE(canvas.SavePng((OutDir() / "performance_screen.png").string()));
  EXPECT_GT(DistinctColours(canvas.image()), 5);
}

}  // namespace
}  // namespace melodar::forms
