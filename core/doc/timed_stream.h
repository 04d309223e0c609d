// Reading the timed event streams (system-exclusive, tempo and channel-event sections):
// repeated {variable-length delta, MIDI event}, ended by the meta event FF 2F 00.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/doc/section.h"

namespace melodar::doc {

inline constexpr uint32_t kMaxDeltaBytes = 4;  // 28 bits
inline constexpr uint32_t kMaxDeltaValue = 0x0FFFFFFF;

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

// The variable-length form of a delta, high groups first. Values above kMaxDeltaValue have no
// form; writers refuse them before they get here.
struct EncodedDelta {
  std::array<uint8_t, kMaxDeltaBytes> bytes{};
  uint32_t size = 0;
  std::span<const uint8_t> View() const { return {bytes.data(), size}; }
};
constexpr EncodedDelta EncodeDelta(uint32_t v) {
  EncodedDelta e;
  if (v > kMaxDeltaValue) v = kMaxDeltaValue;
  e.size = DeltaSize(v);
  for (uint32_t i = 0; i < e.size; ++i)
    e.bytes[e.size - 1 - i] = static_cast<uint8_t>(((v >> (7 * i)) & 0x7F) | (i == 0 ? 0 : 0x80));
  return e;
}

// One {delta, event} record of a timed stream.
struct TimedRecord {
  uint32_t delta = 0;
  Pos event = 0;  // the event's status byte
  Pos next = 0;   // the next record's delta
  bool end_of_track = false;
};

// Reads the record at p: the delta first, then the event (by SkipMidiEvent). Not found when
// either is malformed or runs past the section.
std::optional<TimedRecord> ReadTimedRecord(const StreamView& s, Pos p);
// A tempo record: {delta, 0xC0, value}, taken as two bytes after the delta, or a meta event.
// The delta is decoded before the end is looked for, so a delta whose first byte is 0xFF is a
// delta and not the end.
std::optional<TimedRecord> ReadTempoRecord(const StreamView& s, Pos p);
// Position after the tempo record at p.
std::optional<Pos> SkipTempoRecord(const StreamView& s, Pos p);

using TimedRecordReader = std::optional<TimedRecord> (*)(const StreamView&, Pos);

}  // namespace melodar::doc
