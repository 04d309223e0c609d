// The ornament engine: the notes of the column after an EV_NOTE_ORNAMENT played as an arpeggio,
// a glissando, a tremolo or an ornament figure (mordents, turns, trills). The player's builder
// and the library's export both perform ornaments through it; each supplies its own keys,
// velocities and note output through an OrnamentVoice.
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/section.h"

namespace melodar::playback {

using doc::Pos;

inline constexpr uint16_t kNoOrnament = 0xFFFF;

// The ornament a part remembers until the notes of its column arrive.
struct PendingOrnament {
  uint16_t value = kNoOrnament;  // byte 1 | byte 2 << 8 of the EV_NOTE_ORNAMENT
  Pos position = 0;              // the event
  uint32_t tick = 0;             // the part's tick at the event

  bool Pending() const { return value != kNoOrnament; }
  void Clear() { value = kNoOrnament; }
};

// An EV_NOTE_ORNAMENT at `p` met at `tick`; a shown-only one (byte 1 bit 0x40) changes nothing.
void TakeOrnamentEvent(PendingOrnament& ornament, const doc::StreamView& s, Pos p, uint32_t tick);

// What the engine needs of the part that plays the ornament.
class OrnamentVoice {
 public:
  virtual ~OrnamentVoice() = default;
  // The key the note event at `p` sounds on this part: pitched, percussion or fret key.
  virtual std::optional<uint8_t> NoteKey(const doc::StreamView& s, Pos p) = 0;
  // The pitched key of a staff step on a partner layer; accidental 0: the one in force.
  virtual std::optional<uint8_t> StepKey(int step, int layer, uint8_t accidental) = 0;
  // The velocity the note event at `p` sounds with.
  virtual uint8_t Velocity(const doc::StreamView& s, Pos p) = 0;
  // One note-on / note-off pair; the voice leaves it out while its part is silent.
  virtual void Sound(uint32_t on, uint32_t off, uint8_t key, uint8_t velocity) = 0;
  // The note at `p` as a plain note, by the part's gate.
  virtual void PlayPlain(const doc::StreamView& s, Pos p) = 0;
};

struct OrnamentRules {
  // The two-note tremolo takes any sum of the two steps' lengths rather than the listed ones.
  bool any_two_note_tremolo_length = false;
};

// Called for a note without tie bits while an ornament is pending; `now` is the part's tick. A
// note outside the ornament's column (or columns), or one the ornament's condition does not
// hold for, clears the ornament and plays plainly. A cue note sounds nothing here either.
void PlayOrnamentNote(OrnamentVoice& voice, PendingOrnament& ornament, uint32_t now, const doc::StreamView& s, Pos p,
                      const OrnamentRules& rules = {});

}  // namespace melodar::playback
