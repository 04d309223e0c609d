// The StepField of EV_STEP (D0) and EV_TUPLET_STEP (D4) and the span of EV_TUPLET_END (D2):
// reading, seeking and setting. Lengths are in NoteLength (1/128 of a whole note).
//
// Seeks look at the event at the position first, then forward event by event; they stop at
// EV_END or the section end and then report nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/doc/section.h"

namespace melodar::doc {

// The two data bytes of a step length 1-256 as stored: (L - 1) & 0x7F, (L - 1) >> 7.
constexpr std::array<uint8_t, 2> EncodeStepLength(int length) {
  const int v = length - 1;
  return {static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>((v >> 7) & 1)};
}
constexpr int DecodeStepLength(uint8_t b1, uint8_t b2) { return ((b2 & 1) << 7 | (b1 & 0x7F)) + 1; }

std::optional<Pos> SeekStep(const StreamView& s, Pos p);         // D0
std::optional<Pos> SeekAnyStep(const StreamView& s, Pos p);      // D0 or D4
std::optional<Pos> SeekTupletStep(const StreamView& s, Pos p);   // D4
std::optional<Pos> SeekTupletEnd(const StreamView& s, Pos p);    // D2

std::optional<int> GetStepLength(const StreamView& s, Pos p);        // D0
std::optional<int> GetTupletStepLength(const StreamView& s, Pos p);  // D4 nominal length
std::optional<int> GetTupletSpan(const StreamView& s, Pos p);        // D2 real span
std::optional<int> GetStepEventLength(const StreamView& s, Pos p);   // D0, D4 or D2
std::optional<int> GetAnyStepLength(const StreamView& s, Pos p);     // D0 or D4
std::optional<int> SeekStepLength(const StreamView& s, Pos p);       // the next D0 or D4

// The shown note value: b3 + 1 when b3 is not 0, else the length.
std::optional<int> GetNoteValueLength(const StreamView& s, Pos p);        // D0
std::optional<int> GetTupletNoteValueLength(const StreamView& s, Pos p);  // D4
std::optional<int> SeekNoteValueLength(const StreamView& s, Pos p);       // the next D0 or D4

struct ExplicitNoteValue {
  int value = 1;       // b3 + 1
  bool is_explicit = false;  // b3 is not 0
  bool operator==(const ExplicitNoteValue&) const = default;
};
std::optional<ExplicitNoteValue> GetExplicitNoteValue(const StreamView& s, Pos p);  // D0 or D4
std::optional<ExplicitNoteValue> SeekExplicitNoteValue(const StreamView& s, Pos p);

bool IsCentredRestStep(const StreamView& s, Pos p);  // D0 or D4 with b2 bit 6
// b5 of a D4. A count of 0 (or a missing byte) is taken as 1, so no tuplet computation divides by it.
int GetTupletCount(const StreamView& s, Pos p);

// b4 - 0x40 of a D0 or D4; 0 for other codes and when the seek meets EV_END.
int GetStepNudge(const StreamView& s, Pos p);
int SeekStepNudge(const StreamView& s, Pos p);
// ((b2 & 0x3C) >> 2) - 8 of a D0 or D4; 0 for other codes and when the seek meets EV_END.
int GetStemAdjust(const StreamView& s, Pos p);
int SeekStemAdjust(const StreamView& s, Pos p);

// Setters change only the bytes of the step at `p` in `image` (the edit layer records them for
// undo). Each refuses, changing nothing, when the event at `p` is not a step of the code it
// serves or lacks the byte. SetStepNudge and SetStemAdjust serve D0 and D4.
bool SetStepNudge(std::span<uint8_t> image, Pos p, int value);
bool SetStemAdjust(std::span<uint8_t> image, Pos p, int value);

// Lengths outside 1-256 are refused: the field cannot hold them.
bool SetStepLength(std::span<uint8_t> image, Pos p, int length);
bool SetStepCentred(std::span<uint8_t> image, Pos p);
bool ClearStepCentred(std::span<uint8_t> image, Pos p);
bool ResetStepStemAdjust(std::span<uint8_t> image, Pos p);
bool ClearStepNoteValue(std::span<uint8_t> image, Pos p);
bool ResetStepNudge(std::span<uint8_t> image, Pos p);

bool SetTupletStepLength(std::span<uint8_t> image, Pos p, int length);
bool SetTupletStepCentred(std::span<uint8_t> image, Pos p);
bool ClearTupletStepCentred(std::span<uint8_t> image, Pos p);
bool ResetTupletStepStemAdjust(std::span<uint8_t> image, Pos p);
bool ClearTupletStepNoteValue(std::span<uint8_t> image, Pos p);
bool ResetTupletStepNudge(std::span<uint8_t> image, Pos p);

}  // namespace melodar::doc
