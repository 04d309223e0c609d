// The system header's clef, key signature and time signature drawn with Bravura's real shapes:
// no two glyphs of a page may overlap, for every key and every time signature the numbers
// can show, at the three zooms of the view.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "render/draw_pass.h"
#include "render/pagination.h"
#include "tests/render/draw_scene.h"
#include "tests/render/glyph_ink.h"

namespace melodar::render {
namespace {

using ink::GlyphInk;
using ink::Overlap;

struct Key {
  uint8_t count, kind;
};

std::vector<Key> AllKeys() {
  std::vector<Key> keys;
  for (uint8_t n = 0; n <= 7; ++n) keys.push_back({n, 1});
  for (uint8_t n = 1; n <= 7; ++n) keys.push_back({n, 2});
  return keys;
}

class HeaderOverlapTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(HeaderOverlapTest, NoTwoGlyphsOfTheHeaderOverlap) {
  const int32_t zoom = GetParam();
  platform::FontLibrary fonts;
  ASSERT_TRUE(fonts.MusicFontAvailable()) << fonts.MusicFontError();
  platform::ImageCanvas measurer(8, 8, fonts);
  GlyphMetricTable glyphs;
  ASSERT_TRUE(glyphs.Build(measurer, zoom));
  for (const Key key : AllKeys()) {
    for (uint8_t den : {1, 2, 4, 8, 16, 32}) {
      for (uint8_t num = 1; num <= 99; ++num) {
        // The first system shows the stream's own clef, key and time; the second the header.
        scene::StreamBuilder s;
        s.Clef(0).Key(key.count, key.kind).Time(num, den);
        for (int m = 0; m < 5; ++m) s.R(32).Bar();
        s.End();
        doc::Document d;
        scene::OneStaff(s).BuildInto(d);
        ViewState view = scene::Scene::SceneView(zoom);
        view.show_part_number = 1;  // the whole header, from the part number on
        view.show_time = 1;
        PaginateSystems(d, view, PrintLayoutSettings{});
        SelectPage(d, view, 1);
        platform::RecordingCanvas rec({}, &measurer);
        DrawPass pass(DrawInputs{d, rec, glyphs, HeaderSwitches{}}, view);
        pass.DrawScore();
        const auto ink = GlyphInk(rec, measurer);
        ASSERT_GE(ink.size(), 2u * (key.count + 3u));  // both systems drew their signatures
        for (size_t i = 0; i < ink.size(); ++i) {
          for (size_t j = i + 1; j < ink.size(); ++j) {
            if (!Overlap(ink[i], ink[j])) continue;
            ADD_FAILURE() << "zoom " << zoom << ", key " << int{key.count} << "/" << int{key.kind} << ", time "
                          << int{num} << "/" << int{den} << ": glyph U+" << std::hex << int{ink[i].text[0]} << " at "
                          << std::dec << ink[i].left << ".." << ink[i].right << " x " << ink[i].top << ".."
                          << ink[i].bottom << " overlaps U+" << std::hex << int{ink[j].text[0]} << " at " << std::dec
                          << ink[j].left << ".." << ink[j].right << " x " << ink[j].top << ".." << ink[j].bottom;
            return;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, HeaderOverlapTest, ::testing::Values(500, 1000, 2000));

}  // namespace
}  // namespace melodar::render
