// The playback-order and ornament fixtures of the performance tests, each with what the
// builder performs. Shared with the test that holds the library's export to the same notes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/playback_perform/perform_fixture.h"

namespace melodar::testing {

struct OrnamentCase {
  const char* name;
  Bytes stream;
  Lines expected;  // the note list
};
const std::vector<OrnamentCase>& OrnamentCases();

struct OrderCase {
  const char* name;
  Bytes stream;
  std::vector<std::pair<int, int>> onsets;  // {tick, key} of every note-on, in list order
  uint32_t end_tick;
};
const std::vector<OrderCase>& OrderCases();

// Repeat ends with no start, voltas listing every pass, loops inside repeats, D.C. and D.S.
// marks all over: a structure whose walk must still end.
Bytes TangledJumps();

}  // namespace melodar::testing
