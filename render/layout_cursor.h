// The layout walk over one staff stream: pen x, system breaks and the running clef, key and
// time. Nothing of the layout is stored; every pass walks the stream from its start.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/section.h"
#include "render/view_state.h"

namespace melodar::render {

inline constexpr uint8_t kNone8 = 0xFF;
inline constexpr uint16_t kNoBrace = 0xFFFF;

struct LayoutCursor {
  int32_t pen_x = 0;
  int32_t time_position = 0;
  int32_t fixed_width = 0;
  int32_t system_index = 0;
  int32_t system_start_x = 0;
  int32_t measure_count = 0;
  int32_t break_measure = 0;
  uint8_t system_start_pending = 1;
  uint8_t in_system_header = 0;
  uint8_t clef = kNone8;
  uint16_t key_signature = 0;   // count | kind << 8
  uint16_t time_signature = 0;  // numerator | denominator << 8
  uint16_t brace_span = kNoBrace;
  uint8_t opening_bar_kind = kNone8;
  uint8_t pending_repeat_start = kNone8;
  std::optional<doc::Pos> meter_record;
  uint8_t nav_marks_hidden = 0;
  uint8_t stem_mode = 0;
  uint8_t beam_break_pending = 0;
  uint8_t default_beat_grouping = 0;
  std::array<uint8_t, 5> span_flags{};
};

// Fixed widths of the layout, in score units.
inline constexpr int32_t kHeaderColumnWidth = 24000;  // part number, opening bar, clef, time
inline constexpr int32_t kKeyAccidentalWidth = 8000;
inline constexpr int32_t kBarLineWidth = 24000;

// The columns of a system header, in their order.
enum class HeaderStep : uint8_t { PartNumber, OpeningBar, Clef, Key, Time };

// Everything a walk carries from one event to the next, to resume it later.
struct LayoutWalkState {
  LayoutCursor cursor{};
  doc::Pos tuplet_end = 0;
  uint32_t tuplet_remaining = 0;
  int32_t tuplet_span = 0;
};

class LayoutWalk {
 public:
  LayoutWalk(const doc::Document& doc, ViewState& view, const doc::StreamView& stream);

  void Reset();                   // at the start of every pass
  void SystemStart(doc::Pos ev);  // before each event: the start widths of a pending system
  void Advance(doc::Pos ev);      // after each event: the width the event adds

  LayoutCursor& cursor() { return c_; }
  const LayoutCursor& cursor() const { return c_; }
  LayoutWalkState Save() const { return {c_, tuplet_end_, tuplet_remaining_, tuplet_span_}; }
  void Restore(const LayoutWalkState& s) {
    c_ = s.cursor;
    tuplet_end_ = s.tuplet_end;
    tuplet_remaining_ = s.tuplet_remaining;
    tuplet_span_ = s.tuplet_span;
  }
  const doc::StreamView& stream() const { return s_; }
  const doc::Document& document() const { return doc_; }
  ViewState& view() { return v_; }
  const ViewState& view() const { return v_; }

  // Looking forward from `from` (included): a note or rest (0xC0-0xCF) is met before `code`
  // and before the stream end.
  bool NoteOrRestBefore(doc::Pos from, uint8_t code) const;
  // The first event of `code` met before any note or rest and before the stream end.
  std::optional<doc::Pos> FindBeforeNote(doc::Pos from, uint8_t code) const;

  // Time units of a step event (D0, D4; D2 and others 0).
  int32_t StepEventTimeUnits(doc::Pos ev) const;
  int32_t TupletStepTimeUnits(doc::Pos ev) const;
  // Pixels a length of `note_lengths` covers at the current time position and justification.
  int32_t StepWidthAt(int32_t note_lengths) const;
  // The width a space, full clef, key accidental, time signature or bar line adds; 0 for others.
  int32_t SlotWidth(doc::Pos ev) const;
  // True in paged mode when the counted bar being handled ends the system.
  bool AtSystemEndBar() const;

  // The widths of the header columns from `from` on, as at a system start; clears the header
  // flag when no column stopped it.
  void AddHeaderColumns(doc::Pos ev, HeaderStep from);

 private:
  void AddFixed(int32_t pixels);
  void AddUnits(int32_t units);
  void LayoutBarLine(doc::Pos ev);
  void SelectMeterRecord(uint8_t numerator, uint8_t denominator);
  int32_t CachedTupletTimeUnits(doc::Pos ev);

  const doc::Document& doc_;
  ViewState& v_;
  doc::StreamView s_;
  LayoutCursor c_{};
  // The tuplet group being walked: its closing D2 and the nominal length still to come.
  doc::Pos tuplet_end_ = 0;
  uint32_t tuplet_remaining_ = 0;
  int32_t tuplet_span_ = 0;
};

// Step and tuplet lengths (NoteLength units) of D0 / D4 / D2 events.
int32_t StepLength(const doc::StreamView& s, doc::Pos ev);
// ceil(span / n) rounded up to a power-of-two bucket, times n; 0 when n is 0.
int32_t TupletNominalSpan(int32_t span, int32_t n);
// The tuplet member's real length in note lengths (D4), and whether a closing D2 was found.
struct TupletPlacement {
  bool ok = false;
  uint32_t start = 0, end = 0;  // in units of the given span
};
TupletPlacement PlaceTupletMember(const doc::StreamView& s, doc::Pos ev, uint64_t span_units);
uint32_t TupletStepNoteLengths(const doc::StreamView& s, doc::Pos ev);

}  // namespace melodar::render
