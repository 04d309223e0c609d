// Chords entered in one click: the members of a chord type and voicing, spelt on the staff.
#pragma once

#include <array>
#include <cstdint>

namespace melodar::editing {

inline constexpr uint8_t kNoChordMember = 0xFF;

// Semitone and staff-step offsets from the root, lowest note first; three-note chords end with
// kNoChordMember.
struct ChordVoicing {
  std::array<uint8_t, 4> semitones;
  std::array<uint8_t, 4> steps;
};

// Chord types 1-16 (index type - 1) by voicing 0-3; each voicing moves the lowest note of the
// one before up an octave.
extern const std::array<std::array<ChordVoicing, 4>, 16> ChordVoicingTable;

// The voicing of a chord type 1-16 and voicing 0-3; nothing for any other.
const ChordVoicing* FindChordVoicing(uint8_t type, uint8_t voicing);

}  // namespace melodar::editing
