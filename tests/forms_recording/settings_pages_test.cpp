// The settings pages' values: the sound-module codes, the scroll bar and the master tune.
#include <gtest/gtest.h>

#include "core/doc/song_header.h"
#include "forms/settings_pages.h"
#include "tests/support/doc_builder.h"

namespace melodar::forms {
namespace {

// Each case runs a stored byte through selection and write-back, which normalises it: 2 selects
// index 1 and is rewritten as 0, and 9 selects index 3 and is rewritten as 3.
TEST(SoundModulePage, CodesAndSelection) {
  struct Case {
    uint8_t stored;
    int index;
    uint8_t written;
  };
  const Case cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 3, 3}, {4, 0, 4}, {5, 2, 5}, {9, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.stored});
    doc::Document d;
    testing::DocBuilder().SongHeaderByte(doc::sh::kSoundModule, c.stored).BuildInto(d);
    const int index = SoundModulePageSelection(d);
    EXPECT_EQ(index, c.index);
    ASSERT_TRUE(WriteSoundModule(d, index));
    const doc::SongHeader sh(d);
    // The case sets only the first byte, but the write has to fill all 16 with the same code.
    for (uint32_t ch = 0; ch < 16; ++ch) EXPECT_EQ(sh.Byte(doc::sh::kSoundModule + ch), c.written);
    EXPECT_FALSE(d.IsModified());
  }
}

// The master-tune bar: (198, 50, 258, 16), track (213, 51, 228, 14), thumb 13.
constexpr ScrollBarAxis kTuneBar{198, 258, 16};

// Each end gives up 15 pixels (198 + 15 = 213, 258 - 30 = 228), and the 13-pixel thumb leaves 228
// - 13 = 215 of travel. Track hits count from 6 pixels in, over 216: a distance of 108 gives 500
// permille, and 216 gives 1000 with the offset held at 215.
TEST(PageScrollBar, LayoutAndHits) {
  ScrollBarLayout bar = LayoutScrollBar(kTuneBar);
  EXPECT_EQ(bar.track_start, 213);
  EXPECT_EQ(bar.track_length, 228);
  EXPECT_EQ(bar.thumb_length, 13);
  struct Case {
    const char* name;
    int along;
    bool across;
    ScrollPart part;
    int permille, offset;
  };
  const Case cases[] = {
      {"outer frame", 198, true, ScrollPart::kNone, 0, 0},
      {"beside the bar", 300, false, ScrollPart::kNone, 0, 0},
      {"back arrow", 200, true, ScrollPart::kBack, 0, 0},
      {"forward arrow", 450, true, ScrollPart::kForward, 0, 0},
      {"track start", 213 + 6, true, ScrollPart::kTrack, 0, 0},
      {"track end", 213 + 228 - 6, true, ScrollPart::kTrack, 1000, 215},
      {"middle", 213 + 6 + 108, true, ScrollPart::kTrack, 108 * 1000 / 216, 108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one bar and a track hit moves its thumb, so without this reset an arrow case
    // could not show that it leaves the offset alone.
    bar.thumb_offset = 0;
    const ScrollHit hit = HitScrollBar(bar, kTuneBar, c.along, c.across);
    EXPECT_EQ(hit.part, c.part);
    EXPECT_EQ(hit.permille, c.permille);
    EXPECT_EQ(bar.thumb_offset, c.offset);
  }
}

TEST(MasterTunePage, ValuesThumbAndSteps) {
  struct Case {
    uint16_t stored, shown;
    int permille, thumb_left;
  };
  // The range 430 to 450 maps to 0 to 1000 permille: 445 gives 15 * 1000 / 20 = 750, and 750 * 215
  // / 1000 truncates to 161. Stored values outside the range, here 0 and 460, show as 440.
  const Case cases[] = {{440, 440, 500, 320}, {445, 445, 750, 213 + 161}, {430, 430, 0, 213},
                        {450, 450, 1000, 213 + 215}, {0, 440, 500, 320}, {460, 440, 500, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    doc::Document d;
    testing::DocBuilder().SongHeaderByte(doc::sh::kMasterTune, static_cast<uint8_t>(c.stored))
        .SongHeaderByte(doc::sh::kMasterTune + 1, static_cast<uint8_t>(c.stored >> 8))
        .BuildInto(d);
    const uint16_t hz = MasterTunePageValue(d);
    EXPECT_EQ(hz, c.shown);
    EXPECT_EQ(MasterTunePermille(hz), c.permille);
    ScrollBarLayout bar = LayoutScrollBar(kTuneBar);
    SetThumbPermille(bar, MasterTunePermille(hz));
    EXPECT_EQ(bar.track_start + bar.thumb_offset, c.thumb_left);
    ASSERT_TRUE(WriteMasterTune(d, hz));
    EXPECT_EQ(doc::SongHeader(d).MasterTune(), hz);
  }
  // Dragging to either end and to the middle; arrows stop at the limits.
  EXPECT_EQ(MasterTuneFromPermille(0), 430);
  EXPECT_EQ(MasterTuneFromPermille(1000), 450);
  EXPECT_EQ(MasterTuneFromPermille(500), 440);
  // Rounding is to the nearest step: 474 * 20 / 1000 = 9.48 gives 439, while 475 gives 9.5 and
  // rounds up to 440.
  EXPECT_EQ(MasterTuneFromPermille(474), 439);
  EXPECT_EQ(MasterTuneFromPermille(475), 440);
  EXPECT_EQ(StepMasterTune(450, ScrollPart::kForward), 450);
  EXPECT_EQ(StepMasterTune(430, ScrollPart::kBack), 430);
  EXPECT_EQ(StepMasterTune(440, ScrollPart::kBack), 439);
  EXPECT_EQ(StepMasterTune(440, ScrollPart::kTrack), 440);
}

}  // namespace
}  // namespace melodar::forms
