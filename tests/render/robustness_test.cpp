// Streams of arbitrary bytes through layout, pagination, position queries and the draw pass:
// nothing may crash, hang or read outside the image (the suite runs under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "core/doc/directory.h"
#include "platform/gfx/recording_canvas.h"
#include "render/draw_pass.h"
#include "render/pagination.h"
#include "tests/support/doc_builder.h"

namespace melodar::render {
namespace {

using testing::Bytes;
using testing::DocBuilder;

// Event codes the renderer knows, with data bytes of any value below 0x80 and any count.
Bytes RandomStream(std::mt19937& rng) {
  // Each code has the high bit set, while the data bytes drawn below stop at 0x7F, so random data
  // cannot turn into a code. The number of data bytes is drawn without looking at the code before
  // it.
  static constexpr uint8_t kCodes[] = {0x90, 0x91, 0x93, 0x94, 0x95, 0xA0, 0xA1, 0xA2, 0xA4, 0xA5, 0xC0, 0xC1,
                                       0xC4, 0xC5, 0xD0, 0xD2, 0xD4, 0xE8, 0x80, 0xFE, 0xC7};
  Bytes s;
  const int events = std::uniform_int_distribution<int>(0, 300)(rng);
  for (int i = 0; i < events; ++i) {
    s.push_back(kCodes[std::uniform_int_distribution<size_t>(0, std::size(kCodes) - 1)(rng)]);
    const int n = std::uniform_int_distribution<int>(0, 7)(rng);
    for (int k = 0; k < n; ++k) s.push_back(static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 0x7F)(rng)));
  }
  if (std::uniform_int_distribution<int>(0, 3)(rng) != 0) s.push_back(0xFF);  // sometimes no terminator
  return s;
}

TEST(Robustness, ArbitraryStreamsSurviveEveryPass) {
  // The fixed seed repeats the same inputs on each run, so the traced round number is enough to
  // find a failing case. An extra draw anywhere in the loop shifts the rounds after it.
  std::mt19937 rng(20261218);
  const uint16_t types[] = {0x2005, 0x2011, 0x2015, 0x3004, 0x3006, 0x2805, 0x3001, 0x20FF};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    DocBuilder b;
    const int parts = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int p = 1; p <= parts; ++p) {
      b.Staff(p, RandomStream(rng), types[std::uniform_int_distribution<size_t>(0, std::size(types) - 1)(rng)]);
      b.EntryHeight(p, 1, 0, static_cast<int16_t>(std::uniform_int_distribution<int>(-100, 200)(rng)),
                    static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 0xFFFF)(rng)));
    }
    doc::Document d;
    b.BuildInto(d);
    ViewState v;
    v.zoom = std::uniform_int_distribution<int>(1, 20000)(rng);
    // The settings taken from the round number repeat every 60 rounds, so 150 rounds go through
    // their whole cycle twice.
    v.page_layout = round % 2;
    v.page_view = v.page_layout;
    v.layout_mode = round % 5 == 0 ? kLayoutContinuous : kLayoutPaged;
    v.measures_per_system = static_cast<uint32_t>(std::uniform_int_distribution<int>(0, 6)(rng));
    v.page.printable_width = 3000;
    v.page.printable_height = std::uniform_int_distribution<int>(0, 5000)(rng);
    v.client_width = 3000;
    v.client_height = 4000;
    PrintLayoutSettings print;
    print.systems_mode = round % 3 == 0;
    print.systems_per_page = static_cast<uint32_t>(round % 4);
    // The inputs include a zero page height, zero measures per system and zero systems per page.
    // Pagination must still leave a positive fit and at least one system per page in v, which the
    // later passes receive.
    PaginateSystems(d, v, print);
    EXPECT_GT(v.page_fit, 0);
    EXPECT_GE(v.systems_per_page, 1);
    SelectPage(d, v, std::uniform_int_distribution<int>(0, 4)(rng));
    platform::RecordingCanvas canvas;
    GlyphMetricTable glyphs;
    glyphs.Build(canvas, v.zoom);
    DrawPass pass(DrawInputs{d, canvas, glyphs, {}}, v);
    pass.DrawScore();
    const doc::Pos entry = doc::DirEntryAddress(1, 1, 0);
    const auto s = doc::EntryStream(d, entry);
    // Takes the middle byte of the stream, which may lie inside an event: 7 bytes give offset 3,
    // an empty stream gives begin(). The position found goes into the reverse lookup, whose result
    // is not compared.
    const SystemPos at = LocateEvent(d, v, entry, s.begin() + static_cast<doc::Pos>(s.end() > s.begin() ? (s.end() - s.begin()) / 2 : 0));
    FindEventAtSystemPos(d, v, entry, at.system, at.x);
  }
}

}  // namespace
}  // namespace melodar::render
