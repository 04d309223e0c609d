// The draw pass on the recording canvas: which handler draws what, where, on which system.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "platform/gfx/recording_canvas.h"
#include "render/draw_pass.h"
#include "render/pagination.h"
#include "tests/render/draw_scene.h"
#include "tests/support/doc_builder.h"

namespace melodar::render {
namespace {

using namespace scene;  // NOLINT: the shared drawing scene

struct RestCase {
  int length;
  int index;  // rest glyph: slot 188 + index
  int dots;
};

TEST(DrawRests, GlyphAndDotsByLength) {
  const RestCase cases[] = {{256, 0, 0}, {224, 1, 2}, {192, 1, 1}, {128, 1, 0}, {112, 2, 2}, {96, 2, 1},
                            {64, 2, 0},  {56, 3, 2},  {48, 3, 1},  {32, 3, 0},  {28, 4, 2},  {24, 4, 1},
                            {16, 4, 0},  {14, 5, 2},  {12, 5, 1},  {8, 5, 0},   {7, 6, 2},   {6, 6, 1},
                            {4, 6, 0},   {3, 7, 1},   {2, 7, 0},   {1, 7, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Scene s(OneStaff(StreamBuilder().R(c.length).End()));
    s.Draw();
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(s.Glyphs(glyph_row::kRests + i).size(), i == c.index ? 1u : 0u) << "rest index " << i;
    }
    EXPECT_EQ(s.Glyphs(glyph_row::kDots).size(), static_cast<size_t>(c.dots));
    // Short rests stand at the column; from a half on they are centred in their span.
    const auto rest = s.Glyphs(glyph_row::kRests + c.index).at(0);
    const SystemPos at = s.Locate(s.EventAt(0));
    int32_t x = at.x;
    if (c.length >= 64) {
      x += s.Justified(2 * c.length * kZoom) / 2 - s.glyphs[glyph_row::kRests + c.index].width / 2;
    }
    EXPECT_EQ(rest->at.x, s.OriginX(glyph_row::kRests + c.index, x));
  }
}

TEST(DrawRests, CentredStepDrawsAWholeRestAndHiddenRestsOnlyOnScreen) {
  // A quarter-length step with the centred flag: a whole rest in the middle of the span.
  Scene centred(OneStaff(StreamBuilder().Rest().Raw({doc::EV_STEP, 31, 0x60, 0, 0x40}).End()));
  centred.Draw();
  EXPECT_EQ(centred.Glyphs(glyph_row::kRests + 1).size(), 1u);
  EXPECT_EQ(centred.Glyphs(glyph_row::kRests + 3).size(), 0u);

  Scene hidden(OneStaff(StreamBuilder().Rest(1).Step(32).End()));
  hidden.Draw();
  EXPECT_EQ(hidden.CountMusicGlyphs(), 0u) << "never in the page layout";
  hidden.view.page_layout = 0;
  hidden.view.page_view = 0;
  hidden.view.client_width = 4000;
  hidden.view.client_height = 4000;
  hidden.canvas.Clear();
  DrawPass pass(DrawInputs{hidden.doc, hidden.canvas, hidden.glyphs, hidden.header}, hidden.view);
  pass.DrawScore();
  const auto drawn = hidden.Glyphs(glyph_row::kRests + 3);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]->colour, GetControlPaletteColour(3));
}

struct ProfileCase {
  const char* name;
  uint16_t type;
  int lines;
  int32_t spacing;  // units
};

TEST(DrawStaffLines, RectanglesPerStaffProfile) {
  const ProfileCase cases[] = {
      {"five-line", 0x2005, 5, 6000}, {"one-line percussion", 0x2011, 1, 6000}, {"percussion five-line", 0x2015, 5, 6000},
      {"tab 3", 0x3003, 3, 8000},     {"tab 4", 0x3004, 4, 8000},              {"tab 5", 0x3005, 5, 8000},
      {"tab 6", 0x3006, 6, 8000},     {"tab of 7 strings is drawn as 3", 0x3007, 3, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(OneStaff(StreamBuilder().R(32).R(32).End(), c.type));
    s.Draw();
    const auto boxes = s.Polygons();
    ASSERT_EQ(boxes.size(), static_cast<size_t>(c.lines));
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].top - boxes[0].top, static_cast<int32_t>(i) * U(c.spacing));
      EXPECT_EQ(boxes[i].bottom - boxes[i].top, U(500));
      EXPECT_EQ(boxes[i].left, boxes[0].left);
      EXPECT_EQ(boxes[i].right, boxes[0].right);
    }
    // The lines run from the first column to the last pen position before the end.
    EXPECT_EQ(boxes[0].left, s.Locate(s.EventAt(1)).x);
    EXPECT_EQ(boxes[0].right, s.Locate(s.EventAt(0)).x + s.Justified(Scene::Quarters(2)));
  }
  // An overlay staff draws no lines in the page view.
  Scene overlay(OneStaff(StreamBuilder().R(32).End(), 0x2805));
  overlay.Draw();
  EXPECT_TRUE(overlay.Polygons().empty());
  // A staff without any event still shows its lines from the system's start.
  Scene empty(OneStaff(StreamBuilder().End()));
  empty.Draw();
  EXPECT_EQ(empty.Polygons().size(), 5u);
}

TEST(DrawSystemHeader, ColumnsStandWhereTheLayoutReservedThem) {
  // Two systems; the second one's header repeats clef, three sharps and 3/4 from the state.
  Scene s(OneStaff(StreamBuilder().Clef(0).Key(3, 1).Time(3, 4).R(96).Bar().R(96).Bar().End()));
  s.view.show_time = 1;
  s.view.measures_per_system = 1;
  s.Draw();
  const int32_t x0 = MarginUnitsToPixels(s.view, s.view.left_indent);
  const auto clefs = s.Glyphs(glyph_row::kClefs);
  ASSERT_EQ(clefs.size(), 2u);
  EXPECT_EQ(clefs[1]->at.x, s.OriginX(glyph_row::kClefs, x0));
  const auto sharps = s.Glyphs(glyph_row::kAccidentals);
  ASSERT_EQ(sharps.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sharps[3 + i]->at.x, s.OriginX(glyph_row::kAccidentals, x0 + U(24000) + i * U(8000)));
  }
  const GlyphSlot three = glyph_row::kTimeDigits + 3;
  const auto threes = s.Glyphs(three);
  ASSERT_EQ(threes.size(), 2u);
  const int32_t time_x = x0 + U(24000) + 3 * U(8000);
  EXPECT_EQ(threes[1]->at.x, s.OriginX(three, time_x + U(8000) - s.glyphs[three].width / 2));
  // The first rest of the second system stands right after the reserved columns.
  const doc::Pos second_rest = s.EventAt(9);
  ASSERT_EQ(doc::EntryStream(s.doc, kStaff).At(second_rest), doc::EV_REST);
  const SystemPos at = s.Locate(second_rest);
  EXPECT_EQ(at.system, 1);
  EXPECT_EQ(at.x, time_x + U(24000));
  // Both systems drew their header, the second one a system gap and a row further down.
  EXPECT_EQ(clefs[1]->at.y - clefs[0]->at.y, SystemGapPixels(s.view) + s.view.row_height);
}

TEST(DrawSystemHeader, HeaderColourAndClefInterruptingIt) {
  // Outside the page layout the header's clef, key and time are magenta; the stream's own black.
  Scene s(OneStaff(StreamBuilder().Clef(6).Key(1, 2).R(32).Bar().R(32).Bar().End()));
  s.view.page_layout = 0;
  s.view.page_view = 0;
  s.view.client_width = 20000;
  s.view.client_height = 20000;
  s.view.measures_per_system = 1;
  s.view.show_time = 1;
  s.Draw();
  const auto bass = s.Glyphs(glyph_row::kClefs + 6);
  ASSERT_GE(bass.size(), 2u);
  EXPECT_EQ(bass[0]->colour, GetControlPaletteColour(0));
  EXPECT_EQ(bass[1]->colour, GetControlPaletteColour(3));
  // The system's own clef event stops the header; the 4/4 of the header follows the key.
  const auto fours = s.Glyphs(glyph_row::kTimeDigits + 4);
  EXPECT_EQ(fours.size(), 2u * 2u);
}

struct BarCase {
  uint8_t kind;
  std::vector<std::pair<int32_t, int32_t>> mid;  // strokes (units from the bar) mid-system
  std::vector<std::pair<int32_t, int32_t>> end;  // at a system end (empty: the same as mid)
  int dots;
};

TEST(DrawBarLines, ShapesPerKindMidSystemAndAtTheSystemEnd) {
  const BarCase cases[] = {
      {0x40, {{11000, 11999}}, {}, 0},
      {0x44, {{11000, 11999}}, {}, 0},
      {0x48, {{10000, 10999}, {12000, 12999}}, {}, 0},
      {0x4C, {{10000, 10999}, {12000, 12999}}, {}, 0},
      {0x50, {{10000, 10999}, {12500, 14999}}, {}, 0},
      {0x54, {}, {}, 0},
      {0x58, {{8000, 10499}, {12000, 12999}}, {{10000, 10999}, {12000, 12999}}, 2},
      {0x60, {{12000, 12999}, {14500, 16999}}, {}, 2},
      {0x64, {{12000, 12999}, {14500, 16999}}, {}, 2},
      {0x68, {{9000, 9999}, {11000, 12999}, {14000, 14999}}, {{12000, 12999}, {14500, 16999}}, 4},
      {0x6C, {{4000, 6499}, {8000, 8999}}, {}, 2},
      {0x70, {{8000, 8999}, {10500, 12999}}, {}, 2},
      {0x74, {{5000, 5999}, {7000, 8999}, {10000, 10999}}, {}, 4},
      {0x78, {{11000, 11999}}, {}, 0},
      {0x7C, {{10000, 10999}, {12000, 12999}}, {}, 0},
  };
  for (const auto& c : cases) {
    for (bool at_end : {false, true}) {
      SCOPED_TRACE(std::to_string(int(c.kind)) + (at_end ? " at the system end" : " mid-system"));
      Scene s(OneStaff(StreamBuilder().R(32).Bar(c.kind).R(32).Bar().R(32).End()));
      s.view.measures_per_system = at_end ? 1 : 4;
      s.Draw();
      const int32_t x = s.Locate(s.EventAt(0)).x + s.Justified(Scene::Quarters(1));
      const bool counted = !doc::IsNonCountingBarLine(c.kind);
      const auto& expected = at_end && counted && !c.end.empty() ? c.end : c.mid;
      std::set<std::pair<int32_t, int32_t>> want, got;
      for (auto [l, r] : expected) want.insert({x + U(l), x + U(r)});
      // Only the first system: later systems end at the same justified x.
      const int32_t first_bottom = PageTopPixels(s.view) + s.view.row_height;
      const int32_t staff_h = U(24000);
      for (const auto& b : s.Polygons()) {
        if (b.bottom - b.top >= staff_h && b.top < first_bottom && b.left >= x && b.left < x + U(24000)) {
          got.insert({b.left, b.right});
        }
      }
      EXPECT_EQ(got, want);
      const size_t dots_expected = at_end && counted && c.kind == 0x58 ? 0 : (at_end && c.kind == 0x68 ? 2 : c.dots);
      size_t dots = 0;
      for (const auto* d : s.Glyphs(glyph_row::kRepeatBarDot)) dots += d->at.y < first_bottom && d->at.x >= x;
      EXPECT_EQ(dots, dots_expected);
    }
  }
}

TEST(DrawBarLines, ConnectionsReachTheStaffBelow) {
  DocBuilder b;
  b.Staff(1, StreamBuilder().R(32).Bar(0x41).R(32).End())
      .Staff(1, StreamBuilder().R(32).Bar(0x43).R(32).End(), doc::SEC_STAFF_FIVE_LINE, 2, 0)
      .EntryHeight(1, 1, 0, 60, 10)
      .EntryHeight(1, 2, 0, 60, 10);
  Scene s(b);
  s.Draw();
  // The upper staff's bar runs down to the end of its record: 60 steps less the staff's own.
  const int32_t upper_top = PageTopPixels(s.view) + VerticalUnitsToPixels(s.view, 10);
  const int32_t down = VerticalUnitsToPixels(s.view, 60) - (U(24000) + U(500));
  bool found = false;
  for (const auto& box : s.Polygons()) {
    if (box.top == upper_top + U(0) && box.bottom == upper_top + U(24000) + U(500) + down) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(DrawFaults, TableIndexesFromTheDocumentAreChecked) {
  // Clef kinds 7 and 15 name no clef: nothing drawn, nothing read past the clef rows.
  for (uint8_t kind : {uint8_t{7}, uint8_t{15}, uint8_t{0x7F}}) {
    SCOPED_TRACE(int(kind));
    Scene s(OneStaff(StreamBuilder().R(32).Clef(kind).R(32).End()));
    s.view.show_clef = 0;
    s.Draw();
    EXPECT_EQ(s.CountMusicGlyphs(), 2u) << "only the two rests";
  }
  // Key accidentals outside sharp .. double flat draw nothing.
  for (uint8_t acc : {uint8_t{0}, uint8_t{6}, uint8_t{0x7F}}) {
    Scene s(OneStaff(StreamBuilder().Raw({doc::EV_KEY_ACCIDENTAL, 0x44, acc}).R(32).End()));
    s.Draw();
    EXPECT_EQ(s.CountMusicGlyphs(), 1u) << int(acc);
  }
  // The symbol form of a time signature exists for denominators 0 and 1 only.
  for (uint8_t den : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{0x7F}}) {
    Scene s(OneStaff(StreamBuilder().Time(0, den).R(32).End()));
    s.Draw();
    EXPECT_EQ(s.CountMusicGlyphs(), den <= 1 ? 2u : 1u) << int(den);
  }
  // Numerators of 100 or more show all their digits.
  Scene big(OneStaff(StreamBuilder().Time(127, 4).R(32).End()));
  big.Draw();
  EXPECT_EQ(big.Glyphs(glyph_row::kTimeDigits + 1).size(), 1u);
  EXPECT_EQ(big.Glyphs(glyph_row::kTimeDigits + 2).size(), 1u);
  EXPECT_EQ(big.Glyphs(glyph_row::kTimeDigits + 7).size(), 1u);
  // A header key with a clef kind outside the offsets table draws no accidentals.
  Scene clef7(OneStaff(StreamBuilder().R(32).Clef(7).Raw({doc::EV_KEY_SIGNATURE, 2, 1}).R(32).Bar().R(32).Bar().End()));
  clef7.view.measures_per_system = 1;
  clef7.Draw();
  EXPECT_EQ(clef7.Glyphs(glyph_row::kAccidentals).size(), 0u);
}

TEST(DrawFaults, HugeBraceSpanScalesWithoutDividingByZero) {
  DocBuilder b;
  b.Staff(1, StreamBuilder().Raw({doc::EV_BRACE, 2, 0}).R(32).End())
      .Staff(1, StreamBuilder().R(32).End(), doc::SEC_STAFF_FIVE_LINE, 2, 0)
      .EntryHeight(1, 1, 0, 60, 10)
      .EntryHeight(1, 2, 0, 60, 10);
  Scene s(b);
  s.view.zoom = 2000000;  // the span is far more than 74000 pixels
  s.glyphs.Build(s.canvas, s.view.zoom);
  s.view.page.printable_height = 2000000000;
  s.Draw();
  const auto paths = s.canvas.Find(CanvasOp::StrokeAndFillPath);
  ASSERT_EQ(paths.size(), 1u);
  const auto& el = paths[0]->path.elements();
  // The middle point of the brace lies half-way down the span.
  const int32_t top = el.front().p[0].y;
  const int32_t bottom = el[4].p[2].y;  // the fourth segment ends at the brace's lower tip
  EXPECT_GT(bottom - top, 74000);
}

TEST(DrawDispatch, EachSystemDrawsItsOwnRestsAndUnknownCodesAreSkipped) {
  Scene s(OneStaff(
      StreamBuilder().R(32).Raw({doc::EV_MIDI_MESSAGE, 11, 7, 100}).Bar().R(64).Raw({0xE0, 1, 2}).Bar().R(16).End()));
  s.view.measures_per_system = 1;
  s.Draw();
  const int32_t band = SystemGapPixels(s.view) + s.view.row_height;
  const auto quarter = s.Glyphs(glyph_row::kRests + 3);
  const auto half = s.Glyphs(glyph_row::kRests + 2);
  const auto eighth = s.Glyphs(glyph_row::kRests + 4);
  ASSERT_EQ(quarter.size(), 1u);
  ASSERT_EQ(half.size(), 1u);
  ASSERT_EQ(eighth.size(), 1u);
  const int32_t top = PageTopPixels(s.view) + VerticalUnitsToPixels(s.view, 10);
  EXPECT_EQ(quarter[0]->at.y, top + s.glyphs[glyph_row::kRests + 3].y + s.glyphs.ascent());
  EXPECT_EQ(half[0]->at.y - quarter[0]->at.y, band + s.glyphs[glyph_row::kRests + 2].y - s.glyphs[glyph_row::kRests + 3].y);
  EXPECT_EQ(eighth[0]->at.y - quarter[0]->at.y, 2 * band + s.glyphs[glyph_row::kRests + 4].y - s.glyphs[glyph_row::kRests + 3].y);
  // The second page (systems per page forced to 1) draws only the half rest.
  PrintLayoutSettings one_per_page;
  one_per_page.systems_mode = 1;
  one_per_page.systems_per_page = 1;
  PaginateSystems(s.doc, s.view, one_per_page);
  SelectPage(s.doc, s.view, 2);
  s.canvas.Clear();
  DrawPass pass(DrawInputs{s.doc, s.canvas, s.glyphs, s.header}, s.view);
  pass.DrawScore();
  EXPECT_EQ(s.Glyphs(glyph_row::kRests + 2).size(), 1u);
  EXPECT_EQ(s.Glyphs(glyph_row::kRests + 3).size(), 0u);
  EXPECT_EQ(s.Glyphs(glyph_row::kRests + 4).size(), 0u);
}

}  // namespace
}  // namespace melodar::render
