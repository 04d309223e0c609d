/*
 * Checks the store that holds the settings records and hands them out as typed layouts for print
 * and screen. Records enter through setters, the options loader or the opening of a document, and
 * the tests read them back through the layout getters or the raw record getters. Accepted setter
 * calls also run hooks, which are counted here to show when a follow-up happens. Opening a
 * document overwrites the print settings from its header block, apart from the page range, and
 * derives screen visibility from the parts that have events.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/doc/format.h"
#include "forms/settings_store.h"
#include "tests/support/doc_builder.h"

namespace melodar::forms {
namespace {

using testing::DocBuilder;
using testing::StreamBuilder;

TEST(SettingsStore, DefaultsAsTheRendererSeesThem) {
  SettingsStore s;
  const auto p = s.PrintLayout();
  // The elements not listed are zero, so the comparison also requires parts 5 to 16 to be off.
  const std::array<uint8_t, 16> flags{1, 1, 0, 1};
  EXPECT_EQ(p.part_flags, flags);
  EXPECT_EQ(p.first_page, 1);
  EXPECT_EQ(p.last_page, 5);
  EXPECT_EQ(p.title_switch, 0);
  EXPECT_EQ(p.part_number_switch, 1);
  EXPECT_EQ(p.page_number_switch, 0);
  EXPECT_EQ(p.measure_number_switch, 1);
  EXPECT_EQ(p.size_index, 3);
  EXPECT_EQ(p.measures_per_system, 4u);
  EXPECT_EQ(p.systems_mode, 0);
  EXPECT_EQ(p.systems_per_page, 2u);
  const auto sc = s.ScreenLayout();
  EXPECT_EQ(sc.visibility_on, 1);
  const std::array<uint8_t, 16> screen_flags{1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(sc.part_flags, screen_flags);
  EXPECT_EQ(sc.layout_mode, 1);
  EXPECT_EQ(sc.measures_per_system, 2u);
  const auto h = s.HeaderSwitches();
  EXPECT_EQ(h.measure_number_placement, 1);
  // The tone name: "ピアノ　１" and full-width spaces up to the record's end.
  const auto& tone = s.GetToneChoice();
  // The name starts at byte 7 with two bytes per character, so byte 16 is the second byte of the
  // fifth character, and bytes 33 and 34 form the last full-width space.
  EXPECT_EQ(tone[7], 0x83);
  EXPECT_EQ(tone[16], 0x50);
  EXPECT_EQ(tone[33], 0x81);
  EXPECT_EQ(tone[34], 0x40);
  EXPECT_EQ(s.GetRecordingSettings()[4 * 4], 120);
}

TEST(SettingsStore, SettersCopyTheWholeRecordAndRefuseShortSources) {
  SettingsStore s;
  int relayouts = 0, invalidations = 0;
  std::vector<bool> lyrics;
  // The first two hooks share one counter, so the test sees that a relayout ran but not which of
  // the two.
  s.SetHooks({[&] { ++relayouts; }, [&] { ++relayouts; }, [&](bool enter) { lyrics.push_back(enter); },
              [&] { ++invalidations; }});
  std::vector<uint8_t> screen(kScreenViewSize, 0);
  screen[screen::kLayoutMode] = 0;
  screen[screen::kMeasuresPerSystem] = 7;
  EXPECT_TRUE(s.SetScreenViewSettings(screen));
  EXPECT_EQ(s.ScreenLayout().measures_per_system, 7u);
  EXPECT_EQ(relayouts, 1);
  // One byte too few refuses the whole record: none of the 9s is copied and no hook runs.
  EXPECT_FALSE(s.SetScreenViewSettings(std::vector<uint8_t>(kScreenViewSize - 1, 9)));
  EXPECT_EQ(s.ScreenLayout().measures_per_system, 7u);
  EXPECT_EQ(relayouts, 1);

  EXPECT_TRUE(s.SetLyricsModeSetting(std::vector<uint8_t>{1, 0, 0}));
  // A write through the getter takes effect without the follow-up.
  s.GetLyricsModeSetting()[0] = 0;
  // The record already holds 0 here, yet the hook must still report leaving the mode, so the
  // setter cannot skip a record merely because it equals the stored one.
  EXPECT_TRUE(s.SetLyricsModeSetting(std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(lyrics, (std::vector<bool>{true, false}));
  EXPECT_EQ(invalidations, 3);
}

TEST(SettingsStore, DocumentOpenRewritesMirrorsButKeepsThePageRange) {
  SettingsStore s;
  std::vector<uint8_t> print(s.GetPrintSettings().begin(), s.GetPrintSettings().end());
  print[print::kFirstPage] = 3;
  print[print::kLastPage] = 9;
  print[print::kSizeIndex] = 0;
  ASSERT_TRUE(s.SetPrintSettings(print));

  // The values 5, 8 and 3 come back below as size index, measures per system and systems per page.
  // Size index was set to 0 beforehand, so a 5 proves that the block replaced it.
  testing::Bytes block(30, 0);
  block[0] = 1;  // part 1 printed only
  block[0x10] = 1;
  block[0x14] = 5;
  block[0x15] = 8;
  block[0x19] = 1;
  block[0x1A] = 3;
  doc::Document d;
  // Only the second part gets events while the block prints only the first, so the print and
  // screen flags must come out opposite, each from its own source.
  DocBuilder()
      .Staff(2, StreamBuilder().N(0x40, 32).End())
      .HeaderBlocks(testing::HeaderBlocksBuilder().Add(doc::HB_PRINT_SETTINGS, block).bytes())
      .BuildInto(d);
  s.ApplyDocumentOpen(d);
  const auto p = s.PrintLayout();
  EXPECT_EQ(p.first_page, 3);
  EXPECT_EQ(p.last_page, 9);
  EXPECT_EQ(p.size_index, 5);
  EXPECT_EQ(p.title_switch, 1);
  EXPECT_EQ(p.measures_per_system, 8u);
  EXPECT_EQ(p.systems_mode, 1);
  EXPECT_EQ(p.systems_per_page, 3u);
  EXPECT_EQ(p.part_flags[0], 1);
  EXPECT_EQ(p.part_flags[1], 0);
  // Screen visibility follows which parts have events.
  const auto sc = s.ScreenLayout();
  EXPECT_EQ(sc.part_flags[0], 0);
  EXPECT_EQ(sc.part_flags[1], 1);
  EXPECT_EQ(s.GetResetOnOpenRecord()[16], 0);
  EXPECT_EQ(s.GetResetOnOpenRecord()[17], 1);
}

TEST(SettingsStore, OptionsCarryLayoutModeAndMeasures) {
  SettingsStore s;
  s.LoadScreenLayoutFromOptions(0, 6);
  EXPECT_EQ(s.ScreenLayoutMode(), 0);
  EXPECT_EQ(s.ScreenMeasuresPerSystem(), 6u);
  StoreViewSettings view(s);
  EXPECT_EQ(view.Screen().layout_mode, 0);
  EXPECT_EQ(view.Screen().measures_per_system, 6u);
}

}  // namespace
}  // namespace melodar::forms
