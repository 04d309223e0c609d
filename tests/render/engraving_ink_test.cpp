// Flags and arpeggios drawn with Bravura's real shapes, at the zooms of the view: each flag
// hangs from the end of its own stem on the side its registration gives, and an arpeggio is
// one unbroken wavy line centred on the notes it spans, its arrowheads joined to it.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "render/draw_pass.h"
#include "render/note_drawing.h"
#include "render/pagination.h"
#include "tests/render/draw_scene.h"
#include "tests/render/glyph_ink.h"

namespace melodar::render {
namespace {

using ink::InkBox;
using platform::CanvasOp;
using platform::CanvasRecord;
using scene::StreamBuilder;

// 50, 100 and 200 % on a 96-dpi screen, and a zoom where every stroke is several pixels.
constexpr int32_t kZooms[] = {480, 960, 1920, 4000};
constexpr int32_t kScreenZoom = 960;

const platform::FontLibrary& Fonts() {
  static const platform::FontLibrary fonts;
  return fonts;
}

// A document drawn on the recording canvas with glyphs measured in the real music font.
struct InkScene {
  platform::ImageCanvas measurer{8, 8, Fonts()};
  doc::Document doc;
  ViewState view;
  platform::RecordingCanvas rec{{}, &measurer};
  GlyphMetricTable glyphs;
  int32_t zoom;

  InkScene(const testing::DocBuilder& b, int32_t z) : view(scene::Scene::SceneView(z)), zoom(z) {
    b.BuildInto(doc);
    EXPECT_TRUE(glyphs.Build(measurer, zoom));
    PaginateSystems(doc, view, PrintLayoutSettings{});
    SelectPage(doc, view, 1);
    DrawPass pass(DrawInputs{doc, rec, glyphs, HeaderSwitches{}}, view);
    pass.DrawScore();
  }
  int32_t U(int32_t units) const { return UnitsToPixelsAt(zoom, units); }

  std::vector<const CanvasRecord*> Records(GlyphSlot slot) const {
    std::vector<const CanvasRecord*> out;
    for (const auto* r : rec.Find(CanvasOp::MusicGlyphs)) {
      if (r->text == GlyphDefFor(slot).glyphs) out.push_back(r);
    }
    return out;
  }
  InkBox Ink(const CanvasRecord& r) const {
    const auto box = ink::RecordInk(r, measurer);
    EXPECT_TRUE(box) << "no ink";
    return box.value_or(InkBox{});
  }

  // Stems: filled shapes at most a stem wide (and its outline pixel) and longer than two spaces.
  // Pixel boxes, right and bottom included.
  std::vector<scene::Scene::Box> Stems() const {
    std::vector<scene::Scene::Box> out;
    for (const auto* r : rec.Find(CanvasOp::Polygon)) {
      scene::Scene::Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (const auto& p : r->points) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
      }
      if (b.right - b.left <= U(500) + 1 && b.bottom - b.top > U(12000)) out.push_back(b);
    }
    return out;
  }
};

// --- flags ------------------------------------------------------------------------------------

struct FlagCase {
  const char* what;
  StreamBuilder stream;
  GlyphSlot flag;  // drawn once
};

std::vector<FlagCase> FlagCases() {
  std::vector<FlagCase> cases;
  for (int length : {16, 8, 4, 2, 1}) {
    const GlyphSlot n = FlagCount(length);
    StreamBuilder up, down;
    up.Clef(0).N(0x3C, length).End();
    down.Clef(0).N(0x44, length).End();
    cases.push_back({"single note, stem up", up, glyph_row::kFlagsUp - 1 + n});
    cases.push_back({"single note, stem down", down, glyph_row::kFlagsDown - 1 + n});
  }
  // A quarter column that also shows a second written value: the second stem's own flags.
  StreamBuilder up_then_down, down_then_up;
  up_then_down.Clef(0).Note(0x3E).Note(0x40).Step(32, 8).End();
  down_then_up.Clef(0).Note(0x42).Note(0x44).Step(32, 4).End();
  cases.push_back({"second stem down after an up stem", up_then_down, glyph_row::kFlagsDown + 1});
  cases.push_back({"second stem up after a down stem", down_then_up, glyph_row::kFlagsUp + 2});
  return cases;
}

TEST(FlagInk, EachFlagHangsFromItsStemsEndOnTheRight) {
  ASSERT_TRUE(Fonts().MusicFontAvailable()) << Fonts().MusicFontError();
  for (const int32_t zoom : kZooms) {
    for (const FlagCase& c : FlagCases()) {
      const GlyphSlot slot = c.flag;
      SCOPED_TRACE(::testing::Message() << c.what << ", slot " << slot << ", zoom " << zoom);
      const InkScene s(scene::OneStaff(c.stream), zoom);
      const auto drawn = s.Records(slot);
      ASSERT_EQ(drawn.size(), 1u);
      const InkBox flag = s.Ink(*drawn[0]);
      const bool up = HangsFromUpStem(slot);
      // The flag's stem is the one whose free end lies within the flag's rows.
      std::optional<scene::Scene::Box> stem;
      for (const auto& b : s.Stems()) {
        const int32_t end = up ? b.top : b.bottom;
        if (end >= flag.top && end < flag.bottom) stem = b;
      }
      ASSERT_TRUE(stem) << "no stem ends at the flag (ink rows " << flag.top << ".." << flag.bottom << ")";
      // Its ink begins at the stem's left edge and lies to the right, clear of the head.
      EXPECT_NEAR(flag.left, stem->left, 1) << "stem " << stem->left << ".." << stem->right;
      EXPECT_GT(flag.right, stem->right + s.U(3000));
      // It continues the stem: at most a third of a space of it lies beyond the stem's end
      // (and the pixels that truncating the offset, rounding the ink box outwards and the
      // stem's end add).
      if (up) {
        EXPECT_LE(stem->top - flag.top, s.U(2000) + 3);
      } else {
        EXPECT_LE(flag.bottom - 1 - stem->bottom, s.U(2000) + 3);
      }
      if (!up) continue;
      for (const auto* head : s.Records(glyph_row::kNoteHeads + 3)) {
        const InkBox h = s.Ink(*head);
        EXPECT_GE(flag.left, (h.left + h.right) / 2) << "over the head at " << h.left << ".." << h.right;
      }
    }
  }
}

// The marks of percussion notes stand 4000 units beyond the stem's end, centred on the stem.
TEST(FlagInk, PercussionMarksStandClearBeyondTheStemsEnd) {
  ASSERT_TRUE(Fonts().MusicFontAvailable()) << Fonts().MusicFontError();
  for (const int32_t zoom : kZooms) {
    for (const uint8_t row : {1, 2}) {
      for (const bool up : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "row " << int{row} << (up ? ", stem up" : ", stem down") << ", zoom " << zoom);
        StreamBuilder b;
        b.Clef(0).PercNote(up ? 0x3E : 0x46, row).Step(32).End();
        const InkScene s(scene::OneStaff(b, doc::SEC_STAFF_PERC_FIVE_LINE), zoom);
        const GlyphSlot slot = (up ? glyph_row::kStemEndMarks : glyph_row::kStemEndMarks + 3) + row;
        const auto drawn = s.Records(slot);
        ASSERT_EQ(drawn.size(), 1u);
        const InkBox mark = s.Ink(*drawn[0]);
        const auto stems = s.Stems();
        ASSERT_EQ(stems.size(), 1u);
        const auto& stem = stems[0];
        // Rounding the ink box outwards and the stem's end each add a pixel.
        const int32_t gap = up ? stem.top - mark.bottom : mark.top - stem.bottom;
        EXPECT_NEAR(gap, s.U(4000), 2) << "mark rows " << mark.top << ".." << mark.bottom;
        EXPECT_NEAR(mark.left + mark.right, stem.left + stem.right + 1, 2);
      }
    }
  }
}

// --- arpeggios --------------------------------------------------------------------------------

// The ink of the arpeggio's glyphs alone, drawn again on a blank image.
struct ArpeggioInk {
  int32_t top = -1, bottom = -1;  // rows, bottom included
  std::vector<int32_t> widths;    // ink pixels per row from top to bottom
  // Whether the arrowhead (the widest rows) tapers towards the end of the line: the triangle
  // between its base and that end holds more ink than as many rows of shaft on the other side.
  bool HeadTapersTo(bool bottom_end) const {
    const auto base = static_cast<int32_t>(std::max_element(widths.begin(), widths.end()) - widths.begin());
    const int32_t n = static_cast<int32_t>(widths.size());
    const int32_t reach = bottom_end ? n - 1 - base : base;
    int64_t towards = 0, away = 0;
    for (int32_t i = 1; i <= reach; ++i) {
      const int32_t t = bottom_end ? base + i : base - i, w = bottom_end ? base - i : base + i;
      towards += widths[static_cast<size_t>(t)];
      if (w >= 0 && w < n) away += widths[static_cast<size_t>(w)];
    }
    return towards > away;
  }
};

ArpeggioInk DrawArpeggioAlone(const InkScene& s) {
  std::vector<const CanvasRecord*> records;
  for (GlyphSlot slot : {136, 137, 138}) {
    for (const auto* r : s.Records(slot)) records.push_back(r);
  }
  ArpeggioInk a;
  if (records.empty()) return a;
  // Room round the first record for the longest line at the largest zoom.
  constexpr int kSize = 800;
  const platform::Point origin{records[0]->at.x - kSize / 2, records[0]->at.y - kSize / 2};
  platform::ImageCanvas image(kSize, kSize, Fonts());
  for (const auto* r : records) {
    image.DrawMusicGlyphs({r->at.x - origin.x, r->at.y - origin.y}, r->text, r->em_pixels, r->quarter_turns);
  }
  const QImage img = image.image().convertToFormat(QImage::Format_RGB32);
  std::vector<int32_t> rows(kSize, 0);
  for (int y = 0; y < kSize; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < kSize; ++x) rows[static_cast<size_t>(y)] += qGray(line[x]) < 224;  // any visible coverage
    if (rows[static_cast<size_t>(y)] == 0) continue;
    if (a.top < 0) a.top = y + origin.y;
    a.bottom = y + origin.y;
  }
  if (a.top >= 0) a.widths.assign(rows.begin() + (a.top - origin.y), rows.begin() + (a.bottom - origin.y) + 1);
  return a;
}

struct Chord {
  const char* what;
  std::vector<uint8_t> steps;
};

TEST(ArpeggioInk, OneUnbrokenLineCentredOnTheChordWithItsArrows) {
  ASSERT_TRUE(Fonts().MusicFontAvailable()) << Fonts().MusicFontError();
  const Chord chords[] = {{"bottom line to top line", {0x3C, 0x40, 0x44}},
                          {"two notes a third apart", {0x3E, 0x40}},
                          {"two octaves with ledger lines", {0x38, 0x48}}};
  for (const int32_t zoom : kZooms) {
    for (const Chord& chord : chords) {
      std::optional<ArpeggioInk> plain;
      for (uint8_t form : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << chord.what << ", form " << int{form} << ", zoom " << zoom);
        StreamBuilder b;
        b.Clef(0).R(128).Raw({doc::EV_NOTE_ORNAMENT, 0, form, 0, 0x40, 0x40});
        for (uint8_t st : chord.steps) b.Note(st);
        const InkScene s(scene::OneStaff(b.Step(32).End()), zoom);
        const ArpeggioInk a = DrawArpeggioAlone(s);
        ASSERT_GE(a.top, 0) << "nothing drawn";
        // No row along the line, arrowheads included, is without ink.
        for (size_t i = 0; i < a.widths.size(); ++i) EXPECT_GT(a.widths[i], 0) << "gap at row " << a.top + i;
        // The heads stand on their steps: the span runs from the highest head's y to the lowest's.
        int32_t high = INT32_MAX, low = INT32_MIN;
        for (const auto* h : s.Records(glyph_row::kNoteHeads + 3)) {
          high = std::min(high, h->at.y);
          low = std::max(low, h->at.y);
        }
        ASSERT_EQ(s.Records(glyph_row::kNoteHeads + 3).size(), chord.steps.size());
        if (form == 0) {
          plain = a;
          // Centred on the span, within a pixel.
          const double centre = (a.top + a.bottom + 1) / 2.0, span_centre = (high + low) / 2.0;
          EXPECT_NEAR(centre, span_centre, 1.0);
          // It reaches past both ends of the span.
          EXPECT_LE(a.top, high);
          EXPECT_GE(a.bottom, low);
          // The turned segments' measured boxes cover the same rows as their pixels (the tapered
          // ends may show less than the faint coverage counted).
          int32_t box_top = INT32_MAX, box_bottom = INT32_MIN;
          for (const auto* r : s.Records(136)) {
            box_top = std::min(box_top, s.Ink(*r).top);
            box_bottom = std::max(box_bottom, s.Ink(*r).bottom - 1);
          }
          EXPECT_NEAR(box_top, a.top, 2);
          EXPECT_NEAR(box_bottom, a.bottom, 2);
          continue;
        }
        ASSERT_TRUE(plain);
        if (form == 1) {
          // An arrowhead above the line, pointing up (from 100 % on, where the head is more than
          // a few pixels).
          EXPECT_LT(a.top, plain->top - s.U(3000));
          EXPECT_NEAR(a.bottom, plain->bottom, 1);
          if (zoom >= kScreenZoom) {
            EXPECT_TRUE(a.HeadTapersTo(false));
          }
        } else {
          EXPECT_NEAR(a.top, plain->top, 1);
          EXPECT_GT(a.bottom, plain->bottom + s.U(3000));
          if (zoom >= kScreenZoom) {
            EXPECT_TRUE(a.HeadTapersTo(true));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace melodar::render
