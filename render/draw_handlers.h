// The draw handlers of the event codes this renderer draws; every other slot draws nothing.
#pragma once

#include "core/doc/format.h"
#include "render/draw_pass.h"

namespace melodar::render {

void DrawNothing(DrawPass& pass, doc::Pos ev);
void DrawClefEvent(DrawPass& pass, doc::Pos ev);
void DrawKeyAccidental(DrawPass& pass, doc::Pos ev);
void DrawTimeSignature(DrawPass& pass, doc::Pos ev);
void DrawBarLine(DrawPass& pass, doc::Pos ev);
void DrawBrace(DrawPass& pass, doc::Pos ev);
void DrawRest(DrawPass& pass, doc::Pos ev);
void DrawTupletRest(DrawPass& pass, doc::Pos ev);
// Notes of a chord column: head, dots, accidental, ledger lines, ties and the tuplet outline.
void DrawNote(DrawPass& pass, doc::Pos ev);
void DrawPercNote(DrawPass& pass, doc::Pos ev);
void DrawTupletNote(DrawPass& pass, doc::Pos ev);
void DrawTupletPercNote(DrawPass& pass, doc::Pos ev);
// The column steps: restart the staff lines and end the first column of the system.
void DrawStepEvent(DrawPass& pass, doc::Pos ev);
void DrawTupletStep(DrawPass& pass, doc::Pos ev);
// The bracket and number of the tuplet group it closes.
void DrawTupletEnd(DrawPass& pass, doc::Pos ev);

}  // namespace melodar::render
