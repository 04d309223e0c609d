/*
 * Checks how the page view shows a document in a window: header text bytes, clipping, placement of
 * the paper, and turning pages by a corner click. The two table tests call pure helpers that need
 * no document. The other tests build a scene whose constructor loads a score and lays it out, then
 * paint into a recording canvas and read back the logged operations. Painting also fills in the
 * corner rectangle, so a paint has to come before the clicks that are tested against it.
 */
#include <gtest/gtest.h>

#include "core/doc/document.h"
#include "forms/settings_store.h"
#include "platform/gfx/recording_canvas.h"
#include "render/page_view.h"
#include "render/pagination.h"
#include "render/view_geometry.h"
#include "tests/render/score_fixtures.h"

namespace melodar::render {
namespace {

using platform::CanvasOp;
using platform::Rect;

// `out` separates no text at all (nullopt) from a string: empty input must give nullopt, not "".
struct TextCase {
  const char* name;
  std::string in;
  bool japanese;
  std::optional<std::string> out;
};

// A pair that the font kind can't show shrinks to one byte, so the three bytes 83 73 61 become 7F
// 61 outside a Japanese font.
TEST(HeaderDisplayText, TwoByteUnitsByFontKind) {
  const TextCase cases[] = {
      {"ascii", "Title", true, "Title"},
      {"empty", "", true, std::nullopt},
      {"stops at zero", std::string("ab\0cd", 5), true, "ab"},
      {"sjis pair kept in a Japanese font", "\x83\x73" "a", true, "\x83\x73" "a"},
      {"sjis pair as 0x7F otherwise", "\x83\x73" "a", false, "\x7F" "a"},
      {"0x0E pair as 0x7F in a Japanese font", "\x0E\xE9", true, "\x7F"},
      {"0x0E pair as its byte otherwise", "\x0E\xE9", false, "\xE9"},
      {"half-width kana copied", "\xB1\xB2", false, "\xB1\xB2"},
      {"lead byte at the end is dropped", "a\x83", true, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeHeaderDisplayText(c.in, c.japanese), c.out);
  }
}

// Only a cut on the left or top moves the source offset. At x = -5 with width 20, 15 pixels remain
// from source column 5; at x = 90 in a client 100 wide, 10 remain and the offset stays 0. A
// rectangle that merely touches an edge gives nullopt.
TEST(ClipRectToClient, CutsAndMovesTheSourceOffsets) {
  struct Case {
    Rect in;
    std::optional<ClippedRect> out;
  };
  const Case cases[] = {
      {{10, 10, 20, 20}, ClippedRect{{10, 10, 20, 20}, 0, 0}},
      {{-5, -7, 20, 20}, ClippedRect{{0, 0, 15, 13}, 5, 7}},
      {{90, 95, 20, 20}, ClippedRect{{90, 95, 10, 5}, 0, 0}},
      {{100, 0, 5, 5}, std::nullopt},
      {{-20, 0, 20, 5}, std::nullopt},
      {{0, 0, 0, 5}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = ClipRectToClient(c.in, 100, 100);
    // Must be an ASSERT: the block below reads `c.out` after testing only `got`.
    ASSERT_EQ(got.has_value(), c.out.has_value());
    if (got) {
      EXPECT_EQ(got->rect, c.out->rect);
      EXPECT_EQ(got->src_x, c.out->src_x);
      EXPECT_EQ(got->src_y, c.out->src_y);
    }
  }
}

struct PageViewScene {
  doc::Document doc;
  forms::SettingsStore store;
  // Built on `store`, so it has to be declared after it.
  forms::StoreViewSettings settings{store};
  PrinterCaps caps;
  ViewState view;
  int32_t preview = 1000;

  explicit PageViewScene(const fixtures::Bytes& bytes, int32_t client_width = 800) {
    doc.Assign(bytes);
    store.ApplyDocumentOpen(doc);
    view.page_view = 1;
    view.client_width = client_width;
    view.client_height = 1100;
    LayoutInputs layout{doc, settings, caps, 1000, 1000, nullptr};
    preview = RecalcLayout(view, layout).preview_scale;
  }
};

TEST(PageView, PaperPlacementTitleOnPageOneAndPageNumbers) {
  PageViewScene s(fixtures::LargeScore(4, 120));
  ASSERT_GT(s.view.page_count, 2);
  // Centred when the window is wider than the paper plus 32 pixels.
  const int32_t paper = PreviewScale(s.preview, s.caps.physical_width);
  EXPECT_EQ(s.view.page.outer_gap_x, (800 - paper) / 2);
  PageViewScene narrow(fixtures::OneStaff(), 50);
  EXPECT_EQ(narrow.view.page.outer_gap_x, 16);

  platform::RecordingCanvas canvas;
  GlyphMetricTable glyphs;
  PageTurnCorner corner;
  // The store is written again further down without rebuilding `in`, and the next paint must
  // follow the new value.
  s.store.GetPrintSettings()[forms::print::kTitleSwitch] = 0;
  PaintInputs in{s.doc, s.settings, s.caps, s.preview};
  PaintPageView(in, s.view, canvas, glyphs, corner);
  EXPECT_EQ(canvas.open_clips(), 0);
  const auto clip = canvas.Find(CanvasOp::PushClip);
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(clip[0]->rect.width, paper);
  auto texts = [&] {
    std::vector<std::u16string> t;
    for (const auto* r : canvas.Find(CanvasOp::Text)) t.push_back(r->text);
    return t;
  };
  EXPECT_EQ(texts(), std::vector<std::u16string>{u"1"}) << "an empty title draws nothing; the page number does";
  canvas.Clear();
  SelectPage(s.doc, s.view, 2);
  PaintPageView(in, s.view, canvas, glyphs, corner);
  EXPECT_EQ(texts(), std::vector<std::u16string>{u"2"});
  s.store.GetPrintSettings()[forms::print::kPageNumberSwitch] = 1;
  canvas.Clear();
  PaintPageView(in, s.view, canvas, glyphs, corner);
  EXPECT_TRUE(texts().empty());
}

// The corner is 16 pixels wide; a click near its upper left goes back a page and one near its
// lower right goes forward.
TEST(PageView, CornerTurnsPagesOnlyWhereThereIsOne) {
  PageViewScene s(fixtures::LargeScore(4, 120));
  platform::RecordingCanvas canvas;
  GlyphMetricTable glyphs;
  PageTurnCorner corner;
  PaintInputs in{s.doc, s.settings, s.caps, s.preview};
  PaintPageView(in, s.view, canvas, glyphs, corner);
  const Rect c = corner.rect;
  EXPECT_EQ(c.width, 16);
  EXPECT_FALSE(HandlePageTurnClick(s.doc, s.view, corner, c.x + 1, c.y + 1)) << "no page before page 1";
  EXPECT_TRUE(HandlePageTurnClick(s.doc, s.view, corner, c.x + 12, c.y + 12));
  EXPECT_EQ(s.view.current_page, 2);
  EXPECT_TRUE(HandlePageTurnClick(s.doc, s.view, corner, c.x + 2, c.y + 3));
  EXPECT_EQ(s.view.current_page, 1);
  EXPECT_FALSE(HandlePageTurnClick(s.doc, s.view, corner, c.x - 1, c.y + 12)) << "outside the corner";
  // The corner is not repainted here, so the refusal must come from the page number and not from a
  // changed rectangle.
  SelectPage(s.doc, s.view, s.view.page_count);
  EXPECT_FALSE(HandlePageTurnClick(s.doc, s.view, corner, c.x + 15, c.y + 15)) << "no page after the last";
}

}  // namespace
}  // namespace melodar::render
