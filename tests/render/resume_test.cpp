// A late system drawn by resuming the staff walk at a cached system start must leave exactly
// the canvas log of the pass that replays every staff from its stream start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/score_stream.h"
#include "platform/gfx/recording_canvas.h"
#include "render/draw_pass.h"
#include "render/pagination.h"
#include "tests/render/score_fixtures.h"
#include "tests/support/doc_builder.h"

namespace melodar::render {
namespace {

using platform::CanvasOpName;
using platform::CanvasRecord;
using platform::RecordingCanvas;
using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

// The span is stored as its low seven bits and then the rest: 96 becomes 0x60, 0 and the slur's
// 160 becomes 0x20, 1.
Bytes Hairpin(int span) {
  return {doc::EV_HAIRPIN, static_cast<uint8_t>(span & 0x7F), static_cast<uint8_t>(span >> 7), 0, 0, 0, 0, 0, 0, 0,
          0x40, 0x40};
}
Bytes Slur(int span) {
  return {doc::EV_SLUR, static_cast<uint8_t>(span & 0x7F), static_cast<uint8_t>(span >> 7), 0, 0, 0, 0,
          0x40, 0x40, 0x40, 0x40, 0x40};
}
Bytes Volta(uint8_t b2, uint8_t b3) { return {doc::EV_REPEAT_CONTROL, 0, b2, b3, 0x40, 0x40}; }

// Two parts, a lyric line under the first; every measure ties into the next one, so with one
// measure a system every break falls inside a tie, and the voltas and slurs run over breaks.
Bytes LongScore(int measures) {
  DocBuilder b;
  std::string lyric;
  for (int part = 1; part <= 2; ++part) {
    StreamBuilder s;
    s.Clef(part == 1 ? 0 : 6).Key(static_cast<uint8_t>(part + 1), 1).Time(4, 4);
    for (int m = 0; m < measures; ++m) {
      // The pitch changes from measure to measure (0x3D, 0x40, 0x3C at the start of the first
      // part), so a system resumed at the wrong measure shows up in the log.
      const auto step = static_cast<uint8_t>(0x3C + (m * 3 + part) % 7);
      if (m % 4 == 0) s.Raw(Volta(0x3, 0));
      if (m % 4 == 2) s.Raw(Volta(1, 0x40));
      if (m % 3 == 0) s.Raw(Hairpin(96));
      // The steps of a measure add up to 32 + 16 + 16 + 32 + 32 = 128, so a slur of 160 reaches
      // past the bar line, while the hairpin of 96 ends before it.
      if (m % 3 == 1) s.Raw(Slur(160));
      s.Note(step, m > 0 ? doc::NOTE_TIE_END : 0).Step(32);
      s.N(static_cast<uint8_t>(step + 2), 16).N(static_cast<uint8_t>(step - 1), 16);
      for (int i = 0; i < 3; ++i) s.TupletNote(static_cast<uint8_t>(step + i)).TupletStep(16, 3);
      s.TupletEnd(32);
      s.Note(step, doc::NOTE_TIE_START).Note(static_cast<uint8_t>(step + 4)).Step(32);
      s.Bar(m + 1 == measures ? 0x50 : 0x40);
      if (part == 1) lyric += "la\tli\tlo\t\t\t\tlu\t\t";
    }
    s.End();
    b.Staff(part, s).EntryHeight(part, 1, 0, 60, 12);
  }
  Bytes text(lyric.begin(), lyric.end());
  // The lyric text is closed by an 0xFF byte.
  text.push_back(0xFF);
  b.Section(1, 5, 0, doc::SEC_LYRIC_LINE, text).EntryHeight(1, 5, 0, 20, 0);
  return b.Build();
}

struct Layout {
  int32_t zoom;
  uint32_t measures_per_system;
  bool page_view;
};

// One document with its view, canvas and glyph metrics, laid out by hand so that the tests choose
// zoom and measures per system directly. The constructor paginates once; a test that changes the
// layout later must paginate again itself.
struct Drawing {
  doc::Document doc;
  ViewState view;
  RecordingCanvas canvas;
  GlyphMetricTable glyphs;

  Drawing(const Bytes& image, const Layout& l) {
    doc.Assign(image);
    view.zoom = l.zoom;
    view.margin_dpi = 100;
    view.page_layout = l.page_view;
    view.page_view = l.page_view;
    view.page.printable_width = 2000;
    view.page.printable_height = 1500;
    view.client_width = 2400;
    view.client_height = 1800;
    view.part_visibility_on = 1;
    view.part_visible = {1, 1};
    view.measures_per_system = l.measures_per_system;
    // The metrics belong to one zoom and have to be built again whenever `view.zoom` changes.
    glyphs.Build(canvas, l.zoom);
    PaginateSystems(doc, view, PrintLayoutSettings{});
  }

  // The page on `v`'s own cache, or replayed from every stream start without one.
  std::vector<CanvasRecord> Page(ViewState& v, int page, bool resume) {
    // The page is selected on `v`, not on the member `view`, so a caller can draw with a throwaway
    // view. The canvas is cleared first, and the returned log therefore holds this page alone.
    SelectPage(doc, v, page);
    canvas.Clear();
    DrawPass pass(DrawInputs{doc, canvas, glyphs, HeaderSwitches{}}, v);
    pass.use_resume_points = resume;
    pass.DrawScore();
    // Copied out because the pass ends with this function.
    resumed_systems = pass.resumed_systems;
    return canvas.records();
  }
  int32_t resumed_systems = 0;  // of the last page drawn
  std::vector<CanvasRecord> FromScratch(int page) {
    // Copying a view leaves its cache behind, so the reference drawing neither uses the resume
    // points of `view` nor adds to them.
    ViewState fresh = view;
    return Page(fresh, page, false);
  }
};

bool SameRecord(const CanvasRecord& a, const CanvasRecord& b) {
  // Equal sizes are checked first because the loop indexes both paths with one counter.
  if (a.path.elements().size() != b.path.elements().size()) return false;
  for (size_t i = 0; i < a.path.elements().size(); ++i) {
    const auto &x = a.path.elements()[i], &y = b.path.elements()[i];
    if (x.op != y.op || x.p[0] != y.p[0] || x.p[1] != y.p[1] || x.p[2] != y.p[2]) return false;
  }
  return a.op == b.op && a.points == b.points && a.rect == b.rect && a.at == b.at && a.text == b.text &&
         a.em_pixels == b.em_pixels && a.quarter_turns == b.quarter_turns && a.colour == b.colour &&
         a.blit_op == b.blit_op && a.image_width == b.image_width && a.image_height == b.image_height &&
         a.pen == b.pen && a.brush == b.brush && a.font == b.font && a.mode == b.mode && a.clip == b.clip;
}

// The first record where the logs part, or nothing when they are the same.
::testing::AssertionResult SameLog(const std::vector<CanvasRecord>& want, const std::vector<CanvasRecord>& got) {
  // Compares the common part before the lengths, so a difference is reported at the record where
  // it begins. If 10 records are wanted and 12 are drawn with the same first 10, the lengths are
  // reported instead.
  for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    if (!SameRecord(want[i], got[i]))
      return ::testing::AssertionFailure() << "record " << i << ": " << CanvasOpName(want[i].op) << " vs "
                                         << CanvasOpName(got[i].op);
  }
  if (want.size() != got.size())
    return ::testing::AssertionFailure() << want.size() << " records wanted, " << got.size() << " drawn";
  return ::testing::AssertionSuccess();
}

// `long_enough` marks a document that must resume at least one system in every layout; the others
// need only match the replay.
struct Case {
  const char* name;
  Bytes image;
  bool long_enough = false;
};

std::vector<Case> Documents() {
  return {{"long score", LongScore(30), true},
          {"one staff", fixtures::OneStaff()},
          {"grand staff", fixtures::GrandStaff()},
          {"key and time changes", fixtures::KeyAndTimeChanges()},
          {"every bar line", fixtures::EveryBarLine()},
          {"beams", fixtures::Beams()},
          {"ties and tuplets", fixtures::TiesAndTuplets()},
          {"scale and chords", fixtures::ScaleAndChords()},
          {"marks", fixtures::MarksPage()},
          {"navigation", fixtures::NavigationPage()},
          {"lyrics", fixtures::LyricsPage()},
          {"large score", fixtures::LargeScore(3, 40)}};
}

constexpr Layout kLayouts[] = {
    {1000, 1, true}, {2000, 1, true}, {4000, 1, true}, {2000, 2, true}, {1000, 1, false}, {2000, 2, false},
};

TEST(ResumedDraw, EveryPageMatchesTheReplayFromTheStreamStart) {
  for (const Case& c : Documents()) {
    for (const Layout& l : kLayouts) {
      Drawing d(c.image, l);
      const std::string where = std::string(c.name) + " zoom " + std::to_string(l.zoom) + " per system " +
                                std::to_string(l.measures_per_system) + (l.page_view ? " page" : " plain");
      // All reference pages are drawn before the cache of `d.view` is used, each on its own copy
      // of the view.
      std::vector<std::vector<CanvasRecord>> want;
      for (int page = 1; page <= d.view.page_count; ++page) want.push_back(d.FromScratch(page));
      // Forwards and backwards on one view: the cache filled by one page serves the others.
      int32_t resumed = 0;
      for (int page = 1; page <= d.view.page_count; ++page) {
        EXPECT_TRUE(SameLog(want[static_cast<size_t>(page - 1)], d.Page(d.view, page, true)))
            << where << " page " << page;
        resumed += d.resumed_systems;
      }
      // The long score has systems enough that later ones are resumed, not replayed.
      if (c.long_enough) {
        EXPECT_GT(resumed, 0) << where;
      }
      // By now the cache has served every page, so this pass shows that points recorded for late
      // pages do no harm to earlier ones.
      for (int page = d.view.page_count; page >= 1; --page)
        EXPECT_TRUE(SameLog(want[static_cast<size_t>(page - 1)], d.Page(d.view, page, true)))
            << where << " page " << page << " going back";
    }
  }
}

TEST(ResumedDraw, LateSystemsResumeFromTheCache) {
  Drawing d(LongScore(30), {1000, 1, true});
  ASSERT_GT(d.view.end_system - d.view.first_system, 0);
  const int last = d.view.page_count;
  ASSERT_GE(last, 4);
  // No page was drawn on this view before, so resuming must work even when a reader jumps straight
  // to the last page.
  d.Page(d.view, last, true);
  EXPECT_GT(d.resumed_systems, 0);
  // Turning resuming off must stop the use of the points; the cache itself stays in the view and
  // is examined next.
  d.Page(d.view, last, false);
  EXPECT_EQ(d.resumed_systems, 0);
  const DrawResumeCache* cache = d.view.draw_resume.cache.get();
  ASSERT_NE(cache, nullptr);
  // Both staves, each with a resume point for every system start.
  ASSERT_EQ(cache->staves.size(), 2u);
  // The number of points may exceed the number of systems, but a smaller one would leave a system
  // start without its point.
  for (const auto& st : cache->staves) {
    ASSERT_TRUE(st.points.has_value());
    EXPECT_GE(st.points->size(), static_cast<size_t>(d.view.system_count));
  }
  ASSERT_EQ(cache->lyrics.size(), 1u);
  EXPECT_GE(cache->lyrics[0].points.size(), static_cast<size_t>(d.view.system_count));
  // A copy of the view starts without the cache.
  const ViewState copy = d.view;
  EXPECT_EQ(copy.draw_resume.cache, nullptr);
}

TEST(ResumedDraw, ChangesToTheDocumentOrTheLayoutEmptyTheCache) {
  Drawing d(LongScore(30), {1000, 1, true});
  const int page = d.view.page_count - 1;
  ASSERT_GE(page, 3);
  // This draw also fills the cache with points for the old notes, which the edit below must make
  // useless.
  const std::vector<CanvasRecord> old_log = d.Page(d.view, page, true);

  // Every note of the first part a step higher, in place: the same layout, another drawing.
  Bytes moved = LongScore(30);
  // `s` reads the document still held by `d.doc`, while the loop changes the separate copy
  // `moved`. Both hold the same bytes, so a position in one serves as an index into the other. `s`
  // must not be used after the Assign below.
  const doc::StreamView s = doc::EntryStream(d.doc, doc::DirEntryAddress(1, 1, 0));
  int notes = 0;
  // Steps by whole events, so a data byte that happens to equal EV_NOTE is not taken for a note.
  for (doc::Pos p = s.begin(); s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    if (s.At(p) != doc::EV_NOTE) continue;
    moved[p + 1] = static_cast<uint8_t>(moved[p + 1] + 1);
    ++notes;
  }
  ASSERT_GT(notes, 0);
  ASSERT_TRUE(d.doc.Assign(moved));
  const std::vector<CanvasRecord> edited = d.Page(d.view, page, true);
  // The logs must differ first: if the edit didn't show on this page, the match below would prove
  // nothing about the cache.
  EXPECT_FALSE(SameLog(old_log, edited));
  EXPECT_TRUE(SameLog(d.FromScratch(page), edited)) << "after the edit";

  // Another stretch and zoom on the same view.
  d.view.measures_per_system = 2;
  // Pagination moves the system starts, now two measures apart, so points kept for the old starts
  // no longer fit. The page count is read again below because it may have changed too.
  PaginateSystems(d.doc, d.view, PrintLayoutSettings{});
  EXPECT_TRUE(SameLog(d.FromScratch(d.view.page_count), d.Page(d.view, d.view.page_count, true)))
      << "two measures a system";
  d.view.zoom = 2000;
  // Metrics first, then pagination, as in the constructor; both drawings compared below share this
  // table.
  d.glyphs.Build(d.canvas, 2000);
  PaginateSystems(d.doc, d.view, PrintLayoutSettings{});
  EXPECT_TRUE(SameLog(d.FromScratch(d.view.page_count), d.Page(d.view, d.view.page_count, true)))
      << "at another zoom";
}

}  // namespace
}  // namespace melodar::render
