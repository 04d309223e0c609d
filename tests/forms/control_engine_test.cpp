/*
 * Runs ControlEngine and the free functions for hit tests and offsets over small hand-made control
 * records. TestContent answers the engine's requests for child tables, text, image bits and
 * bitmaps by the record's data number, and RecordingCanvas keeps the resulting operations, so the
 * tests count fills, texts and blits or compare their rectangles, colours and clips. Groups lead
 * from one table to another through that same data number, which is how the nested, clipped and
 * cyclic cases are built. Hit tests are compared by the address of the record found.
 */
#include "forms/control_engine.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/gfx/recording_canvas.h"
#include "render/glyph_metrics.h"

namespace melodar::forms {
namespace {

using platform::CanvasOp;
using platform::Rect;
using platform::RecordingCanvas;

// Content with one text, 16 x 8 pixels of image bits, one child table and an owner-drawn slot.
struct TestContent final : ControlContent {
  std::map<uint32_t, std::vector<ControlRecord>> children;
  // 128 bytes are enough for 16 x 8 pixels even at one byte a pixel, so the 4-bit and 1-bit images
  // can both read from them.
  std::vector<uint8_t> bits = std::vector<uint8_t>(128, 0xA5);
  int owner_drawn = 0;
  // The span points into the stored vector, not at a copy. Offsets therefore change the table
  // itself, and hit tests return addresses the tests can compare, as long as the vector is not
  // resized in between.
  std::span<ControlRecord> Children(uint32_t d) override {
    auto it = children.find(d);
    return it == children.end() ? std::span<ControlRecord>{} : std::span(it->second);
  }
  // The explicit length of 5 keeps the zero byte and "CD" in the view. Without it the view would
  // end at "AB", and the text test could not show that drawing stops at the zero.
  std::string_view Text(uint32_t d) const override { return d == 1 ? std::string_view("AB\0CD", 5) : ""; }
  std::span<const uint8_t> Bits(uint32_t d) const override { return d == 2 ? std::span(bits) : std::span<const uint8_t>{}; }
  std::optional<BitmapDescriptor> Bitmap(uint32_t d) const override {
    if (d < 100) return std::nullopt;
    return BitmapDescriptor{d, 8, 8, 0, 0, ROP_SRCCOPY};
  }
  void OwnerDraw(uint32_t, const ControlRecord&, platform::Canvas&) override { ++owner_drawn; }
};

struct SolidBitmaps final : BitmapSource {
  // Load is const in the interface, so the counter has to be mutable. It tells a cache hit from a
  // fresh load.
  mutable int loads = 0;
  std::optional<platform::Bitmap> Load(uint32_t, int32_t w, int32_t h) const override {
    ++loads;
    return platform::Bitmap{w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), 0xFF336699u)};
  }
};

// One row of expected operation counts. A frame ring costs four fills, so two rings give 8, and a
// fill with a single ring gives 1 + 4 = 5. Embossed and engraved text are both drawn as 7 text
// operations.
struct KindCase {
  const char* name;
  uint8_t kind, sub;
  uint32_t data;
  size_t fills, texts, blits;
};

// What each kind puts on the canvas for a 16 x 8 record (frame thickness in sub's low nibble).
constexpr KindCase kKinds[] = {
    {"two-tone frame, 2 rings", 0x00, 0x02, 0, 8, 0, 0},
    {"flat frame", 0x01, 0x01, 0, 4, 0, 0},
    {"frame style none draws nothing", 0x03, 0x01, 0, 0, 0, 0},
    {"fill with frame", 0x04, 0x01, 0, 5, 0, 0},
    {"fill only", 0x05, 0x01, 0, 1, 0, 0},
    {"kind 7 draws nothing", 0x07, 0x01, 0, 0, 0, 0},
    {"4-bit image framed", 0x08, 0x01, 2, 4, 0, 1},
    {"4-bit image without frame", 0x0B, 0x01, 2, 0, 0, 1},
    {"masked image, AND then XOR", 0x0F, 0x01, 2, 0, 0, 2},
    {"1-bit two-colour", 0x11, 0x01, 2, 4, 0, 1},
    {"1-bit transparent", 0x17, 0x01, 2, 0, 0, 2},
    {"image without bits draws only its frame", 0x08, 0x01, 9, 4, 0, 0},
    {"resource bitmap", 0x1B, 0x01, 100, 0, 0, 1},
    {"fill and embossed text", 0x20, 0x01, 1, 1, 7, 0},
    {"plain text", 0x25, 0x01, 1, 0, 1, 0},
    {"engraved text", 0x26, 0x01, 1, 0, 7, 0},
    {"text of an unknown word draws nothing", 0x25, 0x01, 7, 0, 0, 0},
    {"kind outside the table", 0x30, 0x01, 1, 0, 0, 0},
};

TEST(ControlEngine, EachKindDrawsItsParts) {
  SolidBitmaps bitmaps;
  for (const auto& c : kKinds) {
    SCOPED_TRACE(c.name);
    // A new engine for each row keeps bitmaps cached by an earlier row out of the counts.
    ControlEngine engine(&bitmaps);
    TestContent content;
    RecordingCanvas canvas;
    engine.DrawControl(canvas, content, {10, 20, 16, 8, c.kind, c.sub, 0x21, 0x30, c.data});
    EXPECT_EQ(canvas.Count(CanvasOp::FillRect), c.fills);
    EXPECT_EQ(canvas.Count(CanvasOp::Text), c.texts);
    EXPECT_EQ(canvas.Count(CanvasOp::Blit), c.blits);
  }
}

TEST(ControlEngine, TwoToneFrameStripsAndColours) {
  ControlEngine engine;
  TestContent content;
  RecordingCanvas canvas;
  // Fixed palette: top/left blue (1), bottom/right red (2).
  engine.DrawControl(canvas, content, {10, 20, 30, 8, KIND_FRAME | FRAME_TWO_TONE, 0x01, 0x01, 0x12});
  const auto fills = canvas.Find(CanvasOp::FillRect);
  ASSERT_EQ(fills.size(), 4u);
  // The record covers x 10 to 39 and y 20 to 27. The top strip stops one pixel short, at x 38, and
  // the left one starts below it at y 21. The bottom strip starts at x 11, and the right one
  // stands at x 10 + 30 - 1 = 39.
  const Rect want[] = {{10, 20, 29, 1}, {10, 21, 1, 7}, {11, 27, 29, 1}, {39, 21, 1, 7}};
  const platform::Rgb blue{0, 0, 255}, red{255, 0, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fills[i]->rect, want[i]) << i;
    EXPECT_EQ(fills[i]->colour, i < 2 ? blue : red) << i;
  }
  canvas.Clear();
  ControlRecord swapped{10, 20, 30, 8, KIND_FRAME, 0x01, 0x01, 0x12};
  // Same record and colours, but now the first strip, the top one, takes the colour that belonged
  // to the bottom and right.
  engine.DrawFrameTwoToneSwapped(canvas, content, swapped);
  EXPECT_EQ(canvas.Find(CanvasOp::FillRect)[0]->colour, red);
  canvas.Clear();
  engine.DrawFrameFlat(canvas, content, swapped);  // flat: fill colour (0) everywhere, full-width top
  EXPECT_EQ(canvas.Find(CanvasOp::FillRect)[0]->rect, (Rect{10, 20, 30, 1}));
  EXPECT_EQ(canvas.Find(CanvasOp::FillRect)[3]->colour, (platform::Rgb{0, 0, 0}));
}

TEST(ControlEngine, SystemPaletteUnlessTheRecordAsksForTheFixedOne) {
  ControlEngine engine;
  SystemColours sys = kDefaultSystemColours;
  // Only entry 2 differs from the defaults. Entry 9 must still give its default blue, and the last
  // check must ignore this change, because bit 0 of the record's seventh field selects the fixed
  // palette.
  sys[2] = {1, 2, 3};
  engine.LoadSystemColours(sys);
  EXPECT_EQ(engine.PaletteColour({0, 0, 1, 1, 0, 0, 0x00}, 2), (platform::Rgb{1, 2, 3}));
  EXPECT_EQ(engine.PaletteColour({0, 0, 1, 1, 0, 0, 0x00}, 9), (platform::Rgb{0, 0, 255}));
  EXPECT_EQ(engine.PaletteColour({0, 0, 1, 1, 0, 0, 0x01}, 2), render::GetControlPaletteColour(2));
}

TEST(ControlEngine, TextStopsAtItsEndAndIsClippedToTheRecord) {
  ControlEngine engine;
  TestContent content;
  RecordingCanvas canvas;
  engine.DrawControl(canvas, content, {5, 6, 20, 12, 0x25, 0x20, 0x01, 0, 1});
  const auto texts = canvas.Find(CanvasOp::Text);
  // A single operation is expected: plain text has no raised or sunken copies around it.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, u"AB");
  EXPECT_EQ(texts[0]->at, (platform::Point{5, 6}));
  EXPECT_EQ(texts[0]->colour, (platform::Rgb{255, 0, 0}));
  EXPECT_EQ(texts[0]->clip, (Rect{5, 6, 20, 12}));
  // Zero means that each clip opened for the text was closed again. One left open would go on
  // cutting whatever is drawn next.
  EXPECT_EQ(canvas.open_clips(), 0);
}

TEST(ControlEngine, RecordsTouchingTheClipOnlyAtAnEdgeAreNotDrawn) {
  struct Case { Rect r; bool drawn; };
  const Case cases[] = {
      {{0, 50, 10, 10}, false},   // x + width = clip x
      {{110, 50, 10, 10}, false}, // x = clip right
      {{50, 0, 10, 10}, false},   // y + height = clip y
      {{1, 50, 10, 10}, true},
      {{109, 109, 10, 10}, true},
  };
  for (const auto& c : cases) {
    ControlEngine engine;
    // The clip spans 10 to 109 in both directions; its right and bottom edge, 110, is already
    // outside. A record at x 0 with width 10 ends at column 9 and shares no pixel, while the one
    // at x 1 reaches column 10 and is drawn.
    engine.SetClip({10, 10, 100, 100});
    TestContent content;
    RecordingCanvas canvas;
    engine.DrawControl(canvas, content, {c.r.x, c.r.y, c.r.width, c.r.height, 0x05, 0, 0x10});
    EXPECT_EQ(canvas.Count(CanvasOp::FillRect), c.drawn ? 1u : 0u) << c.r.x << "," << c.r.y;
  }
}

TEST(ControlEngine, ClippedGroupNarrowsTheClipForItsChildrenOnly) {
  ControlEngine engine;
  TestContent content;
  // The first child is 50 x 50, larger than its 20 x 20 group, so the clip recorded with its fill
  // must be the group's rectangle and not its own.
  content.children[5] = {{0, 0, 50, 50, 0x05, 0, 0x10}, kEndRecord, {0, 0, 9, 9, 0x05, 0, 0x10}};
  std::vector<ControlRecord> table = {{10, 10, 20, 20, KIND_GROUP, 24, GROUP_HAS_CHILDREN | GROUP_CLIP, 0, 5},
                                      {0, 0, 5, 5, 0x05, 0, 0x10}};
  RecordingCanvas canvas;
  engine.DrawControlList(canvas, content, table);
  const auto fills = canvas.Find(CanvasOp::FillRect);
  ASSERT_EQ(fills.size(), 2u);  // the child after the end marker is not drawn, nor the group itself
  EXPECT_EQ(fills[0]->clip, (Rect{10, 10, 20, 20}));
  EXPECT_FALSE(fills[1]->clip.has_value());
  // The engine starts with a practically unlimited clip, and this width shows that it came back
  // after the group. The second fill, which carries no clip at all, depends on that.
  EXPECT_EQ(engine.clip().width, 0x7FFFFFFF);
}

TEST(ControlEngine, CyclicGroupsEndAtTheDepthLimit) {
  ControlEngine engine;
  TestContent content;
  // The group's data number is 5, the table it sits in, so entering it leads back to the same
  // records.
  content.children[5] = {{0, 0, 10, 10, KIND_GROUP, 24, GROUP_HAS_CHILDREN | GROUP_ENTERED, 0, 5},
                         {0, 0, 10, 10, 0x05, 0, 0x10}};
  RecordingCanvas canvas;
  engine.DrawControlList(canvas, content, content.children[5]);
  // Each pass through the table fills once, for its second record. The outermost pass counts as
  // well, hence the depth limit plus one.
  EXPECT_EQ(canvas.Count(CanvasOp::FillRect), static_cast<size_t>(kMaxGroupDepth + 1));
  // All levels walk the same vector, so a hit at any depth has this one address.
  EXPECT_EQ(HitTestControlTable(1, 1, content.children[5], content), &content.children[5][1]);
}

// Later records lie on top, so the search must prefer the last match before the end marker. An
// entered group hands the hit to its child, a plain group is hit itself, and one with
// GROUP_NO_HITS lets the point through to what lies below.
TEST(ControlEngine, HitTests) {
  TestContent content;
  content.children[1] = {{20, 0, 10, 10, 0x05}, kEndRecord};
  content.children[2] = {{40, 0, 10, 10, 0x05}};
  std::vector<ControlRecord> t = {
      {0, 0, 100, 100, 0x05},                                                                   // 0 background
      {5, 5, 10, 10, 0x05},                                                                     // 1
      {8, 8, 10, 10, 0x05},                                                                     // 2 over 1
      {20, 0, 10, 10, KIND_GROUP, 24, GROUP_HAS_CHILDREN | GROUP_ENTERED, 0, 1},               // 3 entered group
      {40, 0, 10, 10, KIND_GROUP, 24, GROUP_HAS_CHILDREN | GROUP_ENTERED | GROUP_NO_HITS, 0, 2},  // 4 transparent
      {60, 0, 10, 10, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, 1},                                // 5 plain group
      kEndRecord,
      {0, 0, 100, 100, 0x05},  // after the end: never hit
  };
  struct Case { int32_t x, y; const ControlRecord* want; };
  const Case cases[] = {
      {9, 9, &t[2]}, {6, 6, &t[1]}, {17, 17, &t[2]}, {18, 18, &t[0]},
      {25, 5, &content.children[1][0]}, {45, 5, &t[0]}, {65, 5, &t[5]},
      {-1, 5, nullptr}, {100, 5, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(HitTestControlTable(c.x, c.y, t, content), c.want) << c.x << "," << c.y;
  // The last argument limits the search to the first records of the table. With 2 the record on
  // top is left out, and the same point hits record 1; with 0 nothing can be hit.
  EXPECT_EQ(HitTestControls(9, 9, t, content, 2), &t[1]);
  EXPECT_EQ(HitTestControls(9, 9, t, content, 0), nullptr);
}

TEST(ControlEngine, MovingAClippedGroupMovesItsContentsNotItsFrame) {
  TestContent content;
  content.children[1] = {{10, 10, 5, 5, 0x05}, kEndRecord};
  content.children[2] = {{30, 30, 5, 5, 0x05}, kEndRecord};
  std::vector<ControlRecord> t = {{0, 0, 20, 20, KIND_GROUP, 24, GROUP_HAS_CHILDREN | GROUP_CLIP, 0, 1},
                                  {20, 20, 20, 20, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, 2},
                                  {1, 1, 1, 1, 0x05}, kEndRecord};
  // The first group has GROUP_CLIP and stays at 0 while its child goes from (10, 10) to (13, 8).
  // The second has no clip flag, so group and child both move, to 23 and 33.
  OffsetControlTable(t, content, 3, -2);
  EXPECT_EQ(t[0].x, 0);
  EXPECT_EQ(content.children[1][0].x, 13);
  EXPECT_EQ(content.children[1][0].y, 8);
  EXPECT_EQ(t[1].x, 23);
  EXPECT_EQ(content.children[2][0].x, 33);
  EXPECT_EQ(t[2].x, 4);
  // A count of 1 stops after the first group: its child moves on from 13 to 14, and the third
  // record stays at 4.
  OffsetControls(t, content, 1, 0, 1);
  EXPECT_EQ(t[2].x, 4);
  EXPECT_EQ(content.children[1][0].x, 14);
}

TEST(ControlEngine, BitmapCacheKeepsSlotsAndFallsBackOnShallowDisplays) {
  SolidBitmaps bitmaps;
  ControlEngine engine(&bitmaps);
  TestContent content;
  RecordingCanvas canvas;
  engine.DrawControl(canvas, content, {0, 0, 8, 8, 0x1B, 0, 0, 0, 100});
  engine.DrawControl(canvas, content, {0, 0, 8, 8, 0x1B, 0, 0, 0, 100});
  EXPECT_EQ(bitmaps.loads, 1);
  // Together with 100 this draws one more bitmap than there are slots, so the count can only stay
  // at the limit if an entry makes room.
  for (uint32_t id = 101; id < 101 + kBitmapCacheSlots; ++id) engine.DrawControl(canvas, content, {0, 0, 8, 8, 0x1B, 0, 0, 0, id});
  EXPECT_EQ(engine.cached_bitmaps(), kBitmapCacheSlots);

  ControlEngine shallow(&bitmaps, 8);
  canvas.Clear();
  // At a colour depth of 8 this kind becomes a plain fill. The colour is the upper half of 0x71,
  // entry 7, and its low bit selects the fixed palette. Kind 0x1B below still blits at the same
  // depth.
  shallow.DrawControl(canvas, content, {0, 0, 8, 8, 0x1F, 0, 0x71, 0, 100});
  EXPECT_EQ(canvas.Count(CanvasOp::Blit), 0u);
  ASSERT_EQ(canvas.Count(CanvasOp::FillRect), 1u);
  EXPECT_EQ(canvas.Find(CanvasOp::FillRect)[0]->colour, render::GetControlPaletteColour(7));
  canvas.Clear();
  shallow.DrawControl(canvas, content, {0, 0, 8, 8, 0x1B, 0, 0, 0, 100});
  EXPECT_EQ(canvas.Count(CanvasOp::Blit), 1u);
}

TEST(ControlEngine, OwnerDrawnRecordsCallTheirRoutine) {
  ControlEngine engine;
  TestContent content;
  RecordingCanvas canvas;
  engine.DrawControl(canvas, content, {0, 0, 8, 8, KIND_OWNER_DRAWN});
  EXPECT_EQ(content.owner_drawn, 1);
}

}  // namespace
}  // namespace melodar::forms
