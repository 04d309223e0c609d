// Staves written by the import for small files whose staff bytes are known.
#include <gtest/gtest.h>

#include "core/doc/validate.h"
#include "smf_fixture.h"

namespace vexil::testing {
namespace {

constexpr uint8_t kViolin = 40;  // one treble staff

Bytes OneTrack(const TrackBuilder& t, int division = 96) { return SmfFile(0, division, {t.Chunk()}); }

TEST(StaffWriter, WholeNoteKeepsItsStepAndGate) {
  TrackBuilder t;
  t.TimeSig(0, 4, 2).Raw(0, {0xC0, kViolin}).On(0, 0, 60).Off(384, 0, 60);
  const ImportRun run = Import(OneTrack(t));
  ASSERT_GT(run.result, 0);
  EXPECT_TRUE(melodar::doc::ValidateDocument(run.out).ok);
  const Bytes expected = {0xA4, 0x00, 0x00, 0xA0, 0x00, 0x40, 0x40, 0xA2, 0x04, 0x04, 0xC1, 58, 0x00, 0x00, 100,
                          0x00, 0x03, 0x00, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF};
  EXPECT_EQ(StaffBytes(run.out, 1, 4), expected);
}

}  // namespace
}  // namespace vexil::testing
