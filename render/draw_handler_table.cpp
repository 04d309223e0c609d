/*
 * Maps an event code to the routine that draws it. Codes from 0x80 to 0xFF take slots 0 to 127, so
 * code 0x85 is served by slot 5, and the draw pass calls the slot's routine with itself and the
 * event position.
 */
#include "render/draw_handlers.h"
#include "render/marks.h"

namespace melodar::render {

namespace {

constexpr std::array<DrawHandler, 128> BuildTable() {
  std::array<DrawHandler, 128> t{};
  // The fill comes first, so a code without its own line below still has a callable routine. The
  // caller does not test for null, and an empty slot would crash it.
  for (auto& h : t) h = DrawNothing;
  t[doc::EV_BRACE - 0x80] = DrawBrace;
  t[doc::EV_CLEF - 0x80] = DrawClefEvent;
  t[doc::EV_KEY_ACCIDENTAL - 0x80] = DrawKeyAccidental;
  t[doc::EV_TIME_SIGNATURE - 0x80] = DrawTimeSignature;
  t[doc::EV_BAR_LINE - 0x80] = DrawBarLine;
  t[doc::EV_REST - 0x80] = DrawRest;
  t[doc::EV_TUPLET_REST - 0x80] = DrawTupletRest;
  t[doc::EV_NOTE - 0x80] = DrawNote;
  t[doc::EV_PERC_NOTE - 0x80] = DrawPercNote;
  t[doc::EV_TUPLET_NOTE - 0x80] = DrawTupletNote;
  t[doc::EV_TUPLET_PERC_NOTE - 0x80] = DrawTupletPercNote;
  t[doc::EV_STEP - 0x80] = DrawStepEvent;
  t[doc::EV_TUPLET_STEP - 0x80] = DrawTupletStep;
  t[doc::EV_TUPLET_END - 0x80] = DrawTupletEnd;
  t[doc::EV_REHEARSAL_MARK - 0x80] = DrawRehearsalMark;
  t[doc::EV_TEXT_MARK - 0x80] = DrawTextMark;
  t[doc::EV_FREE_TEXT - 0x80] = DrawFreeText;
  t[doc::EV_SPACE - 0x80] = DrawSpace;
  t[doc::EV_MEASURE_WIDTH - 0x80] = DrawMeasureWidthMark;
  t[doc::EV_TEMPO - 0x80] = DrawTempo;
  t[doc::EV_NAV_MARK - 0x80] = DrawNavMark;
  t[doc::EV_REPEAT_CONTROL - 0x80] = DrawRepeatControl;
  t[doc::EV_PEDAL - 0x80] = DrawPedal;
  t[doc::EV_DYNAMIC - 0x80] = DrawDynamic;
  t[doc::EV_OCTAVE_SHIFT - 0x80] = DrawOctaveShift;
  t[doc::EV_ARTICULATION - 0x80] = DrawArticulation;
  t[doc::EV_HAIRPIN - 0x80] = DrawHairpin;
  t[doc::EV_SLUR - 0x80] = DrawSlur;
  t[doc::EV_GRACE_NOTE - 0x80] = DrawGraceNote;
  t[doc::EV_NOTE_ORNAMENT - 0x80] = DrawOrnament;
  t[doc::EV_TAB_NOTE - 0x80] = DrawTabNote;
  t[doc::EV_TUPLET_TAB_NOTE - 0x80] = DrawTupletTabNote;
  // Stems and beams come from the pre-pass, not from a slot.
  return t;
}

}  // namespace

// The header's extern declaration gives this const table external linkage; without it the name
// would be local to this file.
const std::array<DrawHandler, 128> kDrawHandlerTable = BuildTable();

}  // namespace melodar::render
