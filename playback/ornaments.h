// The ornament engine: the notes of the column after an EV_NOTE_ORNAMENT played as an arpeggio,
// a glissando, a tremolo or an ornament figure (mordents, turns, trills).
#pragma once

#include "core/doc/section.h"
#include "playback/perf_context.h"

namespace melodar::playback {

// Called for a note without tie bits while an ornament is pending on the part. A note outside
// the ornament's column (or columns), or one the ornament's condition does not hold for, clears
// the ornament and plays plainly.
void PlayOrnamentNote(PerfContext& ctx, PartPlayState& part, const doc::StreamView& s, Pos p);

}  // namespace melodar::playback
