// Notes on the recording canvas: heads, dots, accidentals, ledger lines, stems, flags, beams,
// ties and tuplet brackets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/doc/header_blocks.h"
#include "tests/render/draw_scene.h"
#include "tests/render/score_fixtures.h"

namespace melodar::render {
namespace {

using namespace scene;  // NOLINT: the shared drawing scene
using testing::HeaderBlocksBuilder;

// The head the length table below expects as slot 221 for a length of 32, which is why tests that
// look for this slot write notes of 32, or of 16 in the malformed stream.
constexpr GlyphSlot kFilled = glyph_row::kNoteHeads + 3;
constexpr GlyphSlot kDot = glyph_row::kDots;
constexpr GlyphSlot kSharp = glyph_row::kAccidentals;

// Builds a one-staff document with a meter table, which beam grouping reads. A non-empty
// extra_blocks replaces the default block list as a whole and is not appended to it, so a caller
// that passes its own blocks must include a meter table if it needs one.
DocBuilder WithMeter(const Bytes& stream, const Bytes& extra_blocks = {}) {
  DocBuilder b = OneStaff(stream);
  Bytes blocks = HeaderBlocksBuilder().Add(doc::HB_METER_TABLE, fixtures::MeterTable()).bytes();
  if (!extra_blocks.empty()) blocks = extra_blocks;
  b.HeaderBlocks(blocks);
  return b;
}

// One finished drawing with the queries the tests share. The constructor already draws, so a test
// that changes the view first has to use Scene directly and call Draw itself, as the cue note test
// does. Pointers returned by Curves refer to records of this object's canvas and must not outlive
// it.
struct Drawn {
  Scene s;
  explicit Drawn(const DocBuilder& b) : s(b) { s.Draw(); }
  // Glyph origins of a slot, left to right.
  std::vector<platform::Point> At(GlyphSlot slot) const {
    std::vector<platform::Point> out;
    for (const auto* r : s.Glyphs(slot)) out.push_back(r->at);
    // Notes of one chord can share an x, so y breaks the tie and the order stays the same from run
    // to run.
    std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return out;
  }
  // Shapes by their box: ledger lines 12000u long and 500u thick, stems 500u wide, beams.
  std::vector<Scene::Box> Boxes(bool (*keep)(const Scene::Box&)) const {
    // The filter is a plain function pointer, so only lambdas without captures can be passed. The
    // result is sorted because callers index into it: stems are read from left to right and ledger
    // lines from top to bottom.
    std::vector<Scene::Box> out;
    for (const auto& b : s.Polygons()) {
      if (keep(b)) out.push_back(b);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<Scene::Box> Ledgers() const {
    // Both measures must match exactly. The height of 500u keeps out beams, which can be just as
    // long but are about 3000u thick.
    return Boxes([](const Scene::Box& b) { return b.right - b.left == U(12000) - 1 && b.bottom - b.top == U(500); });
  }
  std::vector<Scene::Box> Stems() const {
    return Boxes([](const Scene::Box& b) { return b.right - b.left == U(500) - 1 && b.bottom - b.top > U(3000); });
  }
  // Only lower bounds are tested. A partial beam is exactly 4000u long and must still pass, and a
  // sloping beam has a box taller than its own thickness.
  std::vector<Scene::Box> Beams() const {
    return Boxes([](const Scene::Box& b) {
      return b.right - b.left >= U(4000) && b.bottom - b.top >= U(2999) - 1;
    });
  }
  std::vector<const CanvasRecord*> Curves() const { return s.canvas.Find(CanvasOp::StrokeAndFillPath); }
  // The staff's top line: the widest polygon's top.
  int32_t StaffTop() const {
    // INT32_MAX remains when no polygon is wider than 100000u. With several staves the smallest
    // top wins, so the answer belongs to the uppermost staff.
    int32_t top = INT32_MAX;
    for (const auto& b : s.Polygons()) {
      if (b.right - b.left > U(100000)) top = std::min(top, b.top);
    }
    return top;
  }
  // Turns a score position into the recorded text origin, which is shifted by the glyph's own y
  // and the font's ascent. Expected positions must pass through here before they are compared with
  // the points from At.
  int32_t OriginY(GlyphSlot slot, int32_t y) const { return y + s.glyphs[slot].y + s.glyphs.ascent(); }
  // Step 0x44 is the top line and each step below it adds 3000u, half the distance between two
  // lines. The last 250u reach the centre of a 500u thick line. Step 0x40 gives 12000u + 250u, the
  // middle line, and step 0x3C gives 24000u + 250u, the bottom line.
  int32_t StepY(int32_t step) const { return StaffTop() + U((0x44 - step) * 3000) + U(250); }
};

// A step is a place on the staff and not a pitch, so changing the clef must not move the head. The
// steps run from 0x36, six below the bottom line, to 0x4A, six above the top line.
TEST(DrawNotes, HeadsStandOnTheirStepsWhateverTheClef) {
  for (uint8_t clef : {0, 3, 6}) {
    for (uint8_t step : {0x36, 0x3C, 0x40, 0x44, 0x4A}) {
      SCOPED_TRACE(::testing::Message() << "clef " << int(clef) << " step " << int(step));
      Drawn d(OneStaff(StreamBuilder().Clef(clef).N(step, 32).End()));
      const auto heads = d.At(kFilled);
      ASSERT_EQ(heads.size(), 1u);
      EXPECT_EQ(heads[0].y, d.OriginY(kFilled, d.StepY(step)));
    }
  }
}

// A quarter is 32 units. One dot adds half of the base length and two dots add three quarters: 48
// = 32 + 16, 112 = 64 + 32 + 16 and 14 = 8 + 4 + 2. The shortest length, 1, is expected with slot
// 220, the head of the half notes, and not with 221.
TEST(DrawNotes, HeadAndDotsByLength) {
  const struct {
    int length;
    GlyphSlot head;
    size_t dots;
  } cases[] = {{256, 218, 0}, {192, 219, 1}, {128, 219, 0}, {112, 220, 2}, {96, 220, 1}, {64, 220, 0},
               {48, 221, 1},  {32, 221, 0},  {14, 221, 2},  {3, 221, 1},   {1, 220, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Drawn d(OneStaff(StreamBuilder().N(0x3F, c.length).End()));
    EXPECT_EQ(d.At(c.head).size(), 1u);
    EXPECT_EQ(d.At(kDot).size(), c.dots);
  }
}

// A dot on a line would be hard to see, so it goes to the space above, or to the space below when
// the one above is taken. The last chord shows this passing down: 0x43 keeps its own space, 0x42
// is left with 0x41, and so the dot of 0x40 ends up at 0x3F.
TEST(DrawNotes, DotsOfLineNotesMoveIntoASpace) {
  const struct {
    std::vector<uint8_t> chord;
    uint8_t dotted;  // the note whose dot is checked (the lowest)
    int shift;       // score units from the head's y + 1500
  } cases[] = {
      {{0x3F}, 0x3F, 0},           // a space note keeps its dot
      {{0x40}, 0x40, -3000},       // a line note: the space above
      {{0x40, 0x41}, 0x40, 3000},  // a second above it: the space below
      {{0x40, 0x42, 0x43}, 0x40, 3000},
  };
  for (const auto& c : cases) {
    StreamBuilder sb;
    // Notes added without a step between them share one column and so form a chord.
    for (uint8_t st : c.chord) sb.Note(st);
    Drawn d(OneStaff(sb.Step(48).End()));
    const auto dots = d.At(kDot);
    ASSERT_EQ(dots.size(), c.chord.size());
    // The dot's reference point lies 1500u below the head's y, and a positive shift points down
    // the page. A negative shift is converted by its magnitude and then negated, so both
    // directions convert alike.
    const int32_t want = d.OriginY(kDot, d.StepY(c.dotted) + U(1500) + (c.shift < 0 ? -U(-c.shift) : U(c.shift)));
    // The dots of a chord come without their notes, so the test looks for one at the wanted
    // height. Only the lowest note's dot is checked this way, while the count above covers the
    // whole chord.
    EXPECT_TRUE(std::any_of(dots.begin(), dots.end(), [&](auto p) { return p.y == want; })) << int(c.dotted);
  }
}

// Two heads one step apart would overlap, so one of them moves to the other side of the stem. With
// stems up the count starts at the lowest note, so 0x3C, 0x3D, 0x3E displaces only the middle
// head. With stems down it is the lower note of a pair that moves. Notes two steps apart stay in
// line.
TEST(DrawNotes, SecondsInAChordAreDisplacedAwayFromTheStem) {
  const struct {
    uint8_t mode;  // EV_STEM_MODE
    std::vector<uint8_t> chord;
    std::vector<bool> displaced;  // by step, low to high
  } cases[] = {
      {1, {0x3C, 0x3D}, {false, true}},
      {2, {0x40, 0x41}, {true, false}},
      {1, {0x3C, 0x3D, 0x3E}, {false, true, false}},
      {1, {0x3C, 0x3E}, {false, false}},
  };
  for (const auto& c : cases) {
    StreamBuilder sb;
    sb.Raw({doc::EV_STEM_MODE, c.mode});
    for (uint8_t st : c.chord) sb.Note(st);
    Drawn d(OneStaff(sb.Step(32).End()));
    const auto heads = d.At(kFilled);
    ASSERT_EQ(heads.size(), c.chord.size());
    // Up stems: undisplaced heads share the leftmost x, displaced ones stand right of the stem;
    // down stems: undisplaced heads share the rightmost x, displaced ones stand left of it.
    const int32_t w = d.s.glyphs[kFilled].width;
    const auto [lo, hi] = std::minmax_element(heads.begin(), heads.end(), [](auto a, auto b) { return a.x < b.x; });
    const int32_t plain_x = c.mode == 1 ? lo->x : hi->x;
    // The two 7000u terms cancel, which leaves plain_x + w - 1 - U(500) for up stems: the
    // displaced head starts one stem thickness before the last pixel of the plain head. Down stems
    // use the mirror image, plain_x - (w - 1) + U(500).
    const int32_t shifted_x = c.mode == 1 ? plain_x + U(7000) - (U(500) + U(7000) - w + 1) : plain_x + U(500) - w + 1;
    for (size_t i = 0; i < c.chord.size(); ++i) {
      const int32_t y = d.OriginY(kFilled, d.StepY(c.chord[i]));
      // Heads are found by height because a displaced head breaks the link between left-to-right
      // order and step order.
      const auto h = std::find_if(heads.begin(), heads.end(), [&](auto p) { return p.y == y; });
      ASSERT_NE(h, heads.end());
      EXPECT_EQ(h->x, c.displaced[i] ? shifted_x : plain_x) << "step " << int(c.chord[i]);
    }
  }
}

// The upper accidental keeps its place and the lower one moves left only if the two would collide.
// Each shape is tested on both sides of its limit: sharps collide two steps apart but not six,
// flats three steps apart but not four, and code 4 one step apart but not two.
TEST(DrawNotes, AccidentalsOfAChordTakeColumnsFromTheTop) {
  const struct {
    uint8_t low, high, acc;
    int lower_column;
  } cases[] = {
      // A shape's mask is its width in 2000u columns: the lower accidental moves past it.
      {0x3C, 0x3E, doc::ACC_SHARP, 4}, {0x3C, 0x42, doc::ACC_SHARP, 0}, {0x3C, 0x3F, doc::ACC_FLAT, 3},
      {0x3C, 0x40, doc::ACC_FLAT, 0},  {0x3C, 0x3D, 4, 4},             {0x3C, 0x3E, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.low) << "/" << int(c.high) << " acc " << int(c.acc));
    Drawn d(OneStaff(StreamBuilder().Clef(0).Time(4, 4).Raw({doc::EV_STEM_MODE, 1}).Note(c.low, c.acc).Note(c.high, c.acc).Step(32).End()));
    // Accidental codes count from 1 while the glyph row counts from 0, so code 4 is looked up at
    // kSharp + 3.
    const GlyphSlot slot = kSharp - 1 + c.acc;
    const auto acc = d.At(slot);
    ASSERT_EQ(acc.size(), 2u);
    const auto upper = std::find_if(acc.begin(), acc.end(), [&](auto p) { return p.y == d.OriginY(slot, d.StepY(c.high)); });
    const auto lower = std::find_if(acc.begin(), acc.end(), [&](auto p) { return p.y == d.OriginY(slot, d.StepY(c.low)); });
    ASSERT_TRUE(upper != acc.end() && lower != acc.end());
    // Positive when the lower accidental stands further left. For sharps on 0x3C and 0x3E the
    // distance is four columns of 2000u each.
    EXPECT_EQ(upper->x - lower->x, c.lower_column * U(2000));
  }
}

// Codes 6 and 7 would land at kAccidentals + 5 and + 6 by the slot formula of the test above. The
// scan covers these and their neighbours, including the slot just before the row, and the head
// must still be drawn.
TEST(DrawNotes, AccidentalsOutsideTheTableDrawNothing) {
  for (uint8_t acc : {6, 7}) {
    Drawn d(OneStaff(StreamBuilder().Note(0x3C, acc).Step(32).End()));
    EXPECT_EQ(d.At(kFilled).size(), 1u);
    for (GlyphSlot s = glyph_row::kAccidentals - 1; s <= glyph_row::kAccidentals + 9; ++s) EXPECT_TRUE(d.At(s).empty());
  }
}

// One line is due for every two full steps beyond the outer staff line, so spaces share the count
// of the line before them: 0x39 is three steps below 0x3C and gets one line, 0x2D is fifteen below
// and gets seven. At sixteen steps, 0x2C below and 0x54 above, no lines are drawn at all.
TEST(DrawNotes, LedgerLinesAboveAndBelow) {
  const struct {
    uint8_t step;
    size_t lines;
  } cases[] = {{0x3C, 0}, {0x3B, 0}, {0x3A, 1}, {0x39, 1}, {0x38, 2}, {0x2D, 7}, {0x2C, 0},
               {0x45, 0}, {0x46, 1}, {0x47, 1}, {0x48, 2}, {0x4D, 4}, {0x54, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.step));
    Drawn d(OneStaff(StreamBuilder().N(c.step, 128).End()));
    const auto lines = d.Ledgers();
    ASSERT_EQ(lines.size(), c.lines);
    // They continue the staff's spacing from the bottom or top line.
    for (size_t i = 0; i < lines.size(); ++i) {
      // k counts outwards from the staff, but the boxes are sorted from the top down. Below the
      // staff the first box is the nearest line, above it the first box is the farthest. For step
      // 0x48 lines[0] has k = 2 and lies 12000u above the top line, and lines[1] has k = 1.
      const int32_t k = static_cast<int32_t>(c.step < 0x44 ? i + 1 : lines.size() - i);
      const int32_t want = c.step < 0x44 ? d.StaffTop() + U(24000) + k * U(6000) : d.StaffTop() - k * U(6000);
      EXPECT_EQ(lines[i].top, want);
    }
  }
}

// The first staff is checked by its total only, two ledger lines over three percussion notes. In
// the second the only other event is a rest, so the one line must come from the key accidental at
// 0x47, which is treated like a note three steps above the top line.
TEST(DrawNotes, LedgerLinesOfOneLineStavesAndKeyAccidentals) {
  Drawn one(OneStaff(StreamBuilder().PercNote(0x41).Step(32).PercNote(0x47).Step(32).PercNote(0x44).Step(32).End(),
                     doc::SEC_STAFF_PERC_ONE_LINE));
  EXPECT_EQ(one.Ledgers().size(), 2u);
  Drawn key(OneStaff(StreamBuilder().Clef(0).Raw({doc::EV_KEY_SIGNATURE, 1, 1}).Raw({doc::EV_KEY_ACCIDENTAL, 0x47, 1}).R(32).End()));
  EXPECT_EQ(key.Ledgers().size(), 1u);
}

// Accidentals are left out for a drum staff with ordinary heads and also for a percussion head on
// an ordinary staff, so either condition alone is enough. Ledger lines follow the same count as
// for other notes, for instance three for 0x4A, six steps above the top line.
TEST(DrawNotes, DrumStavesGetLedgerLinesAndNoAccidentals) {
  constexpr uint16_t kDrums = doc::SEC_STAFF_PERC_FIVE_LINE;
  const struct {
    const char* what;
    uint16_t type;
    bool perc_head;
    uint8_t step;
    size_t lines;
  } cases[] = {
      {"cymbal above the drum staff", kDrums, true, 0x4A, 3},
      {"hi-hat on the top space", kDrums, true, 0x45, 0},
      {"bass drum below the drum staff", kDrums, false, 0x36, 3},
      {"lower drum voice on its overlay staff", kDrums | doc::STAFF_OVERLAY, false, 0x38, 2},
      {"percussion head on an ordinary staff", doc::SEC_STAFF_FIVE_LINE, true, 0x48, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamBuilder b;
    b.Clef(6);
    // Sharp, flat and natural as the import spells drum-map rows.
    for (uint8_t acc : {doc::ACC_SHARP, doc::ACC_FLAT, doc::ACC_NATURAL}) {
      if (c.perc_head) b.Raw({doc::EV_PERC_NOTE, c.step, acc, 0, 0});
      else b.Note(c.step, acc);
      b.Step(32);
    }
    Drawn d(OneStaff(b.End(), c.type));
    // Each of the three notes stands in its own column and brings its own ledger lines, hence the
    // factor 3.
    EXPECT_EQ(d.Ledgers().size(), 3 * c.lines);
    for (GlyphSlot slot = glyph_row::kAccidentals; slot < glyph_row::kAccidentals + 10; ++slot) {
      EXPECT_TRUE(d.At(slot).empty()) << "accidental slot " << slot;
    }
  }
  // Ordinary notes keep theirs.
  Drawn plain(OneStaff(StreamBuilder().Clef(0).Note(0x3C, doc::ACC_FLAT).Step(32).End()));
  EXPECT_EQ(plain.At(kSharp + 1).size(), 1u);
}

// A nudge of 0x40 means no height of its own, and only then does an overlay rest drop by 12000u.
// Otherwise the nudge decides alone, at 1000u per unit: 0x38 is eight below 0x40 and gives -8000u,
// and 0x4C is twelve above and gives 12000u, not 24000u.
TEST(DrawRests, OverlayRestsWithoutAHeightOfTheirOwnStandOffTheMainVoice) {
  constexpr GlyphSlot kSixteenthRest = glyph_row::kRests + 5;
  constexpr uint16_t kOverlay = doc::SEC_STAFF_FIVE_LINE | doc::STAFF_OVERLAY;
  const struct {
    const char* what;
    uint16_t type;
    uint8_t y_nudge;
    int32_t moved;  // score units below the same rest on a plain staff without nudge
  } cases[] = {
      {"plain staff", doc::SEC_STAFF_FIVE_LINE, 0x40, 0},
      {"overlay staff", kOverlay, 0x40, 12000},
      {"overlay staff, rest placed by hand", kOverlay, 0x38, -8000},
      {"lower drum voice, placed by the import", doc::SEC_STAFF_PERC_FIVE_LINE | doc::STAFF_OVERLAY, 0x4C, 12000},
  };
  // Returns the height of the leftmost rest, or INT32_MIN when none was drawn. The plain rest
  // lasts 8 units, while the tuplet is made of rests of 16, so the two are looked up in different
  // slots.
  const auto rest_y = [](uint16_t type, uint8_t y_nudge, bool tuplet) {
    StreamBuilder b;
    b.Clef(0);
    if (tuplet) b.Raw({doc::EV_TUPLET_REST, 0, 0x40, y_nudge}).TupletStep(16, 3).Raw({doc::EV_TUPLET_REST, 0, 0x40, y_nudge}).TupletStep(16, 3).Raw({doc::EV_TUPLET_REST, 0, 0x40, y_nudge}).TupletStep(16, 3).TupletEnd(32);
    else b.Raw({doc::EV_REST, 0, 0x40, y_nudge}).Step(8);
    Drawn d(OneStaff(b.End(), type));
    const auto at = d.At(tuplet ? glyph_row::kRests + 4 : kSixteenthRest);
    return at.empty() ? INT32_MIN : at.front().y;
  };
  for (const bool tuplet : {false, true}) {
    // Measured once for each kind of rest, so the table holds pure offsets and needs no absolute
    // position.
    const int32_t base = rest_y(doc::SEC_STAFF_FIVE_LINE, 0x40, tuplet);
    ASSERT_NE(base, INT32_MIN);
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << (tuplet ? ", tuplet rest" : ""));
      EXPECT_EQ(rest_y(c.type, c.y_nudge, tuplet), base + U(c.moved));
    }
  }
}

// Page layout and page view are switched together, and in that state the cue head takes palette
// colour 0 instead of 1. The view must be set before drawing, so this test works with Scene and
// not with Drawn.
TEST(DrawNotes, CueNotesAreBlueOnlyOnThePlainScreen) {
  for (uint8_t page : {0, 1}) {
    Scene s(OneStaff(StreamBuilder().Note(0x3C, doc::NOTE_CUE).Step(32).End()));
    s.view.page_layout = page;
    s.view.page_view = page;
    s.view.client_width = s.view.client_height = 4000;
    s.Draw();
    const auto heads = s.Glyphs(kFilled);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0]->colour, page ? GetControlPaletteColour(0) : GetControlPaletteColour(1));
  }
}

// Notes below the middle line, step 0x40, get up stems, and notes on or above it get down stems.
// The flag slots form two runs of five, 234 to 238 for up stems and 239 to 243 for down stems,
// both ordered from length 16 to length 1. Lengths of 32 and 64 have a stem but no flag.
TEST(DrawStems, DirectionLengthAndFlags) {
  const struct {
    uint8_t step;
    int length;
    bool down;
    GlyphSlot flag;  // -1: none
  } cases[] = {{0x3C, 32, false, -1}, {0x42, 32, true, -1}, {0x40, 16, true, 239}, {0x3C, 16, false, 234},
               {0x3C, 8, false, 235},  {0x3C, 4, false, 236}, {0x3C, 2, false, 237}, {0x3C, 1, false, 238},
               {0x44, 1, true, 243},   {0x3C, 64, false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.step) << " " << c.length);
    Drawn d(OneStaff(StreamBuilder().N(c.step, c.length).End()));
    const auto stems = d.Stems();
    ASSERT_EQ(stems.size(), 1u);
    const int32_t y = d.StepY(c.step);
    // Shorter values lengthen the stem by a step or two to make room for their flags.
    const int32_t extra = U(3000) * (c.length >= 8 ? 0 : c.length >= 4 ? 1 : 2);
    if (c.down) {
      EXPECT_EQ(stems[0].top, y + U(750));
      EXPECT_EQ(stems[0].bottom, y + U(20999) - 1 + extra);
    } else {
      EXPECT_EQ(stems[0].bottom, y - U(750));
      EXPECT_EQ(stems[0].top, y - U(20999) + 1 - extra);
    }
    // Scanning the whole range also proves that no second flag is drawn. A flag of -1 matches no
    // slot, so every count must then be zero.
    for (GlyphSlot f = 234; f <= 243; ++f) EXPECT_EQ(d.At(f).size(), f == c.flag ? 1u : 0u) << f;
  }
}

// Step 0x30 lies 60250u below the top line's upper edge, so a stem of normal length would end at
// 39251u, still under the staff. It has to be stretched to the middle line at 12000u. Step 0x50 is
// the same case from above, where the normal stem would end 14751u over the staff.
TEST(DrawStems, FarNotesReachTheMiddleLineAndLongNotesHaveNone) {
  Drawn low(OneStaff(StreamBuilder().N(0x30, 32).End()));
  ASSERT_EQ(low.Stems().size(), 1u);
  // It meets the middle line's lower edge (the line is 500u thick from 12000u below the top).
  EXPECT_LE(low.Stems()[0].top, low.StaffTop() + U(12500) + 1);
  Drawn high(OneStaff(StreamBuilder().N(0x50, 32).End()));
  ASSERT_EQ(high.Stems().size(), 1u);
  EXPECT_GE(high.Stems()[0].bottom, high.StaffTop() + U(12000) - 1);
  Drawn whole(OneStaff(StreamBuilder().N(0x3C, 128).End()));
  EXPECT_TRUE(whole.Stems().empty());
}

// Left to themselves, 0x48 would get a down stem and 0x30 an up stem. The pair therefore shows in
// both modes that one of them is turned against its position.
TEST(DrawStems, StemModeOverridesTheMean) {
  for (uint8_t mode : {1, 2}) {
    Drawn d(OneStaff(StreamBuilder().Raw({doc::EV_STEM_MODE, mode}).N(0x48, 32).N(0x30, 32).End()));
    const auto stems = d.Stems();
    ASSERT_EQ(stems.size(), 2u);
    const auto heads = d.At(kFilled);
    for (size_t i = 0; i < 2; ++i) {
      // Up stems stand right of their head, down stems at its left edge.
      EXPECT_EQ(stems[i].left > heads[i].x + U(3000), mode == 1) << i;
    }
  }
}

// The second stream starts its notes at 0, 16, 48, 64, 80 and 96. The quarters at 16 and 96 carry
// no beam and the eighths at 0 and 48 are alone in their beats, so only 64 and 80 are joined. In
// the third stream the notes at 0, 32 and 48 share one beam across the rest at 16.
TEST(DrawBeams, GroupsFollowTheMeterRecord) {
  const auto eighths = [](StreamBuilder& s, int n) {
    for (int i = 0; i < n; ++i) s.N(0x3E, 16);
  };
  StreamBuilder four_four;
  four_four.Time(4, 4);
  eighths(four_four, 8);
  StreamBuilder with_quarter;
  with_quarter.Time(4, 4).N(0x3E, 16).N(0x3E, 32).N(0x3E, 16).N(0x3E, 16).N(0x3E, 16).N(0x3E, 32);
  StreamBuilder rest_inside;
  rest_inside.Time(2, 2).N(0x3E, 16).R(16).N(0x3E, 16).N(0x3E, 16).R(64);
  const struct {
    const char* name;
    StreamBuilder stream;
    bool meter;
    size_t beams;
    size_t stems;
  } cases[] = {
      {"4/4 eighths by beat", four_four, true, 4, 8},
      {"a quarter ends the group", with_quarter, true, 1, 6},
      {"a rest does not", rest_inside, true, 1, 3},
      {"without a meter table one group per 256", four_four, false, 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder s = c.stream;
    Drawn d(c.meter ? WithMeter(s.End()) : OneStaff(s.End()));
    EXPECT_EQ(d.Beams().size(), c.beams);
    EXPECT_EQ(d.Stems().size(), c.stems);
  }
}

TEST(DrawBeams, InnerLevelsAndPartialBeams) {
  // Four sixteenths: the primary beam and one second-level beam over the same span.
  Drawn sixteenths(WithMeter(StreamBuilder().Time(4, 4).N(0x3E, 8).N(0x3E, 8).N(0x3E, 8).N(0x3E, 8).End()));
  auto beams = sixteenths.Beams();
  ASSERT_EQ(beams.size(), 2u);
  EXPECT_EQ(beams[0].left, beams[1].left);
  EXPECT_EQ(beams[0].right, beams[1].right);
  // A dotted eighth and a sixteenth: the sixteenth's partial beam points left to its stem.
  Drawn dotted(WithMeter(StreamBuilder().Time(4, 4).N(0x3E, 24).N(0x3E, 8).End()));
  beams = dotted.Beams();
  ASSERT_EQ(beams.size(), 2u);
  const auto stems = dotted.Stems();
  ASSERT_EQ(stems.size(), 2u);
  // The partial beam is the shorter of the two. Its right edge must meet the right edge of the
  // second stem, 500u from the stem's left, so that no gap shows.
  const auto partial = std::min_element(beams.begin(), beams.end(), [](auto a, auto b) {
    return a.right - a.left < b.right - b.left;
  });
  EXPECT_EQ(partial->right, stems[1].left + U(500));
  EXPECT_EQ(partial->right - partial->left, U(4000));
}

// A split beam runs between its notes, with high notes hanging their stems down to it and low
// notes raising theirs. Each column's direction therefore follows from its side of the beam, and
// the mode only settles which beam edge the end code describes.
TEST(DrawBeams, SplitBeamsOnTheMiddleLine) {
  const struct {
    const char* what;
    uint8_t mode;
    std::vector<uint8_t> steps;  // one eighth per column
    std::vector<bool> down;      // each column's stem
    int32_t end_code;            // both ends, when the beam is level; 0 when it slopes
  } cases[] = {
      {"low, high, low with stems up: level at the fourth step above the bottom", 4, {0x3A, 0x4A, 0x3A}, {false, true, false}, 0x13A},
      {"high, low, high with stems up: level on the middle line's code", 4, {0x4A, 0x3A, 0x4A}, {true, false, true}, 0x139},
      {"high, low, high with stems down", 5, {0x4A, 0x3A, 0x4A}, {true, false, true}, 0x146},
      {"low then high, automatic", 3, {0x38, 0x48}, {false, true}, 0},
      {"high then low, stems up", 4, {0x48, 0x38}, {true, false}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamBuilder b;
    b.Clef(0).Time(4, 4).Raw({doc::EV_STEM_MODE, c.mode});
    for (uint8_t st : c.steps) b.N(st, 16);
    // Without meter records the whole measure's eighths form one group.
    Drawn d(OneStaff(b.End()));
    const auto stems = d.Stems();
    const auto beams = d.Beams();
    ASSERT_FALSE(beams.empty());
    // Inner beams are never wider than the primary one, so the widest box is taken.
    const auto primary = *std::max_element(beams.begin(), beams.end(), [](auto a, auto b) { return a.right - a.left < b.right - b.left; });
    const size_t columns = c.down.size();
    ASSERT_EQ(stems.size(), columns);
    for (size_t i = 0; i < columns; ++i) {
      // A stem pointing down stands under its head; it ends in the primary beam's band.
      const auto& st = stems[i];
      const int32_t head_y = d.StepY(c.steps[i]);
      // A down stem starts 750u below the head's y, while an up stem has its top far above it. The
      // margin of 1000u separates the two without depending on the stem's length.
      const bool down = st.top >= head_y - U(1000);
      EXPECT_EQ(down, c.down[i]) << "column " << i;
      const int32_t far_end = down ? st.bottom : st.top;
      EXPECT_GE(far_end, primary.top - 1) << "column " << i;
      EXPECT_LE(far_end, primary.bottom + 1) << "column " << i;
    }
    if (c.end_code != 0) {
      const bool group_down = c.mode == 5;
      // An end code is a step plus 0x100, read as a note whose normal stem of 20999u ends on the
      // beam. For 0x139, eleven steps below the top line, that is 33000u + 250u - 20999u = 12251u,
      // the middle line. With stems down the stem is added instead, and the result is the beam's
      // lower edge.
      const int32_t line = d.StaffTop() + U((0x144 - c.end_code) * 3000) + (group_down ? U(500) - U(250) : U(250)) +
                           (group_down ? U(20999) : -U(20999));
      EXPECT_EQ(group_down ? primary.bottom : primary.top, line);
    }
  }
}

// Both end codes are counted on the own staff even though one note stands on the other. With own
// note 0x40 and stems up they are 0x133 and 0x130, which puts the beam 30251u and 39251u below the
// own top line, under the staff's bottom line at 24000u.
TEST(DrawBeams, SplitBeamsBetweenTheOwnStaffAndTheStaffBelow) {
  constexpr uint8_t kBelow = 0x40;  // NoteAttr: on the staff one row down
  const struct {
    const char* what;
    uint8_t mode;
    bool own_first;
    int32_t left, right;  // end codes on the own staff
    bool group_down;
  } cases[] = {
      // P = the lowest own code - 8 = 0x138.
      {"own first, stems up", 4, true, 0x138 - 5, 0x138 - 8, false},
      {"below first, stems up", 4, false, 0x138 - 8, 0x138 - 5, false},
      {"own first, stems down", 5, true, 0x138 + 8, 0x138 + 5, true},
      {"automatic: the mean lies below the middle line", 3, true, 0x138 - 5, 0x138 - 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamBuilder b;
    b.Clef(0).Raw({doc::EV_STEM_MODE, c.mode});
    if (c.own_first) b.N(0x40, 16).Note(0x3E, 0, kBelow).Step(16);
    else b.Note(0x3E, 0, kBelow).Step(16).N(0x40, 16);
    DocBuilder doc = OneStaff(b.End());
    doc.Staff(1, StreamBuilder().Clef(6).R(32).End(), doc::SEC_STAFF_FIVE_LINE, 2, 0).EntryHeight(1, 2, 0, 60, 10);
    Scene s(doc);
    s.Draw();
    // The own staff's note column is index 2 or 4 of the stream (clef, stem mode first).
    const int32_t first_x = s.PenX(2);
    const int32_t top = [&] {
      int32_t t = INT32_MAX;
      for (const auto& bx : s.Polygons()) {
        if (bx.right - bx.left > U(1500000)) t = std::min(t, bx.top);  // the staff lines
      }
      return t;
    }();
    const auto y_of = [&](int32_t code) {
      return top + U((0x144 - code) * 3000) + (c.group_down ? U(500) - U(250) + U(20999) : U(250) - U(20999));
    };
    // The primary beam: the polygon whose edge runs from the first stem to the last.
    const platform::CanvasRecord* primary = nullptr;
    // Staff lines are excluded by the upper width limit and short shapes by the lower one. A
    // ledger line is 12000u long and could pass, so the notes of this test need to stay on steps
    // that have none.
    for (const auto* r : s.canvas.Find(CanvasOp::Polygon)) {
      if (r->points.size() == 4 && r->points[1].x - r->points[0].x > U(8000) && r->points[1].x - r->points[0].x < U(1500000))
        primary = r;
    }
    ASSERT_NE(primary, nullptr);
    const auto [p0, p1] = std::pair{primary->points[0], primary->points[1]};
    const int32_t group_stem_x = first_x + (c.group_down ? 0 : U(7000));
    // The beam's corners need not lie at the stem, so its edge is interpolated at the stem's x,
    // which is 7000u to the right of the column for up stems. The product is taken in 64 bits to
    // avoid overflow, and the divisor is positive because the search above required a minimum
    // width.
    const int32_t at_first = p0.y + static_cast<int32_t>(int64_t{p1.y - p0.y} * (group_stem_x - p0.x) / (p1.x - p0.x));
    EXPECT_NEAR(at_first, y_of(c.left), 1);
    // The beam lies between the staves: the own note's stem points down to it, the lower one's up.
    const int32_t own_y = top + U((0x44 - 0x40) * 3000) + U(250);
    EXPECT_GT(std::min(p0.y, p1.y), own_y);
    EXPECT_NE(c.left, c.right);
    // Pixel y grows downwards while codes grow upwards, so going from 0x133 on the left to 0x130
    // on the right must give a positive sign.
    const int32_t slope_sign = (p1.y - p0.y > 0) - (p1.y - p0.y < 0);
    EXPECT_EQ(slope_sign, c.right < c.left ? 1 : -1) << "a lower end code lies lower on the page";
  }
}

// Here the own staff is the lower one, and the first note 0x3C supplies the code 0x13C directly.
// The other note is drawn one row up, so the beam has to climb towards it.
TEST(DrawBeams, SplitBeamsBetweenTheOwnStaffAndTheStaffAbove) {
  constexpr uint8_t kAbove = 0x20;  // NoteAttr: on the staff one row up
  const struct {
    const char* what;
    uint8_t mode;
    int32_t left;  // end code at the first (own, lower) column
    bool group_down;
  } cases[] = {
      {"own first, stems up: the beam starts at the highest own note", 4, 0x13C, false},
      {"own first, stems down: 13 steps higher", 5, 0x13C + 13, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The upper staff holds rests of the same rhythm, so both staves share their columns.
    StreamBuilder upper, lower;
    upper.Clef(0).Raw({doc::EV_STEM_MODE, 0}).R(16).R(16).End();
    lower.Clef(6).Raw({doc::EV_STEM_MODE, c.mode}).N(0x3C, 16).Note(0x42, 0, kAbove).Step(16).End();
    DocBuilder doc = OneStaff(upper);
    doc.Staff(1, lower, doc::SEC_STAFF_FIVE_LINE, 2, 0).EntryHeight(1, 2, 0, 60, 10);
    Scene s(doc);
    s.Draw();
    std::vector<int32_t> tops;
    for (const auto& bx : s.Polygons()) {
      if (bx.right - bx.left > U(1500000)) tops.push_back(bx.top);
    }
    // Two staves of five lines give ten different tops once repeated ones are folded together.
    // Sorted from the top, index 5 is the first line of the lower staff, the frame for the end
    // codes here. The count is asserted first so that this index is valid.
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    ASSERT_EQ(tops.size(), 10u);
    const int32_t own_top = tops[5];
    const int32_t first_x = s.PenX(2);
    const platform::CanvasRecord* primary = nullptr;
    for (const auto* r : s.canvas.Find(CanvasOp::Polygon)) {
      if (r->points.size() == 4 && r->points[1].x - r->points[0].x > U(8000) && r->points[1].x - r->points[0].x < U(1500000))
        primary = r;
    }
    ASSERT_NE(primary, nullptr);
    const auto p0 = primary->points[0], p1 = primary->points[1];
    const int32_t group_stem_x = first_x + (c.group_down ? 0 : U(7000));
    const int32_t at_first = p0.y + static_cast<int32_t>(int64_t{p1.y - p0.y} * (group_stem_x - p0.x) / (p1.x - p0.x));
    // The 13 steps between the two cases change the edge, not the beam's place. Code 0x13C with
    // stems up gives 24000u + 250u - 20999u = 3251u, and 0x149 with stems down gives -15000u +
    // 250u + 20999u = 6249u. The 2998u between them are the thickness of the beam from upper to
    // lower edge.
    const int32_t want = own_top + U((0x144 - c.left) * 3000) +
                         (c.group_down ? U(500) - U(250) + U(20999) : U(250) - U(20999));
    EXPECT_NEAR(at_first, want, 1);
    // The beam rises to the upper staff's note: its right end lies higher on the page.
    EXPECT_LT(p1.y, p0.y);
  }
}

// The beam copies the interval between its outer notes up to two steps: 0x3C to 0x40 is four steps
// but the beam rises only two, or 6000u. The stem tops stand in for the beam because they end on
// it, and the small tolerance allows for rounding at both ends.
TEST(DrawBeams, TheBeamFollowsTheNotesByTwoStepsAtMost) {
  const struct {
    uint8_t first, second;
    int slope_steps;  // how far the right end lies above the left, in steps
  } cases[] = {{0x3C, 0x3C, 0}, {0x3C, 0x3E, 2}, {0x3C, 0x40, 2}, {0x3E, 0x3C, -2}};
  for (const auto& c : cases) {
    Drawn d(WithMeter(StreamBuilder().Time(4, 4).N(c.first, 16).N(c.second, 16).End()));
    const auto stems = d.Stems();
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_NEAR(stems[0].top - stems[1].top, c.slope_steps * U(3000), 2) << int(c.first) << "-" << int(c.second);
  }
}

// A tie reduced to its two end points and the side it bulges to. A greater y is further down the
// page, so below is true when the first control point lies lower than the start.
struct TieShape {
  int32_t x0, x1;
  bool below;
};
std::vector<TieShape> Ties(const Drawn& d) {
  std::vector<TieShape> out;
  for (const auto* r : d.Curves()) {
    // The first element holds the start point, and the second is a curve whose points are two
    // controls and the end. Later elements only complete the filled outline and are not read.
    const auto& e = r->path.elements();
    if (e.size() < 2) continue;
    out.push_back({e[0].p[0].x, e[1].p[2].x, e[1].p[0].y > e[0].p[0].y});
  }
  std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.x0 < b.x0; });
  return out;
}

// These checks compare only the width of a tie, so they hold wherever the column itself is placed
// on the page.
TEST(DrawTies, ReachThePartnerOrRunOn) {
  using doc::NOTE_TIE_END;
  using doc::NOTE_TIE_START;
  // Adjacent quarters: one tie, from the first head towards the second.
  Drawn pair(OneStaff(StreamBuilder().Note(0x3E, NOTE_TIE_START).Step(32).Note(0x3E, NOTE_TIE_END).Step(32).End()));
  auto t = Ties(pair);
  ASSERT_EQ(t.size(), 1u);
  const int32_t quarter = pair.s.Justified(Scene::Quarters(1));
  EXPECT_TRUE(t[0].below);
  // w >= 16000u: the curve starts 10000u in and ends 2000u short of the partner's column + 10000u.
  EXPECT_EQ(t[0].x1 - t[0].x0, quarter - U(10000) - U(2000) - 1);
  // A dotted half tied over two quarter steps finds its partner after 96 units.
  Drawn dotted(OneStaff(StreamBuilder()
                            .Note(0x3E, NOTE_TIE_START).Step(32, 96).Note(0x40).Step(32).Note(0x40).Step(32)
                            .Note(0x3E, NOTE_TIE_END).Step(32).End()));
  t = Ties(dotted);
  ASSERT_EQ(t.size(), 1u);
  // The tie spans three quarter columns. The notes between stand on 0x40 and must not be taken for
  // the partner, which has to be on the same step, 0x3E. The 12000u are the 10000u and 2000u of
  // the first case taken together.
  EXPECT_EQ(t[0].x1 - t[0].x0, dotted.s.Justified(Scene::Quarters(3)) - U(12000) - 1);
  // No partner: a 12000u tie.
  Drawn lone(OneStaff(StreamBuilder().Note(0x3E, NOTE_TIE_START).Step(32).Note(0x40).Step(32).End()));
  t = Ties(lone);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].x1 - t[0].x0, U(12000) - U(2000) - 1);
}

// In a chord the outer ties bend away from each other, so the result depends on the note's place
// in it. A single note with its stem up has its tie below, and the flip flag turns that over.
TEST(DrawTies, SideByChordAndFlip) {
  using doc::NOTE_TIE_END;
  using doc::NOTE_TIE_FLIP;
  using doc::NOTE_TIE_START;
  // Stems down, both tied: the lower tie below, the upper above.
  Drawn chord(OneStaff(StreamBuilder()
                           .Note(0x42, NOTE_TIE_START).Note(0x44, NOTE_TIE_START).Step(32)
                           .Note(0x42, NOTE_TIE_END).Note(0x44, NOTE_TIE_END).Step(32).End()));
  auto t = chord.Curves();
  ASSERT_EQ(t.size(), 2u);
  std::vector<std::pair<int32_t, bool>> by_y;
  for (const auto* r : t) by_y.push_back({r->path.elements()[0].p[0].y, r->path.elements()[1].p[0].y > r->path.elements()[0].p[0].y});
  // Sorting by the start height puts the upper note's tie first, whatever order the two were drawn
  // in.
  std::sort(by_y.begin(), by_y.end());
  EXPECT_FALSE(by_y[0].second);  // the upper note's tie goes above
  EXPECT_TRUE(by_y[1].second);
  for (uint8_t flip : {0, 1}) {
    const uint8_t f = NOTE_TIE_START | (flip ? NOTE_TIE_FLIP : 0);
    Drawn one(OneStaff(StreamBuilder().Note(0x3C, f).Step(32).Note(0x3C, NOTE_TIE_END).Step(32).End()));
    ASSERT_EQ(Ties(one).size(), 1u);
    EXPECT_EQ(Ties(one)[0].below, !flip);
  }
}

// The tie is drawn in two pieces, one running out of the first system and one coming into the
// second, so two curves are expected for a single pair of notes.
TEST(DrawTies, APartnerOnTheNextSystemDrawsAnIncomingTie) {
  StreamBuilder s;
  for (int m = 0; m < 3; ++m) s.R(96).Bar();
  s.R(96).Note(0x3E, doc::NOTE_TIE_START).Step(32).Bar();  // the fourth measure ends the system
  s.Note(0x3E, doc::NOTE_TIE_END).Step(128).End();
  Drawn d(OneStaff(s));
  // The expected count only makes sense if the notes really fall on neighbouring systems. A change
  // in layout widths then fails here, with its own message, and not at the number of ties.
  ASSERT_EQ(d.s.Locate(d.s.EventAt(0)).system + 1, d.s.Locate(d.s.EventAt(20)).system) << "needs a system break";
  EXPECT_EQ(Ties(d).size(), 2u);
}

// The polygon's corner count tells the styles apart. The default bracket consists of two hexagons
// with the number between them, style 1 draws one octagon, style 2 one curve, and style 3 leaves
// out the number as well as both of these shapes.
TEST(DrawTuplets, BracketPlacementAndStyle) {
  // Returns a pointer to the stream so that the closing event can be chained on. The optional rest
  // takes one of the three places, so callers then pass only two steps.
  const auto triplet = [](StreamBuilder& s, std::initializer_list<uint8_t> steps, bool rest_first = false) {
    if (rest_first) s.TupletRest().TupletStep(16, 3);
    for (uint8_t st : steps) s.TupletNote(st).TupletStep(16, 3);
    return &s;
  };
  const auto bracket_glyphs = [](const Drawn& d) { return d.At(glyph_row::kTupletNumbers + 3); };
  const auto hexagons = [](const Drawn& d) {
    size_t n = 0;
    for (const auto* r : d.s.canvas.Find(CanvasOp::Polygon)) n += r->points.size() == 6;
    return n;
  };
  // The style is a four-byte value with the low byte first. Only that byte is filled, which is
  // enough for the values 1 to 3 used here.
  const auto style = [](uint32_t v) {
    return HeaderBlocksBuilder().Add(doc::HB_TUPLET_STYLE, Bytes{static_cast<uint8_t>(v), 0, 0, 0}).bytes();
  };
  {  // up stems: above, the number above the notes
    StreamBuilder s;
    triplet(s, {0x3C, 0x3E, 0x40})->TupletEnd(32).End();
    Drawn d(OneStaff(s));
    ASSERT_EQ(bracket_glyphs(d).size(), 1u);
    EXPECT_LT(bracket_glyphs(d)[0].y, d.StaffTop() + U(12000));
    EXPECT_EQ(hexagons(d), 2u);
  }
  {  // down stems: below
    StreamBuilder s;
    triplet(s, {0x45, 0x44, 0x43})->TupletEnd(32).End();
    Drawn d(OneStaff(s));
    ASSERT_EQ(bracket_glyphs(d).size(), 1u);
    EXPECT_GT(bracket_glyphs(d)[0].y, d.StaffTop() + U(24000));
  }
  {  // a rest first: above, whatever the notes
    StreamBuilder with_rest, notes_only;
    triplet(with_rest, {0x45, 0x44}, true)->TupletEnd(32).End();
    triplet(notes_only, {0x45, 0x44, 0x44})->TupletEnd(32).End();
    Drawn a(OneStaff(with_rest)), b(OneStaff(notes_only));
    ASSERT_EQ(bracket_glyphs(a).size(), 1u);
    ASSERT_EQ(bracket_glyphs(b).size(), 1u);
    // Both streams use high notes with down stems, which put the bracket below the staff. The
    // leading rest alone must move it up by more than 24000u, the full height of the staff.
    EXPECT_LT(bracket_glyphs(a)[0].y, bracket_glyphs(b)[0].y - U(24000));
  }
  {  // placement 0x0C: nothing
    StreamBuilder s;
    triplet(s, {0x3C, 0x3E, 0x40})->Raw({doc::EV_TUPLET_END, 31, 0x0C, 0x40, 0x40}).End();
    Drawn d(OneStaff(s));
    EXPECT_TRUE(bracket_glyphs(d).empty());
    EXPECT_EQ(hexagons(d), 0u);
  }
  for (uint32_t v : {1u, 2u, 3u}) {
    SCOPED_TRACE(v);
    StreamBuilder s;
    triplet(s, {0x3C, 0x3E, 0x40})->TupletEnd(32).End();
    DocBuilder b = OneStaff(s);
    b.HeaderBlocks(style(v));
    Drawn d(b);
    EXPECT_EQ(bracket_glyphs(d).size(), v == 3 ? 0u : 1u);
    EXPECT_EQ(d.Curves().size(), v == 2 ? 1u : 0u);
    size_t octagons = 0;
    for (const auto* r : d.s.canvas.Find(CanvasOp::Polygon)) octagons += r->points.size() == 8;
    EXPECT_EQ(octagons, v == 1 ? 1u : 0u);
  }
}

// Only the left nudge varies and the right one stays at 0x40, so subtracting the two heights
// cancels the bracket's own position. What remains is the shift for 0x44 - 0x40 = 4 nudge units.
TEST(DrawTuplets, EndNudgesMoveTheBracketEnds) {
  const auto left_tip = [](uint8_t nudge) {
    StreamBuilder s;
    for (uint8_t st : {0x3C, 0x3C, 0x3C}) s.TupletNote(st).TupletStep(16, 3);
    s.Raw({doc::EV_TUPLET_END, 31, 0, nudge, 0x40}).End();
    Drawn d(OneStaff(s));
    for (const auto* r : d.s.canvas.Find(CanvasOp::Polygon)) {
      if (r->points.size() == 6) return r->points[0].y;
    }
    return INT32_MIN;
  };
  EXPECT_EQ(left_tip(0x44) - left_tip(0x40), NudgeToPixels(ViewState{.zoom = kZoom}, 4));
}

TEST(DrawFaults, MalformedNoteFieldsDrawSafely) {
  // Steps and rows past every table, a meter record of length 0, counts past the number glyphs.
  Bytes zero_meter(doc::kMeterTableSize, 0);
  // The meter block passed here replaces the usual table, so a meter of length 0 reaches the beam
  // grouping. The stream must be drawn to its end, and the extreme fields may cost marks or
  // numbers but not the note heads.
  Drawn d(WithMeter(StreamBuilder()
                        .Time(4, 4)
                        .Raw({doc::EV_NOTE, 0x7F, 0x07, 0x20}).Raw({doc::EV_NOTE, 0x00, 0x05, 0x40}).Step(16)
                        .Raw({doc::EV_PERC_NOTE, 0x3C, 0, 0, 0x7F}).Step(16)
                        .TupletNote(0x3C).Raw({doc::EV_TUPLET_STEP, 15, 0x20, 0, 0x40, 0x7F}).TupletEnd(16)
                        .End(),
                    HeaderBlocksBuilder().Add(doc::HB_METER_TABLE, zero_meter).bytes()));
  EXPECT_FALSE(d.At(kFilled).empty());
  // Values outside a glyph row must give no glyph at all, neither from the neighbouring row nor,
  // for the tuplet count 0x7F, from the slot that plain addition would reach.
  for (GlyphSlot s = glyph_row::kStemEndMarks; s < glyph_row::kStemEndMarks + 6; ++s) EXPECT_TRUE(d.At(s).empty());
  EXPECT_TRUE(d.At(glyph_row::kTupletNumbers + 0x7F).empty());
}

// Step 0x30 lies twelve steps below the bottom line and would normally bring six ledger lines. The
// scroll has to be set before drawing, and after it no polygon may lie entirely left of pixel 0.
TEST(DrawFaults, LedgerLinesOutsideTheViewAreSkipped) {
  Scene s(OneStaff(StreamBuilder().N(0x30, 32).End()));
  s.view.scroll_x = 1000000;  // everything lies left of the view
  s.Draw();
  for (const auto& b : s.Polygons()) EXPECT_GE(b.right, 0);
}

}  // namespace
}  // namespace melodar::render
