/*
 * Exercises the sixteen-channel mixer screen with mouse presses, playback positions, resizing and
 * scrolling, with fakes for the player, the host and the window. Each test starts from a document
 * whose channel setup a refresh has loaded into the strips. Clicks go in as client coordinates,
 * and results are read from the screen's accessors, from what the fake player received or from the
 * drawn canvas. Followed values go the other way: a test writes them into the fake player and a
 * playback position makes the screen take them up. Channels count from 0 on the screen but from 1
 * in the song header.
 */
#include "forms/performance_screen.h"

#include <gtest/gtest.h>

#include "core/doc/song_header.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "render/glyph_metrics.h"
#include "fakes.h"
#include "tests/support/doc_builder.h"

namespace melodar::forms {
namespace {

using testing::FakePlayback;
using testing::FakeScreenHost;
using testing::FakeWindow;

// Ten pixels below the top of a strip, in client coordinates, which holds only while the screen is
// not scrolled vertically.
constexpr int32_t RowMid(int ch) { return kScreenHeaderHeight + kStripHeight * ch + 10; }
constexpr int32_t kMuteMid = 88, kSoloMid = 136, kNameMid = 300;

struct ScreenFixture : ::testing::Test {
  doc::Document doc;
  FakePlayback playback;
  FakeScreenHost host;
  FakeWindow window;
  SettingsStore settings;
  ControlEngine engine;
  std::optional<PerformanceScreen> screen;

  // Each header channel gets its own number as program, so strip 0 must show 1 and strip 15 must
  // show 16; a mix-up of the two ways of counting channels fails at once.
  void SetUp() override {
    melodar::testing::DocBuilder b;
    for (int c = 1; c <= 16; ++c) {
      const uint32_t at = doc::SongHeader::ChannelSetupOffset(c);
      b.SongHeaderByte(at + doc::kSetupProgram, static_cast<uint8_t>(c));
      b.SongHeaderByte(at + doc::kSetupVolume, 100);
      b.SongHeaderByte(at + doc::kSetupPan, 64);
    }
    b.SongHeaderByte(doc::SongHeader::ChannelSetupOffset(4) + doc::kSetupVolume, 200);  // beyond the range
    b.BuildInto(doc);
    screen.emplace(doc, playback, host, settings, engine, window);
    screen->RefreshPerformanceScreen();
  }
  void Click(int32_t x, int ch) {
    screen->LeftButtonDown(x, RowMid(ch));
    screen->LeftButtonUp();
  }
  std::array<uint8_t, kChannels> Only(std::initializer_list<int> channels) {
    std::array<uint8_t, kChannels> a{};
    for (int c : channels) a[static_cast<size_t>(c)] = 1;
    return a;
  }
};

TEST_F(ScreenFixture, RefreshReadsTheChannelSetup) {
  EXPECT_EQ(screen->program(0), 1);
  EXPECT_EQ(screen->program(15), 16);
  // Header channel 4 stores 200, which the screen limits to 127.
  EXPECT_EQ(screen->volume(3), 127);
  EXPECT_EQ(screen->tone_name(0), "Tone 0/1");
  EXPECT_EQ(screen->tone_name(9), "Drums 0/10");
  // The divisions truncate: 503 * 72 / 1000 is 36, which puts the pan knob at 454, and 787 * 100 /
  // 1000 is 78, which puts the volume knob at 581.
  EXPECT_EQ(screen->strip(0, SR_PAN_KNOB).x, 416 + 2 + 503 * 72 / 1000);
  EXPECT_EQ(screen->strip(0, SR_VOLUME_KNOB).x, 496 + 7 + 787 * 100 / 1000);
}

TEST_F(ScreenFixture, MuteAndSoloSequences) {
  struct Step { int x, ch; };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::array<uint8_t, kChannels> applied;
    bool solo_mode;
  };
  std::array<uint8_t, kChannels> all{};
  all.fill(1);
  auto without = [&](int ch) { auto a = all; a[static_cast<size_t>(ch)] = 0; return a; };
  // Solos lie over the play table without changing it. In the last case channel 5 is muted first,
  // and once both solos are off the table without 5 applies again.
  const Case cases[] = {
      {"mute channel 3", {{kMuteMid, 2}}, without(2), false},
      {"mute and unmute", {{kMuteMid, 2}, {kMuteMid, 2}}, all, false},
      {"solo channel 1", {{kSoloMid, 0}}, Only({0}), true},
      {"mute while soloed changes nothing", {{kSoloMid, 0}, {kMuteMid, 2}}, Only({0}), true},
      {"solo 1 and 2, unsolo 1", {{kSoloMid, 0}, {kSoloMid, 1}, {kSoloMid, 0}}, Only({1}), true},
      {"unsolo both returns to the play table",
       {{kMuteMid, 5}, {kSoloMid, 0}, {kSoloMid, 1}, {kSoloMid, 0}, {kSoloMid, 1}}, without(5), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The refresh drops the solo left by the case before; otherwise the next click on that channel
    // would take the solo off instead of setting it.
    screen->RefreshPerformanceScreen();
    playback.enabled.clear();
    for (const auto& s : c.steps) Click(s.x, s.ch);
    // Each click sends one table to the player, except a mute in solo mode: that case has two
    // clicks but sends only one.
    ASSERT_EQ(playback.enabled.size(), c.steps.size() - (std::string(c.name).find("mute while") == 0 ? 1 : 0));
    EXPECT_EQ(playback.enabled.back(), c.applied);
    EXPECT_EQ(screen->applied(), c.applied);
    EXPECT_EQ(screen->solo_mode(), c.solo_mode);
  }
}

TEST_F(ScreenFixture, SoloDimsEveryOtherNameCell) {
  Click(kSoloMid, 4);
  for (int ch = 0; ch < kChannels; ++ch) EXPECT_EQ(screen->name_dimmed(ch), ch != 4) << ch;
  EXPECT_EQ(screen->strip(4, SR_SOLO).FrameStyle(), FRAME_SWAPPED);
  Click(kSoloMid, 9);  // a drum channel shows the drum caption
  // Both channels are soloed by now, and the drum caption directly follows the ordinary one.
  EXPECT_EQ(screen->strip(9, SR_SOLO_TEXT).data, screen->strip(4, SR_SOLO_TEXT).data + 1);
}

TEST_F(ScreenFixture, ButtonsDoNothingWhilePlaying) {
  playback.playing = true;
  Click(kMuteMid, 1);
  Click(kSoloMid, 1);
  EXPECT_TRUE(playback.enabled.empty());
  Click(kNameMid, 1);  // the tone name reacts while playing
  EXPECT_EQ(host.tone_windows, 1);
}

TEST_F(ScreenFixture, ToneNameClicks) {
  // The percussion mark alone does not decide: both channels carry it, yet 3 opens no tone window
  // and 9 does.
  host.percussion[3] = true;
  host.percussion[9] = true;
  Click(kNameMid, 3);
  EXPECT_EQ(host.tone_windows, 0);
  Click(kNameMid, 9);
  EXPECT_EQ(host.tone_windows, 1);
  EXPECT_EQ(settings.GetToneChoice()[0], 9);
  Click(kNameMid, 6);
  EXPECT_EQ(settings.GetToneChoice()[0], 6);
  // The tone window's choice comes back into the strip.
  auto& choice = settings.GetToneChoice();
  choice[4] = 41;
  // Seven characters take the terminating zero along with the six letters. Byte 0 of the choice
  // still names channel 6 from the last click, so that strip gets the tone.
  std::copy_n("Violin", 7, reinterpret_cast<char*>(choice.data() + 7));
  screen->SetPerfChannelTone();
  EXPECT_EQ(screen->program(6), 41);
  EXPECT_EQ(screen->tone_name(6), "Violin");
  choice[0] = 200;  // a channel outside the strips is refused
  screen->SetPerfChannelTone();
  EXPECT_EQ(screen->program(15), 16);
}

TEST_F(ScreenFixture, SlidersDragToTheirValues) {
  struct Case { bool pan; int32_t x; uint8_t value; };
  // Positions beyond either end are limited. At the far left the volume reaches 0, but a dragged
  // pan stops at 2.
  const Case cases[] = {
      {false, 496 - 50, 0}, {false, 496 + 500, 127}, {false, 496 + 19 + 50, 64},
      {true, 416 - 10, 2}, {true, 416 + 500, 127}, {true, 416 + 38, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    playback.pans.clear();
    playback.volumes.clear();
    const int32_t start = c.pan ? 416 + 40 : 496 + 70;
    screen->LeftButtonDown(start, RowMid(2));
    screen->MouseMove(c.x, RowMid(2), true);
    screen->LeftButtonUp();
    const auto& sent = c.pan ? playback.pans : playback.volumes;
    ASSERT_FALSE(sent.empty());
    // Only the last value is compared, so those sent on the way to the final position do not
    // matter.
    EXPECT_EQ(sent.back(), (std::pair<int, int>{2, c.value}));
    const doc::SongHeader sh(doc);
    EXPECT_EQ(sh.Setup(3, c.pan ? doc::kSetupPan : doc::kSetupVolume), c.value);
    EXPECT_EQ(c.pan ? screen->pan(2) : screen->volume(2), c.value);
  }
  EXPECT_EQ(window.captured, 0);
  EXPECT_FALSE(doc.IsModified());
  screen->MouseMove(496 + 30, RowMid(2), true);  // no drag without a press
  // The last volume case left 64, so any other value would mean that the move had dragged.
  EXPECT_EQ(screen->volume(2), 64);
}

TEST_F(ScreenFixture, MetersJumpAndFall) {
  playback.follow[0].velocity = 127;
  playback.follow[1].velocity = 0;
  playback.follow[2].velocity = 100;
  // No release is needed, because the press itself already toggles the mute.
  screen->LeftButtonDown(kMuteMid, RowMid(2));  // muted: no meter
  screen->PlaybackPosition(0);
  EXPECT_EQ(screen->level(0), 31);  // drawn at 32, then lowered
  EXPECT_EQ(screen->level(1), kMeterIdle);  // level 0 drawn once, then idle
  EXPECT_EQ(screen->level(2), kMeterIdle);
  // The full bar is looked for on the canvas, since level() has already been lowered by the time
  // it can be read.
  const auto fills = window.canvas.Find(platform::CanvasOp::FillRect);
  const bool full = std::any_of(fills.begin(), fills.end(), [](const auto* r) {
    return r->rect == platform::Rect{161, kScreenHeaderHeight + 17, 254, 1} && r->colour == render::GetControlPaletteColour(12);
  });
  EXPECT_TRUE(full);
  // A velocity is used up once read; otherwise the next position would raise the meter again
  // instead of lowering it to 30.
  EXPECT_EQ(playback.follow[0].velocity, kNoFollowValue);
  screen->PlaybackPosition(0);
  EXPECT_EQ(screen->level(0), 30);
  screen->PlaybackPosition(0xFF);
  EXPECT_EQ(screen->level(0), kMeterIdle);
}

TEST_F(ScreenFixture, FollowedTonesPansAndVolumes) {
  playback.follow[5].program = 20;
  playback.follow[5].pan = 0;
  // Followed values are limited like stored ones, so 200 becomes 127.
  playback.follow[5].volume = 200;
  screen->PlaybackPosition(0);
  EXPECT_EQ(screen->program(5), 20);
  EXPECT_EQ(screen->tone_name(5), "Tone 0/20");
  EXPECT_EQ(screen->pan(5), 0);
  EXPECT_EQ(screen->volume(5), 127);
  EXPECT_EQ(screen->strip(5, SR_PAN_KNOB).x, 418);
}

TEST_F(ScreenFixture, ScrollingMovesTheBodyUnderTheFixedHeaderAndLabels) {
  screen->Resize(300, 200);
  // A step is 48 pixels across and 20 down, so 2 and 3 steps give 96 and 60.
  screen->ScrollBy(2, 3);
  EXPECT_EQ(screen->scroll_x(), 96);
  EXPECT_EQ(screen->scroll_y(), 60);
  EXPECT_EQ(screen->strip(0, SR_MUTE).x, 64 - 96);
  EXPECT_EQ(screen->strip(0, SR_MUTE).y, 27 - 60);
  // Scrolling ends where the content does: 640 - 300 is 340 across and 400 - 200 is 200 down.
  screen->ScrollBy(100, 100);
  EXPECT_EQ(screen->scroll_x(), 340);
  EXPECT_EQ(screen->scroll_y(), 200);
  screen->Resize(640, 400);
  screen->ScrollBy(-100, -100);
  EXPECT_EQ(screen->strip(0, SR_MUTE).x, 64);
  // A click on the label column never reaches the body below it.
  screen->Resize(300, 200);
  screen->ScrollBy(1, 0);
  // After one step of 48 pixels, x 40 lies over body x 88, the middle of the mute button, so only
  // the label column keeps this press from muting.
  screen->LeftButtonDown(40, RowMid(0));
  EXPECT_TRUE(playback.enabled.empty());
}

TEST_F(ScreenFixture, DrawsEveryStrip) {
  platform::RecordingCanvas canvas;
  screen->Paint(canvas);
  const auto texts = canvas.Find(platform::CanvasOp::Text);
  for (int ch = 0; ch < kChannels; ++ch) {
    const std::u16string name = platform::Utf8ToUtf16(screen->tone_name(ch));
    const bool found = std::any_of(texts.begin(), texts.end(), [&](const auto* r) {
      return r->text == name && r->at == platform::Point{176, kScreenHeaderHeight + 20 * ch + 3};
    });
    EXPECT_TRUE(found) << ch;
  }
  EXPECT_EQ(canvas.open_clips(), 0);
}

TEST_F(ScreenFixture, ScrolledToTheEndTheRowsBelowTheLastStripAreTheFace) {
  // A short client scrolled down as far as it goes: the content's last 53 rows hold no strip.
  screen->Resize(640, 300);
  screen->ScrollBy(0, 100);
  ASSERT_EQ(screen->scroll_y(), kScreenContentHeight - 300);
  // The scroll is 400 - 300 = 100, so the last strip ends at client row 27 + 320 - 100 = 247,
  // which leaves 53 rows.
  const int32_t below = kScreenHeaderHeight + kStripHeight * kChannels - screen->scroll_y();
  ASSERT_EQ(300 - below, kScreenContentHeight - kScreenHeaderHeight - kStripHeight * kChannels);
  platform::FontLibrary fonts;
  // Magenta stands for whatever the window showed before.
  platform::ImageCanvas canvas(640, 300, fonts, {255, 0, 255});
  screen->Paint(canvas);
  const platform::Rgb face = render::GetControlPaletteColour(15);
  const QImage& image = canvas.image();
  int wrong = 0;
  for (int32_t y = below; y < 300; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      const QRgb p = image.pixel(x, y);
      // Adds 1 for a pixel that differs in any colour component; counting first gives one failure
      // instead of thousands.
      wrong += qRed(p) != face.r || qGreen(p) != face.g || qBlue(p) != face.b;
    }
  EXPECT_EQ(wrong, 0);
  // Every pixel of the client was painted.
  int stale = 0;
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 640; ++x) stale += image.pixel(x, y) == qRgb(255, 0, 255);
  EXPECT_EQ(stale, 0);
}

}  // namespace
}  // namespace melodar::forms
