// The note column a score event stands in: its closing step and the note codes that sound.
#pragma once

#include <cstdint>

#include "core/doc/section.h"

namespace melodar::playback {

using doc::Pos;

// The step that ends the column holding `p` (D0 or D4) and its length in ticks; 0 at EV_END.
struct ColumnStepInfo {
  Pos step = 0;
  uint32_t ticks = 0;
  int nominal = 0;  // NoteLength of the step (nominal length for D4)
  bool found = false;
  bool tuplet = false;
};
ColumnStepInfo NextColumnStep(const doc::StreamView& s, Pos p);

bool IsCueNote(const doc::StreamView& s, Pos p);
bool IsPlayedNoteCode(uint8_t code);  // C1, C2, C5, C6, C9, CD

}  // namespace melodar::playback
