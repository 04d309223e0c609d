// The small score the view and playback tests open: part 1 empty, part 2 three measures of
// four notes of 24 (72 stream ticks each, 375 ms at the song tempo of 120 per quarter).
#pragma once

#include <vector>

#include "core/doc/song_header.h"
#include "tests/support/doc_builder.h"

namespace melodar::app {

inline std::vector<uint8_t> ThreeMeasureScore() {
  testing::StreamBuilder s;
  s.Clef(0).Time(4, 4);
  for (int m = 0; m < 3; ++m) {
    for (int i = 0; i < 4; ++i) s.N(static_cast<uint8_t>(0x20 + i), 24);
    s.Bar();
  }
  s.End();
  return testing::DocBuilder()
      .SongHeaderByte(doc::sh::kTempo, 120)
      .SongHeaderByte(doc::sh::kTempoBeat, 31)
      .Staff(2, s.bytes())
      .Build();
}

}  // namespace melodar::app
