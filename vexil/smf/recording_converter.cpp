/*
 * Converts a recording, read through a callback, into one staff's score events or into a timed
 * stream of its other channel messages. Both conversions work out the tick range first, then pull
 * events in time order until it ends, and test for overflow again before returning. The staff
 * conversion reads the input twice: the lookahead gathers note lengths, then the stream is
 * reopened and each note-on finds its length by its ordinal.
 */
#include "vexil/smf/recording_converter.h"

#include <optional>

#include "core/doc/format.h"
#include "vexil/smf/event_lookahead.h"
#include "vexil/smf/note_writer.h"
#include "vexil/smf/section_output.h"
#include "vexil/smf/smf_reader.h"

namespace vexil {

namespace {

using namespace melodar::doc;

constexpr uint32_t kRecordingDivision = 96;

struct Range {
  int64_t measures = 0;
  int64_t end = 0;  // ticks
};

// The range of the conversion; nothing when its last measure lies before its first or no
// measure of the time signature can be written.
std::optional<Range> RangeOf(const RecordingRequest& r) {
  if (r.last_measure < r.first_measure) return std::nullopt;
  if (!IsUsableTimeSignature(r.time_numerator, r.time_denominator)) return std::nullopt;
  Range range;
  range.measures = int64_t{r.last_measure} - r.first_measure + 1;
  // Two measures of 6/8 give 6 * 2 * 96 * 4 / 8 = 576. Event times are compared with this from
  // tick 0, so first_measure is no offset into the input.
  range.end = int64_t{r.time_numerator} * range.measures * 96 * 4 / r.time_denominator;
  return range;
}

bool FromSource(const RecordingRequest& r, const SmfEvent& ev) {
  return ev.channel >= 0 && (r.source_channel > 15 || ev.channel == r.source_channel);
}

std::optional<std::pair<uint8_t, int>> FindInDrumMap(const RecordingRequest& r, uint8_t key) {
  // Rows are searched in order, so a key entered twice resolves to its first place; slot 130 gives
  // index 2 in row 1.
  for (int row = 0; row < 4; ++row)
    for (int i = 0; i < 128; ++i)
      if (r.drum_map[static_cast<size_t>(row) * 128 + static_cast<size_t>(i)] == key)
        return std::make_pair(static_cast<uint8_t>(i), row);
  return std::nullopt;
}

}  // namespace

int32_t ConvertRecordingToNotes(const RecordingRequest& r, std::span<uint8_t> buffer) {
  const auto range = RangeOf(r);
  if (!range || !r.read) return -1;
  SmfReader reader(r.read, 0);
  EventLookahead lookahead;
  if (!lookahead.Build(reader, true, r.input_length)) return -1;

  SectionOutput out(buffer);
  NoteWriter w(out);
  w.Init(kRecordingDivision, r.clef, r.quantize, r.no_perf, r.flats);
  w.WriteBarLine(0x00);
  w.WriteClef(r.clef);
  w.WriteKeySignature(r.key_kind, r.key_count, r.drum);
  w.WriteTimeSignature(r.time_numerator, r.time_denominator);
  // A range inside the part opens with nothing; the settings stay in force.
  if (r.first_measure != 0) w.DiscardOutput();

  reader.OpenStream(r.input_length);
  LookaheadCursor cursor;
  SmfEvent ev;
  while (!out.error() && w.measure_count() < range->measures) {
    const auto next = reader.NextTime();
    if (!next || *next >= range->end) break;
    if (!reader.Next(ev)) break;
    // Each event read must be counted, even one skipped below, or later ordinals would no longer
    // match the lookahead's.
    const uint32_t ordinal = cursor.Count(ev);
    w.AdvanceGrid(ev.time, true, 0);
    if (!ev.meta && ev.kind == 0xFC) break;
    if (!ev.IsNoteOn() || !FromSource(r, ev)) continue;
    const int64_t length = lookahead.NoteLength(ev.track, ordinal);
    if (!r.drum) {
      w.WriteImportNote(ev.d1, ev.d2, length);
    } else if (const auto found = FindInDrumMap(r, ev.d1)) {
      w.WriteDrumNote(found->first, ev.d2, length, found->second);
    }
  }
  // Carries the grid on to the range end, so silence after the last event or an early stop still
  // takes up its measures.
  w.AdvanceGrid(range->end, true, 0);
  w.FinishStaff();
  out.Put(EV_END);
  return out.error() ? -1 : 0;
}

int32_t ConvertRecordingToEvents(const RecordingRequest& r, std::span<uint8_t> buffer) {
  const auto range = RangeOf(r);
  if (!range || !r.read) return -1;
  SmfReader reader(r.read, 0);
  reader.OpenStream(r.input_length);
  SectionOutput out(buffer);
  const int64_t measure_ticks = int64_t{r.time_numerator} * 384 / r.time_denominator;
  int64_t last = 0;
  SmfEvent ev;
  while (!out.error()) {
    const auto next = reader.NextTime();
    if (!next || *next >= range->end || *next / measure_ticks >= range->measures) break;
    if (!reader.Next(ev)) break;
    if (!ev.meta && ev.kind == 0xFC) break;
    if (ev.meta || ev.kind < 0xA0 || ev.kind > 0xE0 || !FromSource(r, ev)) continue;
    // The delta runs from the last event written, not the last read: after one written at 96 and
    // one skipped at 120, an event at 144 gets 48.
    out.PutVlq(static_cast<uint64_t>(ev.time - last));
    last = ev.time;
    out.Put({static_cast<uint8_t>(ev.kind | (r.output_channel & 0x0F)), ev.d1});
    if (ev.length == 2) out.Put(ev.d2);
  }
  // The end marker falls on the range end even after an early stop; one empty 4/4 measure gives a
  // delta of 384.
  out.PutVlq(static_cast<uint64_t>(range->end - last));
  out.Put({0xFF, 0x2F, 0x00});
  return out.error() ? -1 : 0;
}

}  // namespace vexil
