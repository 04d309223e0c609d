// The six tone windows as forms: which opens for a part, its layout and focus walk, the list
// and the grid driven by keys and clicks, and "入力" writing the document and handing back.
#include <gtest/gtest.h>

#include "core/doc/song_header.h"
#include "forms/settings_store.h"
#include "forms/tones/tone_forms.h"
#include "tests/forms_tones/tone_test_support.h"
#include "tests/forms_windows/form_probe.h"

namespace melodar::forms {
namespace {

using probe::FormRig;
constexpr uint32_t kBar = 384;

struct ToneFormsTest : ToneFixture {
  FormRig rig;
  SettingsStore store;
  std::vector<ToneChoiceRecord> handed, handed_sets;
  ToneWindows windows{document, sender, store,
                      ToneWindowServices{nullptr, nullptr, nullptr, nullptr,
                                         [this](const ToneChoiceRecord& r) { handed.push_back(r); },
                                         [this](const ToneChoiceRecord& r) { handed_sets.push_back(r); }}};
  ToneForms forms{rig.toolkit, windows};

  ToneWindowKind OpenFor(uint32_t channel) {
    ToneChoiceRecord r;
    r.channel = channel;
    store.SetToneChoice(r.Bytes());
    return forms.OpenToneSelectionWindow();
  }
  ControlRecord& C(ToneForms::Code c) {
    ControlRecord* r = forms.ControlOf(c);
    EXPECT_NE(r, nullptr);
    return *r;
  }
  std::vector<Tone> SentTones() {
    std::vector<Tone> out;
    Tone t;
    for (const auto& m : Sent()) {
      if ((m[0] & 0xF0) == 0xB0 && m[1] == 0x00) t.bank_msb = m[2];
      if ((m[0] & 0xF0) == 0xB0 && m[1] == 0x20) t.bank_lsb = m[2];
      if ((m[0] & 0xF0) == 0xC0) {
        t.program = m[1];
        out.push_back(t);
      }
    }
    return out;
  }
};

TEST_F(ToneFormsTest, EachVariantOpensWithItsLayoutFocusAndTextCells) {
  struct Case {
    uint8_t module;
    int channel;
    ToneWindowKind kind;
    const char* title;
    int32_t width, height;
    size_t stops;  // focus-group controls, then "閉じる"
    const char* shot;
    const char* label;
  };
  const Case cases[] = {
      {0, 0, ToneWindowKind::kToneGs, "音色を指定してください。", 520, 374, 7, "tone_gs", "パート　１"},
      {0, 9, ToneWindowKind::kDrumSetGs, "リズムセットを指定してください。", 520, 358, 6, "drum_set_gs", "パート１０"},
      {5, 0, ToneWindowKind::kToneXg, "音色を指定してください。", 520, 374, 7, "tone_xg", "パート　１"},
      {5, 9, ToneWindowKind::kDrumKitXg, "リズムセットを指定してください。", 520, 214, 6, "drum_kit_xg", "パート１０"},
      {4, 2, ToneWindowKind::kToneGm, "音色を指定してください。", 520, 374, 7, "tone_gm", "パート　３"},
      {3, 11, ToneWindowKind::kProgramNumber, "音色を指定してください。", 408, 150, 8, "program_number", "パート１２"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    BuildPart(c.module, c.channel, {}, 4 * kBar);
    ASSERT_EQ(OpenFor(static_cast<uint32_t>(c.channel)), c.kind);
    ASSERT_TRUE(rig.toolkit.IsOpen());
    EXPECT_EQ(rig.shell.titles.back(), c.title);
    EXPECT_EQ(rig.shell.placed.width, c.width);
    EXPECT_EQ(rig.shell.placed.height, c.height);
    // The first control of the focus group has the focus; Tab walks them all, then "閉じる".
    std::span<ControlRecord> focus = forms.FocusControls(c.kind);
    ASSERT_EQ(focus.size(), c.stops);
    EXPECT_EQ(rig.toolkit.Focused(), &focus[0]);
    rig.Screenshot(c.shot);
    EXPECT_EQ(probe::TextFaults(rig), std::vector<std::string>{});
    for (size_t i = 1; i < focus.size(); ++i) {
      rig.Key(vk::kTab);
      EXPECT_EQ(rig.toolkit.Focused(), &focus[i]) << i;
    }
    rig.Key(vk::kTab);
    EXPECT_EQ(rig.toolkit.Focused(), &C(ToneForms::kClose));
    EXPECT_EQ(Utf8(forms.PartLabel()).substr(0, 15), c.label);
    rig.Key(vk::kEscape);
    EXPECT_FALSE(rig.toolkit.IsOpen());
  }
}

TEST_F(ToneFormsTest, AGmDrumPartOpensNothing) {
  BuildPart(4, 9, {}, 4 * kBar);
  EXPECT_EQ(OpenFor(9), ToneWindowKind::kNone);
  EXPECT_FALSE(rig.toolkit.IsOpen());
}

TEST_F(ToneFormsTest, ListKeysSendAndEnterHandsTheToneBackAndWritesTheStartTone) {
  BuildPart(0, 0, {}, 4 * kBar, 4, {0, 0, 0});
  ASSERT_EQ(OpenFor(0), ToneWindowKind::kToneGs);
  Sent();
  rig.Key(vk::kTab);
  ASSERT_EQ(rig.toolkit.Focused(), &C(ToneForms::kList));
  rig.Key(vk::kDown);
  rig.Key(vk::kDown);
  const std::optional<Tone> chosen = windows.list()->SelectedTone();
  ASSERT_TRUE(chosen);
  // Each row the selection lands on is sent.
  const std::vector<Tone> sent = SentTones();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], *chosen);
  EXPECT_EQ(sent[0], GsToneTable().Group(0)[1].tone());
  rig.ClickCentre(C(ToneForms::kEnter));
  EXPECT_EQ(SetupTone(0), *chosen);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].tone, *chosen);
  EXPECT_EQ(handed[0].name, FindToneEntry(GsToneTable(), *chosen).name);
  EXPECT_FALSE(document.IsModified());
  rig.Screenshot("tone_gs_entered");
}

TEST_F(ToneFormsTest, TheFamilySelectorAndTheScrollBarMoveTheList) {
  BuildPart(0, 0, {}, 4 * kBar, 4, {0, 0, 0});
  ASSERT_EQ(OpenFor(0), ToneWindowKind::kToneGs);
  // Right from family 0 goes to the right column's first family.
  rig.Key(vk::kRight);
  EXPECT_EQ(windows.list()->family(), 9u);
  EXPECT_EQ(windows.list()->top(), 0);
  // Each click on the down arrow scrolls one; the thumb follows.
  const ControlRecord& list = C(ToneForms::kList);
  std::span<ControlRecord> parts = forms.Children(list.data);
  const int32_t thumb_before = parts[12].y;
  for (int i = 0; i < 3; ++i) rig.Click(ToneListLayout::kDownArrow.x + 5, ToneListLayout::kDownArrow.y + 5);
  EXPECT_EQ(windows.list()->top(), std::min(3, windows.list()->limit()));
  EXPECT_GT(parts[12].y, thumb_before);
  // The shown row texts are the list's rows.
  EXPECT_EQ(forms.Text(parts[1].data), NameView(windows.list()->rows()[0].name));
  // Dragging the thumb to the bottom of the track scrolls to the limit, back to the top to 0;
  // the drag goes on outside the track.
  using L = ToneListLayout;
  rig.toolkit.MousePress(L::kTrack.x + 5, L::kTrack.y + 20, false, false);
  rig.toolkit.MouseMove(L::kTrack.x + 40, L::kTrack.y + L::kTrack.h + 30, true);
  EXPECT_EQ(windows.list()->top(), windows.list()->limit());
  EXPECT_EQ(parts[12].y, L::kTrack.y + L::kTrack.h - L::kThumbHeight);
  rig.toolkit.MouseMove(L::kTrack.x + 5, 0, true);
  rig.toolkit.MouseRelease();
  EXPECT_EQ(windows.list()->top(), 0);
  EXPECT_EQ(parts[12].y, L::kTrack.y);
  rig.Click(L::kDownArrow.x + 5, L::kDownArrow.y + 5);
  rig.Screenshot("tone_gs_scrolled");
  EXPECT_EQ(probe::TextFaults(rig), std::vector<std::string>{});
}

TEST_F(ToneFormsTest, EnterAtAMeasureInsertsToneChanges) {
  BuildPart(0, 0, {}, 4 * kBar, 4, {0, 0, 0});
  ASSERT_EQ(OpenFor(0), ToneWindowKind::kToneGs);
  rig.Key(vk::kTab);
  rig.Key(vk::kDown);
  const Tone chosen = *windows.list()->SelectedTone();
  rig.Key(vk::kTab);
  ASSERT_EQ(rig.toolkit.Focused(), &C(ToneForms::kMeasure));
  rig.Type("3");
  rig.Key(vk::kReturn);
  EXPECT_EQ(Utf8(forms.MeasureText()), "　　３");
  EXPECT_EQ(windows.position().tick, 2 * kBar);
  // The list shows the tone in effect there again; choose the row again and enter it.
  rig.Key(vk::kTab, true);
  rig.Key(vk::kTab, true);
  rig.Key(vk::kDown);
  ASSERT_EQ(*windows.list()->SelectedTone(), chosen);
  rig.ClickCentre(C(ToneForms::kEnter));
  const std::vector<TimedEvent> expect{{2 * kBar, Msb(chosen.bank_msb)}, {2 * kBar, Lsb(chosen.bank_lsb)},
                                       {2 * kBar, Prog(chosen.program)}};
  EXPECT_EQ(Events(0), expect);
  EXPECT_EQ(SetupTone(0), (Tone{0, 0, 0}));
}

TEST_F(ToneFormsTest, DrumGridWritesTheSetAndCloseRestoresIt) {
  BuildPart(0, 9, {}, 4 * kBar, 4, {5, 0, 0});
  ASSERT_EQ(OpenFor(9), ToneWindowKind::kDrumSetGs);
  EXPECT_EQ(windows.selected_drum_set(), 0u);
  Sent();
  rig.Key(vk::kDown);
  EXPECT_EQ(windows.selected_drum_set(), 1u);
  const Tone set = GsDrumSets().entries[1].tone();
  EXPECT_EQ(SetupTone(9), set);
  EXPECT_EQ(SentTones(), std::vector<Tone>{set});
  rig.ClickCentre(C(ToneForms::kClose));
  EXPECT_FALSE(rig.toolkit.IsOpen());
  EXPECT_EQ(SetupTone(9), (Tone{5, 0, 0}));
}

TEST_F(ToneFormsTest, ProgramNumberFieldsEnterTheTypedTone) {
  BuildPart(3, 0, {}, 4 * kBar, 4, {0, 0, 0});
  ASSERT_EQ(OpenFor(0), ToneWindowKind::kProgramNumber);
  rig.Type("200");
  rig.Key(vk::kReturn);
  EXPECT_EQ(windows.program_field(), 1);
  rig.Key(vk::kTab, true);
  rig.Type("128");
  rig.Key(vk::kTab);
  rig.Type("5");
  rig.Key(vk::kReturn);
  EXPECT_EQ(windows.program_field(), 128);
  EXPECT_EQ(windows.bank_msb_field(), 5);
  rig.ClickCentre(C(ToneForms::kEnter));
  EXPECT_EQ(SetupTone(0), (Tone{127, 5, 0}));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].name, ProgramNumberName(128));
  rig.Screenshot("program_number_entered");
  EXPECT_EQ(probe::TextFaults(rig), std::vector<std::string>{});
}

TEST_F(ToneFormsTest, ActionButtonsArePressedOnTheScreenForTheSettleTimeAndOpenRaised) {
  BuildPart(0, 0, {}, 4 * kBar, 4, {0, 0, 0});
  ASSERT_EQ(OpenFor(0), ToneWindowKind::kToneGs);
  probe::ProbeWindow& screen = *rig.shell.window;
  for (ToneForms::Code code : {ToneForms::kMove, ToneForms::kDelete, ToneForms::kEnter}) {
    SCOPED_TRACE(code);
    ControlRecord& button = C(code);
    const int painted = screen.painted_now;
    rig.ClickCentre(button);
    // The screen was last painted before the action, with the pressed frame.
    EXPECT_EQ(screen.painted_now, painted + 1);
    EXPECT_EQ(screen.ScreenPixel(button.x + 2, button.y + 2), kDefaultSystemColours[1]);
    // No time passed on the device clock: the whole settle time is left to hold.
    EXPECT_TRUE(forms.ButtonPressed(button));
    EXPECT_EQ(screen.timers.back(), (std::pair<int, int>{kHoldTimer, 500}));
    rig.toolkit.TimerTick(kHoldTimer);
    EXPECT_FALSE(forms.ButtonPressed(button));
  }
  // "閉じる" closes the window drawn pressed; the next opening lays every button out raised.
  ControlRecord& close = C(ToneForms::kClose);
  rig.ClickCentre(close);
  ASSERT_FALSE(rig.toolkit.IsOpen());
  ASSERT_TRUE(forms.ButtonPressed(close));
  ASSERT_EQ(OpenFor(0), ToneWindowKind::kToneGs);
  for (ToneForms::Code code : {ToneForms::kMove, ToneForms::kDelete, ToneForms::kEnter, ToneForms::kClose})
    EXPECT_FALSE(forms.ButtonPressed(C(code))) << code;
}

TEST_F(ToneFormsTest, ARequestForAnotherPartReopensTheWindowForThatPart) {
  struct Case {
    uint8_t module;
    uint32_t first, second;
    const char* label;
  };
  // Melodic windows store their own part's record when they close; drum windows do not.
  const Case cases[] = {
      {0, 0, 1, "パート　２"}, {0, 9, 1, "パート　２"}, {0, 1, 9, "パート１０"}, {5, 3, 4, "パート　５"}, {3, 0, 1, "パート　２"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.module) + ": " + std::to_string(c.first) + " then " + std::to_string(c.second));
    BuildPart(c.module, 0, {}, 4 * kBar);
    ASSERT_NE(OpenFor(c.first), ToneWindowKind::kNone);
    ASSERT_NE(OpenFor(c.second), ToneWindowKind::kNone);
    ASSERT_TRUE(rig.toolkit.IsOpen());
    EXPECT_EQ(windows.channel_index(), static_cast<int>(c.second));
    EXPECT_EQ(Utf8(forms.PartLabel()).substr(0, 15), c.label);
    rig.Key(vk::kEscape);
    ASSERT_FALSE(rig.toolkit.IsOpen());
  }
}

TEST_F(ToneFormsTest, ALoadedDocumentDropsAnOpenDrumWindowWithoutWritingItsSavedSet) {
  BuildPart(0, 9, {}, 4 * kBar, 4, {5, 0, 0});
  ASSERT_EQ(OpenFor(9), ToneWindowKind::kDrumSetGs);
  // Another document comes in; the window's saved set (program 5) must not reach it.
  BuildPart(0, 9, {}, 4 * kBar, 4, {40, 0, 0});
  Sent();
  forms.DocumentReplaced();
  EXPECT_FALSE(rig.toolkit.IsOpen());
  EXPECT_EQ(SetupTone(9), (Tone{40, 0, 0}));
  EXPECT_TRUE(SentTones().empty());
}

}  // namespace
}  // namespace melodar::forms
