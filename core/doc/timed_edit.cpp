/*
 * Edits single records of a timed stream: inserting an event at an absolute tick, deleting one, or
 * changing a delta. Since times are stored only as differences, each insert or delete also adjusts
 * a neighbouring delta so that other events keep their ticks. Positions come from a read-only walk
 * first, and the document is changed only once the records concerned have been read and the sums
 * checked. ReplaceTimedDelta does the final splice for delta changes and for most inserts.
 */
#include "core/doc/timed_edit.h"

#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/timed_stream.h"

namespace melodar::doc {

namespace {

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Needs a readable record after p, because that one inherits the time. Both deletes share this and
// differ only in the reader passed in.
EditOutcome DeleteRecord(Document& doc, const UndoCursor& at, Pos entry, Pos p, TimedRecordReader read) {
  const StreamView s = EntryStream(doc, entry);
  auto first = read(s, p);
  if (!first || first->end_of_track) return EditOutcome::kRefused;
  auto second = read(s, first->next);
  if (!second) return EditOutcome::kRefused;
  const uint64_t sum = uint64_t{first->delta} + second->delta;
  if (sum > kMaxDeltaValue) return EditOutcome::kRefused;
  const EncodedDelta merged = EncodeDelta(static_cast<uint32_t>(sum));
  // The bytes from p through the second delta shrink to the merged delta.
  const uint32_t n = second->event - p;
  // Deltas of 100 around a three-byte event take 5 bytes; the merged 200 takes 2 (81 48), so 3
  // bytes go and the 2 left at p are overwritten.
  if (!DeleteDocBytes(doc, at, p, n - merged.size)) return EditOutcome::kRefused;
  OverwriteDocData(doc, at, p, merged.View());
  return EditOutcome::kDone;
}

}  // namespace

EditOutcome ReplaceTimedDelta(Document& doc, const UndoCursor& at, Pos p, Pos event, std::span<const uint8_t> bytes) {
  if (event < p) return EditOutcome::kRefused;
  const uint32_t old = event - p;
  // Only the net growth needs room, since the old delta is deleted first.
  if (bytes.size() > old && !HasRoomFor(doc, bytes.size() - old)) return EditOutcome::kRefused;
  // Copied before the deletion, so the bytes stay readable even if the span points into the image
  // being edited.
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  if (!DeleteDocBytes(doc, at, p, old)) return EditOutcome::kRefused;
  InsertDocData(doc, at, p, copy);
  return EditOutcome::kDone;
}

EditOutcome InsertTimedEvent(Document& doc, const UndoCursor& at, Pos entry, uint32_t tick,
                           std::span<const uint8_t> event) {
  const StreamView ev(event, Section{0, static_cast<Pos>(event.size())});
  auto ev_end = SkipMidiEvent(ev, 0);
  if (!ev_end || IsEndOfTrack(ev, 0)) return EditOutcome::kRefused;  // one end of track per stream
  const std::vector<uint8_t> copy(event.begin(), event.begin() + *ev_end);

  const StreamView s = EntryStream(doc, entry);
  Pos p = s.begin();
  auto rec = ReadTimedRecord(s, p);
  if (!rec) return EditOutcome::kRefused;
  uint64_t t = rec->delta;
  while (t < tick) {
    // The track ends before the tick, and the stream is not lengthened to reach it.
    if (rec->end_of_track) return EditOutcome::kNothing;
    p = rec->next;
    rec = ReadTimedRecord(s, p);
    if (!rec) return EditOutcome::kRefused;
    t += rec->delta;
  }
  if (t == tick) {
    // After every event already at this tick.
    while (!rec->end_of_track) {
      auto next = ReadTimedRecord(s, rec->next);
      if (!next) return EditOutcome::kRefused;
      if (next->delta != 0) {
        // The previous event is already at this tick, so the new one gets delta 0 and the
        // following record stays untouched.
        std::vector<uint8_t> bytes{0x00};
        Append(bytes, copy);
        return InsertDocData(doc, at, rec->next, bytes) ? EditOutcome::kDone : EditOutcome::kRefused;
      }
      p = rec->next;
      rec = next;
    }
  }
  // The event at p lies at t >= tick: split its delta so it keeps its absolute time.
  const uint32_t after = static_cast<uint32_t>(t - tick);
  // With a delta of 10 from time 0 and tick 4, the new event gets 4 and the old one keeps 6, still
  // landing at 10. At an end of track exactly on the tick, the second delta is 0.
  std::vector<uint8_t> bytes;
  Append(bytes, EncodeDelta(rec->delta - after).View());
  Append(bytes, copy);
  Append(bytes, EncodeDelta(after).View());
  return ReplaceTimedDelta(doc, at, p, rec->event, bytes);
}

EditOutcome DeleteTimedEvent(Document& doc, const UndoCursor& at, Pos entry, Pos p) {
  return DeleteRecord(doc, at, entry, p, ReadTimedRecord);
}

EditOutcome DeleteTempoRecord(Document& doc, const UndoCursor& at, Pos entry, Pos p) {
  return DeleteRecord(doc, at, entry, p, ReadTempoRecord);
}

EditOutcome AddToTimedDelta(Document& doc, const UndoCursor& at, Pos entry, Pos p, int64_t ticks) {
  const StreamView s = EntryStream(doc, entry);
  auto delta = ReadDelta(s, p);
  if (!delta) return EditOutcome::kRefused;
  // Signed 64-bit arithmetic lets a negative result be seen instead of wrapping.
  const int64_t value = int64_t{delta->ticks} + ticks;
  if (value < 0 || value > kMaxDeltaValue) return EditOutcome::kRefused;
  if (ticks == 0) return EditOutcome::kNothing;
  return ReplaceTimedDelta(doc, at, p, delta->next, EncodeDelta(static_cast<uint32_t>(value)).View());
}

}  // namespace melodar::doc
