// Reads the notes back out of an imported document, independently of the writer: the pitch of
// each note from its staff step, clef, key signature and the accidentals of its measure, and its
// place as measure index and position in NoteLength units.
#pragma once

#include <cstdint>
#include <vector>

namespace vexil::testing {

struct DecodedNote {
  int channel = 0;  // 1-16
  int measure = 0;  // counting bar lines before it
  int position = 0; // NoteLength units from the measure's start
  int64_t absolute = 0;  // NoteLength units from the staff's start
  int key = 0;
  bool tie_end = false;
  auto operator<=>(const DecodedNote&) const = default;
};

// Every note of every staff of the document (tied continuations included, flagged).
std::vector<DecodedNote> DecodeNotes(const std::vector<uint8_t>& doc);

}  // namespace vexil::testing
