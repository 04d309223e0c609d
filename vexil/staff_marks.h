#pragma once

#include <cstdint>

#include "vexil/output_writer.h"

namespace vexil {

// Score events that open staves and close measures, in their final layout.

// EV_BAR_LINE (kind | connection) 0x00.
bool WriteBarLine(OutputWriter& out, std::uint8_t kind, std::uint8_t connection);
// EV_CLEF clef 0x40 0x40.
bool WriteClef(OutputWriter& out, std::uint8_t clef);
// EV_KEY_SIGNATURE count kind, then one EV_KEY_ACCIDENTAL per accidental at the steps of
// the clef; accidental bytes 0 on percussion staves. Nothing for a count of 0.
bool WriteKeySignature(OutputWriter& out, std::uint8_t kind, std::uint8_t count, std::uint8_t clef, bool percussion);
// EV_TIME_SIGNATURE numerator denominator.
bool WriteTimeSignature(OutputWriter& out, std::uint8_t numerator, std::uint8_t denominator);
// EV_REST 0x00 0x40 0x40 and its EV_STEP of length 1-256.
bool WriteRest(OutputWriter& out, int length);

// The values these events can hold: data bytes stay below 0x80 and the tables end at 7.
constexpr bool IsWritableKey(std::uint8_t kind, std::uint8_t count) { return count == 0 || (kind <= 3 && count <= 7); }
constexpr bool IsWritableTime(std::uint8_t numerator, std::uint8_t denominator) {
  return numerator >= 1 && numerator < 0x80 && denominator >= 1 && denominator < 0x80;
}
constexpr bool IsWritableClef(std::uint8_t clef) { return clef <= 6; }

}  // namespace vexil
