/*
 * Edits score streams in place: turns notes into rests, clears a range of measures, and adds or
 * removes key signatures. Clearing resolves the measures to positions, then either deletes the
 * bytes or replaces the notes. Replacement has three phases: list the changes on the untouched
 * stream, check room for the largest growth on the way, then apply them from last to first. The
 * document's bytes change through helpers that take the UndoCursor.
 */
#include "core/doc/structure_edit.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/measures.h"
#include "core/doc/pitch.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"

namespace melodar::doc {

namespace {

constexpr std::array<uint8_t, 4> kPlainRest = {EV_REST, 0x00, 0x40, 0x40};

// The 0x20 in b2 is a stem adjustment of 0 with the centred bit clear; b3 = 0 shows the length
// itself and b4 = 0x40 is no nudge. PeakGrowth counts on this size of 5.
std::array<uint8_t, 5> FreshStep(int length) {
  const auto l = EncodeStepLength(length);
  return {EV_STEP, l[0], static_cast<uint8_t>(0x20 | l[1]), 0x00, 0x40};
}

// One replacement, found on the stream as it was before any change: [from, to) goes, and the
// step event at `to` (unless the stream ended there) becomes the rest's step.
struct Replacement {
  Pos from = 0;
  Pos to = 0;
  bool to_end = false;     // the stream ended before the step: everything up to EV_END goes
  bool tuplet = false;     // `to` is the group's D2, rewritten as a fresh step of its span
  uint32_t step_size = 0;  // bytes of the event at `to`
  int span = 0;
};

Pos SeekCode(const StreamView& s, Pos p, uint8_t a, uint8_t b) {
  while (s.At(p) != EV_END && s.At(p) != a && s.At(p) != b) p = SkipEvent(s, p);
  return p;
}

std::vector<Replacement> FindReplacements(const StreamView& s, Pos start, Pos end) {
  std::vector<Replacement> out;
  Pos p = start;
  // `end` limits only where a note may start; its step or D2 may lie beyond it.
  while (p < end && s.At(p) != EV_END) {
    const uint8_t code = s.At(p);
    const bool chord = code == EV_NOTE || code == EV_PERC_NOTE || code == EV_TAB_NOTE;
    const bool tuplet = code == EV_TUPLET_NOTE || code == EV_TUPLET_PERC_NOTE || code == EV_TUPLET_TAB_NOTE;
    if (!chord && !tuplet) {
      p = SkipEvent(s, p);
      continue;
    }
    Replacement r;
    r.from = p;
    // A tuplet note reaches to the D2, passing over the members that follow, so they all become a
    // single rest.
    r.to = chord ? SeekCode(s, SkipEvent(s, p), EV_STEP, EV_TUPLET_END) : SeekCode(s, SkipEvent(s, p), EV_TUPLET_END, EV_TUPLET_END);
    if (s.At(r.to) == EV_END) {
      r.to_end = true;
      out.push_back(r);
      break;
    }
    r.tuplet = tuplet;
    r.step_size = GetEventLength(s, r.to);
    if (tuplet) r.span = GetTupletSpan(s, r.to).value_or(1);
    out.push_back(r);
    p = SkipEvent(s, r.to);  // after the rest's step
  }
  return out;
}

// The largest growth of the document while the replacements are made, last one first.
int64_t PeakGrowth(const std::vector<Replacement>& list) {
  // Follows the order of Apply, since room may run out midway even though the final size fits. A
  // tuplet with a 3-byte D2 and 10 bytes before it first grows by 2, then shrinks to -8 and ends
  // at -4, so the peak is 2.
  int64_t now = 0, peak = 0;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->tuplet && it->step_size != 5) {
      now += 5 - int64_t{it->step_size};
      peak = std::max(peak, now);
    }
    now -= it->to - it->from;
    if (!it->to_end) now += kPlainRest.size();
    peak = std::max(peak, now);
  }
  return peak;
}

void Apply(Document& doc, const UndoCursor& at, const Replacement& r) {
  if (r.tuplet) {
    const auto step = FreshStep(r.span);
    if (r.step_size == step.size()) {
      OverwriteDocData(doc, at, r.to, step);
    } else {
      DeleteDocBytes(doc, at, r.to, r.step_size);
      InsertDocData(doc, at, r.to, step);
    }
  } else if (!r.to_end) {
    // D0 and D2 keep their length in the same bytes, so changing the code alone keeps the
    // duration.
    OverwriteDocData(doc, at, r.to, std::array<uint8_t, 1>{EV_STEP});
  }
  // The event at `to` has to be rewritten before this, because the deletion moves it.
  DeleteDocBytes(doc, at, r.from, r.to - r.from);
  if (!r.to_end) InsertDocData(doc, at, r.from, kPlainRest);
}

}  // namespace

EditOutcome ReplaceNotesWithRests(Document& doc, const UndoCursor& at, Pos entry, Pos start, Pos end) {
  const std::vector<Replacement> list = FindReplacements(EntryStream(doc, entry), start, end);
  if (list.empty()) return EditOutcome::kNothing;
  if (!HasRoomFor(doc, static_cast<uint64_t>(PeakGrowth(list)))) return EditOutcome::kRefused;
  // From the back, so the positions found before still hold.
  for (auto it = list.rbegin(); it != list.rend(); ++it) Apply(doc, at, *it);
  return EditOutcome::kDone;
}

EditOutcome ClearMeasureRange(Document& doc, const UndoCursor& at, ClearRequest& request) {
  const ClearRequest req = request;
  // The caller's mode is reset even when nothing gets cleared; the copy above keeps the original
  // for this call.
  request.start_mode = 1;
  if (req.first_measure >= req.end_measure || req.group > kPartCount || req.row >= kPartRows ||
      req.column >= kRowColumns)
    return EditOutcome::kNothing;
  const Pos entry = DirEntryAddress(req.group, req.row, req.group == 0 ? 0 : req.column);
  if (!IsStaffEntry(doc, entry)) return EditOutcome::kNothing;
  const StreamView s = EntryStream(doc, entry);
  auto measure = [](uint32_t m) { return static_cast<int>(std::min<uint32_t>(m, 0x7FFFFFFF)); };
  Pos start = FindMeasureStart(s, measure(req.first_measure)).pos;
  if (req.start_mode == 2 || (req.start_mode != 0 && req.first_measure == 1)) start = SkipToNoteOrBar(s, start);
  const Pos end = FindMeasureStart(s, measure(req.end_measure)).pos;
  if (end <= start) return EditOutcome::kNothing;
  if (req.delete_events == 1)
    return DeleteDocBytes(doc, at, start, end - start) ? EditOutcome::kDone : EditOutcome::kRefused;
  return ReplaceNotesWithRests(doc, at, entry, start, end);
}

uint32_t InsertKeySignature(Document& doc, const UndoCursor& at, Pos position, uint16_t staff_type, uint8_t count,
                            uint8_t kind, uint8_t clef_kind) {
  // A count of 0x80 or more would read as a code byte and split the event.
  if ((clef_kind & 7) >= kClefKeyOffsets.size() || kind > 3 || count >= 0x80) return 0;
  const int offset = kClefKeyOffsets[clef_kind & 7];
  bool flats = kind == 2 || kind == 3;
  uint8_t accidental = kind == 1 ? ACC_SHARP : kind == 2 ? ACC_FLAT : ACC_NATURAL;
  if (IsPercussionType(staff_type) || (staff_type & kTypePercussionMask) == SEC_TAB_STAFF) {
    flats = true;
    accidental = ACC_NONE;
  }
  std::vector<uint8_t> bytes{EV_KEY_SIGNATURE, count, kind};
  const auto& order = flats ? kFlatOrderSteps : kSharpOrderSteps;
  // The count packs two numbers: 0x0B gives 3 accidentals from the order table and, from bits 3-6,
  // 1 entry with 0x40 and 0x00, so 3 + 9 + 3 = 15 bytes.
  for (int i = 0; i < (count & 7); ++i)
    bytes.insert(bytes.end(), {EV_KEY_ACCIDENTAL, static_cast<uint8_t>(order[i] + offset), accidental});
  for (int i = 0; i < ((count >> 3) & 0x0F); ++i) bytes.insert(bytes.end(), {EV_KEY_ACCIDENTAL, 0x40, 0x00});
  return InsertDocData(doc, at, position, bytes) ? static_cast<uint32_t>(bytes.size()) : 0;
}

uint32_t DeleteKeySignature(Document& doc, const UndoCursor& at, const StreamView& s, Pos p) {
  if (!s.Contains(p) || s.At(p) != EV_KEY_SIGNATURE) return 0;
  // The accidentals are separate events behind the signature, so they are measured and deleted
  // with it; otherwise they would stay behind without one.
  Pos q = SkipEvent(s, p);
  while (s.At(q) == EV_KEY_ACCIDENTAL) q = SkipEvent(s, q);
  return DeleteDocBytes(doc, at, p, q - p) ? q - p : 0;
}

}  // namespace melodar::doc
