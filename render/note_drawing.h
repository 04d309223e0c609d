// Routines shared by the note, beam, tie and tuplet drawing of one draw pass.
#pragma once

#include <cstdint>

#include "render/draw_pass.h"

namespace melodar::render {

// Note events that stand in a chord column (C1, C2, C5, C6, C9, CD).
bool IsColumnNoteCode(uint8_t code);
// The staff position code of a note event: 0x100 + step on its own staff, 0x200 + step one row
// up, the bare step one row down; tablature notes 0x100 + line.
int32_t NoteStepCode(const doc::StreamView& s, doc::Pos ev);
// The column's D0 or D4 from `from`, or nothing at the stream end.
std::optional<doc::Pos> ColumnStepOf(const doc::StreamView& s, doc::Pos from);
// The nominal length of a D0 or D4 from its byte 1 alone.
int32_t StepByteLength(const doc::StreamView& s, doc::Pos step);
// Blue for cue notes on the plain screen, black otherwise.
uint8_t NoteColour(const DrawPass& pass, doc::Pos ev);

struct NoteValue {
  int32_t head_kind = 3;  // 0 breve, 1 whole, 2 half, 3 filled
  int32_t dots = 0;
};
NoteValue LookUpNoteValue(int32_t length);
// Flags or beams of a length: 0 for 32 and more, up to 5 for a length of 1.
int32_t FlagCount(int32_t length);

// Ledger lines of a staff position code at x (five-line and one-line staves).
void DrawLedgerLinesAt(DrawPass& pass, int32_t code, int32_t x);

// Runs before each event's handler: follows the measure position and lays out and draws the
// stems, flags and beams of a group when its first note is met.
void BeamPrePass(DrawPass& pass, doc::Pos ev);
// The stem side of the column closed by `step`: the group's when the pre-pass did not see it.
bool ColumnStemDownAt(const DrawPass& pass, doc::Pos step);
// The y of a column's stem end at its stem, for the tuplet outline; nothing when the column is
// not in the group being drawn.
std::optional<int32_t> StemEndY(const DrawPass& pass, doc::Pos step, int32_t x);

void DrawTieStart(DrawPass& pass, doc::Pos ev);
void DrawTieEnd(DrawPass& pass, doc::Pos ev);
void DrawTieCurve(DrawPass& pass, int32_t x0, int32_t w, int32_t y, bool below);

void TrackTupletMember(DrawPass& pass, doc::Pos ev);

}  // namespace melodar::render
