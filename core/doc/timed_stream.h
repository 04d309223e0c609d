// Reading the timed event streams (system-exclusive, tempo and channel-event sections):
// repeated {variable-length delta, MIDI event}, ended by the meta event FF 2F 00.
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/section.h"

namespace melodar::doc {

inline constexpr uint32_t kMaxDeltaBytes = 4;  // 28 bits

struct Delta {
  uint32_t ticks = 0;
  Pos next = 0;  // position after the delta
};

// Decodes the delta at p. Not found when its encoding is longer than four bytes or runs past
// the section.
std::optional<Delta> ReadDelta(const StreamView& s, Pos p);

// Position after the MIDI event at p (status byte always present). Not found when the event
// is malformed (no status byte, an over-long system-exclusive length) or runs past the section.
std::optional<Pos> SkipMidiEvent(const StreamView& s, Pos p);

// The event at p is the end of track FF 2F.
inline bool IsEndOfTrack(const StreamView& s, Pos p) { return s.At(p) == 0xFF && s.Contains(p + 1) && s.At(p + 1) == 0x2F; }

// Number of bytes of the variable-length form of a value.
constexpr uint32_t DeltaSize(uint32_t v) { return v < 0x80 ? 1 : v < 0x4000 ? 2 : v < 0x200000 ? 3 : 4; }

}  // namespace melodar::doc
