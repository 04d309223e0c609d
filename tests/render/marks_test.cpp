// Marks on the recording canvas: which glyph each mark value draws where, span geometry of
// hairpins and slurs, score marks by staff and view, texts, lyrics and chord names.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "platform/gfx/recording_canvas.h"
#include "render/draw_pass.h"
#include "render/marks.h"
#include "render/pagination.h"
#include "tests/render/draw_scene.h"
#include "tests/support/doc_builder.h"

namespace melodar::render {
namespace {

using platform::CanvasOp;
using platform::CanvasRecord;
using platform::Point;
using platform::RecordingCanvas;
using platform::Rgb;
using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

using scene::kStaff;
using scene::kZoom;
using scene::OneStaff;
using scene::U;
constexpr Rgb kBlackRgb{0, 0, 0}, kBlueRgb{0, 0, 255}, kGreyRgb{128, 128, 128}, kRedRgb{255, 0, 0};

enum class View { Page, Screen };

struct MarkScene : scene::Scene {
  explicit MarkScene(const DocBuilder& b, View v = View::Page) : Scene(b) { SetView(v); }
  // Both page flags change together, so these tests run either in the full page view or on the
  // plain screen, not in a state where only one flag is set. The client size is the same for both.
  void SetView(View v) {
    view.page_layout = v == View::Page;
    view.page_view = v == View::Page;
    view.client_width = 8000;
    view.client_height = 20000;
  }
  // The top of the first staff line of the page's first system.
  int32_t StaffTop(doc::Pos entry = kStaff) const {
    // Adds up the heights of the directory entries before the wanted one, then that entry's own
    // gap down to its first line. Each height is turned into pixels by itself; converting the sum
    // once could round to another pixel. The result holds for the page's first system only, so
    // marks on later systems must be checked in another way.
    int64_t y = PageTopPixels(view);
    for (doc::Pos e = doc::kDirOffset; e < entry; e += doc::kDirEntrySize) {
      y += VerticalUnitsToPixels(view, doc::EntryHeight(doc, e));
    }
    return static_cast<int32_t>(y + VerticalUnitsToPixels(view, doc::EntryGap(doc, entry)) - view.scroll_y);
  }
  // Records of a slot: its music glyphs at its size, or for a slot of words only its text.
  std::vector<const CanvasRecord*> Drawn(GlyphSlot slot) const {
    // Records carry no slot number, so a slot is recognised by what it draws: glyph string and em
    // size for music, the text alone for words. Two slots with the same string and size cannot be
    // told apart here. The result keeps drawing order, and its pointers refer to the canvas's own
    // records, so they are good only while those records stay.
    const GlyphDef& d = GlyphDefFor(slot);
    std::vector<const CanvasRecord*> out;
    for (const auto& r : canvas.records()) {
      const int32_t em = d.size == GlyphSize::Cue ? glyphs.cue_em_pixels() : glyphs.em_pixels();
      if (!d.glyphs.empty() ? (r.op == CanvasOp::MusicGlyphs && r.text == d.glyphs && r.em_pixels == em)
                            : (r.op == CanvasOp::Text && r.text == platform::Utf8ToUtf16(d.text_before))) {
        out.push_back(&r);
      }
    }
    return out;
  }
  // Where a slot drawn at the drawing point (x, y) puts its record.
  Point At(GlyphSlot slot, int32_t x, int32_t y) const {
    // Turns a drawing point into the place a record reports. Words and glyphs have different
    // baselines: a glyph sits one ascent below its box, while words are raised again by the ascent
    // of the mark text. A glyph also moves right past any text drawn before it, and a glyph with
    // negative quarter turns by its advance as well.
    const GlyphMetric& m = glyphs[slot];
    if (GlyphDefFor(slot).glyphs.empty()) return {x + m.x, y + m.y + glyphs.ascent() - glyphs.mark_text_ascent()};
    const int32_t turned = m.quarter_turns < 0 ? m.glyph_advance : 0;  // hangs from its origin
    return {x + m.x + m.text_before_width + turned, y + m.y + glyphs.ascent()};
  }
  std::vector<const CanvasRecord*> Texts(std::u16string_view text) const {
    std::vector<const CanvasRecord*> out;
    for (const auto& r : canvas.records()) {
      if (r.op == CanvasOp::Text && r.text == text) out.push_back(&r);
    }
    return out;
  }
  // Pixels a length in note lengths covers on the system.
  int32_t Span(int32_t note_lengths, int32_t system = 0) { return Justified(2 * note_lengths * kZoom, system); }
};

// A mark event of the code, byte 1 and a neutral nudge, before a quarter rest.
Bytes MarkThenRest(uint8_t code, uint8_t b1) { return StreamBuilder().Raw({code, b1, 0x40, 0x40}).R(32).End(); }

struct GlyphCase {
  uint8_t value;
  GlyphSlot slot;                 // -1: nothing is drawn
  std::vector<int32_t> y_units;   // drawing-point y of each copy, from the staff top
};

// x and top are pixels, while the case's y values are units added to top. For a negative slot the
// single remaining glyph must be the rest. Otherwise the number of y values is also the expected
// number of copies, and they must be listed in the order they are drawn.
void ExpectGlyphs(MarkScene& s, const GlyphCase& c, int32_t x, int32_t top) {
  if (c.slot < 0) {
    EXPECT_EQ(s.canvas.Count(CanvasOp::MusicGlyphs), 1u) << "only the rest";
    return;
  }
  const auto drawn = s.Drawn(c.slot);
  ASSERT_EQ(drawn.size(), c.y_units.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i]->at, s.At(c.slot, x, top + U(c.y_units[i]))) << "copy " << i;
    EXPECT_EQ(drawn[i]->colour, kBlackRgb);
  }
}

// Five-line staff: height 24000, no mark offset.
TEST(DrawMarks, DynamicsAccentsAndSforzandoByValue) {
  // The expected slot grows with the low digit: 0x00 gives 66, 0x05 gives 71 and 0x4B gives 77.
  // Bit 0x40 moves a dynamic from below the staff to above it, so 0x05 and 0x45 share slot 71 at
  // 16000 + 24000 and at -8000. Values that stack, such as 0x15, repeat one glyph every 6000 units
  // away from the staff.
  const GlyphCase cases[] = {
      {0x05, 71, {16000 + 24000}},       {0x45, 71, {-8000}},
      {0x00, 66, {40000}},               {0x4B, 77, {-8000}},
      {0x10, 78, {-19000}},              {0x13, 81, {-19000, -25000}},
      {0x15, 83, {-19000, -25000, -31000}}, {0x52, 86, {25000 + 24000}},
      {0x53, 87, {19000 + 24000, 25000 + 24000}}, {0x21, 91, {40000}},
      {0x65, 95, {-8000}},
      // Values past each row, between the groups and beyond them draw nothing.
      {0x0C, -1, {}}, {0x4F, -1, {}}, {0x16, -1, {}}, {0x5F, -1, {}}, {0x26, -1, {}},
      {0x30, -1, {}}, {0x3F, -1, {}}, {0x70, -1, {}}, {0x7F, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dynamic 0x" << std::hex << int{c.value});
    MarkScene s(OneStaff(MarkThenRest(doc::EV_DYNAMIC, c.value)));
    s.Draw();
    ExpectGlyphs(s, c, s.PenX(0), s.StaffTop());
  }
}

TEST(DrawMarks, ArticulationsAndOctaveShiftsByValue) {
  // Two rows of ten values: 0x00 to 0x09 use slots 116 to 125 above the staff, and 0x40 to 0x49
  // use 126 to 135 below it. The lower row stands at 19000 plus the staff height of 24000, which
  // is 43000. 0x0A and 0x4A are the first values past each row.
  const GlyphCase articulations[] = {
      {0x00, 116, {-19000}}, {0x08, 124, {-19000}}, {0x09, 125, {-19000}}, {0x40, 126, {19000 + 24000}},
      {0x49, 135, {43000}},  {0x0A, -1, {}},        {0x3F, -1, {}},        {0x4A, -1, {}},
  };
  for (const auto& c : articulations) {
    SCOPED_TRACE(::testing::Message() << "articulation 0x" << std::hex << int{c.value});
    MarkScene s(OneStaff(MarkThenRest(doc::EV_ARTICULATION, c.value)));
    s.Draw();
    ExpectGlyphs(s, c, s.PenX(0), s.StaffTop());
  }
  // The slot is 96 plus the value, so 19 gives 115, the last one. The values tested up to 2 stand
  // at the top line, those from 3 on at the bottom line, 24000 units down.
  const GlyphCase shifts[] = {{0, 96, {0}}, {2, 98, {0}}, {3, 99, {24000}}, {19, 115, {24000}}, {20, -1, {}}};
  for (const auto& c : shifts) {
    SCOPED_TRACE(::testing::Message() << "octave shift " << int{c.value});
    MarkScene s(OneStaff(MarkThenRest(doc::EV_OCTAVE_SHIFT, c.value)));
    s.Draw();
    ExpectGlyphs(s, c, s.PenX(0), s.StaffTop());
  }
}

TEST(DrawMarks, OneLineStaffMarksMoveByTheMarkOffsetAndNudgesApply) {
  // One-line staff: height 0, marks 6000 further out.
  MarkScene above(OneStaff(MarkThenRest(doc::EV_DYNAMIC, 0x45), 0x2011));
  above.Draw();
  // With a height of 0 the below-staff formula loses its 24000, and the extra 6000 is applied away
  // from the staff on either side: -8000 - 6000 here, 19000 + 6000 in the next case.
  ExpectGlyphs(above, {0x45, 71, {-8000 - 6000}}, above.PenX(0), above.StaffTop());
  MarkScene below(OneStaff(MarkThenRest(doc::EV_ARTICULATION, 0x40), 0x2011));
  below.Draw();
  ExpectGlyphs(below, {0x40, 126, {19000 + 6000}}, below.PenX(0), below.StaffTop());
  // A nudge of (+3, -2) layout steps.
  MarkScene nudged(OneStaff(StreamBuilder().Raw({doc::EV_DYNAMIC, 0x05, 0x43, 0x3E}).R(32).End()));
  nudged.Draw();
  // The nudge bytes are counted from the neutral 0x40 in steps of 1000 units. 0x43 adds 3000 to x,
  // and 0x3E takes 2000 from y, which moves the mark up from 40000 to 38000.
  ExpectGlyphs(nudged, {0x05, 71, {40000 - 2000}}, nudged.PenX(0) + U(3000), nudged.StaffTop());
}

// --- hairpins and slurs -----------------------------------------------------------------------

Bytes Hairpin(int span, uint8_t below, uint8_t closing) {
  // The span is split into seven-bit halves, low half first, because event data must stay below
  // 0x80. A span of 64 becomes 64, 0, and a span of 200 would become 72, 1.
  return {doc::EV_HAIRPIN, static_cast<uint8_t>(span & 0x7F), static_cast<uint8_t>(span >> 7), below, closing,
          0, 0, 0, 0, 0, 0x40, 0x40};
}
Bytes Slur(int span, uint8_t dir, uint8_t variant, uint8_t h5 = 0, uint8_t h6 = 0) {
  // h5 and h6 are named after their byte positions in the event, counted from the code at 0. The
  // span is split in the same way as in a hairpin.
  return {doc::EV_SLUR, static_cast<uint8_t>(span & 0x7F), static_cast<uint8_t>(span >> 7), dir, variant,
          h5, h6, 0x40, 0x40, 0x40, 0x40, 0x40};
}

TEST(DrawSpans, HairpinShapeBySideAndDirection) {
  struct Case {
    uint8_t below, closing;
  };
  // The pair 1/5 shows that any closing byte other than zero means closing, not just the value 1.
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 0}, Case{1, 5}}) {
    SCOPED_TRACE(::testing::Message() << int{c.below} << "/" << int{c.closing});
    // The span of 64 covers the first two quarters; the last rest keeps the stream going after the
    // hairpin's end, so the end is found inside the measure and not at its edge.
    MarkScene s(OneStaff(StreamBuilder().Raw(Hairpin(64, c.below, c.closing)).R(32).R(32).R(64).End()));
    s.Draw();
    const auto lines = s.canvas.Find(CanvasOp::Polyline);
    // Staff lines are outlined polygons; the hairpin is the only open polyline of three points.
    std::vector<const CanvasRecord*> pins;
    for (const auto* r : lines) {
      if (r->points.size() == 3) pins.push_back(r);
    }
    ASSERT_EQ(pins.size(), 1u);
    const int32_t x0 = s.PenX(0) + U(4000);
    const int32_t w = s.Span(64);
    // The centre line is 20000 units from the nearer edge of the staff: above the top line, or
    // below the bottom line, which itself lies 24000 down.
    const int32_t mid = s.StaffTop() + (c.below ? U(20000) + U(24000) : -U(20000));
    // An opening hairpin has its point at the left end and a closing one at the right. The
    // polyline runs from the upper wide end through the point to the lower wide end, 4000 units to
    // each side of the centre.
    const int32_t wide = c.closing ? x0 : x0 + w, point = c.closing ? x0 + w : x0;
    const std::vector<Point> want{{wide, mid - U(4000)}, {point, mid}, {wide, mid + U(4000)}};
    EXPECT_EQ(pins[0]->points, want);
    EXPECT_EQ(pins[0]->pen.width, U(500) + 1);
    EXPECT_FALSE(pins[0]->pen.cosmetic);
  }
}

TEST(DrawSpans, SpanWidthAddsBarsAndFollowsTheNextMeasuresJustification) {
  // A hairpin over a quarter, a bar line and a measure stretched to twice its width.
  const Bytes stream = StreamBuilder()
                           .Raw(Hairpin(64, 0, 0))
                           .R(32)
                           .Bar()
                           .Raw({doc::EV_MEASURE_WIDTH, 2000 & 0x7F, 2000 >> 7})
                           .R(32)
                           .R(32)
                           .End();
  // The events are hairpin 0, rest 1, step 2, bar 3, width 4, rest 5, step 6, rest 7. The width
  // bytes are 80 and 15, and 15 * 128 + 80 gives 2000, twice the neutral 1000.
  MarkScene s(OneStaff(stream));
  s.Draw();
  std::vector<const CanvasRecord*> pins;
  for (const auto* r : s.canvas.Find(CanvasOp::Polyline)) {
    if (r->points.size() == 3) pins.push_back(r);
  }
  ASSERT_EQ(pins.size(), 1u);
  const int32_t x0 = s.PenX(0) + U(4000);
  // The span ends where the second measure's first quarter ends: the layout's own pen x there.
  const int32_t end = s.PenX(7) + U(4000);
  // The hairpin is an opening one, so its first point is the wide end on the right, which is where
  // the span stops.
  EXPECT_EQ(pins[0]->points[0].x - x0, end - x0);
  const int32_t factor = SystemJustifyFactor(s.doc, s.view, kStaff, 0);
  // Builds the same distance a second way, without the layout walk: a normal quarter, 24000 units
  // for the bar line, and the stretched quarter. With a factor of 1000, meaning no justification,
  // the last term is 256000 * 2000 / 1000000 = 512 pixels, double the usual 256.
  EXPECT_EQ(end - x0, s.Span(32) + U(24000) + MulDiv(2 * 32 * kZoom, MulDiv(2000, factor, 1000), 1000000));
}

struct SlurPath {
  Point p0, c1, c2, p3, c3, c4;
};
// The outline starts at p0, curves to p3 and curves back. The return runs from right to left, so
// c3 lies under c2 and c4 under c1. Start and end are shared by both curves, which gives the slur
// its pointed tips.
SlurPath ReadSlur(const CanvasRecord& r) {
  const auto& e = r.path.elements();
  EXPECT_EQ(e.size(), 4u);
  return {e[0].p[0], e[1].p[0], e[1].p[1], e[1].p[2], e[2].p[0], e[2].p[1]};
}

TEST(DrawSpans, SlurOutlineByDirectionVariantAndThickness) {
  struct Case {
    uint8_t dir, variant;
    int32_t t0, t1, t2, t3;
  };
  // t0 to t3 are the heights of the start, the two control points and the end, in units from the
  // staff edge on the slur's side. Variants tilt the curve: 0/3 starts at -10000 and ends at
  // -2000.
  const Case cases[] = {{0, 0, -10000, -42000, -42000, -10000}, {0, 3, -10000, -42000, -22000, -2000},
                        {1, 1, 20000, 42000, 42000, 20000},     {1, 2, 10000, 42000, 50000, 18000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.dir} << "/" << int{c.variant});
    MarkScene s(OneStaff(StreamBuilder().Raw(Slur(64, c.dir, c.variant, 2, 3)).R(32).R(32).R(64).End()));
    s.Draw();
    const auto paths = s.canvas.Find(CanvasOp::StrokeAndFillPath);
    ASSERT_EQ(paths.size(), 1u);
    const SlurPath p = ReadSlur(*paths[0]);
    const int32_t x0 = s.PenX(0) + U(4000);
    const int32_t w = s.Span(64);
    // The end is the last pixel inside the span, hence the -1, while the control points stand a
    // quarter of the full width in from either end.
    const int32_t e = x0 + w - 1, q = w / 4;
    const int32_t base = s.StaffTop() + (c.dir ? U(24000) : 0);
    EXPECT_EQ(p.p0, (Point{x0, base + U(c.t0)}));
    EXPECT_EQ(p.p3, (Point{e, base + U(c.t3)}));
    // Bytes 5 and 6 thicken the curve at its control points by 100 units per unit each side.
    EXPECT_EQ(p.c1, (Point{x0 + q, base + U(c.t1) - U(500) - U(200)}));
    EXPECT_EQ(p.c2, (Point{e - q, base + U(c.t2) - U(500) - U(300)}));
    EXPECT_EQ(p.c3, (Point{e - q, base + U(c.t2) + U(500) + U(300)}));
    EXPECT_EQ(p.c4, (Point{x0 + q, base + U(c.t1) + U(500) + U(200)}));
  }
  // Directions and variants outside the shape table draw nothing.
  for (const auto& [dir, variant] : {std::pair<uint8_t, uint8_t>{2, 0}, {0, 4}, {0x7F, 0x7F}}) {
    MarkScene s(OneStaff(StreamBuilder().Raw(Slur(32, dir, variant)).R(32).End()));
    s.Draw();
    EXPECT_EQ(s.canvas.Count(CanvasOp::StrokeAndFillPath), 0u);
  }
}

TEST(DrawSpans, SlurOfSpanZeroAndSlurEndingTheSystem) {
  MarkScene zero(OneStaff(StreamBuilder().Raw(Slur(0, 0, 0)).R(32).End()));
  zero.Draw();
  auto paths = zero.canvas.Find(CanvasOp::StrokeAndFillPath);
  ASSERT_EQ(paths.size(), 1u);
  SlurPath p = ReadSlur(*paths[0]);
  EXPECT_EQ(p.p0.x, zero.PenX(0) + U(4000));
  // With no width the inclusive right edge falls one pixel left of the start. The slur is still
  // drawn rather than skipped.
  EXPECT_EQ(p.p3.x, p.p0.x - 1);

  // The last note of a system: the slur stops 8000 units after its step, not at the bar.
  StreamBuilder b;
  for (int m = 0; m < 3; ++m) b.R(128).Bar();
  // The slur starts at the last quarter of the fourth measure, and with four measures to a system
  // the fifth begins a new one. The slur therefore reaches the system's end exactly, with only the
  // bar line after it.
  b.R(96).Raw(Slur(32, 0, 0)).R(32).Bar().R(128).Bar().End();
  MarkScene end(OneStaff(b));
  end.view.measures_per_system = 4;
  end.Draw();
  paths = end.canvas.Find(CanvasOp::StrokeAndFillPath);
  ASSERT_EQ(paths.size(), 1u) << "drawn on its own system only";
  p = ReadSlur(*paths[0]);
  const int slur_index = 3 * 3 + 2;  // three measures of rest, step, bar; then rest, step
  EXPECT_EQ(p.p3.x, end.PenX(slur_index) + U(4000) + end.Span(32) + U(8000) - 1);
}

// --- score marks ----------------------------------------------------------------------------

DocBuilder TwoParts(const Bytes& first, const Bytes& second) {
  DocBuilder b;
  b.Staff(1, first).EntryHeight(1, 1, 0, 60, 10).Staff(2, second).EntryHeight(2, 1, 0, 60, 10);
  return b;
}

TEST(DrawScoreMarks, NavigationMarkSlotsByKind) {
  // Each group has its own base slot: 0x01 gives 1, 0x10 gives 13 and 0x20 gives 16, with the low
  // digit added on. Bounds must be checked per group: 0x0D would run on to slot 13, which belongs
  // to 0x10, yet nothing may be drawn. The 0x20 group stands at the bottom line.
  const GlyphCase cases[] = {
      {0x01, 1, {0}},  {0x0C, 12, {0}},  {0x10, 13, {0}},  {0x12, 15, {0}},  {0x20, 16, {24000}},
      {0x23, 19, {24000}}, {0x27, 23, {24000}},
      // Kinds without a mark, and kinds that would fall on the image slots, draw nothing.
      {0x0D, -1, {}}, {0x1B, -1, {}}, {0x1F, -1, {}}, {0x2A, -1, {}}, {0x2F, -1, {}}, {0x30, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nav 0x" << std::hex << int{c.value});
    MarkScene s(OneStaff(MarkThenRest(doc::EV_NAV_MARK, c.value)));
    s.Draw();
    if (c.slot < 0) {
      // Both counts are needed, because some slots are drawn as words and would leave the glyph
      // count untouched.
      EXPECT_EQ(s.canvas.Count(CanvasOp::MusicGlyphs), 1u);
      EXPECT_EQ(s.canvas.Count(CanvasOp::Text), 0u);
    } else {
      ExpectGlyphs(s, c, s.PenX(0), s.StaffTop());
    }
  }
  // 0x28 stacks slot 20 over slot 22, 14000 units apart.
  MarkScene two(OneStaff(MarkThenRest(doc::EV_NAV_MARK, 0x28)));
  two.Draw();
  ExpectGlyphs(two, {0x28, 20, {24000}}, two.PenX(0), two.StaffTop());
  ExpectGlyphs(two, {0x28, 22, {24000 + 14000}}, two.PenX(0), two.StaffTop());
  // A layout setting hides them.
  MarkScene hidden(OneStaff(StreamBuilder().Raw({doc::EV_LAYOUT_SETTING, 1, 1}).Raw({doc::EV_NAV_MARK, 1, 0x40, 0x40}).R(32).End()));
  hidden.Draw();
  EXPECT_TRUE(hidden.Drawn(1).empty());
}

TEST(DrawScoreMarks, ColourByStaffAndView) {
  // A segno on both staves: black above the first, grey on the second on the plain screen,
  // absent from the second in the page view. A D.S. below: black only on the last staff.
  const Bytes marks = StreamBuilder().Raw({doc::EV_NAV_MARK, 1, 0x40, 0x40}).Raw({doc::EV_NAV_MARK, 0x22, 0x40, 0x40}).R(32).End();
  for (const View v : {View::Page, View::Screen}) {
    SCOPED_TRACE(v == View::Page ? "page" : "screen");
    MarkScene s(TwoParts(marks, marks), v);
    // One flag per part; the second must be set as well, or there would be no second staff to
    // compare colours on.
    s.view.part_visible = {1, 1};
    s.Draw();
    // Both staves hold the same two marks, so a record's index tells which staff it belongs to: 0
    // for the first staff and 1 for the second, since records keep drawing order.
    const auto segno = s.Drawn(1);
    const auto ds = s.Drawn(18);
    if (v == View::Page) {
      ASSERT_EQ(segno.size(), 1u);
      EXPECT_EQ(segno[0]->colour, kBlackRgb);
      ASSERT_EQ(ds.size(), 1u);
      EXPECT_EQ(ds[0]->colour, kBlackRgb);
      // With a single record left its staff has to be worked out from its height: a distance of
      // more than 60000 units from the segno cannot occur on the first staff, which is 24000 high.
      EXPECT_GT(ds[0]->at.y, segno[0]->at.y + U(60000)) << "below the second staff";
    } else {
      ASSERT_EQ(segno.size(), 2u);
      EXPECT_EQ(segno[0]->colour, kBlackRgb);
      EXPECT_EQ(segno[1]->colour, kGreyRgb);
      ASSERT_EQ(ds.size(), 2u);
      EXPECT_EQ(ds[0]->colour, kGreyRgb);
      EXPECT_EQ(ds[1]->colour, kBlackRgb);
    }
  }
}

// Bytes 2 and 3 of a volta: passes 1-7 in byte 2, 8-9 in byte 3; byte 3 of 0x40 or more ends it.
Bytes Volta(uint8_t b2, uint8_t b3) { return {doc::EV_REPEAT_CONTROL, 0, b2, b3, 0x40, 0x40}; }

// Keeps polygons whose highest point is above the first staff's top line. This works for bracket
// parts on the first system; staff lines, there or on lower systems, start at that line or below
// it.
std::vector<const CanvasRecord*> PolygonsNotOfStaffLines(const MarkScene& s) {
  std::vector<const CanvasRecord*> out;
  for (const auto* r : s.canvas.Find(CanvasOp::Polygon)) {
    int32_t top = INT32_MAX;
    for (const auto& p : r->points) top = std::min(top, p.y);
    if (top < s.StaffTop()) out.push_back(r);
  }
  return out;
}

struct Box {
  int32_t left, top, right, bottom;
  friend bool operator==(const Box&, const Box&) = default;
};
// The box starts inside out, so the first point sets all four sides. Right and bottom are the
// largest coordinates found, not one past them, so a shape that covers n pixels with inclusive
// corners measures n - 1. The width filters in the later tests depend on this.
Box BoxOf(const CanvasRecord& r) {
  Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& p : r.points) {
    b.left = std::min(b.left, p.x), b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x), b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

TEST(DrawScoreMarks, VoltaHooksNumbersAndLine) {
  // Passes 1 and 2 over two quarters, then an open end (byte 2 = 1).
  const Bytes stream = StreamBuilder().Raw(Volta(0x3, 0)).R(32).R(32).Raw(Volta(1, 0x40)).R(64).End();
  MarkScene s(OneStaff(stream));
  s.Draw();
  // The opening volta is event 0, the two quarters take events 1 to 4, and the ending volta is
  // event 5. Its pen x closes the line.
  const int32_t x = s.PenX(0), xe = s.PenX(5), top = s.StaffTop();
  // The hook hangs 15000 units, from the line at 24000 above the staff down to 9000 above it.
  const int32_t line = top - U(24000), hook_bottom = top - U(9000);
  // The pass numbers side by side, 4000 units right of the hook.
  const auto one = s.Drawn(271), two = s.Drawn(272);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(one[0]->at, s.At(271, x + U(4000), top));
  // The second number starts where the first one's width ends. Byte 2 is 0x3, whose two lowest
  // bits stand for passes 1 and 2, drawn with slots 271 and 272.
  EXPECT_EQ(two[0]->at, s.At(272, x + U(4000) + s.glyphs[271].width, top));
  std::vector<Box> boxes;
  for (const auto* r : PolygonsNotOfStaffLines(s)) boxes.push_back(BoxOf(*r));
  // The list is in drawing order as well as in position. The running line comes last because its
  // length is known only when the walk has reached its end.
  const std::vector<Box> want = {
      {x, line, x + U(500), hook_bottom},              // opening hook
      {xe - U(8000), line, xe, line + U(500)},         // the line's last 8000 units; no closing hook
      {x, line, xe - 1, line + U(500)},                // the running line, drawn where it ends
  };
  EXPECT_EQ(boxes, want);
}

TEST(DrawScoreMarks, VoltaCrossingASystemBreakContinuesFromTheStaffLinesStart) {
  StreamBuilder b;
  // The volta opens halfway through the fourth measure and ends halfway through the fifth, so the
  // system break lies inside it and splits the line in two.
  b.R(128).Bar().R(128).Bar().R(128).Bar().R(64).Raw(Volta(1, 0)).R(64).Bar();
  b.R(64).Raw(Volta(0, 0x40)).R(64).Bar().End();
  MarkScene s(OneStaff(b));
  s.Draw();
  // The line's segments: one to the end of the first system, one from the second system's
  // staff-line start to the volta's end.
  std::vector<Box> lines;
  for (const auto* r : s.canvas.Find(CanvasOp::Polygon)) {
    const Box box = BoxOf(*r);
    // Keeps long, thin boxes. The volta's closing piece is exactly 8000 units long, and the
    // comparison is strict, so it drops out together with the hooks.
    if (box.bottom - box.top == U(500) && box.right - box.left > U(8000)) lines.push_back(box);
  }
  std::vector<Box> segments;
  for (const Box& l : lines) {
    // Staff lines sit at the top line's y or lower; the bracket line 24000 units above it.
    bool staff_line = false;
    // The lines of one staff share their left and right ends. A top line is known by a partner
    // 24000 units below it, and the other lines by a neighbour 6000 above. A bracket line starts
    // or stops inside the system, so it has no partner of equal extent and is kept.
    for (const Box& o : lines) staff_line |= o.left == l.left && o.right == l.right && o.top == l.top + U(24000);
    if (!staff_line && !(l.top - U(24000) >= 0 && [&] {
          for (const Box& o : lines) if (o.left == l.left && o.right == l.right && o.top == l.top - U(6000)) return true;
          return false;
        }())) {
      segments.push_back(l);
    }
  }
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_LT(segments[0].top, segments[1].top) << "the second segment lies on the next system";
  // The continued line has no event of its own to start from, so its left end is the margin indent
  // plus the page's outer gap, the same x at which the system's staff lines begin.
  const int32_t system_start = MarginUnitsToPixels(s.view, s.view.left_indent) + s.view.page.outer_gap_x;
  EXPECT_EQ(segments[1].left, system_start);
}

TEST(DrawScoreMarks, RepeatAndLoopConditionsAndLoopPoints) {
  struct Case {
    uint8_t kind, value;
    std::vector<std::pair<GlyphSlot, int32_t>> slots;  // slot, y units from the staff top
  };
  // Kind 1 counts from slot 36, kind 2 from 39 and kind 3 from 51. Values 9 and 10 are exceptions
  // that stack two slots, 12000 units apart: for kind 2, value 9 gives 44 over 45 and value 10
  // gives 43 over 46. Kind 3 uses the same offsets from 51. Value 12 is the first past the row.
  const Case cases[] = {
      {2, 0, {{39, 0}}},  {2, 11, {{50, 0}}}, {2, 9, {{44, -12000}, {45, 0}}}, {2, 10, {{43, -12000}, {46, 0}}},
      {3, 0, {{51, 0}}},  {3, 9, {{56, -12000}, {57, 0}}}, {3, 10, {{55, -12000}, {58, 0}}},
      {2, 12, {}},        {3, 40, {}},        {1, 0, {{36, 0}}},  {1, 2, {{38, 0}}},  {1, 5, {}},  {4, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.kind} << "/" << int{c.value});
    MarkScene s(OneStaff(StreamBuilder().Raw({doc::EV_REPEAT_CONTROL, c.kind, c.value, 0, 0x40, 0x40}).R(32).End()));
    s.Draw();
    // The -1 takes away the rest's own glyph. Counting words and glyphs together catches a mark
    // drawn in addition to the expected ones.
    size_t drawn = s.canvas.Count(CanvasOp::Text) + s.canvas.Count(CanvasOp::MusicGlyphs) - 1;
    EXPECT_EQ(drawn, c.slots.size());
    for (const auto& [slot, y] : c.slots) {
      const auto r = s.Drawn(slot);
      ASSERT_EQ(r.size(), 1u) << slot;
      EXPECT_EQ(r[0]->at, s.At(slot, s.PenX(0), s.StaffTop() + U(y)));
    }
  }
}

TEST(DrawScoreMarks, PedalMarks) {
  // Bit 0x40 matters to the glyph here: 0x08 gives slot 65, but 0x48 gives 63. It cannot simply be
  // masked off, and it does not move the mark to the other side, since all five cases stand at the
  // bottom line.
  const GlyphCase cases[] = {{0, 63, {24000}}, {1, 64, {24000}}, {0x48, 63, {24000}}, {8, 65, {24000}}, {0x45, 64, {24000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.value});
    MarkScene s(OneStaff(MarkThenRest(doc::EV_PEDAL, c.value)));
    s.Draw();
    ExpectGlyphs(s, c, s.PenX(0), s.StaffTop());
  }
}

TEST(DrawScoreMarks, TempoBpmAndWords) {
  struct BpmCase {
    uint8_t beat;
    int32_t factor;
    uint8_t base;
    int32_t bpm;
  };
  // The beat byte is the note length less one, and 1024 is a factor of one. The result is base *
  // factor / 1024 * 32 / (beat + 1): an eighth, 0x0F, makes 120 * 32 / 16 = 240. Results are held
  // between 10 and 999, so 1200 becomes 999, and both 7.5 and 0 become 10.
  const BpmCase bpm[] = {{0x1F, 1024, 120, 120}, {0x0F, 1024, 120, 240}, {0x3F, 1024, 120, 60},
                         {0x1F, 10240, 120, 999}, {0x7F, 1024, 30, 10}, {0x1F, 0, 120, 10}};
  for (const auto& c : bpm) EXPECT_EQ(TempoMarkBpm(c.beat, c.factor, c.base), c.bpm);

  // The factor is stored low byte first in seven-bit parts: 0 and 8 make 8 * 128 = 1024. The mark
  // therefore shows the song header's tempo of 120 unchanged.
  DocBuilder b = OneStaff(StreamBuilder().Raw({doc::EV_TEMPO, 0x1F, 0, 8, 0x40, 0x40}).R(32).End());
  b.SongHeaderByte(doc::sh::kTempo, 120);
  MarkScene s(b);
  s.Draw();
  ASSERT_EQ(s.Drawn(150).size(), 1u) << "the quarter beat";
  const int32_t x = s.PenX(0), top = s.StaffTop();
  EXPECT_EQ(s.Drawn(150)[0]->at, s.At(150, x, top));
  int32_t dx = x + s.glyphs[150].width;
  // Digit d uses slot 250 + d, so these are 1, 2 and 0. Each digit starts where the previous one's
  // width ends, 14000 units above the beat note's drawing point.
  for (const GlyphSlot digit : {251, 252, 250}) {
    const auto r = s.Drawn(digit);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->at, s.At(digit, dx, top - U(14000)));
    dx += s.glyphs[digit].width;
  }

  // Words: default table 25 ... 177; below every midpoint the slowest word, above all the fastest.
  struct WordCase {
    int32_t factor;
    std::u16string_view word;
  };
  // A beat byte of 0 asks for a word instead of a number. The factors are tempos worked backwards:
  // 1024 * 27 / 120 is 230, about 27 beats, still nearest to 25, while 240 gives 28 beats and
  // already the next word.
  const WordCase words[] = {{0, u"Lentissimo"}, {1024 * 27 / 120, u"Lentissimo"}, {240, u"Larghissimo"},
                            {1024 * 200 / 120, u"Prestissimo"}};
  for (const auto& c : words) {
    DocBuilder wb = OneStaff(StreamBuilder().Raw({doc::EV_TEMPO, 0, static_cast<uint8_t>(c.factor & 0x7F),
                                                  static_cast<uint8_t>(c.factor >> 7), 0x40, 0x40}).R(32).End());
    wb.SongHeaderByte(doc::sh::kTempo, 120);
    MarkScene w(wb);
    w.Draw();
    EXPECT_EQ(w.Texts(c.word).size(), 1u) << c.factor;
  }
}

// --- rehearsal marks, text marks, free text, spacing markers -----------------------------------

TEST(DrawTextMarks, WordsByKindAndValue) {
  struct Case {
    uint8_t kind, value;
    std::u16string_view word;  // empty: nothing
  };
  // Kinds 3, 9 and 0x7F have no words. The value picks the word within a kind, so value 0 means
  // cresc. for kind 0 and a tempo for kind 1.
  const Case cases[] = {{0, 0, u"cresc."}, {0, 5, u"decresc."}, {1, 0, u"a tempo"}, {1, 1, u"rit."},
                        {1, 7, u"accel."}, {2, 9, u"slur"},     {3, 0, u""},        {9, 0, u""}, {0x7F, 0, u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.kind});
    MarkScene s(OneStaff(StreamBuilder().Raw({doc::EV_TEXT_MARK, c.kind, c.value, 0x40, 0x40}).R(32).End()));
    s.Draw();
    const auto texts = s.canvas.Find(CanvasOp::Text);
    if (c.word.empty()) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, c.word);
    // The text box ends 19000 units above the staff.
    EXPECT_EQ(texts[0]->at, (Point{s.PenX(0), s.StaffTop() - U(19000) - U(14000)}));
  }
}

TEST(DrawTextMarks, RehearsalLettersByTableAndIndex) {
  struct Case {
    uint8_t table, index;
    std::u16string_view text;
  };
  // A stands at index 3 and Z at 28, which fits 3 + 25, so 29 is the first index past the end.
  // Table 4 is shorter and stops at 13. Each table needs its own limit, and a table number of 5 or
  // more draws nothing.
  const Case cases[] = {{0, 0, u"0"}, {1, 3, u"A"}, {0, 28, u"Z"}, {2, 0, u"5"}, {3, 28, u"z"}, {4, 13, u"t"},
                        {0, 29, u""}, {2, 29, u""}, {4, 14, u""}, {5, 0, u""}, {0x7F, 0x7F, u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.table} << "/" << int{c.index});
    MarkScene s(OneStaff(StreamBuilder().Raw({doc::EV_REHEARSAL_MARK, c.table, c.index, 0x40, 0x40}).R(32).End()));
    s.Draw();
    const auto texts = s.canvas.Find(CanvasOp::Text);
    if (c.text.empty()) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0]->text, c.text);
    }
  }
}

TEST(DrawTextMarks, ColoursByViewAndOneLineOffset) {
  const Bytes stream = StreamBuilder()
                           .Raw({doc::EV_REHEARSAL_MARK, 1, 3, 0x40, 0x40})
                           .Raw({doc::EV_TEXT_MARK, 1, 1, 0x40, 0x40})
                           .Raw({doc::EV_TEXT_MARK, 8, 0, 0x40, 0x40})
                           .R(32)
                           .End();
  for (const View v : {View::Page, View::Screen}) {
    MarkScene s(OneStaff(stream), v);
    s.Draw();
    // Letters, words and the kind-8 glyph share one colour rule: black on the page, blue on the
    // plain screen.
    const Rgb want = v == View::Page ? kBlackRgb : kBlueRgb;
    ASSERT_EQ(s.Texts(u"A").size(), 1u);
    EXPECT_EQ(s.Texts(u"A")[0]->colour, want);
    ASSERT_EQ(s.Texts(u"rit.").size(), 1u);
    EXPECT_EQ(s.Texts(u"rit.")[0]->colour, want);
    ASSERT_EQ(s.Drawn(156).size(), 1u);
    EXPECT_EQ(s.Drawn(156)[0]->colour, want);
  }
  // On a one-line staff letters and words stand 6000 units higher; the kind-8 glyph does not move.
  MarkScene five(OneStaff(stream)), one(OneStaff(stream, 0x2011));
  five.Draw();
  one.Draw();
  // The two documents need not have their staves at the same height. Taking that difference out
  // leaves just the offset caused by the staff kind.
  const int32_t shift = one.StaffTop() - five.StaffTop();
  EXPECT_EQ(one.Texts(u"A")[0]->at.y - five.Texts(u"A")[0]->at.y, shift - U(6000));
  EXPECT_EQ(one.Texts(u"rit.")[0]->at.y - five.Texts(u"rit.")[0]->at.y, shift - U(6000));
  EXPECT_EQ(one.Drawn(156)[0]->at.y - five.Drawn(156)[0]->at.y, shift);
}

// An EV_FREE_TEXT: placement, nudge, carried values, height, style, face, second string, text.
Bytes FreeText(uint8_t placement, int height, const std::string& face, const std::string& text, uint8_t bold = 0) {
  // Ten bytes of placement, nudge and carried values come first, then the height, four style
  // bytes, the face name, a second string and the text. Both strings end with a zero pair, while
  // the text runs to the end of the event.
  Bytes e{doc::EV_FREE_TEXT, placement, 0x40, 0x40, 0, 0, 0, 0, 0, 0};
  // Characters use all eight bits, but event data must stay below 0x80, so each one is sent as two
  // half bytes, low half first. 0x82 becomes 0x02, 0x08.
  const auto pair = [&](uint8_t v) {
    e.push_back(v & 0x0F);
    e.push_back(static_cast<uint8_t>(v >> 4));
  };
  e.push_back(static_cast<uint8_t>(height & 0x0F));
  e.push_back(static_cast<uint8_t>(height >> 4));
  e.insert(e.end(), {bold, 0, 0, 0});
  for (const char c : face) pair(static_cast<uint8_t>(c));
  pair(0);
  pair('x');
  pair(0);
  for (const char c : text) pair(static_cast<uint8_t>(c));
  return e;
}

TEST(DrawFreeText, LinesFontAndPlacement) {
  // The carriage return in the text starts a new line, which is why two separate text records are
  // expected.
  MarkScene s(OneStaff(StreamBuilder().Raw(FreeText(1, 14, "Arial", "ab\rcd", 1)).R(32).End()), View::Screen);
  s.Draw();
  const auto ab = s.Texts(u"ab"), cd = s.Texts(u"cd");
  ASSERT_EQ(ab.size(), 1u);
  ASSERT_EQ(cd.size(), 1u);
  const int32_t h = NudgeToPixels(s.view, 14);
  // Placement 1 is below the staff: 26000 units under the bottom line, which is 24000 under the
  // top one.
  const int32_t anchor = s.StaffTop() + U(26000 + 24000);
  EXPECT_EQ(ab[0]->at, (Point{s.PenX(0), anchor - h})) << "the first line ends at the anchor";
  EXPECT_EQ(cd[0]->at.y - ab[0]->at.y, h);
  EXPECT_EQ(ab[0]->colour, kBlackRgb) << "free text is black on the plain screen too";
  EXPECT_EQ(ab[0]->font.face, "Arial");
  EXPECT_EQ(ab[0]->font.height, h);
  EXPECT_EQ(ab[0]->font.weight, 700);
  // A face name is kept to 31 characters; a font without height draws no lines.
  MarkScene long_face(OneStaff(StreamBuilder().Raw(FreeText(0, 14, std::string(40, 'F'), "ab")).R(32).End()));
  long_face.Draw();
  ASSERT_EQ(long_face.Texts(u"ab").size(), 1u);
  EXPECT_EQ(long_face.Texts(u"ab")[0]->font.face, std::string(31, 'F'));
  MarkScene flat(OneStaff(StreamBuilder().Raw(FreeText(0, 0, "Arial", "ab")).R(32).End()));
  flat.Draw();
  EXPECT_EQ(flat.canvas.Count(CanvasOp::Text), 0u);
  // Placements other than 0 and 1 draw nothing.
  MarkScene other(OneStaff(StreamBuilder().Raw(FreeText(2, 14, "Arial", "ab")).R(32).End()));
  other.Draw();
  EXPECT_EQ(other.canvas.Count(CanvasOp::Text), 0u);
}

TEST(DrawFreeText, LongLinesAndTwoByteCharacters) {
  MarkScene long_text(OneStaff(StreamBuilder().Raw(FreeText(0, 14, "Arial", std::string(300, 'a'))).R(32).End()));
  long_text.Draw();
  // A line is cut at 255 characters; the remaining 45 must not appear as a second line, or be kept
  // in the first.
  EXPECT_EQ(long_text.Texts(std::u16string(255, u'a')).size(), 1u);
  struct Case {
    std::string face, text;
    std::u16string shown;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: written
  // together, the b would become part of the escape before it. The same bytes are shown
  // differently by font: a two-byte character needs a Japanese face, and an escaped byte needs one
  // that is not.
  const Case cases[] = {
      {"Arial", "a\x82\xA0" "b", u"a\x7F" "b"},          // a Shift-JIS character in a Latin font
      {"Arial", "a\x0E\x41", u"aA"},                     // an escaped byte shows as itself
      {"\x82\x6C\x82\x72 Gothic", "a\x0E\x41", u"a\x7F"},  // in a Japanese font the escape shows 0x7F
      {"MS Gothic", "\x82\xA0", u"\u3042"},               // a Shift-JIS character in a Japanese font
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MarkScene s(OneStaff(StreamBuilder().Raw(FreeText(0, 14, c.face, c.text)).R(32).End()));
    s.Draw();
    const auto texts = s.canvas.Find(CanvasOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, c.shown);
  }
}

TEST(DrawFreeText, OnlyOnItsOwnSystem) {
  StreamBuilder b;
  // The first text opens the first measure, and the second comes after four bar lines, at the
  // start of the next system. Finding each exactly once shows that drawing one system does not
  // repeat the texts of the other.
  b.Raw(FreeText(0, 14, "Arial", "first"));
  for (int m = 0; m < 4; ++m) b.R(128).Bar();
  b.Raw(FreeText(0, 14, "Arial", "second")).R(128).Bar().End();
  MarkScene s(OneStaff(b));
  s.Draw();
  ASSERT_EQ(s.Texts(u"first").size(), 1u);
  ASSERT_EQ(s.Texts(u"second").size(), 1u);
  EXPECT_GT(s.Texts(u"second")[0]->at.y, s.Texts(u"first")[0]->at.y);
}

TEST(DrawSpacing, MarkersOnThePlainScreenOnlyAndSpacesStopTheLines) {
  // The width bytes 0x68 and 0x07 make 7 * 128 + 104 = 1000, the neutral width, so the event
  // leaves the spacing alone and is there for its marker. The space is event 2, the width event 3,
  // and the rest after them event 4.
  const Bytes stream = StreamBuilder().R(32).Raw({doc::EV_SPACE, 0, 9}).Raw({doc::EV_MEASURE_WIDTH, 0x68, 0x07}).R(32).End();
  MarkScene screen(OneStaff(stream), View::Screen);
  screen.Draw();
  std::vector<const CanvasRecord*> markers;
  for (const auto* r : screen.canvas.Find(CanvasOp::Polygon)) {
    // Staff lines are polygons of four points, so six points are enough to pick out the markers.
    if (r->points.size() == 6) markers.push_back(r);
  }
  ASSERT_EQ(markers.size(), 2u);
  const int32_t x = screen.PenX(2), t = screen.StaffTop();
  const std::vector<Point> want{{x, t}, {x + U(8000), t}, {x + U(6000), t - U(2000)}, {x + U(6000), t - U(1000)},
                                {x + U(2000), t - U(1000)}, {x + U(2000), t - U(2000)}};
  EXPECT_EQ(markers[0]->points, want);
  EXPECT_EQ(markers[0]->pen.colour, kRedRgb);
  // The staff lines end at the space and start again at the next step.
  std::vector<Box> lines;
  for (const auto* r : screen.canvas.Find(CanvasOp::Polygon)) {
    if (r->points.size() == 4) lines.push_back(BoxOf(*r));
  }
  // Five lines in two pieces each. All five pieces before the space are drawn first, so index 5 is
  // the top line's second piece.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].right, x);
  EXPECT_EQ(lines[5].left, screen.PenX(4));
  MarkScene page(OneStaff(stream), View::Page);
  page.Draw();
  for (const auto* r : page.canvas.Find(CanvasOp::Polygon)) EXPECT_NE(r->points.size(), 6u);
}

// --- lyrics ---------------------------------------------------------------------------------

DocBuilder WithLyrics(const Bytes& stream, const std::string& text) {
  // The section and its height entry must carry the same numbers, 1 and 5, to describe one lyric
  // line. The 0xFF closes the text.
  DocBuilder b = OneStaff(stream);
  Bytes lyric(text.begin(), text.end());
  lyric.push_back(0xFF);
  b.Section(1, 5, 0, doc::SEC_LYRIC_LINE, lyric).EntryHeight(1, 5, 0, 20, 0);
  return b;
}

TEST(DrawLyrics, SyllablesStandCentredUnderTheirSlots) {
  // Slots: step, step, bar (empty item), step, step.
  MarkScene s(WithLyrics(StreamBuilder().R(32).R(32).Bar().R(32).R(32).End(), "la\tli\t\tlo"));
  s.Draw();
  // Tabs separate the items, and a bar line uses one up: la, li, an empty item for the bar, then
  // lo. The steps behind the three syllables are events 1, 3 and 6.
  const int32_t step_x[] = {s.PenX(1), s.PenX(3), s.PenX(6)};
  const std::u16string_view syllables[] = {u"la", u"li", u"lo"};
  int32_t y = 0;
  for (int i = 0; i < 3; ++i) {
    const auto t = s.Texts(syllables[i]);
    ASSERT_EQ(t.size(), 1u) << i;
    // The width depends on the font, so the canvas gets the recorded font back before measuring.
    // Half of that width to the left of the slot's centre, 4000 units past the pen, is where the
    // text must start.
    s.canvas.SetFont(t[0]->font);
    const int32_t width = s.canvas.MeasureText(syllables[i]).width;
    EXPECT_EQ(t[0]->at.x, step_x[i] + U(4000) - width / 2) << i;
    if (i == 0) y = t[0]->at.y;
    EXPECT_EQ(t[0]->at.y, y);
    EXPECT_EQ(t[0]->colour, kBlackRgb);
  }
  // The text is shorter than the slots: the fourth note has no syllable.
  EXPECT_EQ(s.canvas.Count(CanvasOp::Text), 3u);
  // Under the staff: the lyric record's top is past the staff record.
  EXPECT_GT(y, s.StaffTop() + U(24000));
}

TEST(DrawLyrics, DisplayTextByFontCharset) {
  using platform::FontCharset;
  struct Case {
    std::string stored;
    FontCharset charset;
    std::string shown;
  };
  // The two charsets treat the same bytes in opposite ways. A Latin font shows a two-byte
  // character as a single 0x7F and an escaped byte as itself; a Shift-JIS font keeps the pair and
  // shows the escape as 0x7F. The text is cut at 512 bytes.
  const Case cases[] = {
      {"ab", FontCharset::Other, "ab"},
      {"\x82\xA0" "c", FontCharset::Other, "\x7F" "c"},
      {"\x0E\x82", FontCharset::Other, "\x82"},
      {"\x82\xA0", FontCharset::ShiftJis, "\x82\xA0"},
      {"\x0E\x82", FontCharset::ShiftJis, "\x7F"},
      {"a\x82", FontCharset::ShiftJis, "a\x82"},  // a lead byte cut off by the end stands alone
      {std::string(600, 'x'), FontCharset::Other, std::string(512, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeLyricDisplayText(c.stored, c.charset), c.shown) << c.stored;
}

// --- chord names ------------------------------------------------------------------------------

TEST(ChordNames, TextByClefStepAccidentalAndSuffix) {
  struct Case {
    uint8_t clef, step, accidental, suffix;
    const char* text;
  };
  // The letter is found by counting steps in sevens from the clef. In clef 0, step 68 is F, so
  // step 60, eight lower, is E, and step 0 wraps round many times to A. Clef 8 + 6 reads as 6,
  // accidental 5 as 1 and suffix 0x1A as 10, so their higher bits are ignored.
  const Case cases[] = {
      {0, 68, 1, 10, "F#m7"},   {6, 68, 0, 0, "AM"},     {3, 64, 2, 15, "Cb7sus4"}, {kNone8, 68, 1, 10, "F#m7"},
      {0, 60, 3, 8, "Ehm"},     {0, 68, 5, 0x1A, "F#m7"}, {4, 66, 0, 2, "C7"},      {8 + 6, 68, 0, 0, "AM"},
      {7, 60, 0, 0, "EM"},      {0, 0, 0, 0, "AM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChordNameText(c.clef, c.step, c.accidental, c.suffix), c.text);
  }
}

// Nothing in the stream draws a chord name: the drawing is called at its event as the draw pass
// would, the walk having passed the events before it.
TEST(ChordNames, DrawnInTheBoldMarkTextAboveTheStaffAtThePen) {
  struct Case {
    const char* what;
    std::optional<uint8_t> clef;
    uint8_t step, accidental, suffix;
    std::u16string_view text;
  };
  const Case cases[] = {{"treble clef", 0, 68, 1, 10, u"F#m7"},
                        {"bass clef", 6, 68, 0, 0, u"AM"},
                        {"alto clef, the longest text", 3, 64, 2, 15, u"Cb7sus4"},
                        {"no clef yet", std::nullopt, 60, 3, 8, u"Ehm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamBuilder b;
    if (c.clef) b.Clef(*c.clef);
    // Any event of four bytes or more carries the three bytes read.
    b.R(32).Raw({doc::EV_NOTE_ORNAMENT, c.step, c.accidental, c.suffix, 0x40, 0x40}).End();
    scene::Scene s(OneStaff(b));
    const doc::StreamView stream = doc::EntryStream(s.doc, kStaff);
    // The pass needs a walk that has been reset and has passed each event before the mark, because
    // the clef in force is picked up on the way.
    LayoutWalk walk(s.doc, s.view, stream);
    DrawPass pass(DrawInputs{s.doc, s.canvas, s.glyphs, s.header}, s.view);
    pass.walk = &walk;
    walk.Reset();
    doc::Pos ev = stream.begin();
    for (; stream.At(ev) != doc::EV_NOTE_ORNAMENT; ev = doc::SkipEvent(stream, ev)) walk.Advance(ev);
    // Pen and staff top are set by hand after the walk, to values no layout would produce, so the
    // expected point shows that the drawing reads these two and nothing else for its place.
    walk.cursor().pen_x = 1234;
    pass.ctx.staff_top_y = 800;
    DrawChordName(pass, ev);
    const auto texts = s.canvas.Find(CanvasOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, c.text);
    // The text's cell ends 19000 units above the staff's top line.
    EXPECT_EQ(texts[0]->at, (Point{1234, 800 + U(-19000) - U(14000)}));
    EXPECT_EQ(texts[0]->colour, kBlackRgb);
    EXPECT_EQ(texts[0]->font, (platform::FontSpec{std::string(kMarkTextFace), U(14000), 700}));
  }
}

// --- repeat signs and grace notes -------------------------------------------------------------

// Slash parallelograms: four points whose top and bottom edges are slanted apart.
std::vector<std::vector<Point>> Slashes(const MarkScene& s) {
  std::vector<std::vector<Point>> out;
  // A slash begins with its level bottom edge, and its last side slants back to the start, so
  // points 0 and 3 differ in x. In an upright rectangle listed in the same order they would be
  // equal, which keeps staff lines and bars out.
  for (const auto* r : s.canvas.Find(CanvasOp::Polygon)) {
    if (r->points.size() == 4 && r->points[0].y == r->points[1].y && r->points[0].x != r->points[3].x &&
        r->points[1].y != r->points[2].y) {
      out.push_back(r->points);
    }
  }
  return out;
}

TEST(DrawRepeatSigns, SlashesDotsAndAnchorsByKind) {
  struct Case {
    uint8_t kind;
    int slashes;
    bool dots;
    bool at_end;  // anchored past the span instead of in its middle
  };
  // Kinds that draw nothing lie between valid ones, as 0x15 and 0x16 do, so a simple range check
  // on the kind is not enough.
  const Case cases[] = {{0x10, 1, false, false}, {0x11, 2, false, false}, {0x12, 1, true, false},
                        {0x13, 2, true, false},  {0x14, 2, true, true},   {0x17, 3, true, false},
                        {0x1A, 4, true, true},   {0x15, 0, false, false}, {0x16, 0, false, false},
                        {0x1C, 0, false, false}, {0x7F, 0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind 0x" << std::hex << int{c.kind});
    MarkScene s(OneStaff(StreamBuilder().Rest(c.kind).Step(128).Bar().R(128).End()));
    s.Draw();
    const auto slashes = Slashes(s);
    ASSERT_EQ(slashes.size(), static_cast<size_t>(c.slashes));
    EXPECT_EQ(s.Drawn(glyph_row::kRepeatSignDot).size(), c.dots ? 2u : 0u);
    if (c.slashes == 0) continue;
    const int32_t span = s.Span(128);
    // A sign at the end is centred on the bar line's step, 24000 units wide, so 12000 past the
    // span, less 750. The others stand in the middle of the measure.
    const int32_t anchor = c.at_end ? s.PenX(0) + span + U(12000) - U(750) : s.PenX(0) + span / 2;
    const int32_t sp = U(6000), top = s.StaffTop();
    // Each slash leans over two staff spaces, the next starts 4000 further on, and 2000 is the
    // thickness. Two slashes take 12000 + 4000 + 2000 = 18000 units, and half of that lies left of
    // the anchor.
    const int32_t total = 2 * sp + U(4000) * (c.slashes - 1) + U(2000);
    // The slashes run from the second staff line to the fourth, filling the two middle spaces.
    const int32_t yt = top + U(6000), yb = top + U(6000 + 12000) + U(500);
    for (int i = 0; i < c.slashes; ++i) {
      const int32_t x0 = anchor - total / 2 + i * U(4000);
      const std::vector<Point> want{{x0, yb}, {x0 + U(2000), yb}, {x0 + 2 * sp + U(2000), yt}, {x0 + 2 * sp, yt}};
      EXPECT_EQ(slashes[static_cast<size_t>(i)], want) << "slash " << i;
    }
    if (c.dots) {
      const auto dots = s.Drawn(glyph_row::kRepeatSignDot);
      const int32_t x0 = anchor - total / 2;
      // The dots sit in the middle of the second and third spaces, at 9000 and 15000 units. The
      // left one is placed by its left edge, the right one by its right edge, hence its width is
      // taken off.
      EXPECT_EQ(dots[0]->at, s.At(glyph_row::kRepeatSignDot, x0 + sp / 2, top + U(3000 + 6000)));
      const int32_t right = x0 + (c.slashes - 1) * U(4000) + 2 * sp + U(2000);
      EXPECT_EQ(dots[1]->at, s.At(glyph_row::kRepeatSignDot, right - sp / 2 - s.glyphs[glyph_row::kRepeatSignDot].width,
                                  top + U(3000 + 6000 + 6000)));
    }
  }
}

// A grace note: step, flags, attr, form byte, written value - 1.
Bytes Grace(uint8_t step, uint8_t form, uint8_t flags = 0, uint8_t value = 0x0F) {
  // The value is one less than the note length: the default 0x0F is 16, an eighth, where a quarter
  // is 32.
  return {doc::EV_GRACE_NOTE, step, flags, 0, form, value};
}

TEST(DrawGraceNotes, SingleFormsHeadsAccidentalsAndSlurs) {
  struct Case {
    uint8_t form, value;
    GlyphSlot slot;
    int32_t head_dx;  // units from the column
  };
  const Case cases[] = {{0, 0x0F, 326, -8000}, {1, 0x1F, 328, -8000}, {1, 0x0F, 329, -8000}, {4, 0x0F, 330, 16000},
                        {3, 0x0F, -1, 0},      {7, 0x0F, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.form});
    // A grace note on step 0x42 with a sharp, before a note on step 0x3E (after it for form 4).
    StreamBuilder b;
    b.R(128);
    // Form 4 belongs after its main note, so the two events change places. Either way they share
    // the column that begins at event 2.
    if (c.form == 4) b.Note(0x3E).Raw(Grace(0x42, c.form, 1, c.value));
    else b.Raw(Grace(0x42, c.form, 1, c.value)).Note(0x3E);
    MarkScene s(OneStaff(b.Step(32).End()));
    s.Draw();
    const int32_t pen = s.PenX(2), top = s.StaffTop();
    // Step 0x44 is the top line and each step down adds 3000 units, half a staff space; 250 is the
    // middle of the line's thickness. Step 0x42 lands at 6250 and 0x3E at 18250.
    const auto y = [&](int step) { return top + U((0x44 - step) * 3000) + U(250); };
    if (c.slot < 0) {
      for (GlyphSlot g = glyph_row::kGraceNotes; g <= 332; ++g) EXPECT_TRUE(s.Drawn(g).empty()) << g;
      EXPECT_EQ(s.canvas.Count(CanvasOp::StrokeAndFillPath), 0u);
      continue;
    }
    ASSERT_EQ(s.Drawn(c.slot).size(), 1u);
    const int32_t hx = pen + U(c.head_dx);
    EXPECT_EQ(s.Drawn(c.slot)[0]->at, s.At(c.slot, hx, y(0x42)));
    ASSERT_EQ(s.Drawn(332).size(), 1u) << "the sharp";
    EXPECT_EQ(s.Drawn(332)[0]->at, s.At(332, hx - U(4000), y(0x42)));
    const auto slurs = s.canvas.Find(CanvasOp::StrokeAndFillPath);
    // The slur is read from left to right in both orders. Its grace end lies 2000 units right of
    // the head's x: -8000 + 2000 = -6000 before the column, 16000 + 2000 = 18000 after it.
    ASSERT_EQ(slurs.size(), 1u);
    const auto& e = slurs[0]->path.elements();
    if (c.form == 4) {
      // After the column: from the main note up to the grace note.
      EXPECT_EQ(e[0].p[0], (Point{pen + U(8000), y(0x3E) + U(5000)}));
      EXPECT_EQ(e[1].p[2], (Point{pen + U(18000), y(0x42) + U(3000)}));
    } else {
      EXPECT_EQ(e[0].p[0], (Point{pen - U(6000), y(0x42) + U(3000)}));
      EXPECT_EQ(e[1].p[2], (Point{pen, y(0x3E) + U(5000)}));
    }
  }
}

TEST(DrawGraceNotes, GroupOfThreeAndSlurToTheBottomLine) {
  // A measure before the group leaves room for its heads left of the column.
  const Bytes stream = StreamBuilder().R(128).Raw(Grace(0x40, 2)).Raw(Grace(0x41, 2 | 1 << 3)).Raw(Grace(0x42, 2 | 2 << 3)).Rest().Step(32).End();
  MarkScene s(OneStaff(stream));
  s.Draw();
  const int32_t pen = s.PenX(2), top = s.StaffTop();
  const auto heads = s.Drawn(327);
  ASSERT_EQ(heads.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const int32_t step = 0x40 + i;
    // The form byte holds the member's index above its low three bits. The last member is next to
    // the column and earlier ones move 8000 units further left, so the three heads stand at
    // -24000, -16000 and -8000.
    EXPECT_EQ(heads[static_cast<size_t>(i)]->at,
              s.At(327, pen - U(8000) - U(8000) * (2 - i), top + U((0x44 - step) * 3000) + U(250)));
  }
  // Every member draws the group's slur; no main note: it ends at the bottom line.
  const auto slurs = s.canvas.Find(CanvasOp::StrokeAndFillPath);
  ASSERT_EQ(slurs.size(), 3u);
  EXPECT_EQ(slurs[0]->path.elements()[1].p[2], (Point{pen, top + U(8 * 3000) + U(250) + U(5000)}));
  // The slur starts at the first head, 24000 units left of the pen and 2000 in. Without a main
  // note its other end takes the bottom line, eight steps below the top, as if a note stood there.
  EXPECT_EQ(slurs[0]->path.elements()[0].p[0], (Point{pen - U(8000) * 3 + U(2000), top + U(4 * 3000) + U(250) + U(3000)}));
}

TEST(DrawGraceNotes, OnlyOnTheirOwnSystemAndCueColourByView) {
  StreamBuilder b;
  // Flag 0x08 marks the note as a cue note, and that is what the colour check looks at. With five
  // measures there is a second system, whose own drawing run also meets this event.
  b.Raw(Grace(0x40, 0, 0x08)).R(128).Bar();
  for (int m = 0; m < 4; ++m) b.R(128).Bar();
  b.End();
  for (const View v : {View::Page, View::Screen}) {
    MarkScene s(OneStaff(b), v);
    s.Draw();
    const auto heads = s.Drawn(326);
    ASSERT_EQ(heads.size(), 1u) << "the second system's pass passes over it";
    EXPECT_EQ(heads[0]->colour, v == View::Page ? kBlackRgb : kBlueRgb);
  }
}

// --- ornaments ------------------------------------------------------------------------------

Bytes Ornament(uint8_t kind, uint8_t b2) { return {doc::EV_NOTE_ORNAMENT, kind, b2, 0, 0x40, 0x40}; }

// Gives the drawing point of a head on a step: 0x44 is the top line, and 0x3C, eight steps lower,
// lies at 24000 + 250.
int32_t StepY(const MarkScene& s, int step) { return s.StaffTop() + U((0x44 - step) * 3000) + U(250); }

TEST(DrawOrnaments, ArpeggioSegmentsAreCentredOnTheChord) {
  struct Case {
    uint8_t form;
    bool up_arrow, down_arrow;
  };
  for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}}) {
    SCOPED_TRACE(int{c.form});
    // A chord from the bottom line to the top line: 24000 units, three segments 9000 apart.
    MarkScene s(OneStaff(StreamBuilder().R(128).Raw(Ornament(0, c.form)).Note(0x3C).Note(0x44).Step(32).End()));
    s.Draw();
    const int32_t x = s.PenX(2) - U(10000);
    const int32_t g = U(9000), span = U(24000);
    // Whole segments of 9000 have to cover 24000. Three take 27000, so 3000 are left over, and
    // half of that must stand out above the chord: the first drawing point is 9000 - 1500 = 7500
    // units below the top note.
    const int32_t y = StepY(s, 0x44) + g - (g - span % g) / 2;
    const auto segments = s.Drawn(136);
    ASSERT_EQ(segments.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(segments[static_cast<size_t>(i)]->at, s.At(136, x, y + i * g));
    EXPECT_EQ(s.Drawn(137).size(), c.up_arrow ? 1u : 0u);
    EXPECT_EQ(s.Drawn(138).size(), c.down_arrow ? 1u : 0u);
    if (c.down_arrow) {
      // The down arrow belongs to the lowest of the three segments, two segment heights below the
      // first.
      EXPECT_EQ(s.Drawn(138)[0]->at, s.At(138, x, y + 2 * g));
    }
  }
}

TEST(DrawOrnaments, MarksThatDoNotFitTheirColumnNameThemselvesInRed) {
  struct Case {
    const char* name;
    Bytes stream;
    std::u16string_view word;
    bool at_mark_top;  // the word stands above the staff (else its box ends at the top line)
  };
  // A mark that cannot be drawn must stay visible, so it is replaced by its own name. Each stream
  // breaks one condition: no notes to join, a chord where a single note is needed, no step left
  // between the two notes, a length that is too short, or another event between mark and note.
  const Case cases[] = {
      {"arpeggio before a rest", StreamBuilder().R(128).Raw(Ornament(0, 0)).R(32).End(), u"Arpeggiare", true},
      {"glissando line from a chord", StreamBuilder().R(128).Raw(Ornament(1, 0)).Note(0x40).Note(0x42).Step(32).N(0x42, 32).End(), u"gliss.", false},
      {"glissando run one step apart", StreamBuilder().R(128).Raw(Ornament(1, 1)).N(0x40, 32).N(0x41, 32).End(), u"glissando", false},
      {"tremolo on an eighth", StreamBuilder().R(128).Raw(Ornament(2, 2)).N(0x40, 16).End(), u"tremolo", true},
      {"tremolo across a bar line", StreamBuilder().R(128).Raw(Ornament(2, 2)).Bar().N(0x40, 32).End(), u"tremolo", true},
      {"a second tremolo before the first's strokes", StreamBuilder().R(128).Raw(Ornament(2, 2)).Raw(Ornament(2, 1)).N(0x40, 32).End(), u"tremolo", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkScene s(OneStaff(c.stream));
    s.Draw();
    const auto words = s.Texts(c.word);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0]->colour, kRedRgb);
    // The opening rest takes events 0 and 1, so the mark under test is event 2 in all of these
    // streams.
    EXPECT_EQ(words[0]->at, (Point{s.PenX(2), s.StaffTop() - U(14000)}));
  }
  // The same marks on columns that fit them draw no red word.
  MarkScene fine(OneStaff(StreamBuilder().R(128).Raw(Ornament(1, 0)).N(0x40, 32).N(0x44, 32).End()));
  fine.Draw();
  ASSERT_EQ(fine.Texts(u"gliss.").size(), 1u);
  EXPECT_EQ(fine.Texts(u"gliss.")[0]->colour, kBlackRgb);
}

TEST(DrawOrnaments, GlissandoRunReplacesTheNoteByTheStepsBetween) {
  MarkScene s(OneStaff(StreamBuilder().R(128).Raw(Ornament(1, 1)).N(0x40, 32).N(0x42, 32).End()));
  s.Draw();
  std::vector<int32_t> head_y;
  for (const auto* r : s.Drawn(221)) head_y.push_back(r->at.y);
  // Drawn returns record positions, while StepY gives drawing points; the slot's own offset, taken
  // at point 0, bridges the two.
  const int32_t origin = s.At(221, 0, 0).y;
  const std::vector<int32_t> want{StepY(s, 0x40) + origin, StepY(s, 0x41) + origin, StepY(s, 0x42) + origin};
  EXPECT_EQ(head_y, want) << "the run's two notes, then the next column's own note";
  ASSERT_EQ(s.Texts(u"glissando").size(), 1u);
  EXPECT_EQ(s.Texts(u"glissando")[0]->colour, kBlackRgb);
}

TEST(DrawOrnaments, TremoloStrokesAcrossOneStem) {
  for (const uint8_t strokes : {0, 2, 7}) {
    SCOPED_TRACE(int{strokes});
    MarkScene s(OneStaff(StreamBuilder().R(128).Raw(Ornament(2, strokes)).N(0x40, 32).End()));
    s.Draw();
    int count = 0;
    for (const auto* r : s.canvas.Find(CanvasOp::Polygon)) {
      const Box b = BoxOf(*r);
      // Strokes have no slot, so they are recognised by their exact width.
      if (b.right - b.left == U(7499)) ++count;
    }
    // The byte holds the number of strokes less one: 0 draws one stroke and 7 draws eight.
    EXPECT_EQ(count, strokes + 1);
    EXPECT_TRUE(s.Texts(u"tremolo").empty());
  }
}

TEST(DrawOrnaments, TremoloBetweenTwoColumnsTakesItsHeadsFromTheTotal) {
  struct Case {
    const char* name;
    int first, second;  // lengths of the two columns
    uint8_t b2;
    GlyphSlot head;
    size_t stems, strokes;
  };
  // Bit 3 of b2 selects the form between two columns, and the bits below hold the strokes less
  // one, so 10 means three. The heads follow the sum of both lengths: 32 + 32 = 64 gives half-note
  // heads, and 48 + 16 gives the same although the columns differ.
  const Case cases[] = {
      {"two quarters: half-note heads, strokes from stem to stem", 32, 32, 8, 220, 2, 1},
      {"two eighths: strokes stop short of the stems", 16, 16, 9, 221, 2, 2},
      {"two halves: whole-note heads, no stems, strokes between the chords", 64, 64, 10, 219, 0, 3},
      {"a dotted quarter and an eighth make a half", 48, 16, 10, 220, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkScene s(OneStaff(StreamBuilder().R(128).Raw(Ornament(2, c.b2)).N(0x3E, c.first).N(0x3E, c.second).End()));
    s.Draw();
    EXPECT_TRUE(s.Texts(u"tremolo").empty());
    EXPECT_EQ(s.Drawn(c.head).size(), 2u);
    std::vector<Box> stems, strokes;
    for (const auto* r : s.canvas.Find(CanvasOp::Polygon)) {
      const Box b = BoxOf(*r);
      if (b.right - b.left == U(500) - 1 && b.bottom - b.top > U(3000)) stems.push_back(b);
      // The strokes are told from the staff lines by the upper limit on width, and from the stems
      // by the lower one.
      if (b.right - b.left > U(4000) && b.bottom - b.top < U(20000) && b.right - b.left < U(1000000)) strokes.push_back(b);
    }
    EXPECT_EQ(stems.size(), c.stems);
    ASSERT_EQ(strokes.size(), c.strokes);
    const int32_t first_x = s.PenX(3), second_x = s.PenX(5);
    const int32_t total = c.first + c.second;
    int32_t x0 = 0, x2 = 0;
    // From a whole note on there are no stems, so the strokes fill the gap between the heads with
    // 8000 units free at each end. Below that they run between the stems at 7000, touching them
    // for a half note and stopping 8000 short of them for shorter totals.
    if (total >= 128) {
      x0 = first_x + U(7500) + U(8000);
      x2 = second_x - U(8000);
    } else {
      x0 = first_x + U(7000) + (total < 64 ? U(8000) : 0);
      x2 = second_x + U(7000) + U(500) - (total < 64 ? U(8000) : 0);
    }
    for (size_t i = 0; i < strokes.size(); ++i) {
      EXPECT_EQ(strokes[i].left, x0) << "stroke " << i;
      EXPECT_EQ(strokes[i].right, x2) << "stroke " << i;
    }
    // The further strokes lie a level and two levels further towards the notes.
    const std::array<int32_t, 3> levels = {0, U(4500), U(9000)};
    for (size_t i = 1; i < strokes.size(); ++i) EXPECT_EQ(strokes[i].top - strokes[0].top, levels[i]);
  }
  // Columns whose lengths make no value a note can show draw the red word and their own heads.
  MarkScene bad(OneStaff(StreamBuilder().R(128).Raw(Ornament(2, 8)).N(0x3E, 24).N(0x3E, 16).End()));
  bad.Draw();
  EXPECT_EQ(bad.Texts(u"tremolo").size(), 1u);
  EXPECT_EQ(bad.Drawn(221).size(), 2u);
}

TEST(DrawOrnaments, SignsWithTheirAccidentals) {
  struct Case {
    uint8_t kind, b2;
    GlyphSlot sign;
    int32_t sign_dy;        // units above the staff top of the sign's drawing point
    GlyphSlot lower, upper;  // -1: none
    int32_t upper_dy;
  };
  // b2 packs two accidentals: the lower one in bits 0 to 2 and the upper one from bit 3. Value n
  // draws slot 205 + n, so 1 | 2 << 3 gives 206 below and 207 above. A lower accidental takes the
  // place next to the staff and pushes the sign up by 9000 units, from -3000 to -12000.
  const Case cases[] = {
      {4, 1 | 2 << 3, 139, -9000 - 3000, 206, 207, -18000 - 3000},
      {5, 0, 140, -3000, -1, -1, 0},
      {8, 2 << 3, 143, -3000, -1, 207, -9000 - 3000},
      {9, 3, 144, -9000 - 3000, 208, -1, 0},
      {0x44, 0, 139, -3000, -1, -1, 0},  // shown-only form
      {6, 1 << 3, 141, -3000, -1, 206, -15000 - 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.kind});
    MarkScene s(OneStaff(StreamBuilder().R(128).Raw(Ornament(c.kind, c.b2)).N(0x40, 32).End()));
    s.Draw();
    const int32_t x = s.PenX(2) + U(3500), top = s.StaffTop();
    const auto sign = s.Drawn(c.sign);
    ASSERT_EQ(sign.size(), 1u);
    // Slot 141 is centred on the column by its own width; the other signs are expected to start
    // from x directly.
    const int32_t sx = c.sign == 141 ? x - s.glyphs[141].width / 2 : x;
    EXPECT_EQ(sign[0]->at, s.At(c.sign, sx, top + U(c.sign_dy)));
    // Accidentals stand centred on x: the note's own accidental is absent here.
    std::vector<Point> accidentals;
    for (GlyphSlot a = 206; a <= 210; ++a) {
      for (const auto* r : s.Drawn(a)) accidentals.push_back(r->at);
    }
    std::vector<Point> want;
    if (c.lower >= 0) want.push_back(s.At(c.lower, x - s.glyphs[c.lower].width / 2, top - U(3000)));
    if (c.upper >= 0) want.push_back(s.At(c.upper, x - s.glyphs[c.upper].width / 2, top + U(c.upper_dy)));
    // Both lists are sorted from the lowest mark up, so the test does not depend on which
    // accidental is drawn first.
    std::sort(want.begin(), want.end(), [](Point a, Point b) { return a.y > b.y; });
    std::sort(accidentals.begin(), accidentals.end(), [](Point a, Point b) { return a.y > b.y; });
    EXPECT_EQ(accidentals, want);
  }
  // Kind 10 stands halfway along its column; kinds past the table draw nothing.
  MarkScene mid(OneStaff(StreamBuilder().R(128).Raw(Ornament(10, 0)).N(0x40, 32).R(32).End()));
  mid.Draw();
  ASSERT_EQ(mid.Drawn(143).size(), 1u);
  // Event 2 is the ornament and event 5 the rest after the note, so the difference of their pens
  // is the whole width of the note's column.
  const int32_t column = mid.PenX(5) - mid.PenX(2);
  EXPECT_EQ(mid.Drawn(143)[0]->at, mid.At(143, mid.PenX(2) + column / 2 + U(3500), mid.StaffTop() - U(3000)));
  for (const uint8_t kind : {3, 12, 0x4C, 0x7F}) {
    MarkScene none(OneStaff(StreamBuilder().R(128).Raw(Ornament(kind, 0x3F)).N(0x40, 32).End()));
    none.Draw();
    for (GlyphSlot g = 136; g <= 144; ++g) EXPECT_TRUE(none.Drawn(g).empty()) << int{kind} << " " << g;
  }
}

// --- tablature notes --------------------------------------------------------------------------

TEST(DrawTabNotes, FretNumbersCentredOnTheColumn) {
  struct Case {
    uint8_t fret;
    std::vector<GlyphSlot> digits;  // left to right
  };
  // Digit d uses slot 313 + d, so fret 12 is 314 and 315. A third digit is drawn too, as 127
  // shows.
  const Case cases[] = {{12, {314, 315}}, {0, {313}}, {7, {320}}, {127, {314, 315, 320}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.fret});
    MarkScene s(OneStaff(StreamBuilder().TabNote(0x44, c.fret).Step(32).End(), 0x3006));
    s.Draw();
    const int32_t x = s.PenX(0) + U(4000);
    const int32_t y = s.StaffTop() + U(250) + U(4000);
    int32_t width = 0;
    for (const GlyphSlot d : c.digits) width += s.glyphs[d].width;
    // Half is added first and the whole width taken off after, which matters for odd widths: with
    // 7 pixels the number starts at x - 4, where x - width / 2 would give x - 3.
    int32_t left = x + width / 2 - width;
    for (const GlyphSlot d : c.digits) {
      const auto r = s.Drawn(d);
      ASSERT_FALSE(r.empty()) << d;
      EXPECT_EQ(r.back()->at, s.At(d, left, y)) << d;
      left += s.glyphs[d].width;
    }
  }
}

TEST(DrawTabNotes, DotsOvalsAndCueColour) {
  struct Case {
    const char* name;
    int length;
    int dots, arcs, thick_sides;
  };
  // Lengths count 32 to a quarter: 48 adds one dot and 56 two. The oval starts at the half note,
  // and the breve differs from the whole only in its thick sides.
  const Case cases[] = {{"dotted quarter", 48, 1, 0, 0}, {"double-dotted quarter", 56, 2, 0, 0}, {"half", 64, 0, 2, 0},
                        {"whole", 128, 0, 2, 0}, {"breve", 256, 0, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A chord on strings 1 and 3, the first a cue note.
    MarkScene s(OneStaff(StreamBuilder().TabNote(0x44, 3, 0x08).TabNote(0x42, 5).Step(c.length).End(), 0x3006),
                View::Screen);
    s.Draw();
    const int32_t pen = s.PenX(0), top = s.StaffTop();
    const auto dots = s.Drawn(glyph_row::kDots);
    ASSERT_EQ(dots.size(), static_cast<size_t>(2 * c.dots)) << "each note draws its dots";
    if (c.dots > 0) {
      EXPECT_EQ(dots[0]->at, s.At(glyph_row::kDots, pen + U(12000), top + U(250) - U(3000)));
      EXPECT_EQ(dots[0]->colour, kBlackRgb);
    }
    if (c.dots > 1) {
      // The first note draws both of its dots before the second note draws any, so index 1 is
      // still on string 1, 3000 units right of the first dot.
      EXPECT_EQ(dots[1]->at, s.At(glyph_row::kDots, pen + U(15000), top + U(250) - U(3000)));
    }
    ASSERT_EQ(s.Drawn(316).size(), 1u);
    EXPECT_EQ(s.Drawn(316)[0]->colour, kBlueRgb) << "a cue note's number is blue on the plain screen";
    const auto arcs = s.canvas.Find(CanvasOp::Arc);
    ASSERT_EQ(arcs.size(), static_cast<size_t>(c.arcs));
    if (c.arcs) {
      // One oval from 7000 units above string 1 to 7500 below string 3.
      const int32_t xl = pen - U(3000), yt = top - U(7000), yb = top + U(7000) + U(16000) + U(500);
      EXPECT_EQ(arcs[0]->rect, (platform::Rect{xl, yt, U(14000), U(14000)}));
      EXPECT_EQ(arcs[1]->rect, (platform::Rect{xl, yb - U(14000), U(14000), U(14000)}));
      EXPECT_EQ(arcs[0]->pen.width, U(250) + 1);
    }
    int sides = 0;
    for (const auto* r : s.canvas.Find(CanvasOp::Polygon)) {
      const Box b = BoxOf(*r);
      // The exact width keeps ordinary stems out, since those measure one pixel less.
      if (b.right - b.left == U(500) && b.bottom - b.top > U(20000)) ++sides;
    }
    EXPECT_EQ(sides, c.thick_sides);
  }
  // Ordinary notes never get an oval.
  MarkScene notes(OneStaff(StreamBuilder().N(0x40, 128).End()));
  notes.Draw();
  EXPECT_EQ(notes.canvas.Count(CanvasOp::Arc), 0u);
}

TEST(DrawTabNotes, StemsStartShortOfTheNearestNumberAndReachFourStringsOn) {
  struct Case {
    const char* name;
    std::vector<uint8_t> lines;
    bool down;
    uint8_t from_line;  // the number the stem starts from
    int32_t end_code;   // the beam end the stem reaches (two codes per string)
  };
  const Case cases[] = {
      {"a note on the third string points down", {0x42}, true, 0x42, 0x140},
      {"a chord points down from its lowest number", {0x44, 0x41}, true, 0x41, 0x13E},
      {"a note on the sixth string points up", {0x3F}, false, 0x3F, 0x13A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder b;
    for (uint8_t line : c.lines) b.TabNote(line, 5);
    MarkScene s(OneStaff(b.Step(32).End(), 0x3006));
    s.Draw();
    std::vector<Box> stems;
    for (const auto* r : s.canvas.Find(CanvasOp::Polygon)) {
      const Box bx = BoxOf(*r);
      if (bx.right - bx.left == U(500) - 1) stems.push_back(bx);
    }
    ASSERT_EQ(stems.size(), 1u);
    const int32_t top = s.StaffTop();
    const int32_t number_y = top + U((0x44 - c.from_line) * 8000) + U(250);
    const int32_t end_y = top + U((0x144 - c.end_code) * 4000);
    // Stems on tablature stand at the column's x + 4000 either way.
    EXPECT_EQ(stems[0].left, s.PenX(0) + U(4000));
    // Either way the stem leaves 7000 units free next to the number, so that it does not run
    // through the digits. In the chord the lowest number counts, because the stem points down from
    // it.
    if (c.down) {
      EXPECT_EQ(stems[0].top, number_y + U(7000));
      EXPECT_EQ(stems[0].bottom, end_y + U(500) - U(250) + U(27999) - 1);
    } else {
      EXPECT_EQ(stems[0].bottom, number_y - U(7000));
      EXPECT_EQ(stems[0].top, end_y + U(250) - U(27999) + 1);
    }
  }
}

// --- robustness -------------------------------------------------------------------------------

TEST(MarkRobustness, ArbitraryMarkEventsAndLyricTexts) {
  // The fixed seed repeats the same rounds on each run with the same standard library, and the
  // trace names the round that failed.
  std::mt19937 rng(1218);
  static constexpr uint8_t kCodes[] = {0x80, 0x81, 0x88, 0x91, 0x95, 0xA3, 0xA4, 0xA6, 0xA7, 0xA8, 0xAA,
                                       0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xC0, 0xC1, 0xC3, 0xC9, 0xCD, 0xD0, 0xD2, 0xD4};
  const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    Bytes s;
    for (int i = any(0, 200); i > 0; --i) {
      s.push_back(kCodes[static_cast<size_t>(any(0, std::size(kCodes) - 1))]);
      // Event codes are real ones but their lengths are random, so events may be cut short or run
      // on too long. Data stays below 0x80, so it cannot be taken for a new event code.
      for (int k = any(0, 24); k > 0; --k) s.push_back(static_cast<uint8_t>(any(0, 0x7F)));
    }
    // About a quarter of the streams go without their end byte, so drawing must also stop at the
    // end of the data.
    if (any(0, 3) != 0) s.push_back(0xFF);
    Bytes lyric;
    // Lyric bytes take all 256 values, including lead bytes at the very end, and no closing 0xFF
    // is added.
    for (int k = any(0, 80); k > 0; --k) lyric.push_back(static_cast<uint8_t>(any(0, 255)));
    const uint16_t types[] = {0x2005, 0x2011, 0x3006, 0x3004};
    DocBuilder b = OneStaff(s, types[round % 4]);
    b.Section(1, 5, 0, doc::SEC_LYRIC_LINE, lyric).EntryHeight(1, 5, 0, static_cast<int16_t>(any(0, 40)), 0);
    MarkScene scene(b, round % 2 ? View::Page : View::Screen);
    scene.view.measures_per_system = static_cast<uint32_t>(any(1, 4));
    // There is no result to compare; a round passes when drawing returns.
    scene.Draw();
  }
}

}  // namespace
}  // namespace melodar::render
