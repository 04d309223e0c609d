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
// The column step: restarts the staff lines; the notes' own drawing is not part of this pass.
void DrawStepEvent(DrawPass& pass, doc::Pos ev);

}  // namespace melodar::render
