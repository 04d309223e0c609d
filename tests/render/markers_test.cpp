// The cursor marker by staff kind and page.
#include <gtest/gtest.h>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "platform/gfx/recording_canvas.h"
#include "render/markers.h"
#include "render/pagination.h"
#include "render/units.h"
#include "tests/support/doc_builder.h"

namespace melodar::render {
namespace {

using platform::CanvasOp;
using platform::Point;
using testing::DocBuilder;
using testing::StreamBuilder;

// The scene's view and the expected offsets share this zoom. U converts at kZoom and not at the
// scene's own value, so changing view.zoom alone would break the comparisons.
constexpr int32_t kZoom = 4000;
int32_t U(int32_t units) { return UnitsToPixelsAt(kZoom, units); }

struct CursorScene {
  doc::Document doc;
  ViewState view;

  // A measure is three events here: rest, step, bar. The view must be filled in before
  // PaginateSystems, which works from it, and SelectPage comes last because it needs the pages to
  // exist.
  CursorScene(uint16_t type, int measures) {
    StreamBuilder s;
    for (int m = 0; m < measures; ++m) s.R(128).Bar();
    DocBuilder().Staff(1, s.End(), type).EntryHeight(1, 1, 0, 60, 10).BuildInto(doc);
    view.zoom = kZoom;
    view.page_layout = 1;
    view.page_view = 1;
    view.page.printable_width = 8000;
    view.page.printable_height = 1200;
    view.part_visibility_on = 1;
    view.part_visible = {1};
    view.measures_per_system = 4;
    view.current_part_entry = doc::DirEntryAddress(1, 1, 0);
    PaginateSystems(doc, view, PrintLayoutSettings{});
    SelectPage(doc, view, 1);
  }
  // Walks from the first event, so index must lie inside the stream. The rest of measure m,
  // counted from 0, is event 3 * m.
  doc::Pos Event(int index) const {
    const auto s = doc::EntryStream(doc, view.current_part_entry);
    doc::Pos p = s.begin();
    for (int i = 0; i < index; ++i) p = doc::SkipEvent(s, p);
    return p;
  }
};

std::vector<int32_t> BarTops(const platform::RecordingCanvas& c) {
  std::vector<int32_t> tops;
  for (const auto* r : c.Find(CanvasOp::Polygon)) tops.push_back(r->points[0].y);
  return tops;
}

TEST(CursorMarker, BarsByStaffKind) {
  struct Case {
    uint16_t type;
    std::vector<int32_t> offsets;
  };
  // Offsets are units from the cursor's y, in drawing order, because the vectors are compared
  // element by element. Type 0x3006 expects six bars 8000 apart, 0 to 40000.
  const Case cases[] = {
      {0x2005, {-6000, -12000, -18000, -24000, -30000, 30000, 36000, 42000, 48000, 54000}},
      {0x2011, {-6000, 6000}},
      {0x3004, {0, 8000, 16000, 24000}},
      {0x3006, {0, 8000, 16000, 24000, 32000, 40000}},
      {0x3007, {}},  // seven strings: no marker
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    CursorScene s(c.type, 2);
    s.view.cursor_event = s.Event(3);  // the second measure's rest
    platform::RecordingCanvas canvas;
    DrawStaffCursor(s.doc, s.view, canvas);
    // Read after the draw call, so the expected bars are built around the position the view holds
    // once the call is done.
    const int32_t x = s.view.cursor_view_x - s.view.scroll_x, y = s.view.cursor_view_y - s.view.scroll_y;
    std::vector<int32_t> want;
    for (const int32_t o : c.offsets) want.push_back(y + U(o));
    EXPECT_EQ(BarTops(canvas), want);
    for (const auto* r : canvas.Find(CanvasOp::Polygon)) {
      // The bar starts 2000 units left of the cursor and is 12000 wide; the -1 makes x1 its last
      // pixel.
      const int32_t x0 = x - U(2000), x1 = x0 + U(12000) - 1, y0 = r->points[0].y;
      EXPECT_EQ(r->points, (std::vector<Point>{{x0, y0}, {x0, y0 + U(500)}, {x1, y0 + U(500)}, {x1, y0}}));
      EXPECT_EQ(r->pen.colour, (platform::Rgb{255, 0, 0}));
    }
    EXPECT_EQ(canvas.Count(CanvasOp::Polyline), c.offsets.size());
  }
}

TEST(CursorMarker, JustifiedPositionAndOtherPages) {
  CursorScene s(0x2005, 24);
  ASSERT_GT(s.view.page_count, 1);
  // A cursor on the page shown: the justified x is the unjustified one stretched by the system.
  s.view.cursor_event = s.Event(3);
  platform::RecordingCanvas canvas;
  DrawStaffCursor(s.doc, s.view, canvas);
  EXPECT_NE(canvas.Count(CanvasOp::Polygon), 0u);
  EXPECT_GE(s.view.cursor_view_x, s.view.cursor_x);
  // On a later page: nothing drawn, the unjustified position still updated.
  const doc::Pos late = s.Event(3 * 23);
  s.view.cursor_event = late;
  canvas.Clear();
  // Kept so the last check can tell a fresh position from the one left by the first draw.
  const int32_t before = s.view.cursor_x;
  DrawStaffCursor(s.doc, s.view, canvas);
  EXPECT_EQ(canvas.Count(CanvasOp::Polygon), 0u);
  EXPECT_EQ(s.view.cursor_x, EventToScreenXY(s.doc, s.view, s.view.current_part_entry, late).x);
  EXPECT_NE(s.view.cursor_x, before);
  // Scrolled so far that the marker's right edge is left of the view: skipped.
  s.view.cursor_event = s.Event(0);
  // Event 0 lies on the shown page, so only the scroll can keep the marker away.
  s.view.scroll_x = 100000;
  canvas.Clear();
  DrawStaffCursor(s.doc, s.view, canvas);
  EXPECT_EQ(canvas.Count(CanvasOp::Polygon), 0u);
}

}  // namespace
}  // namespace melodar::render
