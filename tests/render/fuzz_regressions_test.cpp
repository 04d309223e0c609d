// Inputs the fuzzers found, kept as cases: each drew out of bounds or crashed before its mend.
#include <gtest/gtest.h>

#include "core/doc/validate.h"
#include "platform/gfx/recording_canvas.h"
#include "render/draw_pass.h"
#include "render/pagination.h"
#include "tests/support/doc_builder.h"

namespace melodar::render {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

// The music glyphs one page-layout pass draws of a one-staff document.
size_t DrawnGlyphs(const Bytes& stream) {
  doc::Document d;
  DocBuilder().Staff(1, stream).BuildInto(d);
  EXPECT_TRUE(doc::ValidateDocument(d).ok) << "the documents are sound, so the renderer must take them";
  ViewState v;
  v.zoom = 4000;
  v.page_layout = 1;
  v.page_view = 1;
  v.page.printable_width = 8000;
  v.page.printable_height = 20000;
  PaginateSystems(d, v, PrintLayoutSettings{});
  SelectPage(d, v, 1);
  platform::RecordingCanvas canvas;
  GlyphMetricTable glyphs;
  glyphs.Build(canvas, v.zoom);
  DrawPass pass(DrawInputs{d, canvas, glyphs, {}}, v);
  pass.DrawScore();
  return canvas.Count(platform::CanvasOp::MusicGlyphs);
}

// Data bytes before a stream's first code byte belong to no event: they draw nothing and the
// events after them draw as they would alone. The pass used to look them up in the handler
// table at (byte - 0x80), far below its start.
TEST(FuzzRegressions, DataBytesAtStreamStartDrawNothing) {
  const Bytes music = StreamBuilder().Clef(0).Time(4, 4).N(0x40, 96).R(96).Bar().End();
  const Bytes leads[] = {{0x00}, {0x28, 0x5E}, {0x7F, 0x7F, 0x7F}};
  const size_t alone = DrawnGlyphs(music);
  ASSERT_GT(alone, 0u);
  for (const Bytes& lead : leads) {
    Bytes s = lead;
    s.insert(s.end(), music.begin(), music.end());
    EXPECT_EQ(DrawnGlyphs(s), alone) << "lead of " << lead.size();
  }
  // Only data bytes before the terminator: the staff lines and nothing else.
  EXPECT_EQ(DrawnGlyphs({0x28, 0x5E, 0xFF}), DrawnGlyphs({0xFF}));
}

}  // namespace
}  // namespace melodar::render
