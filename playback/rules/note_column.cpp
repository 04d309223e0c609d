/*
 * Finds the next step in a score stream together with its lengths, and sorts out which note events
 * are cues or playable notes.
 */
#include "playback/rules/note_column.h"

#include <algorithm>

#include "core/doc/format.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"
#include "core/doc/step_ticks.h"

namespace melodar::playback {

using namespace melodar::doc;

ColumnStepInfo NextColumnStep(const StreamView& s, Pos p) {
  const auto step = SeekAnyStep(s, p);
  if (!step) return {};
  ColumnStepInfo c;
  c.step = *step;
  c.found = true;
  c.tuplet = s.At(*step) == EV_TUPLET_STEP;
  c.nominal = GetAnyStepLength(s, *step).value_or(0);
  // A negative length becomes 0 before the cast, which would otherwise turn it into a huge
  // unsigned tick count.
  c.ticks = static_cast<uint32_t>(std::max<int64_t>(0, GetStepTicks(s, *step)));
  return c;
}

bool IsCueNote(const StreamView& s, Pos p) { return (EventByte(s, p, 2) & NOTE_CUE) != 0; }

bool IsPlayedNoteCode(uint8_t c) {
  return c == EV_NOTE || c == EV_PERC_NOTE || c == EV_TUPLET_NOTE || c == EV_TUPLET_PERC_NOTE || c == EV_TAB_NOTE ||
         c == EV_TUPLET_TAB_NOTE;
}

}  // namespace melodar::playback
