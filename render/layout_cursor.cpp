/*
 * Turns a stream of staff events into horizontal pixel positions. After Reset, SystemStart has to
 * run before an event and Advance after it; both update one cursor holding the pen, the counters
 * and the running clef, key and time. Symbols and margins add fixed widths, while step events move
 * the pen by the justified difference between two time positions. A system header is added column
 * by column: it halts at a column whose own event lies ahead, and Advance resumes it once that
 * event has added its width. The walk also writes measure_justification into the view it was
 * given, so walks over one view share that value.
 */
#include "render/layout_cursor.h"

#include "core/doc/header_blocks.h"
#include "core/doc/score_stream.h"
#include "render/units.h"

namespace melodar::render {

using doc::Pos;

namespace {

bool IsNoteOrRestCode(uint8_t c) { return c >= 0xC0 && c <= 0xCF; }

}  // namespace

int32_t StepLength(const doc::StreamView& s, Pos ev) {
  const uint8_t b1 = doc::EventByte(s, ev, 1);
  const uint8_t b2 = doc::EventByte(s, ev, 2);
  // Seven bits come from the first byte and the eighth from bit 0 of the second. Adding one gives
  // a range of 1 to 256, so a step cannot have length 0: bytes 0x3F and 0 give 64.
  return (((b2 & 1) << 7) | (b1 & 0x7F)) + 1;
}

// For span 64 and n = 3, q is 22, the bucket is 32 and the result is 96: three nominal lengths of
// 32 squeezed into 64. Quotients above 64 stay in the 64 bucket. The 0 for a count of 0 makes
// Place report failure instead of dividing by it.
int32_t TupletNominalSpan(int32_t span, int32_t n) {
  if (n <= 0) return 0;
  const int32_t q = (span + n - 1) / n;
  int32_t bucket = 2;
  if (q >= 33) bucket = 64;
  else if (q >= 17) bucket = 32;
  else if (q >= 9) bucket = 16;
  else if (q >= 5) bucket = 8;
  else if (q >= 3) bucket = 4;
  return n * bucket;
}

namespace {

// S (this member and every later member up to the closing D2) and the D2's span.
struct TupletGroupScan {
  bool closed = false;
  uint32_t remaining = 0;
  int32_t span = 0;
  Pos end = 0;
};

// The sum starts at `ev` itself, so `remaining` tells how far the member is from the group's end
// without looking back. If the stream ends before a D2, closed stays false and the sum must not be
// used.
TupletGroupScan ScanTupletGroup(const doc::StreamView& s, Pos ev) {
  TupletGroupScan g;
  for (Pos p = ev; s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    const uint8_t c = s.At(p);
    if (c == doc::EV_TUPLET_STEP) g.remaining += static_cast<uint32_t>(StepLength(s, p));
    if (c == doc::EV_TUPLET_END) {
      g.closed = true;
      g.span = StepLength(s, p);
      g.end = p;
      return g;
    }
  }
  return g;
}

// Maps a member's nominal position onto the real span. In a triplet with span 64 and nominal total
// 96, the members start at 0, 32 and 64 and are placed at 0-21, 21-42 and 42-64. Start and end are
// rounded from the group's start, so neighbours share an edge and the lengths 21, 21 and 22 add up
// to exactly 64.
TupletPlacement Place(uint32_t remaining, int32_t span, int32_t count, int32_t own, uint64_t span_units) {
  TupletPlacement t;
  const int32_t n_total = TupletNominalSpan(span, count);
  if (n_total <= 0) return t;
  const uint32_t elapsed = static_cast<uint32_t>(n_total) - remaining;  // unsigned, as stored groups may overfill
  t.ok = true;
  t.start = static_cast<uint32_t>(uint64_t{elapsed} * span_units / static_cast<uint32_t>(n_total));
  t.end = static_cast<uint32_t>(uint64_t{elapsed + static_cast<uint32_t>(own)} * span_units /
                                static_cast<uint32_t>(n_total));
  return t;
}

}  // namespace

TupletPlacement PlaceTupletMember(const doc::StreamView& s, Pos ev, uint64_t span_units) {
  const TupletGroupScan g = ScanTupletGroup(s, ev);
  if (!g.closed) return {};
  // span_units is the size of one note length; multiplying it by the D2's span gives the size of
  // the whole group.
  return Place(g.remaining, g.span, doc::EventByte(s, ev, 5), StepLength(s, ev), span_units * static_cast<uint64_t>(g.span));
}

uint32_t TupletStepNoteLengths(const doc::StreamView& s, Pos ev) {
  const TupletPlacement t = PlaceTupletMember(s, ev, 1);
  if (!t.ok) return static_cast<uint32_t>(StepLength(s, ev));
  return t.end - t.start;
}

LayoutWalk::LayoutWalk(const doc::Document& doc, ViewState& view, const doc::StreamView& stream)
    : doc_(doc), v_(view), s_(stream) {}

void LayoutWalk::Reset() {
  c_ = LayoutCursor{};
  // The raw signature and the meter record must describe the same meter, so both are set to 4/4
  // here.
  c_.time_signature = 4 | 4 << 8;
  SelectMeterRecord(4, 4);
  v_.measure_justification = v_.system_justification;
  if (v_.Paged()) c_.break_measure = static_cast<int32_t>(v_.measures_per_system);
  // An end of 0 lies at or before any event, so the next tuplet member starts a fresh scan.
  tuplet_end_ = 0;
  tuplet_remaining_ = 0;
}

// Keeps fixed_width in step with the pen. Step events move pen_x alone, so fixed_width holds just
// the part of the width that does not come from time.
void LayoutWalk::AddFixed(int32_t pixels) {
  c_.pen_x = Wrap32(int64_t{c_.pen_x} + pixels);
  c_.fixed_width = Wrap32(int64_t{c_.fixed_width} + pixels);
}

void LayoutWalk::AddUnits(int32_t units) { AddFixed(UnitsToPixels(v_, units)); }

bool LayoutWalk::NoteOrRestBefore(Pos from, uint8_t code) const {
  for (Pos p = from;; p = doc::SkipEvent(s_, p)) {
    const uint8_t c = s_.At(p);
    if (IsNoteOrRestCode(c)) return true;
    if (c == code || c == doc::EV_END) return false;
  }
}

std::optional<Pos> LayoutWalk::FindBeforeNote(Pos from, uint8_t code) const {
  for (Pos p = from;; p = doc::SkipEvent(s_, p)) {
    const uint8_t c = s_.At(p);
    if (IsNoteOrRestCode(c) || c == doc::EV_END) return std::nullopt;
    if (c == code) return p;
  }
}

// If a shown column's event lies ahead, the function returns with in_system_header still set, and
// that event's handler calls back in at the next column. Otherwise the column's width is added
// here, for the running symbol, and the code falls through. Taking a width both here and in the
// event's handler would count it twice.
void LayoutWalk::AddHeaderColumns(Pos ev, HeaderStep from) {
  const ViewState& v = v_;
  switch (from) {
    case HeaderStep::PartNumber:
      if (v.show_part_number) {
        if (!NoteOrRestBefore(ev, doc::EV_END)) return;
        AddUnits(kHeaderColumnWidth);
      }
      [[fallthrough]];
    case HeaderStep::OpeningBar:
      if (v.show_opening_bar) {
        if (!NoteOrRestBefore(ev, doc::EV_BAR_LINE)) return;
        if (c_.pending_repeat_start != kNone8 || c_.opening_bar_kind != kNone8) {
          c_.pending_repeat_start = kNone8;
          AddUnits(kHeaderColumnWidth);
        }
      }
      [[fallthrough]];
    case HeaderStep::Clef:
      if (v.show_clef) {
        const auto clef = FindBeforeNote(ev, doc::EV_CLEF);
        // A clef of kind 8 or more adds no width in Advance, so it does not halt the header.
        if (clef && doc::EventByte(s_, *clef, 1) < 8) return;
        if (!v.PageLayout() || c_.clef != kNone8) AddUnits(kHeaderColumnWidth);
      }
      [[fallthrough]];
    case HeaderStep::Key:
      if (v.show_key) {
        if (FindBeforeNote(ev, doc::EV_KEY_SIGNATURE)) return;
        const uint8_t count = static_cast<uint8_t>(c_.key_signature & 0xFF);
        // The byte packs two counts: 0x13 gives 3 + 2 = 5 accidentals. The width is converted to
        // pixels before multiplying, so the total equals that of five separate key accidental
        // events.
        const int32_t n = (count & 7) + ((count >> 3) & 0x0F);
        AddFixed(Wrap32(int64_t{UnitsToPixels(v_, kKeyAccidentalWidth)} * n));
      }
      [[fallthrough]];
    case HeaderStep::Time:
      if (v.show_time) {
        if (FindBeforeNote(ev, doc::EV_TIME_SIGNATURE)) return;
        AddUnits(kHeaderColumnWidth);
      }
      c_.in_system_header = 0;
  }
}

void LayoutWalk::SystemStart(Pos ev) {
  if (!c_.system_start_pending) return;
  // Cleared first so that the following events do not add the margin again. The header flag is set
  // before the columns are added because AddHeaderColumns may clear it.
  c_.system_start_pending = 0;
  c_.in_system_header = 1;
  AddFixed(Wrap32(int64_t{MarginUnitsToPixels(v_, v_.left_indent)} + v_.page.outer_gap_x + v_.page.unprintable_left));
  AddHeaderColumns(ev, HeaderStep::PartNumber);
}

void LayoutWalk::SelectMeterRecord(uint8_t a, uint8_t b) {
  int num = a, den = b;
  // The record lookup gets a replacement meter for special values: 1/16 when either byte is above
  // 16, and for numerator 0 either 4/4 (b = 1) or 2/2. The cursor's time_signature keeps the raw
  // bytes.
  if (a >= 0x11 || b >= 0x11) {
    num = 1;
    den = 16;
  } else if (a == 0) {
    num = (b == 1) ? 4 : 2;
    den = num;
  }
  c_.meter_record = doc::GetMeterRecord(doc_, den, num);
}

bool LayoutWalk::AtSystemEndBar() const {
  // Tested before the bar is counted: with 4 measures per system, the fourth bar arrives while
  // measure_count is still 3.
  return v_.Paged() && c_.measure_count == c_.break_measure - 1;
}

void LayoutWalk::LayoutBarLine(Pos ev) {
  const uint8_t b1 = doc::EventByte(s_, ev, 1);
  const uint8_t b2 = doc::EventByte(s_, ev, 2, 0x80);
  // A measure width setting lasts until the next bar line; here the system's own factor takes over
  // again.
  v_.measure_justification = v_.system_justification;
  c_.pending_repeat_start = kNone8;
  c_.time_position = 0;
  c_.default_beat_grouping = 0;
  AddUnits(kBarLineWidth);
  // A set bit 0 moves the break to this bar, so AtSystemEndBar holds at once if the bar is a
  // counted one. Later breaks are then counted from here.
  if (v_.Paged() && b2 < 0x80 && (b2 & 1)) c_.break_measure = c_.measure_count + 1;
  const uint8_t kind = b1 & 0xFC;
  if (kind < 0x40) {
    // Opening bars are not counted as measures. Their kind is remembered so that later headers
    // reserve the bar column.
    c_.opening_bar_kind = b1;
    if (c_.in_system_header) AddHeaderColumns(ev, HeaderStep::Clef);
    return;
  }
  switch (kind) {
    case 0x5C:
      if (c_.in_system_header) AddHeaderColumns(ev, HeaderStep::Clef);
      return;
    case 0x6C: case 0x70: case 0x74: case 0x78: case 0x7C:
      return;
    case 0x58: case 0x68:
      // Keeps the low two bits: 0x59 becomes 0x5D. If a new system follows, its header reserves
      // the bar column for it.
      c_.pending_repeat_start = static_cast<uint8_t>(0x5C + (b1 & 3));
      break;
    default:
      break;
  }
  // A counted bar line.
  if (AtSystemEndBar() && s_.At(doc::SkipEvent(s_, ev)) != doc::EV_END) {
    // A bar with nothing after it opens no new system; EV_END then adds the right margin instead.
    // The margin has to come before system_start_x is taken, so that it belongs to the system
    // being closed.
    AddFixed(Wrap32(int64_t{MarginUnitsToPixels(v_, v_.right_indent)} + v_.page.unprintable_right));
    c_.break_measure = Wrap32(int64_t{c_.break_measure} + v_.measures_per_system);
    c_.system_index += 1;
    c_.system_start_x = c_.pen_x;
    c_.system_start_pending = 1;
  }
  c_.measure_count += 1;
}

int32_t LayoutWalk::TupletStepTimeUnits(Pos ev) const {
  const int32_t own = StepLength(s_, ev);
  const uint64_t zoom2 = 2 * static_cast<uint64_t>(static_cast<uint32_t>(v_.zoom));
  // Placing the member in zoomed units keeps rounding fine. At zoom 100, a triplet of span 64
  // covers 12800 units, split into 4266, 4267 and 4267.
  const TupletPlacement t = PlaceTupletMember(s_, ev, zoom2);
  if (!t.ok) return Wrap32(int64_t{2} * own * v_.zoom);
  return static_cast<int32_t>(t.end - t.start);
}

int32_t LayoutWalk::StepEventTimeUnits(Pos ev) const {
  switch (s_.At(ev)) {
    case doc::EV_STEP:
      return Wrap32(int64_t{2} * StepLength(s_, ev) * v_.zoom);
    case doc::EV_TUPLET_STEP:
      return TupletStepTimeUnits(ev);
    default:
      return 0;
  }
}

int32_t LayoutWalk::StepWidthAt(int32_t note_lengths) const {
  const int32_t w = Wrap32(int64_t{2} * note_lengths * v_.zoom);
  // Takes the difference of two justified positions, as Advance does, so that rounding agrees with
  // the pen's real movement.
  return Wrap32(int64_t{JustifyX(v_, Wrap32(int64_t{c_.time_position} + w))} - JustifyX(v_, c_.time_position));
}

// These widths must stay equal to those Advance adds for the same events.
int32_t LayoutWalk::SlotWidth(Pos ev) const {
  switch (s_.At(ev)) {
    case doc::EV_SPACE:
      return NudgeToPixels(v_, doc::EventByte(s_, ev, 2) + 1);
    case doc::EV_CLEF:
      return doc::EventByte(s_, ev, 1) < 8 ? UnitsToPixels(v_, kHeaderColumnWidth) : 0;
    case doc::EV_KEY_ACCIDENTAL:
      return UnitsToPixels(v_, kKeyAccidentalWidth);
    case doc::EV_TIME_SIGNATURE:
      return UnitsToPixels(v_, kHeaderColumnWidth);
    case doc::EV_BAR_LINE:
      return UnitsToPixels(v_, kBarLineWidth);
    default:
      return 0;
  }
}

void LayoutWalk::Advance(Pos ev) {
  const uint8_t code = s_.At(ev);
  switch (code) {
    case doc::EV_LAYOUT_SETTING: {
      const uint8_t kind = doc::EventByte(s_, ev, 1);
      const uint8_t value = doc::EventByte(s_, ev, 2);
      if (kind == 1) c_.nav_marks_hidden = value;
      else if (kind == 3) c_.stem_mode = value;
      else if (kind == 4 && value == 1) c_.beam_break_pending = 1;
      else if (kind == 4 && value == 2) c_.default_beat_grouping = 1;
      break;
    }
    case doc::EV_SPACE:
      AddFixed(NudgeToPixels(v_, doc::EventByte(s_, ev, 2) + 1));
      break;
    case doc::EV_STEM_MODE:
      c_.stem_mode = doc::EventByte(s_, ev, 1);
      break;
    case doc::EV_BRACE:
      c_.brace_span = static_cast<uint16_t>(doc::EventByte(s_, ev, 1) | doc::EventByte(s_, ev, 2) << 8);
      break;
    case doc::EV_MEASURE_WIDTH: {
      const int32_t factor = doc::EventByte(s_, ev, 1) | doc::EventByte(s_, ev, 2) << 7;
      // The factor is in thousandths: bytes 0x74 and 3 give 116 + 384 = 500, half the system's
      // justification.
      v_.measure_justification = MulDiv(factor, v_.system_justification, 1000);
      break;
    }
    case doc::EV_CLEF: {
      const uint8_t kind = doc::EventByte(s_, ev, 1);
      // A clef of kind 8 or more still becomes the running clef, so kind 10 sets clef 2 without
      // taking any width.
      c_.clef = kind & 7;
      if (kind < 8) {
        AddUnits(kHeaderColumnWidth);
        if (c_.in_system_header) AddHeaderColumns(ev, HeaderStep::Key);
      }
      break;
    }
    case doc::EV_KEY_ACCIDENTAL:
      AddUnits(kKeyAccidentalWidth);
      // The search starts after `ev`, because `ev` itself would match.
      if (c_.in_system_header && v_.show_key &&
          !FindBeforeNote(doc::SkipEvent(s_, ev), doc::EV_KEY_ACCIDENTAL)) {
        // The last accidental of the signature: the time column follows.
        AddHeaderColumns(ev, HeaderStep::Time);
      }
      break;
    case doc::EV_TIME_SIGNATURE: {
      const uint8_t a = doc::EventByte(s_, ev, 1);
      const uint8_t b = doc::EventByte(s_, ev, 2);
      c_.time_signature = static_cast<uint16_t>(a | b << 8);
      SelectMeterRecord(a, b);
      AddUnits(kHeaderColumnWidth);
      c_.in_system_header = 0;
      break;
    }
    case doc::EV_BAR_LINE:
      LayoutBarLine(ev);
      break;
    case doc::EV_KEY_SIGNATURE: {
      const uint8_t count = doc::EventByte(s_, ev, 1);
      const uint8_t kind = doc::EventByte(s_, ev, 2);
      c_.key_signature = (kind == 0 || kind == 3) ? 0 : static_cast<uint16_t>(count | kind << 8);
      break;
    }
    case doc::EV_STEP:
    case doc::EV_TUPLET_STEP: {
      // The cached version uses up part of the group's remaining length, so it must run once per
      // member and in stream order.
      const int32_t w = code == doc::EV_STEP ? StepEventTimeUnits(ev) : CachedTupletTimeUnits(ev);
      const int32_t t1 = Wrap32(int64_t{c_.time_position} + w);
      c_.pen_x = Wrap32(int64_t{c_.pen_x} + JustifyX(v_, t1) - JustifyX(v_, c_.time_position));
      c_.time_position = t1;
      c_.beam_break_pending = 0;
      c_.span_flags[0] = 0;
      break;
    }
    case doc::EV_END:
      AddFixed(Wrap32(int64_t{MarginUnitsToPixels(v_, v_.right_indent)} + v_.page.unprintable_right));
      break;
    default:
      break;
  }
}

// The walk meets the members of a group in order, so one scan per group serves them all.
int32_t LayoutWalk::CachedTupletTimeUnits(Pos ev) {
  const int32_t own = StepLength(s_, ev);
  // At or past the last known D2 a new group begins. An unclosed group leaves the end at 0, so its
  // next member scans again and also falls back to its written length.
  if (ev >= tuplet_end_) {
    const auto g = ScanTupletGroup(s_, ev);
    if (!g.closed) {
      tuplet_end_ = 0;
      return Wrap32(int64_t{2} * own * v_.zoom);
    }
    tuplet_end_ = g.end;
    tuplet_remaining_ = g.remaining;
    tuplet_span_ = g.span;
  }
  const uint64_t span_units = 2 * uint64_t{static_cast<uint32_t>(v_.zoom)} * static_cast<uint64_t>(tuplet_span_);
  const TupletPlacement t = Place(tuplet_remaining_, tuplet_span_, doc::EventByte(s_, ev, 5), own, span_units);
  // Subtracted after placing, because the remaining length has to include the member being placed.
  tuplet_remaining_ -= static_cast<uint32_t>(own);
  if (!t.ok) return Wrap32(int64_t{2} * own * v_.zoom);
  return static_cast<int32_t>(t.end - t.start);
}

}  // namespace melodar::render
