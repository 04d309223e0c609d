#include "render/draw_handlers.h"

namespace melodar::render {

namespace {

constexpr std::array<DrawHandler, 128> BuildTable() {
  std::array<DrawHandler, 128> t{};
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
  // Marks, texts and tablature notes draw nothing yet; their layout advance is the walk's, so
  // positions stay right. Stems and beams come from the pre-pass, not from a slot.
  return t;
}

}  // namespace

const std::array<DrawHandler, 128> kDrawHandlerTable = BuildTable();

}  // namespace melodar::render
