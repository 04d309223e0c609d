/*
 * Encodes the events that open staves and close measures as short byte groups and appends them
 * through OutputWriter, returning false when a value is refused or the bytes do not go in.
 */
#include "vexil/staff_marks.h"

#include "core/doc/format.h"

namespace vexil {
namespace {

using namespace melodar::doc;

// Treble-clef steps of the sharps and the flats in signature order; other clefs shift them.
constexpr std::uint8_t kSharpSteps[7] = {68, 65, 69, 66, 63, 67, 64};
constexpr std::uint8_t kFlatSteps[7] = {64, 67, 63, 66, 62, 65, 61};
constexpr int kClefStepOffset[7] = {0, -5, -3, -1, 1, -4, -2};

}  // namespace

bool WriteBarLine(OutputWriter& out, std::uint8_t kind, std::uint8_t connection) {
  const std::uint8_t e[] = {EV_BAR_LINE, static_cast<std::uint8_t>((kind | connection) & 0x7F), 0x00};
  return out.PutBytes(e);
}

bool WriteClef(OutputWriter& out, std::uint8_t clef) {
  const std::uint8_t e[] = {EV_CLEF, clef, NUDGE_BIAS, NUDGE_BIAS};
  return out.PutBytes(e);
}

bool WriteKeySignature(OutputWriter& out, std::uint8_t kind, std::uint8_t count, std::uint8_t clef, bool percussion) {
  // Returns before kind and clef are looked at, so they may hold anything when there are no
  // accidentals.
  if (count == 0) return !out.failed();
  if (!IsWritableKey(kind, count) || !IsWritableClef(clef)) return false;
  const std::uint8_t head[] = {EV_KEY_SIGNATURE, count, kind};
  if (!out.PutBytes(head)) return false;
  // Kinds 0 and 3 write naturals, 0 at the sharp steps and 3 at the flat steps. Three flats in
  // clef 6 land on 64 - 2 = 62, then 65 and 61.
  const std::uint8_t* steps = kind <= 1 ? kSharpSteps : kFlatSteps;
  const std::uint8_t accidental = percussion ? ACC_NONE : kind == 1 ? ACC_SHARP : kind == 2 ? ACC_FLAT : ACC_NATURAL;
  for (int k = 0; k < count; ++k) {
    const std::uint8_t e[] = {EV_KEY_ACCIDENTAL, static_cast<std::uint8_t>(steps[k] + kClefStepOffset[clef]), accidental};
    if (!out.PutBytes(e)) return false;
  }
  return true;
}

bool WriteTimeSignature(OutputWriter& out, std::uint8_t numerator, std::uint8_t denominator) {
  const std::uint8_t e[] = {EV_TIME_SIGNATURE, numerator, denominator};
  return out.PutBytes(e);
}

bool WriteRest(OutputWriter& out, int length) {
  if (length < 1 || length > 256) return false;
  // Stored less one, so that 1-256 fits in 8 bits: seven in one byte, the eighth in the next. A
  // length of 200 gives 199, written as 0x47 and 0x21.
  const auto l = static_cast<unsigned>(length - 1);
  const std::uint8_t e[] = {EV_REST, 0x00, NUDGE_BIAS, NUDGE_BIAS,
                            EV_STEP, static_cast<std::uint8_t>(l & 0x7F), static_cast<std::uint8_t>(0x20 | (l >> 7 & 1)),
                            0x00, NUDGE_BIAS};
  return out.PutBytes(e);
}

}  // namespace vexil
