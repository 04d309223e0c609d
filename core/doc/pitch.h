// Pitch context: a written note (staff step, accidental, partner staff) to a MIDI key and back,
// from the clef, octave shift, key signature and the accidentals already written in the measure
// at a position of a staff, and of the staves directly above and below it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/doc/document.h"

namespace melodar::doc {

inline constexpr std::array<uint8_t, 7> ClefBaseSteps = {23, 25, 27, 29, 31, 33, 35};
inline constexpr uint8_t kTrebleClefBase = 23;
inline constexpr uint8_t kBassClefBase = 35;
inline constexpr std::array<int8_t, 7> DiatonicSemitones = {0, 2, 4, 5, 7, 9, 11};
inline constexpr std::array<int8_t, 10> AccidentalOffsets = {0, 1, -1, 0, 2, -2, 3, -3, 4, -4};
inline constexpr std::array<int8_t, 20> OctaveShiftSteps = {0,  0,  7,  -7,  7,  7,  -7, -7, 14,  -14,
                                                            14, 14, -14, -14, 21, -21, 21, 21, -21, -21};
// Key-signature steps on a treble-clef staff, in signature order; other clefs add their offset.
inline constexpr std::array<uint8_t, 7> kSharpOrderSteps = {68, 65, 69, 66, 63, 67, 64};
inline constexpr std::array<uint8_t, 7> kFlatOrderSteps = {64, 67, 63, 66, 62, 65, 61};
inline constexpr std::array<int8_t, 7> kClefKeyOffsets = {0, -5, -3, -1, 1, -4, -2};

// Spelling of the 12 pitch classes: step offsets from C and accidental codes, once with sharps
// and once with flats.
struct Spelling {
  std::array<int8_t, 12> sharp_step, sharp_accidental, flat_step, flat_accidental;
};
inline constexpr Spelling CMajorSpelling = {
    {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6},
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},
    {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6},
    {0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2, 0},
};

// 15 blocks of 48 values (blocks 0-7: no key and 1-7 sharps; 8-14: 1-7 flats), each the four
// rows of a Spelling. Every pitch class is spelt with the key's own notes first; any other is
// spelt from its neighbour in the key, raised (sharp half) or lowered (flat half). Accidental
// codes are absolute: a natural on a degree the key alters is written 3.
inline constexpr uint32_t kKeySpellingBlock = 48;
extern const std::array<int32_t, 15 * kKeySpellingBlock> KeySpellingTable;

inline constexpr int kLinkOwn = 0, kLinkAbove = 1, kLinkBelow = 2;

struct PartnerPitch {
  Pos entry = 0;
  uint16_t type = 0;  // 0: no partner staff
  uint8_t clef_base = kTrebleClefBase;
  int64_t ticks = 0;  // where its walk stopped
  Pos position = 0;
};

struct PitchContext {
  Pos entry = 0;
  uint16_t type = 0;
  Pos position = 0;
  int64_t ticks = 0;  // from the stream start to the position
  uint8_t clef_base = kTrebleClefBase;
  int octave_shift = 0;  // in staff steps
  uint8_t key_count = 0;
  uint8_t key_kind = 0;
  std::array<uint8_t, 7> key_accidentals{};                    // by degree, C = 0
  std::array<std::array<uint8_t, 128>, 3> measure_accidentals{};  // by link, then staff step
  std::array<PartnerPitch, 2> partners{};                        // above, below
};

// The context at a position of a staff: the own stream up to the position, the clef changes and
// octave shifts that stand before the note at it, and the partners' clefs up to its time.
PitchContext ComputePitchContext(const Document& doc, Pos entry, Pos position);

// The accidental in force for a step: written earlier in the measure, else the key's.
// Nothing for a link other than 0-2.
std::optional<uint8_t> KeyAccidentalOf(const PitchContext& ctx, int step, int link);

// The MIDI key of a written note; accidental 0 = as in force. Nothing when the link or the
// accidental code is outside its table or the key falls outside 0-127.
std::optional<uint8_t> StepToMidiKey(const PitchContext& ctx, int step, int link, uint8_t accidental);

struct StaffPitch {
  uint8_t step = 0;
  uint8_t accidental = 0;
  bool operator==(const StaffPitch&) const = default;
};
// A MIDI key written on the staff. Flat spellings when the accidental mode of note input is 2 or
// 5, or 0 in a flat key. Nothing for a key outside 0-127, a bad link, or a step that would not
// fit a data byte.
std::optional<StaffPitch> MidiKeyToStepSimple(const PitchContext& ctx, int key, int link, uint8_t accidental_mode = 0);
std::optional<StaffPitch> MidiKeyToStep(const PitchContext& ctx, int key, int link, uint8_t accidental_mode = 0);
// Index of the pitch class's entry in the key's block of KeySpellingTable (sharp half).
uint32_t KeySpellingRow(const PitchContext& ctx, int pitch_class);

// The accidental to print for a note that should sound with `wanted`: a natural where the key or
// the measure alters the step, nothing where it already is as wanted.
uint8_t DisplayAccidental(const PitchContext& ctx, int step, int link, uint8_t wanted);

struct ClefKinds {
  uint8_t own = 0, above = 0, below = 0;  // b1 of the last EV_CLEF, small form included
  bool operator==(const ClefKinds&) const = default;
};
// The clef kinds before a position, for the staff and its partners (followed by time).
ClefKinds ClefContext(const Document& doc, Pos entry, Pos position);

// Floor division and modulo by 7: staff steps below the clef base belong to lower octaves.
constexpr int FloorDiv7(int d) { return d >= 0 ? d / 7 : -((-d + 6) / 7); }
constexpr int FloorMod7(int d) { return d - 7 * FloorDiv7(d); }

}  // namespace melodar::doc
