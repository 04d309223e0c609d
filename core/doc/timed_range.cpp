/*
 * Works on whole tick ranges of a timed stream: walking, deleting, cutting out time, copying and
 * pasting. The walks add up deltas to get absolute ticks and treat ranges as half-open. Deletion
 * goes record by record through the single-event edits, whereas pasting builds one block and
 * splices it in with a single replacement. CopyTimedRange produces the stream that
 * InsertCopiedTimed takes, with its closing delta carrying the time left up to the range end.
 */
#include "core/doc/timed_range.h"

#include <algorithm>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/measures.h"

namespace melodar::doc {

namespace {

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// A false result leaves out unchanged; callers use it to refuse before touching the document.
bool AppendDelta(std::vector<uint8_t>& out, uint64_t v) {
  if (v > kMaxDeltaValue) return false;
  Append(out, EncodeDelta(static_cast<uint32_t>(v)).View());
  return true;
}

// Where a deleting walk stopped: the record at p is the first at or after the range end, or the
// end of track; base is the time before its delta.
struct WalkEnd {
  uint32_t deleted = 0;
  Pos p = 0;
  TimedRecord rec;
  uint64_t base = 0;
};

// After a deletion neither p nor base moves, because the next record now starts at p with the
// merged delta. With events at 10 and 20, deleting the first leaves a delta of 20 at p and base 0,
// so the second is still seen at 20. An empty test accepts every event in the range.
std::optional<WalkEnd> DeleteInRange(Document& doc, const UndoCursor& at, Pos entry, uint32_t start, uint32_t end,
                                     const std::function<bool(uint32_t, const StreamView&, Pos)>& test) {
  const bool tempo = EntryType(doc, entry) == SEC_TEMPO_STREAM;
  const TimedRecordReader read = TimedReaderFor(EntryType(doc, entry));
  WalkEnd w;
  w.p = EntrySection(doc, entry).begin;
  for (;;) {
    // Taken anew on each pass, since a deletion changes the bytes and may move the section.
    const StreamView s = EntryStream(doc, entry);
    auto rec = read(s, w.p);
    if (!rec) return std::nullopt;
    w.rec = *rec;
    const uint64_t t = w.base + rec->delta;
    if (rec->end_of_track || t >= end) return w;
    if (t >= start && (!test || test(static_cast<uint32_t>(t), s, rec->event))) {
      const EditOutcome done = tempo ? DeleteTempoRecord(doc, at, entry, w.p) : DeleteTimedEvent(doc, at, entry, w.p);
      if (done != EditOutcome::kDone) return std::nullopt;
      ++w.deleted;
      continue;  // the next event now starts at p, with the merged delta
    }
    w.base = t;
    w.p = rec->next;
  }
}

}  // namespace

TickRange MeasureRangeTicks(const Document& doc, Pos timed_entry, int first_measure, int end_measure) {
  const int part = EntryType(doc, timed_entry) == SEC_CHANNEL_EVENTS ? DirEntryGroup(timed_entry) : 0;
  auto tick = [&](int measure) {
    // Measures count from 1 and the tick lookups from 0; numbers below 1 are treated as measure 1.
    const int m = std::max(measure, 1) - 1;
    const MeasureTicks t = part > 0 ? PartRangeTick(doc, part, m) : FirstUsedPartTick(doc, m);
    return static_cast<uint32_t>(std::clamp<int64_t>(t.ticks, 0, kMaxDeltaValue));
  };
  return {tick(first_measure), tick(end_measure)};
}

TimedRecordReader TimedReaderFor(uint16_t section_type) {
  return section_type == SEC_TEMPO_STREAM ? ReadTempoRecord : ReadTimedRecord;
}

// The walk goes on from a position read before the visit, so the visitor must not edit the stream.
bool WalkTimedEvents(const StreamView& s, TimedRecordReader read, uint32_t start, uint32_t end,
                     const std::function<void(const TimedEventAt&)>& visit) {
  Pos p = s.begin();
  uint64_t t = 0;
  for (;;) {
    auto rec = read(s, p);
    if (!rec) return false;
    t += rec->delta;
    if (rec->end_of_track || t >= end) return true;
    if (t >= start) visit({static_cast<uint32_t>(t), p, rec->event});
    p = rec->next;
  }
}

std::optional<uint32_t> DeleteTimedEventsIf(Document& doc, const UndoCursor& at, Pos entry, uint32_t start,
                                            uint32_t end,
                                            const std::function<bool(uint32_t, const StreamView&, Pos)>& test) {
  auto w = DeleteInRange(doc, at, entry, start, end, test);
  if (!w) return std::nullopt;
  return w->deleted;
}

EditOutcome RemoveTimedSpan(Document& doc, const UndoCursor& at, Pos entry, uint32_t start, uint32_t end) {
  if (start >= end) return EditOutcome::kNothing;
  auto w = DeleteInRange(doc, at, entry, start, end, nullptr);
  if (!w) return EditOutcome::kRefused;
  // The track ends before the range, so there is no time to take out.
  if (w->rec.end_of_track && w->base + w->rec.delta < start) return EditOutcome::kNothing;
  // An event that stopped the walk has a delta of at least the span, because base is not past
  // start. With a kept event at 90, the next at 250 and range 100 to 200, the delta 160 drops to
  // 60 and the event moves to 150. Only an end of track inside the range can have a smaller delta,
  // and then min keeps the result at 0.
  const uint32_t cut = std::min(w->rec.delta, end - start);
  if (cut == 0) return w->deleted ? EditOutcome::kDone : EditOutcome::kNothing;
  return AddToTimedDelta(doc, at, entry, w->p, -int64_t{cut});
}

// Builds the copy aside and writes out only when it is complete and fits. For range 100 to 200
// with events at 120 and 150, the deltas are 20, 30 and a closing 50, which add up to the span of
// 100.
std::optional<uint32_t> CopyTimedRange(const StreamView& s, TimedRecordReader read, uint32_t start, uint32_t end,
                                       std::span<uint8_t> out) {
  std::vector<uint8_t> copy;
  Pos p = s.begin();
  uint64_t t = 0;
  uint64_t last = start;
  for (;;) {
    auto rec = read(s, p);
    if (!rec) return std::nullopt;
    t += rec->delta;
    if (rec->end_of_track && t < start) return 0;
    if (rec->end_of_track || t >= end) break;
    if (t >= start) {
      if (!AppendDelta(copy, t - last)) return std::nullopt;
      Append(copy, s.bytes().subspan(rec->event, rec->next - rec->event));
      last = t;
    }
    p = rec->next;
  }
  // Copied events lie before end, so the first test catches only a range whose end is before its
  // start. The closing delta reaches the range end even if the track ended earlier.
  if (end < last || !AppendDelta(copy, end - last)) return std::nullopt;
  Append(copy, std::array<uint8_t, 3>{0xFF, 0x2F, 0x00});
  if (copy.size() > out.size()) return std::nullopt;
  std::copy(copy.begin(), copy.end(), out.begin());
  return static_cast<uint32_t>(copy.size());
}

// Reads the copied stream completely, then finds the target record, then replaces that record's
// delta by the whole block.
EditOutcome InsertCopiedTimed(Document& doc, const UndoCursor& at, Pos entry, uint32_t tick,
                            std::span<const uint8_t> copied) {
  const TimedRecordReader read = TimedReaderFor(EntryType(doc, entry));
  struct Copied {
    uint32_t delta;
    std::span<const uint8_t> event;
  };
  std::vector<Copied> events;
  const StreamView c(copied, Section{0, static_cast<Pos>(copied.size())});
  uint64_t span = 0;
  uint32_t end_delta = 0;
  for (Pos q = 0;;) {
    auto rec = read(c, q);
    if (!rec) return EditOutcome::kRefused;
    span += rec->delta;
    if (rec->end_of_track) {
      end_delta = rec->delta;
      break;
    }
    events.push_back({rec->delta, copied.subspan(rec->event, rec->next - rec->event)});
    q = rec->next;
  }
  // The whole span has to fit one delta, as it may be added to a single one.
  if (span > kMaxDeltaValue) return EditOutcome::kRefused;

  const StreamView s = EntryStream(doc, entry);
  Pos p = s.begin();
  uint64_t base = 0;
  TimedRecord rec;
  for (;;) {
    auto r = read(s, p);
    if (!r) return EditOutcome::kRefused;
    rec = *r;
    // Stopping at the first record at or after the tick puts the copy in front of events already
    // there.
    if (base + rec.delta >= tick) break;
    if (rec.end_of_track) return EditOutcome::kNothing;
    base += rec.delta;
    p = rec.next;
  }
  const uint64_t t = base + rec.delta;
  // A copy without events still holds time, so just the next delta grows.
  if (events.empty()) return span == 0 ? EditOutcome::kNothing : AddToTimedDelta(doc, at, entry, p, span);

  // Take base 80, tick 100, a target at 130 and copied deltas 20, 30 and 50. The block starts with
  // 20 + 20 = 40 (tick 120), then 30 (tick 150), and ends with 50 + 30 = 80, which puts the target
  // at 230, later by the span of 100.
  std::vector<uint8_t> block;
  bool ok = AppendDelta(block, tick - base + events[0].delta);
  for (size_t i = 0; i < events.size() && ok; ++i) {
    if (i > 0) ok = AppendDelta(block, events[i].delta);
    Append(block, events[i].event);
  }
  if (!ok || !AppendDelta(block, end_delta + (t - tick))) return EditOutcome::kRefused;
  return ReplaceTimedDelta(doc, at, p, rec.event, block);
}

}  // namespace melodar::doc
