// Reading the fields of a note event whatever its code: staff step, accidental, ties and the
// optional performance bytes (NotePerf). Every read checks that the event really has the byte;
// codes without the field give nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/section.h"

namespace melodar::doc {

struct NoteStep {
  uint8_t step = 0;     // staff step, or the string line of a tablature note
  uint8_t partner = 0;  // PartnerStaff: 0 own staff, 1 the row above, 2 the row below
  bool operator==(const NoteStep&) const = default;
};

struct NotePitch {
  uint8_t step = 0;
  uint8_t accidental = 0;
  uint8_t partner = 0;
  bool operator==(const NotePitch&) const = default;
};

// The NotePerf bytes of a note: velocity, 10-bit gate in ticks, 7-bit timing offset and its sign.
struct NotePerf {
  uint8_t velocity = 0;
  uint16_t gate = 0;
  uint8_t offset = 0;
  bool offset_negative = false;
  bool operator==(const NotePerf&) const = default;
};

// Byte positions of the fields by note code; 0 = the code has no such field.
struct NoteLayout {
  uint8_t code = 0;
  bool partner = false;  // b3 carries the PartnerStaff bits
  bool pitch = false;    // GetNotePitch applies
  bool ties = false;     // the tie flags of b2 count
  uint8_t perf = 0;      // first NotePerf byte
};
const NoteLayout* FindNoteLayout(uint8_t code);

std::optional<NoteStep> GetNoteStep(const StreamView& s, Pos p);
std::optional<NotePitch> GetNotePitch(const StreamView& s, Pos p);
bool IsNoteTied(const StreamView& s, Pos p);
bool IsNoteTiedToNext(const StreamView& s, Pos p);
bool IsNoteTiedFromPrev(const StreamView& s, Pos p);

// NotePerf is present when its first byte is a data byte, decided by that byte alone.
bool HasNotePlayData(const StreamView& s, Pos p);
std::optional<uint8_t> GetNoteVelocity(const StreamView& s, Pos p);
std::optional<uint16_t> GetNoteGate(const StreamView& s, Pos p);
std::optional<uint8_t> GetNoteOffset(const StreamView& s, Pos p);  // magnitude; the sign is in NotePerf
std::optional<NotePerf> GetNotePerf(const StreamView& s, Pos p);  // all four bytes, or nothing

}  // namespace melodar::doc
