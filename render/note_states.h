// The draw-pass state shared by the note, beam, tie and tuplet handlers: the chord column being
// drawn, the beam group that holds it and the tuplet bracket being followed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/doc/section.h"
#include "render/glyph_table.h"

namespace melodar::render {

// One note event of a chord column.
struct ColumnNote {
  doc::Pos pos = 0;
  uint8_t code = 0;   // event code
  int32_t step = 0;   // staff position code
  uint8_t flags = 0;  // byte 2
  uint8_t attr = 0;   // byte 3
  bool alt_set() const { return (attr & 0x10) != 0; }
};

// The most notes of one column taken into account; further notes are still drawn, alone.
inline constexpr size_t kMaxColumnNotes = 64;

struct NoteColumnState {
  bool analysed = false;  // ColumnAnalysed
  doc::Pos first_note = 0;
  doc::Pos step = 0;  // the column's D0 or D4; 0 when the stream ended first
  uint8_t stem_down = 0;
  uint8_t explicit_value = 0;
  GlyphSlot reference_head = -1;
  int32_t head_kind = 3;
  int32_t dots = 0;
  uint8_t any_displaced = 0;
  uint8_t normal_undisplaced = 0;
  uint8_t normal_displaced = 0;
  int32_t accidental_offset = 0;
  int32_t dot_offset = 0;
  int32_t nudge = 0;  // pixels: the step's x nudge
  std::vector<ColumnNote> notes;
};

// One note column of a beam group.
struct BeamColumn {
  doc::Pos first = 0;      // first note event
  doc::Pos step = 0;       // its D0 or D4
  int32_t length = 0;      // nominal length, (byte 1 & 0x7F) + 1
  int32_t time_x = 0;      // pixels from the group's first column, justified, without nudges
  int32_t nudge = 0;       // pixels
  int32_t measure_pos = 0;  // NoteLength units from the bar line
  int32_t low = 0, high = 0;  // stem codes
  int32_t stem_adjust = 0;
  int32_t explicit_value = 0;  // 0: none, else b3 + 1
  bool stem_down = false;
};

inline constexpr size_t kMaxBeamColumns = 128;

struct BeamGroupState {
  bool active = false;
  bool beamed = false;
  doc::Pos start = 0;
  doc::Pos end = 0;  // the step of the last column
  int32_t measure_pos = 0;
  int32_t beat_begin = 0, beat_end = 256;
  bool stem_down = false;
  int32_t left_code = 0, right_code = 0;
  int32_t left_y = 0, right_y = 0;  // pixels, already moved to the stem ends
  int32_t first_stem_x = 0, last_stem_x = 0;
  int32_t pen_x = 0;  // PenX at the group's first note
  // Set by a two-column tremolo: the group runs to `tremolo_end` whatever the lengths, and
  // the strokes stand in place of the primary beam.
  uint8_t tremolo_mode = 0;
  doc::Pos tremolo_end = 0;
  std::vector<BeamColumn> columns;
  // The beam line's y at x.
  int32_t LineY(int32_t x) const;
  const BeamColumn* Find(doc::Pos step) const;
};

struct TupletBracketState {
  bool started = false;
  bool member_seen = false;
  uint8_t side = 0;  // 0 above, 1 below, 2 no bracket
  int32_t count = 0;
  int32_t first_x = 0, last_x = 0;
  int32_t first_top = 0, pivot_top = 0, pivot_top_dx = 1, last_top = 0;
  int32_t first_bottom = 0, pivot_bottom = 0, pivot_bottom_dx = 1, last_bottom = 0;
  bool last_set = false;
  int32_t nudge_left = 0, nudge_right = 0;  // pixels
};

struct NoteDrawState {
  NoteColumnState column;
  BeamGroupState beam;
  TupletBracketState tuplet;
  // At every staff on a system.
  void Reset() {
    column.analysed = false;
    beam = BeamGroupState{};
    tuplet = TupletBracketState{};
  }
};

}  // namespace melodar::render
