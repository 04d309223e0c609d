#include <gtest/gtest.h>

#include <vector>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "render/layout_cursor.h"
#include "render/pagination.h"
#include "render/staff_records.h"
#include "tests/support/doc_builder.h"

namespace melodar::render {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

const doc::Pos kPart1Staff = doc::DirEntryAddress(1, 1, 0);

// Zoom 1000 at 100 dpi: 1000 score units are one pixel, margins in pixels are units / 1000.
ViewState PlainView() {
  ViewState v;
  v.zoom = 1000;
  v.margin_dpi = 100;
  v.left_indent = 32000;
  v.right_indent = 32000;
  v.show_part_number = v.show_opening_bar = v.show_clef = v.show_key = v.show_time = 0;
  v.part_visibility_on = 1;
  v.part_visible = {1};
  return v;
}

struct Visit {
  uint8_t code;
  int32_t system;
  int32_t x;
};

// The drawing pass's view of a stream: every event with its system and pen x before it advances.
std::vector<Visit> Walk(const doc::Document& d, ViewState& v) {
  LayoutWalk w(d, v, doc::EntryStream(d, kPart1Staff));
  std::vector<Visit> out;
  w.Reset();
  const auto& s = w.stream();
  for (doc::Pos p = s.begin();; p = doc::SkipEvent(s, p)) {
    w.SystemStart(p);
    out.push_back({s.At(p), w.cursor().system_index, w.cursor().pen_x});
    w.Advance(p);
    if (s.At(p) == doc::EV_END) break;
  }
  out.push_back({0, w.cursor().system_index, w.cursor().pen_x});  // after the end
  return out;
}

void ExpectWalk(const Bytes& stream, ViewState v, const std::vector<Visit>& expected) {
  doc::Document d;
  DocBuilder().Staff(1, stream).BuildInto(d);
  const auto got = Walk(d, v);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].code, expected[i].code);
    EXPECT_EQ(got[i].system, expected[i].system);
    EXPECT_EQ(got[i].x, expected[i].x);
  }
}

TEST(LayoutWalk, HeaderColumnsClefTimeAndSteps) {
  ViewState v = PlainView();
  v.show_opening_bar = v.show_clef = v.show_key = v.show_time = 1;
  // Indent 32; the clef and time events stand in for their header columns; a key column of
  // zero accidentals adds nothing; a quarter is 64 pixels; bar 24; right indent 32.
  ExpectWalk(StreamBuilder().Clef(0).Time(4, 4).N(0x40, 32).N(0x42, 32).Bar().End(), v,
             {{0xA0, 0, 32}, {0xA2, 0, 56}, {0xC1, 0, 80}, {0xD0, 0, 80}, {0xC1, 0, 144}, {0xD0, 0, 144},
              {0xA4, 0, 208}, {0xFF, 0, 232}, {0, 0, 264}});
}

TEST(LayoutWalk, HeaderWithoutStreamEventsReservesEveryColumn) {
  ViewState v = PlainView();
  v.show_part_number = v.show_opening_bar = v.show_clef = v.show_key = v.show_time = 1;
  v.page_layout = 1;
  // Part number 24; no opening bar known; the clef column is left out in the page layout
  // while no clef is known; key of 0; time 24.
  ExpectWalk(StreamBuilder().N(0x40, 32).End(), v, {{0xC1, 0, 32 + 24 + 24}, {0xD0, 0, 80}, {0xFF, 0, 144}, {0, 0, 176}});
  v.page_layout = 0;
  ExpectWalk(StreamBuilder().N(0x40, 32).End(), v, {{0xC1, 0, 104}, {0xD0, 0, 104}, {0xFF, 0, 168}, {0, 0, 200}});
}

TEST(LayoutWalk, KeyColumnCountsHighBitsTooAndStreamWithoutNotesGetsIndentOnly) {
  ViewState v = PlainView();
  v.show_key = 1;
  // After a key signature of 3 sharps plus 2 counted in bits 3-6, the next system's key column
  // is 5 x 8 pixels wide.
  v.measures_per_system = 1;
  const Bytes s = StreamBuilder().Raw({doc::EV_KEY_SIGNATURE, 0x13, 1}).N(0x40, 32).Bar().N(0x40, 32).Bar().End();
  doc::Document d;
  DocBuilder().Staff(1, s).BuildInto(d);
  const auto got = Walk(d, v);
  // key sig at 32, note at 32, step 96, bar -> 120, break + 32 -> 152, next system +32 + 40.
  EXPECT_EQ(got[4].code, doc::EV_NOTE);
  EXPECT_EQ(got[4].system, 1);
  EXPECT_EQ(got[4].x, 152 + 32 + 40);
  ExpectWalk(StreamBuilder().Clef(6).End(), v, {{0xA0, 0, 32}, {0xFF, 0, 56}, {0, 0, 88}});
}

TEST(LayoutWalk, SmallClefTakesNoWidthButSetsTheClef) {
  ViewState v = PlainView();
  doc::Document d;
  DocBuilder().Staff(1, StreamBuilder().N(0x40, 32).Clef(14).N(0x40, 32).End()).BuildInto(d);
  LayoutWalk w(d, v, doc::EntryStream(d, kPart1Staff));
  w.Reset();
  const auto& s = w.stream();
  int32_t x_at_clef = -1, x_after = -1;
  for (doc::Pos p = s.begin(); s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    w.SystemStart(p);
    if (s.At(p) == doc::EV_CLEF) x_at_clef = w.cursor().pen_x;
    w.Advance(p);
    if (s.At(p) == doc::EV_CLEF) x_after = w.cursor().pen_x;
  }
  EXPECT_EQ(x_at_clef, x_after);
  EXPECT_EQ(w.cursor().clef, 6);
}

TEST(LayoutWalk, OneMeasurePerSystemBreaksAtEveryCountedBarButTheLast) {
  ViewState v = PlainView();
  v.measures_per_system = 1;
  ExpectWalk(StreamBuilder().N(0x40, 32).Bar().N(0x40, 32).Bar().N(0x40, 32).Bar().End(), v,
             {{0xC1, 0, 32}, {0xD0, 0, 32}, {0xA4, 0, 96},
              {0xC1, 1, 152 + 32}, {0xD0, 1, 184}, {0xA4, 1, 248},
              {0xC1, 2, 304 + 32}, {0xD0, 2, 336}, {0xA4, 2, 400},
              {0xFF, 2, 424}, {0, 2, 456}});
}

TEST(LayoutWalk, UncountedBarsNeverBreakAndForcedBreakWaitsForACountedBar) {
  const uint8_t uncounted[] = {0x00, 0x04, 0x5C, 0x6C, 0x70, 0x74, 0x78, 0x7C};
  for (uint8_t kind : uncounted) {
    SCOPED_TRACE(int(kind));
    ViewState v = PlainView();
    v.measures_per_system = 1;
    ExpectWalk(StreamBuilder().N(0x40, 32).Bar(kind, 1).N(0x40, 32).Bar().N(0x40, 32).End(), v,
               {{0xC1, 0, 32}, {0xD0, 0, 32}, {0xA4, 0, 96}, {0xC1, 0, 120}, {0xD0, 0, 120}, {0xA4, 0, 184},
                {0xC1, 1, 240 + 32}, {0xD0, 1, 272}, {0xFF, 1, 336}, {0, 1, 368}});
  }
  // A forced break on a counted bar ends the system there, before the set count.
  ViewState v = PlainView();
  v.measures_per_system = 4;
  ExpectWalk(StreamBuilder().N(0x40, 32).Bar(0x40, 1).N(0x40, 32).Bar().End(), v,
             {{0xC1, 0, 32}, {0xD0, 0, 32}, {0xA4, 0, 96}, {0xC1, 1, 152 + 32}, {0xD0, 1, 184}, {0xA4, 1, 248},
              {0xFF, 1, 272}, {0, 1, 304}});
  // Continuous mode ignores both.
  v.layout_mode = kLayoutContinuous;
  v.measures_per_system = 1;
  ExpectWalk(StreamBuilder().N(0x40, 32).Bar(0x40, 1).N(0x40, 32).Bar().End(), v,
             {{0xC1, 0, 32}, {0xD0, 0, 32}, {0xA4, 0, 96}, {0xC1, 0, 120}, {0xD0, 0, 120}, {0xA4, 0, 184},
              {0xFF, 0, 208}, {0, 0, 240}});
}

TEST(LayoutWalk, OpeningBarColumnOnEveryLaterSystem) {
  ViewState v = PlainView();
  v.show_opening_bar = 1;
  v.measures_per_system = 1;
  const Bytes s = StreamBuilder().Bar(0x00).N(0x40, 32).Bar().N(0x40, 32).Bar().N(0x40, 32).End();
  doc::Document d;
  DocBuilder().Staff(1, s).BuildInto(d);
  const auto got = Walk(d, v);
  // The opening bar itself takes its 24; later systems reserve the column.
  EXPECT_EQ(got[1].x, 56);
  EXPECT_EQ(got[4].system, 1);
  EXPECT_EQ(got[4].x, 176 + 32 + 24);
}

TEST(LayoutWalk, TupletMembersEndExactlyOnTheSpan) {
  ViewState v = PlainView();
  // A triplet of eighths over a quarter: nominal span 48, each member 16/48 of 64000 units.
  ExpectWalk(StreamBuilder()
                 .TupletNote(0x40).TupletStep(16, 3)
                 .TupletNote(0x40).TupletStep(16, 3)
                 .TupletNote(0x40).TupletStep(16, 3).TupletEnd(32)
                 .N(0x40, 32).End(),
             v,
             {{0xC5, 0, 32}, {0xD4, 0, 32}, {0xC5, 0, 53}, {0xD4, 0, 53}, {0xC5, 0, 74}, {0xD4, 0, 74},
              {0xD2, 0, 96}, {0xC1, 0, 96}, {0xD0, 0, 96}, {0xFF, 0, 160}, {0, 0, 192}});
  // Five in the time of four sixteenths (span 32): bucket 8, nominal 40; the group still ends at 64.
  StreamBuilder five;
  for (int i = 0; i < 5; ++i) five.TupletNote(0x40).TupletStep(8, 5);
  five.TupletEnd(32).End();
  doc::Document d;
  DocBuilder().Staff(1, five).BuildInto(d);
  const auto got = Walk(d, v);
  EXPECT_EQ(got[10].code, doc::EV_TUPLET_END);
  EXPECT_EQ(got[10].x, 32 + 64);
}

TEST(LayoutWalk, MalformedTupletsFallBackToTheirNominalLength) {
  ViewState v = PlainView();
  // No closing D2, and a count of 0: both advance like plain steps instead of dividing by 0.
  ExpectWalk(StreamBuilder().TupletNote(0x40).TupletStep(32, 3).End(), v,
             {{0xC5, 0, 32}, {0xD4, 0, 32}, {0xFF, 0, 96}, {0, 0, 128}});
  ExpectWalk(StreamBuilder().TupletNote(0x40).TupletStep(32, 0).TupletEnd(32).End(), v,
             {{0xC5, 0, 32}, {0xD4, 0, 32}, {0xD2, 0, 96}, {0xFF, 0, 96}, {0, 0, 128}});
}

TEST(LayoutWalk, MeasureWidthStretchesUntilTheNextBar) {
  ViewState v = PlainView();
  // 2000 per mille: the quarter takes 128 pixels, then the bar restores the justification.
  ExpectWalk(StreamBuilder().Raw({doc::EV_MEASURE_WIDTH, 2000 & 0x7F, 2000 >> 7}).N(0x40, 32).Bar().N(0x40, 32).End(), v,
             {{0x95, 0, 32}, {0xC1, 0, 32}, {0xD0, 0, 32}, {0xA4, 0, 160}, {0xC1, 0, 184}, {0xD0, 0, 184},
              {0xFF, 0, 248}, {0, 0, 280}});
}

// --- pagination ---------------------------------------------------------------------------

// `systems` systems of one quarter each, one staff of 50 layout steps in part 1.
void BuildSystems(doc::Document& d, int systems) {
  StreamBuilder s;
  for (int i = 0; i < systems; ++i) s.N(0x40, 32).Bar();
  s.End();
  DocBuilder().Staff(1, s).EntryHeight(1, 1, 0, 50).BuildInto(d);
}

ViewState PageView(int32_t printable_height) {
  ViewState v = PlainView();
  v.measures_per_system = 1;
  v.page_layout = 1;
  v.page.printable_width = 2000;
  v.page.printable_height = printable_height;
  return v;
}

struct PaginationCase {
  const char* name;
  int systems;
  int32_t printable_height;
  uint8_t mode;
  uint32_t fixed_count;
  int32_t per_page, pages, fit;
};

// Margins are 64 + 64 pixels, the gap 32, the row 50 at fit 1000.
const PaginationCase kPagination[] = {
    {"natural fit", 12, 500, 0, 0, 5, 3, (500 - 256) * 1000 / 250},
    {"fit 740 drops to four systems", 12, 441, 0, 0, 4, 3, (441 - 224) * 1000 / 200},
    {"a single short system is capped at 1250", 1, 500, 0, 0, 1, 1, 1250},
    {"one system per page keeps a low fit", 3, 160, 0, 0, 1, 3, 640},
    {"fixed count", 12, 500, 1, 3, 3, 4, (500 - 192) * 1000 / 150},
    {"fixed count 0 counts as 1", 4, 500, 1, 0, 1, 4, (500 - 128) * 1000 / 50},
    {"margins taller than the page keep the fit positive", 4, 100, 0, 0, 1, 4, 1},
};

TEST(Pagination, TableOfCases) {
  for (const auto& c : kPagination) {
    SCOPED_TRACE(c.name);
    doc::Document d;
    BuildSystems(d, c.systems);
    ViewState v = PageView(c.printable_height);
    PrintLayoutSettings print;
    print.systems_mode = c.mode;
    print.systems_per_page = c.fixed_count;
    PaginateSystems(d, v, print);
    EXPECT_EQ(v.system_count, c.systems);
    EXPECT_EQ(v.systems_per_page, c.per_page);
    EXPECT_EQ(v.page_count, c.pages);
    EXPECT_EQ(v.page_fit, c.fit);
  }
}

TEST(Pagination, NoVisibleHeightDoesNotDivideByZero) {
  doc::Document d;
  DocBuilder().Staff(1, StreamBuilder().N(0x40, 32).End()).BuildInto(d);  // height 0
  ViewState v = PageView(500);
  PaginateSystems(d, v, PrintLayoutSettings{});
  EXPECT_EQ(v.row_height, 0);
  EXPECT_EQ(v.page_fit, 1000);
  PrintLayoutSettings fixed;
  fixed.systems_mode = 1;
  fixed.systems_per_page = 2;
  PaginateSystems(d, v, fixed);
  EXPECT_EQ(v.page_fit, 1000);
}

TEST(Pagination, SelectPageClampsAndRowHeightFollowsTheFit) {
  doc::Document d;
  BuildSystems(d, 12);
  ViewState v = PageView(500);
  PaginateSystems(d, v, PrintLayoutSettings{});
  SelectPage(d, v, 99);
  EXPECT_EQ(v.current_page, 3);
  EXPECT_EQ(v.first_system, 10);
  EXPECT_EQ(v.end_system, 12);
  EXPECT_EQ(v.row_height, 50 * 976 / 1000);
  SelectPage(d, v, 0);
  EXPECT_EQ(v.current_page, 1);
  EXPECT_EQ(v.end_system, 5);
  const PageY py = SystemToPageY(v, 7);
  EXPECT_EQ(py.page, 2);
  EXPECT_EQ(py.y, 2 * (32 + 48) + 64);
  EXPECT_EQ(py.end_system, 10);
}

TEST(Pagination, HiddenPartsTakeNoHeight) {
  doc::Document d;
  DocBuilder()
      .Staff(1, StreamBuilder().N(0x40, 32).End())
      .Staff(2, StreamBuilder().N(0x40, 32).End())
      .EntryHeight(1, 1, 0, 50)
      .EntryHeight(2, 1, 0, 60, 4)
      .BuildInto(d);
  ViewState v = PageView(2000);
  MeasureLayoutUnjustified(d, v);
  EXPECT_EQ(v.row_height, 50);
  v.part_visible[1] = 1;
  MeasureLayoutUnjustified(d, v);
  EXPECT_EQ(v.row_height, 110);
  EXPECT_EQ(StaffYOffset(d, v, doc::DirEntryAddress(2, 1, 0)), 54);
  // The last part group's entries never skip past the end entry.
  v.part_visible[15] = 0;
  EXPECT_EQ(SkipHiddenParts(v, doc::DirEntryAddress(16, 7, 3)), doc::kEndEntry);
}

TEST(Justification, FactorFillsThePrintableWidthAndCollapsesWhenTooWide) {
  doc::Document d;
  DocBuilder().Staff(1, StreamBuilder().N(0x40, 32).Bar().N(0x40, 32).Bar().End()).BuildInto(d);
  ViewState v = PageView(500);
  v.measures_per_system = 1;
  // System 0: natural 32 + 64 + 24 + 32 = 152, fixed 88: (600 - 88) x 1000 / 64.
  v.page.printable_width = 600;
  EXPECT_EQ(SystemJustifyFactor(d, v, kPart1Staff, 0), (600 - 88) * 1000 / 64);
  v.page.printable_width = 50;
  EXPECT_EQ(SystemJustifyFactor(d, v, kPart1Staff, 0), 0);
  v.layout_mode = kLayoutContinuous;
  EXPECT_EQ(SystemJustifyFactor(d, v, kPart1Staff, 0), 1000);
}

TEST(Positions, LocateAndFindRoundTripOverEveryColumnStart) {
  doc::Document d;
  const Bytes s = StreamBuilder()
                      .Clef(0).Time(3, 4)
                      .N(0x40, 32).R(16).N(0x3C, 16)
                      .TupletNote(0x40).TupletStep(16, 3).TupletNote(0x40).TupletStep(16, 3)
                      .TupletNote(0x40).TupletStep(16, 3).TupletEnd(32)
                      .Bar().N(0x44, 64).Note(0x40).N(0x42, 32).Bar().N(0x40, 96).Bar().End();
  DocBuilder().Staff(1, s).BuildInto(d);
  ViewState v = PlainView();
  v.show_clef = v.show_key = v.show_time = 1;
  v.measures_per_system = 2;
  const auto stream = doc::EntryStream(d, kPart1Staff);
  int checked = 0;
  bool column_start = true;
  for (doc::Pos p = stream.begin(); stream.At(p) != doc::EV_END; p = doc::SkipEvent(stream, p)) {
    const uint8_t code = stream.At(p);
    if (column_start && code != doc::EV_TUPLET_END) {
      const SystemPos at = LocateEvent(d, v, kPart1Staff, p);
      const EventAtPos found = FindEventAtSystemPos(d, v, kPart1Staff, at.system, at.x);
      EXPECT_EQ(found.event, p) << "event at " << p << " code " << int(code);
      EXPECT_EQ(found.in_tuplet, code == doc::EV_TUPLET_NOTE);
      ++checked;
    }
    column_start = code == doc::EV_STEP || code == doc::EV_TUPLET_STEP || code == doc::EV_BAR_LINE ||
                   code == doc::EV_TIME_SIGNATURE || code == doc::EV_CLEF || code == doc::EV_TUPLET_END;
  }
  EXPECT_GE(checked, 10);
  // The second measure pair starts system 1 at its own left indent.
  const SystemPos last = LocateEvent(d, v, kPart1Staff, stream.end() - 1);
  EXPECT_EQ(last.system, 1);
  // A point past the end of a system gives the next system's first column's predecessor.
  const EventAtPos beyond = FindEventAtSystemPos(d, v, kPart1Staff, 0, 100000);
  EXPECT_EQ(LocateEvent(d, v, kPart1Staff, beyond.event).system, 0);
}

}  // namespace
}  // namespace melodar::render
