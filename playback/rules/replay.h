// Repeat-sign rests: a rest of RestKind 0x10-0x7F replays, for the length of its own step, the
// music that lies a span of columns before it. Replays nest up to four levels deep.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/doc/section.h"

namespace melodar::playback {

using doc::Pos;

struct ReplayLevel {
  uint32_t ticks_left = 0;
  Pos return_position = 0;
};
inline constexpr uint32_t kMaxReplayNesting = 4;

struct ReplayStack {
  std::array<ReplayLevel, kMaxReplayNesting> levels{};
  uint32_t nesting = 0;

  bool Running() const { return nesting > 0; }
  // The rest at `rest` starts a replay: the position to continue at, with the levels updated;
  // nothing when the rest stays silent (not a repeat sign, four levels already, or the span
  // does not end on a column boundary).
  std::optional<Pos> Start(const doc::StreamView& s, Pos rest);
  // A column of `ticks` has ended: the position to return to when that ends the innermost
  // replay (and every enclosing one used up with it).
  std::optional<Pos> EndColumn(uint32_t ticks);
};

}  // namespace melodar::playback
