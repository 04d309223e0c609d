// The tone windows' logic: which window opens, opening and closing per variant, the measure
// field and its display offset, enter, delete and move, the hand-back, and the drum windows'
// temporary set-up writes.
#include <gtest/gtest.h>

#include "core/doc/edit.h"
#include "core/doc/song_header.h"
#include "forms/settings_store.h"
#include "forms/tones/tone_window.h"
#include "tests/forms_tones/tone_test_support.h"

namespace melodar::forms {
namespace {

using testing::Bytes;
constexpr uint32_t kBar = 384;

struct WindowTest : ToneFixture {
  SettingsStore store;
  std::vector<ToneChoiceRecord> perf_tones, perf_sets;
  std::vector<std::pair<int, uint8_t>> auditions;
  ToneWindows windows{document, sender, store,
                      ToneWindowServices{
                          [this](int ch, uint8_t key) { auditions.push_back({ch, key}); },
                          nullptr,
                          nullptr,
                          nullptr,
                          [this](const ToneChoiceRecord& r) { perf_tones.push_back(r); },
                          [this](const ToneChoiceRecord& r) { perf_sets.push_back(r); },
                      }};

  ToneWindowKind OpenFor(uint32_t channel) {
    ToneChoiceRecord r;
    r.channel = channel;
    r.tone = {99, 99, 99};
    store.SetToneChoice(r.Bytes());
    const ToneWindowKind k = windows.Open();
    return k;
  }
  ToneChoiceRecord Stored() {
    return ToneChoiceRecord::From(std::span<const uint8_t, kToneChoiceSize>(store.GetToneChoice().data(), kToneChoiceSize));
  }
  // The tones sent since the last call, as {msb, lsb, program} messages folded into tones.
  std::vector<Tone> SentTones() {
    std::vector<Tone> out;
    Tone t;
    for (const Bytes& m : Sent()) {
      if ((m[0] & 0xF0) == 0xB0 && m[1] == 0x00) t.bank_msb = m[2];
      if ((m[0] & 0xF0) == 0xB0 && m[1] == 0x20) t.bank_lsb = m[2];
      if ((m[0] & 0xF0) == 0xC0) {
        t.program = m[1];
        out.push_back(t);
      }
    }
    return out;
  }
  std::vector<uint8_t> Snapshot() const { return {document.Bytes().begin(), document.Bytes().end()}; }
};

TEST_F(WindowTest, VariantByModuleAndDrumPart) {
  struct Case { uint8_t module; int channel; uint16_t staff; ToneWindowKind kind; };
  const uint16_t perc = doc::SEC_STAFF_PERC_ONE_LINE, five = doc::SEC_STAFF_FIVE_LINE;
  const std::vector<Case> cases = {
      {0, 0, five, ToneWindowKind::kToneGs},       {0, 9, five, ToneWindowKind::kDrumSetGs},
      {1, 3, perc, ToneWindowKind::kDrumSetGs},    {2, 3, five, ToneWindowKind::kToneGs},
      {3, 0, five, ToneWindowKind::kProgramNumber}, {3, 9, five, ToneWindowKind::kProgramNumber},
      {4, 0, five, ToneWindowKind::kToneGm},       {4, 9, five, ToneWindowKind::kNone},
      {4, 5, perc, ToneWindowKind::kNone},         {5, 0, five, ToneWindowKind::kToneXg},
      {5, 9, five, ToneWindowKind::kDrumKitXg},    {5, 4, perc, ToneWindowKind::kDrumKitXg},
      {9, 0, five, ToneWindowKind::kToneGs},
  };
  for (const auto& c : cases) {
    BuildPart(c.module, c.channel, {}, 4 * kBar, 4, {}, c.staff);
    EXPECT_EQ(ChooseToneWindow(document, static_cast<uint32_t>(c.channel)), c.kind) << int{c.module} << "/" << c.channel;
    EXPECT_EQ(OpenFor(static_cast<uint32_t>(c.channel)), c.kind);
    windows.Close();
  }
  // A channel index out of range from the settings opens nothing.
  EXPECT_EQ(OpenFor(16), ToneWindowKind::kNone);
  EXPECT_EQ(OpenFor(0xFFFFFFFF), ToneWindowKind::kNone);
  EXPECT_FALSE(windows.IsOpen());
}

TEST_F(WindowTest, GsMelodicOpenShowsTheSetupToneThenTheToneInEffect) {
  BuildPart(0, 1, {{0, Prog(40, 1)}, {2 * kBar, Prog(9, 1)}}, 4 * kBar, 4, {2, 1, 0});
  Sent();
  ASSERT_EQ(OpenFor(1), ToneWindowKind::kToneGs);
  EXPECT_EQ(windows.measure_field(), 1);
  EXPECT_EQ(windows.position(), (TonePosition{0, 1}));
  EXPECT_EQ(windows.list()->SelectedTone(), (Tone{2, 1, 2}));  // the entry's own LSB
  EXPECT_EQ(SentTones(), (std::vector<Tone>{{2, 1, 2}}));
  EXPECT_TRUE(windows.SetMeasureField(1));  // a change of position: the tone in effect
  EXPECT_EQ(windows.list()->SelectedTone()->program, 40);
  EXPECT_TRUE(windows.SetMeasureField(3));
  EXPECT_EQ(windows.position(), (TonePosition{2 * kBar, 3}));
  EXPECT_EQ(windows.list()->SelectedTone()->program, 9);
  EXPECT_FALSE(windows.SetMeasureField(0));
  EXPECT_FALSE(windows.SetMeasureField(1000));
  EXPECT_TRUE(windows.SetMeasureField(999));  // beyond the staff: the measure after its last bar
  EXPECT_EQ(windows.measure_field(), 5);
  EXPECT_EQ(windows.position().tick, 4 * kBar);
}

TEST_F(WindowTest, EnterAtMeasureOneChangesOnlyTheSetup) {
  BuildPart(0, 1, {{0, Prog(40, 1)}}, 4 * kBar, 4, {0, 0, 0});
  OpenFor(1);
  windows.list()->SelectFamily(4);  // basses: first entry "ウッド・ベース"
  Sent();
  windows.Enter();
  EXPECT_EQ(SetupTone(1), (Tone{32, 0, 0}));
  EXPECT_EQ(Events(1), (std::vector<TimedEvent>{{0, Prog(40, 1)}}));  // still there, and still wins
  EXPECT_FALSE(document.IsModified());
  EXPECT_EQ(SentTones(), (std::vector<Tone>{{32, 0, 0}}));
  const ToneChoiceRecord r = Stored();
  EXPECT_EQ(r.tone, (Tone{32, 0, 0}));
  EXPECT_EQ(Trimmed(r.name), "ウッド・ベース");
  ASSERT_EQ(perf_tones.size(), 1u);
  EXPECT_EQ(perf_tones[0].channel, 1u);
  windows.Delete();  // measure 1: removes the program change at tick 0
  EXPECT_TRUE(Events(1).empty());
  EXPECT_EQ(windows.list()->SelectedTone(), (Tone{32, 0, 0}));
  EXPECT_EQ(windows.current_tone(), (Tone{32, 0, 0}));
}

TEST_F(WindowTest, EnterAtAMeasureReplacesItsToneChangesAsOneUndoStep) {
  BuildPart(0, 1, {{2 * kBar, Msb(3, 7)}, {2 * kBar, Volume(50, 1)}, {2 * kBar, Prog(5, 1)}, {3 * kBar, Volume(1, 1)}},
            4 * kBar);
  OpenFor(1);
  ASSERT_TRUE(windows.SetMeasureField(3));
  windows.list()->SelectFamily(0);
  windows.Enter();
  EXPECT_EQ(Events(1), (std::vector<TimedEvent>{{2 * kBar, Volume(50, 1)}, {2 * kBar, Msb(0, 1)}, {2 * kBar, Lsb(0, 1)},
                                                {2 * kBar, Prog(0, 1)}, {3 * kBar, Volume(1, 1)}}));
  EXPECT_EQ(SetupTone(1), (Tone{}));
  EXPECT_TRUE(document.IsModified());
  ASSERT_TRUE(doc::Undo(document).has_value());
  EXPECT_EQ(Events(1).size(), 4u);
  EXPECT_EQ(Events(1)[0], (TimedEvent{2 * kBar, Msb(3, 7)}));
}

TEST_F(WindowTest, MoveGoesToNeighbouringChangesAndKeepsTheExactTick) {
  BuildPart(0, 1, {{kBar, Volume(1, 1)}, {kBar + 96, Prog(7, 1)}}, 4 * kBar - 10);
  OpenFor(1);
  windows.SetDirection(1);
  windows.Move();
  EXPECT_EQ(windows.position(), (TonePosition{kBar + 96, 2}));
  EXPECT_EQ(windows.measure_field(), 2);
  EXPECT_EQ(windows.list()->SelectedTone()->program, 7);
  windows.Move();  // no later change: the end of the channel events
  EXPECT_EQ(windows.position(), (TonePosition{4 * kBar - 10, 4}));
  windows.SetDirection(0);
  windows.Move();
  EXPECT_EQ(windows.position().tick, kBar + 96);
  windows.Delete();  // removes that change, nothing at the measure's start
  EXPECT_EQ(Events(1), (std::vector<TimedEvent>{{kBar, Volume(1, 1)}}));
  windows.Move();
  EXPECT_EQ(windows.position(), (TonePosition{0, 1}));
  // Each window kind keeps its own direction.
  windows.SetDirection(1);
  windows.Close();
  BuildPart(5, 1, {}, 4 * kBar);
  OpenFor(1);
  EXPECT_EQ(windows.direction(), 0);
  windows.Close();
  BuildPart(0, 1, {}, 4 * kBar);
  OpenFor(1);
  EXPECT_EQ(windows.direction(), 1);
}

TEST_F(WindowTest, DisplayOffsetShowsMeasuresOneLower) {
  BuildPart(0, 1, {}, 4 * kBar, 4, {}, doc::SEC_STAFF_FIVE_LINE, 1);
  for (int round = 0; round < 2; ++round) {
    OpenFor(1);
    EXPECT_EQ(windows.measure_field(), 0);
    EXPECT_EQ(windows.measure_min(), 0);
    EXPECT_EQ(windows.measure_max(), 998);
    EXPECT_FALSE(windows.SetMeasureField(999));
    EXPECT_FALSE(windows.SetMeasureField(-1));
    EXPECT_TRUE(windows.SetMeasureField(2));  // measure 3
    EXPECT_EQ(windows.position().tick, 2 * kBar);
    EXPECT_EQ(windows.measure_field(), 2);
    windows.Close();
  }
}

TEST_F(WindowTest, ClosingAMelodicWindowSendsTheCurrentTone) {
  BuildPart(4, 2, {}, 4 * kBar, 4, {0, 8, 0});
  Sent();
  ASSERT_EQ(OpenFor(2), ToneWindowKind::kToneGm);
  EXPECT_EQ(SentTones(), (std::vector<Tone>{{0, 0, 0}}));  // bank MSB 8 has no GM entry
  EXPECT_EQ(Trimmed(windows.list()->rows()[0].name), "グランド・ピアノ");
  windows.list()->SelectFamily(7);
  windows.list()->Key(ListKey::kDown);
  Sent();
  windows.Close();
  EXPECT_EQ(SentTones(), (std::vector<Tone>{{0, 8, 0}}));
  EXPECT_EQ(Stored().tone, (Tone{99, 99, 99}));  // the tone bytes stay as they were
  EXPECT_EQ(NameView(Stored().name), NameView(kBlankToneName));
  EXPECT_EQ(SetupTone(2), (Tone{0, 8, 0}));
}

TEST_F(WindowTest, XgMelodicOpensAtTheExactEntryOrTheFirst) {
  struct Case { Tone start; std::string name; Tone sent; };
  const std::vector<Case> cases = {{{0, 0, 1}, "ＧｒｎｄＰｎｏＫ", {0, 0, 1}}, {{0, 0, 2}, "ＧｒａｎｄＰｎｏ", {0, 0, 0}}};
  for (const auto& c : cases) {
    BuildPart(5, 0, {}, 4 * kBar, 4, c.start);
    Sent();
    OpenFor(0);
    EXPECT_EQ(Trimmed(windows.list()->rows()[0].name).substr(0, c.name.size()), c.name);
    EXPECT_EQ(SentTones(), (std::vector<Tone>{c.sent}));
    windows.Close();
  }
}

// A blank row carries no tone; entering it writes nothing.
TEST_F(WindowTest, EnteringABlankRowChangesNothing) {
  BuildPart(5, 0, {}, 4 * kBar);
  OpenFor(0);
  ASSERT_TRUE(windows.SetMeasureField(2));
  windows.list()->SelectFamily(16);
  for (int i = 0; i < 30; ++i) windows.list()->Key(ListKey::kDown);
  ASSERT_FALSE(windows.list()->SelectedTone());
  const auto before = Snapshot();
  Sent();
  windows.Enter();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(perf_tones.empty());
}

struct DrumCase {
  uint8_t module;
  Tone start;
  size_t index;
  Tone written;
};

TEST_F(WindowTest, DrumWindowsMatchWriteAndRestoreTheSet) {
  const std::vector<DrumCase> cases = {
      {0, {127, 0, 0}, 19, {127, 0, 1}},  // CM-64/32L: LSB 1 written at open
      {0, {5, 0, 0}, 0, {0, 0, 0}},       // no set program 5: the first set
      {5, {0, 0, 0}, 0, {0, 127, 0}},     // XG: bank MSB 0 is no kit
      {5, {8, 127, 0}, 2, {8, 127, 0}},
  };
  for (const auto& c : cases) {
    BuildPart(c.module, 9, {}, 4 * kBar, 4, c.start);
    Sent();
    OpenFor(9);
    EXPECT_EQ(windows.selected_drum_set(), c.index);
    EXPECT_EQ(SetupTone(9), c.written);
    EXPECT_TRUE(Sent().empty());  // written, not sent
    windows.Close();
    EXPECT_EQ(SetupTone(9), c.start);
    EXPECT_EQ(SentTones(), (std::vector<Tone>{c.start}));
  }
}

TEST_F(WindowTest, DrumEnterAtAMeasureHandsBackTheEnteredNameAndTheSavedBytes) {
  BuildPart(0, 9, {{2 * kBar, Prog(40, 9)}}, 4 * kBar, 4, {0, 0, 0});
  OpenFor(9);
  windows.SelectDrumSet(12);  // jazz set, program 32
  EXPECT_EQ(SetupTone(9), (Tone{32, 0, 0}));
  EXPECT_EQ(SentTones(), (std::vector<Tone>{{32, 0, 0}}));
  ASSERT_TRUE(windows.SetMeasureField(3));
  EXPECT_EQ(windows.selected_drum_set(), 13u);  // the brush set in effect there, shown without sending
  EXPECT_TRUE(Sent().empty());
  windows.Enter();  // enters the last selected set
  EXPECT_EQ(Events(9), (std::vector<TimedEvent>{{2 * kBar, Msb(0, 9)}, {2 * kBar, Lsb(0, 9)}, {2 * kBar, Prog(32, 9)}}));
  EXPECT_EQ(windows.selected_drum_set(), 12u);
  ASSERT_EQ(perf_sets.size(), 1u);
  EXPECT_EQ(Trimmed(perf_sets[0].name), "ジャズ･セット");
  EXPECT_EQ(perf_sets[0].tone, (Tone{0, 0, 0}));
  windows.Close();
  EXPECT_EQ(SetupTone(9), (Tone{0, 0, 0}));
  // Entered at the start of the song, the set stays.
  OpenFor(9);
  windows.SelectDrumSet(2);
  windows.Enter();
  windows.Close();
  EXPECT_EQ(SetupTone(9), (Tone{8, 0, 0}));
}

TEST_F(WindowTest, ProgramNumberWindowFieldsAndName) {
  BuildPart(3, 4, {}, 4 * kBar, 4, {10, 1, 2});
  Sent();
  ASSERT_EQ(OpenFor(4), ToneWindowKind::kProgramNumber);
  EXPECT_TRUE(Sent().empty());  // nothing sent at open
  EXPECT_EQ(windows.program_field(), 11);
  EXPECT_EQ(windows.bank_msb_field(), 1);
  EXPECT_EQ(windows.bank_lsb_field(), 2);
  EXPECT_FALSE(windows.SetProgramField(200));
  EXPECT_FALSE(windows.SetProgramField(0));
  EXPECT_FALSE(windows.SetBankMsbField(128));
  EXPECT_TRUE(windows.SetBankMsbField(5));
  const auto before = Snapshot();
  windows.Close();  // changed fields, closed without entering
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(SentTones(), (std::vector<Tone>{{10, 1, 2}}));

  OpenFor(4);
  EXPECT_TRUE(windows.SetProgramField(128));
  windows.Enter();
  EXPECT_EQ(SetupTone(4), (Tone{127, 1, 2}));
  ASSERT_EQ(perf_tones.size(), 1u);
  EXPECT_EQ(Utf8(NameView(perf_tones[0].name)), "プログラムチェンジ\u3000１２８\u3000");
  EXPECT_EQ(perf_tones[0].tone.program, 127);
  EXPECT_EQ(Utf8(NameView(ProgramNumberName(1))), "プログラムチェンジ\u3000\u3000\u3000１\u3000");
  EXPECT_EQ(Utf8(NameView(ProgramNumberName(40))), "プログラムチェンジ\u3000\u3000４０\u3000");
}

// Opening again closes the open window first, with its own part's state.
TEST_F(WindowTest, ReopeningRunsTheCloseHookOfTheOpenWindow) {
  testing::DocBuilder b;
  b.SongHeaderByte(doc::sh::kChannelSetup + 8 * 9 + doc::kSetupProgram, 5);
  Build(b);
  OpenFor(9);
  EXPECT_EQ(SetupTone(9).program, 0);
  OpenFor(0);
  EXPECT_EQ(windows.kind(), ToneWindowKind::kToneGs);
  EXPECT_EQ(SetupTone(9).program, 5);
  // A new document drops the window's state without writing it into the new one.
  windows.Close();
  OpenFor(9);
  testing::DocBuilder other;
  other.SongHeaderByte(doc::sh::kChannelSetup + 8 * 9 + doc::kSetupProgram, 77);
  Build(other);
  windows.DocumentReplaced();
  windows.Close();
  EXPECT_EQ(SetupTone(9).program, 77);
}

// A request for another part while a window is open: the open window closes for its own part
// (on its own channel), and the new one takes the request as it came.
TEST_F(WindowTest, ReopeningForAnotherPartTakesTheRequestNotTheClosedWindowsRecord) {
  struct Case {
    uint8_t module;
    uint32_t first, second;
    ToneWindowKind kind;
  };
  const Case cases[] = {
      {0, 0, 1, ToneWindowKind::kToneGs},       {0, 9, 1, ToneWindowKind::kToneGs},
      {0, 1, 9, ToneWindowKind::kDrumSetGs},    {5, 2, 3, ToneWindowKind::kToneXg},
      {4, 0, 1, ToneWindowKind::kToneGm},       {3, 4, 5, ToneWindowKind::kProgramNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.module) + ": " + std::to_string(c.first) + " then " + std::to_string(c.second));
    BuildPart(c.module, 0, {}, 4 * kBar);
    ASSERT_NE(OpenFor(c.first), ToneWindowKind::kNone);
    Sent();
    ASSERT_EQ(OpenFor(c.second), c.kind);
    EXPECT_EQ(windows.channel_index(), static_cast<int>(c.second));
    EXPECT_EQ(windows.work_choice().tone, (Tone{99, 99, 99}));  // the request's bytes, not a stored name's record
    const std::vector<Bytes> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front()[0] & 0x0F, c.first);
    // A melodic window's close stores its own part; the next request starts from there.
    windows.Close();
    const bool melodic = c.kind == ToneWindowKind::kToneGs || c.kind == ToneWindowKind::kToneXg ||
                         c.kind == ToneWindowKind::kToneGm;
    if (melodic) {
      EXPECT_EQ(Stored().channel, c.second);
    }
  }
}

}  // namespace
}  // namespace melodar::forms

namespace melodar::forms {
namespace {

// The names the performance screen shows come from the table the tone window of the module uses.
TEST(ToneNameFor, NamesFromTheModulesOwnTable) {
  struct Case {
    uint8_t module;
    bool drum;
    const ToneEntry* entry;
  };
  const Case cases[] = {
      {doc::SOUND_MODULE_GS, false, &GsToneTable().entries[0]},
      {doc::SOUND_MODULE_GS, false, &GsToneTable().entries[GsToneTable().entries.size() - 1]},
      {doc::SOUND_MODULE_ROLAND16_1, false, &GsToneTable().entries[40]},
      {doc::SOUND_MODULE_XG, false, &XgToneTable().entries[500]},
      {doc::SOUND_MODULE_GM, false, &GmToneTable().entries[127]},
  };
  for (const Case& c : cases) {
    const auto name = ToneNameFor(c.module, c.drum, c.entry->tone());
    ASSERT_TRUE(name.has_value()) << int(c.module);
    // The first entry with the same key is the one named (GS matches program and MSB only).
    EXPECT_EQ(*name, FindToneEntry(c.module == doc::SOUND_MODULE_XG   ? XgToneTable()
                                   : c.module == doc::SOUND_MODULE_GM ? GmToneTable()
                                                                      : GsToneTable(),
                                   c.entry->tone())
                         .name);
  }
  const DrumSetList kits = XgDrumKits();
  EXPECT_EQ(ToneNameFor(doc::SOUND_MODULE_XG, true, kits.entries[3].tone()), kits.entries[3].name);
  const DrumSetList sets = GsDrumSets();
  EXPECT_EQ(ToneNameFor(doc::SOUND_MODULE_GS, true, sets.entries[5].tone()), sets.entries[5].name);
  EXPECT_EQ(ToneNameFor(doc::SOUND_MODULE_OTHER, false, {9, 0, 0}), ProgramNumberName(10));
  EXPECT_FALSE(ToneNameFor(doc::SOUND_MODULE_GM, true, {0, 0, 0}).has_value());
  EXPECT_EQ(ToneNameFor(doc::SOUND_MODULE_GM, false, {0, 99, 0}), kBlankToneName);  // no such GM bank
}

}  // namespace
}  // namespace melodar::forms
