// The family selector and scrolling tone list: scroll limits, what each key, click and drag
// does to the rows, and what is sent or auditioned.
#include <gtest/gtest.h>

#include "forms/tones/tone_list.h"
#include "tests/forms_tones/tone_test_support.h"

namespace melodar::forms {
namespace {

struct ListTest : ::testing::Test {
  std::vector<Tone> sent;
  std::vector<uint8_t> auditioned;
  ToneListModel Make(const ToneTable& t) {
    ToneListModel m(t, [this](const Tone& x) { sent.push_back(x); }, [this](uint8_t k) { auditioned.push_back(k); });
    sent.clear();
    return m;
  }
  std::vector<Tone> TakeSent() { return std::exchange(sent, {}); }
  static int BlankRows(const ToneListModel& m) {
    int n = 0;
    for (const auto& r : m.rows()) n += r.blank();
    return n;
  }
};

TEST_F(ListTest, ScrollLimitsPerTable) {
  struct Case { const ToneTable& (*table)(); size_t group; int limit; };
  const std::vector<Case> cases = {
      {GsToneTable, 0, 38}, {GsToneTable, 16, 127}, {GsToneTable, 5, 19},
      {XgToneTable, 1, 6},   {XgToneTable, 16, 15},  {XgToneTable, 0, 180},
      {GmToneTable, 3, 7},   {GmToneTable, 9, 8},    {GmToneTable, 15, 14},
  };
  for (const auto& c : cases) EXPECT_EQ(ToneListModel::ScrollLimit(c.table(), c.group), c.limit) << c.group;
}

TEST_F(ListTest, ScrollingToTheLimitLeavesTheLastEntryOnTop) {
  auto m = Make(GsToneTable());
  m.SelectFamily(1);
  EXPECT_EQ(TakeSent(), (std::vector<Tone>{GsToneTable().Group(1)[0].tone()}));
  for (int i = 0; i < 4; ++i) m.Key(ListKey::kDown);  // row 0 to row 4
  EXPECT_EQ(m.selected(), 4);
  EXPECT_EQ(TakeSent().size(), 4u);
  for (int i = 0; i < 40; ++i) m.Key(ListKey::kDown);
  EXPECT_EQ(m.top(), m.limit());
  EXPECT_EQ(m.rows()[0].tone(), GsToneTable().Group(1).back().tone());
  EXPECT_EQ(BlankRows(m), 4);
  EXPECT_EQ(m.ThumbPosition(), 1000);
  // The scroll steps that showed an entry in the selected row sent it; blank ones sent nothing.
  EXPECT_EQ(TakeSent().size(), 22u - 4u);
  // Down on row 4 at the limit changes nothing and sends nothing.
  m.Key(ListKey::kDown);
  EXPECT_TRUE(sent.empty());
  // The selected row (4) is blank: no tone, and a click on it sounds nothing.
  EXPECT_FALSE(m.SelectedTone().has_value());
  m.Press(170, ToneListLayout::Row(4).y + 2);
  EXPECT_TRUE(auditioned.empty());
  m.Press(170, ToneListLayout::Row(2).y + 2);
  m.Key(ListKey::kSpace);
  EXPECT_TRUE(sent.empty());
}

TEST_F(ListTest, XgSoundEffectsScrollPastTheirEntries) {
  auto m = Make(XgToneTable());
  m.SelectFamily(16);
  for (int i = 0; i < 30; ++i) m.Key(ListKey::kDown);
  EXPECT_EQ(m.top(), 15);
  EXPECT_EQ(BlankRows(m), 5);
}

TEST_F(ListTest, KeysMoveTheSelectionAndSendTheNewRow) {
  auto m = Make(GmToneTable());
  m.SelectFamily(2);
  TakeSent();
  struct Step { ListKey key; int selected; int top; bool sends; };
  const std::vector<Step> steps = {
      {ListKey::kUp, 0, 0, false},          // row 0, top 0: nothing
      {ListKey::kShiftSpace, 4, 0, true},  // from row 0 to row 4
      {ListKey::kSpace, 0, 0, true},       // from row 4 back to row 0, never scrolling
      {ListKey::kLeft, 0, 0, false},       {ListKey::kRight, 0, 0, false},
      {ListKey::kDown, 1, 0, true},        {ListKey::kDown, 2, 0, true},  {ListKey::kDown, 3, 0, true},
      {ListKey::kDown, 4, 0, true},        {ListKey::kDown, 4, 1, true},  // scrolls
      {ListKey::kUp, 3, 1, true},          {ListKey::kUp, 2, 1, true},    {ListKey::kUp, 1, 1, true},
      {ListKey::kUp, 0, 1, true},          {ListKey::kUp, 0, 0, true},    // scrolls back
  };
  for (const auto& s : steps) {
    m.Key(s.key);
    EXPECT_EQ(m.selected(), s.selected);
    EXPECT_EQ(m.top(), s.top);
    const auto out = TakeSent();
    EXPECT_EQ(out.size(), s.sends ? 1u : 0u);
    if (s.sends && !out.empty()) { EXPECT_EQ(out[0], *m.SelectedTone()); }
  }
  EXPECT_TRUE(auditioned.empty());  // keys never sound the test note
}

TEST_F(ListTest, ClicksSelectOrAudition) {
  auto m = Make(GmToneTable());
  m.SelectFamily(9);  // programs 72-79
  TakeSent();
  EXPECT_EQ(m.Press(200, ToneListLayout::Row(0).y + 5), ListHit::kRow);
  EXPECT_EQ(auditioned, (std::vector<uint8_t>{84}));  // piccolo's test key
  EXPECT_TRUE(sent.empty());
  m.Press(200, ToneListLayout::Row(3).y);
  EXPECT_EQ(m.selected(), 3);
  EXPECT_EQ(TakeSent(), (std::vector<Tone>{{75, 0, 0}}));
  EXPECT_EQ(auditioned.size(), 1u);
  EXPECT_EQ(m.Press(10, 10), ListHit::kNone);
}

TEST_F(ListTest, ScrollBarArrowsAndThumbDrag) {
  auto m = Make(GsToneTable());
  m.SelectFamily(0);  // limit 38
  const int x = ToneListLayout::kTrack.x + 3;
  EXPECT_EQ(m.Press(x, ToneListLayout::kDownArrow.y + 3), ListHit::kDownArrow);
  EXPECT_EQ(m.top(), 1);
  EXPECT_EQ(m.Press(x, ToneListLayout::kUpArrow.y + 3), ListHit::kUpArrow);
  EXPECT_EQ(m.top(), 0);
  struct Drag { int d; int top; };
  const std::vector<Drag> drags = {{0, 0}, {6, 0}, {25, 19}, {44, 38}, {50, 38}, {7, 1}};
  for (const auto& dr : drags) {
    TakeSent();
    EXPECT_EQ(m.Press(x, ToneListLayout::kTrackTop + dr.d), dr.d < ToneListLayout::kTrackLength ? ListHit::kTrack : ListHit::kDownArrow);
    if (dr.d < ToneListLayout::kTrackLength) {
      EXPECT_EQ(m.top(), dr.top) << dr.d;
      EXPECT_EQ(TakeSent().size(), 1u);
    }
  }
  // A position of 500 in a limit of 21 (GS group 9) gives (21 * 500 + 500) / 1000 = 11.
  m.SelectFamily(9);
  m.DragThumb(25);
  EXPECT_EQ(m.top(), 11);
  m.DragThumb(0);
  EXPECT_EQ(m.ThumbTop(), 0);
  m.DragThumb(50);
  EXPECT_EQ(m.ThumbTop(), ToneListLayout::kTrackLength - ToneListLayout::kThumbHeight);
}

TEST_F(ListTest, ShowToneFindsItsFamilyAndPutsItOnTop) {
  auto gs = Make(GsToneTable());
  gs.ShowTone({2, 1, 0});  // GS: the LSB is not compared, the entry's own one is sent
  const ToneLookup rhodes = FindToneEntry(GsToneTable(), {2, 1, 0});
  EXPECT_EQ(gs.family(), 0u);
  EXPECT_EQ(gs.top(), static_cast<int>(rhodes.index));
  EXPECT_EQ(gs.selected(), 0);
  EXPECT_EQ(TakeSent(), (std::vector<Tone>{{2, 1, 2}}));
  gs.ShowTone({0, 127, 1});
  EXPECT_EQ(gs.family(), 16u);
  EXPECT_EQ(TakeSent(), (std::vector<Tone>{{0, 127, 1}}));

  auto xg = Make(XgToneTable());
  xg.ShowTone({0, 0, 2});  // no entry: group 0 from its first entry
  EXPECT_EQ(xg.family(), 0u);
  EXPECT_EQ(xg.top(), 0);
  EXPECT_EQ(TakeSent(), (std::vector<Tone>{{0, 0, 0}}));
  xg.ShowTone({0, 0, 1});
  EXPECT_EQ(Trimmed(xg.rows()[0].name).substr(0, 24), "ＧｒｎｄＰｎｏＫ");
}

}  // namespace
}  // namespace melodar::forms
