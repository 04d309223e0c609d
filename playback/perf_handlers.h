// The performance event handlers: every score event of code 0xA0-0xFF that a part meets while
// the builder steps it goes through PerformanceHandlerTable. They keep the part's pitch context
// and expression state and emit its notes, pedals and tempo marks.
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/section.h"
#include "playback/perf_context.h"
#include "playback/rules/note_column.h"

namespace melodar::playback {

// Codes below 0xA0 are ignored. A handler that wants execution to continue exactly at the
// position it left sets ctx.position_moved; a jump that only moves the position has the
// event at its landing place stepped over.
void DispatchPerformanceEvent(PerfContext& ctx, PartPlayState& part, const doc::StreamView& s, Pos p);

// Helpers of the note handlers.

// The key of a written pitch on the part (accidental 0: the one in force), through the
// percussion key map on a five-line percussion staff when `percussion_row` is given.
std::optional<uint8_t> PitchedKey(const PerfContext& ctx, const PartPlayState& part, int step, int layer,
                                  uint8_t accidental);
// The key the note event at `p` plays on this part: pitched, percussion or fret key.
std::optional<uint8_t> NoteKey(const PerfContext& ctx, const PartPlayState& part, const doc::StreamView& s, Pos p);
// Base velocity, scaled by the column's dynamic.
uint8_t PlayVelocity(const PartPlayState& part);
bool IsPercussionStaff(const PartPlayState& part);


// A note-on / note-off pair of an active part, for a note that is not cue.
void EmitNote(PerfContext& ctx, const PartPlayState& part, uint32_t on, uint32_t off, uint8_t key, uint8_t velocity);
// The note handled as a plain note: note-on then note-off by the part's gate.
void PlayPlainNote(PerfContext& ctx, PartPlayState& part, const doc::StreamView& s, Pos p);

}  // namespace melodar::playback
