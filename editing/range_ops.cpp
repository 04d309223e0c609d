/*
 * Clears, copies out and pastes measure ranges in the sections of a part group or of one directory
 * entry, and shifts the steps of notes inside a part file. Staff sections are cut at byte
 * positions found by walking to a measure, channel-event sections at ticks. Pastes go through
 * ReadPartFile, then a comparison with the target entries, then RunPaste. Where several changes
 * hit one stream or group, they are worked out on the unchanged document, checked for room, and
 * applied from the back, because each edit shifts the bytes behind it.
 */
#include "editing/range_ops.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "core/doc/bytes.h"
#include "core/doc/directory.h"
#include "core/doc/measures.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"
#include "core/doc/timed_range.h"
#include "core/doc/timed_stream.h"
#include "editing/part_file.h"

namespace melodar::editing {

using namespace melodar::doc;

namespace {

constexpr std::array<uint8_t, 4> kPlainRest = {EV_REST, 0x00, 0x40, 0x40};
constexpr std::array<uint8_t, 3> kEndOfTrack = {0xFF, 0x2F, 0x00};

// Caps instead of casting, so a huge unsigned measure number cannot turn negative.
int MeasureArg(uint32_t m) { return m > INT_MAX ? INT_MAX : static_cast<int>(m); }

// The directory entry of (group, row, column), or nothing for an index outside the part groups.
std::optional<Pos> PartEntry(uint8_t group, uint32_t row, uint32_t column) {
  // Only the low byte of row and column counts: row 0x101 means row 1.
  row &= 0xFF;
  column &= 0xFF;
  if (group < 1 || group > kPartCount || row >= kPartRows || column >= kRowColumns) return std::nullopt;
  return DirEntryAddress(group, static_cast<int>(row), static_cast<int>(column));
}
// The first entry of the group; callers reach the others by adding multiples of kDirEntrySize.
std::optional<Pos> GroupEntry(uint8_t group) { return PartEntry(group, 0, 0); }

// Walks from the start of the staff each time, so the result holds only until the staff or
// anything before it changes. The paste checks refuse a position that holds EV_END.
Pos MeasureStart(const StreamView& s, uint32_t measure) {
  return SkipToMeasure(s, s.begin(), MeasureArg(measure)).pos;
}

// Grace notes and tuplet members are left out on purpose: FindRestChanges gives each of them its
// own kind of change.
bool IsChordNote(uint8_t c) { return c == EV_NOTE || c == EV_PERC_NOTE || c == EV_TAB_NOTE; }
bool IsTupletMember(uint8_t c) {
  return c == EV_TUPLET_REST || c == EV_TUPLET_NOTE || c == EV_TUPLET_PERC_NOTE || c == EV_TUPLET_TAB_NOTE;
}

// Stops at EV_END as well, so callers must test what they got. To seek a single code, pass it
// twice.
Pos SeekCode(const StreamView& s, Pos p, uint8_t a, uint8_t b) {
  while (s.At(p) != EV_END && s.At(p) != a && s.At(p) != b) p = SkipEvent(s, p);
  return p;
}

// ---- notes to rests -------------------------------------------------------------------------

// One change, found on the stream before anything changes: [from, to) goes; unless the stream
// ended first, a rest takes its place and the event at `to` becomes the rest's step.
struct RestChange {
  // `to` is the position of the closing step or tuplet end, which lies outside the deleted range;
  // for a grace note it is just the next event.
  Pos from = 0;
  Pos to = 0;
  // kChord and kTuplet put a rest in place of what goes; kToEnd and kGrace only delete.
  enum Kind { kChord, kTuplet, kToEnd, kGrace } kind = kChord;
  uint32_t step_size = 0;  // bytes of the D2 of a tuplet group
  int span = 0;
};

// Returns changes in rising order that do not overlap, which is what lets RangeToRests apply them
// backwards. A chord or group that begins before `end` is taken whole, even when its closing event
// lies at or after `end`.
std::vector<RestChange> FindRestChanges(const StreamView& s, Pos start, Pos end) {
  std::vector<RestChange> out;
  for (Pos p = start; p < end && s.At(p) != EV_END;) {
    const uint8_t c = s.At(p);
    if (c == EV_GRACE_NOTE) {
      out.push_back({p, SkipEvent(s, p), RestChange::kGrace});
      p = SkipEvent(s, p);
      continue;
    }
    const bool chord = IsChordNote(c);
    // Plain rests pass through here untouched, while a tuplet rest counts as a member, so a group
    // made of rests alone also becomes one rest.
    if (!chord && !IsTupletMember(c)) {
      p = SkipEvent(s, p);
      continue;
    }
    RestChange r{p, SeekCode(s, SkipEvent(s, p), chord ? EV_STEP : EV_TUPLET_END, EV_TUPLET_END),
                 chord ? RestChange::kChord : RestChange::kTuplet};
    // No closing event was found, so there is no step to give a rest its length: everything up to
    // EV_END goes, and nothing can follow this change.
    if (s.At(r.to) == EV_END) {
      r.kind = RestChange::kToEnd;
      out.push_back(r);
      break;
    }
    if (r.kind == RestChange::kTuplet) {
      r.step_size = GetEventLength(s, r.to);
      // A span that cannot be read counts as 1, and the clamp keeps the value within the range for
      // EncodeStepLength below.
      r.span = std::clamp(GetTupletSpan(s, r.to).value_or(1), 1, 256);
    }
    out.push_back(r);
    // Goes on behind the closing event, since that event belongs to this change.
    p = SkipEvent(s, r.to);
  }
  return out;
}

// Net bytes added by one change, which must match what ApplyRestChange does. For 12 bytes of
// tuplet members closed by a 7-byte end: -12 + 4 for the rest + 5 - 7 for the new step = -10.
int64_t Growth(const RestChange& r) {
  int64_t g = -int64_t{r.to - r.from};
  if (r.kind == RestChange::kChord || r.kind == RestChange::kTuplet) g += kPlainRest.size();
  if (r.kind == RestChange::kTuplet) g += 5 - int64_t{r.step_size};
  return g;
}

// The closing event at `to` is edited first, because deleting [from, to) moves it down to `from`.
// The rest then goes in at `from`, directly before its step.
void ApplyRestChange(Document& doc, const UndoCursor& at, const RestChange& r) {
  if (r.kind == RestChange::kTuplet) {
    const auto l = EncodeStepLength(r.span);
    const std::array<uint8_t, 5> step = {EV_STEP, l[0], static_cast<uint8_t>(0x20 | l[1]), 0x00, 0x40};
    // An end of the same size is overwritten in place, so nothing behind it has to move.
    if (r.step_size == step.size()) {
      OverwriteDocData(doc, at, r.to, step);
    } else {
      DeleteDocBytes(doc, at, r.to, r.step_size);
      InsertDocData(doc, at, r.to, step);
    }
  } else if (r.kind == RestChange::kChord) {
    // Only the code byte changes; the bytes after it stay, so the rest keeps the length the chord
    // had.
    OverwriteDocData(doc, at, r.to, std::array<uint8_t, 1>{EV_STEP});
  }
  DeleteDocBytes(doc, at, r.from, r.to - r.from);
  if (r.kind == RestChange::kChord || r.kind == RestChange::kTuplet) InsertDocData(doc, at, r.from, kPlainRest);
}

// Chords become plain rests of their step, tuplet groups one rest of their span, grace notes go;
// everything else stays. The room is checked before the first change.
EditOutcome RangeToRests(Document& doc, const UndoCursor& at, Pos entry, Pos start, Pos end) {
  const std::vector<RestChange> list = FindRestChanges(EntryStream(doc, entry), start, end);
  if (list.empty()) return EditOutcome::kNothing;
  int64_t now = 0, peak = 0;
  // Sums the growth in the order of application and keeps the highest point, since a later shrink
  // does not help an earlier insertion. Growths of -6, +3, +2 from front to back run as 2, 5, -1,
  // so room for 5 is needed. The peak starts at 0, so the cast below never sees a negative value.
  for (auto it = list.rbegin(); it != list.rend(); ++it) peak = std::max(peak, now += Growth(*it));
  if (!HasRoomFor(doc, static_cast<uint64_t>(peak))) return EditOutcome::kRefused;
  // From the back, so the positions found before still hold.
  for (auto it = list.rbegin(); it != list.rend(); ++it) ApplyRestChange(doc, at, *it);
  return EditOutcome::kDone;
}

EditOutcome ClearOneEntry(Document& doc, const UndoCursor& at, Pos entry, uint32_t first, uint32_t end,
                          bool delete_events, bool measure_one) {
  const uint16_t type = EntryType(doc, entry);
  if (type == SEC_CHANNEL_EVENTS) {
    // Turning notes into rests keeps the measures, so channel events are left alone unless the
    // time itself is deleted.
    if (!delete_events) return EditOutcome::kNothing;
    const TickRange r = MeasureRangeTicks(doc, entry, MeasureArg(first), MeasureArg(end));
    return RemoveTimedSpan(doc, at, entry, r.start, r.end);
  }
  if (!IsStaffType(type)) return EditOutcome::kNothing;
  const StreamView s = EntryStream(doc, entry);
  Pos from = MeasureStart(s, first);
  // Keeps the clef, signatures and the like at the head of measure 1 out of the cleared range.
  if (measure_one) from = SkipMeasureOneSetup(s, from, first);
  const Pos to = MeasureStart(s, end);
  // Skipping the setup can carry `from` up to or past `to`, and a range behind the last measure is
  // empty too.
  if (to <= from) return EditOutcome::kNothing;
  if (!delete_events) return RangeToRests(doc, at, entry, from, to);
  return DeleteDocBytes(doc, at, from, to - from) ? EditOutcome::kDone : EditOutcome::kRefused;
}

// kRefused outranks kDone, so one refused entry marks the whole group as refused even if other
// entries have changed.
EditOutcome Combine(EditOutcome a, EditOutcome b) {
  if (a == EditOutcome::kRefused || b == EditOutcome::kRefused) return EditOutcome::kRefused;
  return a == EditOutcome::kDone || b == EditOutcome::kDone ? EditOutcome::kDone : EditOutcome::kNothing;
}

// ---- extract --------------------------------------------------------------------------------

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }

// Appends the entry's range with its closing bytes, so a section is never empty, as ReadPartFile
// demands. Returns false when the range cannot be copied.
bool AppendSection(const Document& doc, Pos entry, uint32_t first, uint32_t end, std::vector<uint8_t>& out) {
  const uint16_t type = EntryType(doc, entry);
  const StreamView s = EntryStream(doc, entry);
  if (type == SEC_CHANNEL_EVENTS) {
    const TickRange r = MeasureRangeTicks(doc, entry, MeasureArg(first), MeasureArg(end));
    // The ticks are subtracted below, so an end before the start has to be turned away here.
    if (r.end < r.start) return false;
    // A copy never outgrows its source by more than the re-encoded first and last deltas.
    std::vector<uint8_t> copy(s.section().Size() + 2 * kMaxDeltaBytes + kEndOfTrack.size());
    const auto n = CopyTimedRange(s, ReadTimedRecord, r.start, r.end, copy);
    if (!n) return false;
    if (*n == 0) {  // the range lies after the last event: only its length
      // From tick 960 to 1920 this writes a delta of 960 and the end of track, so a paste still
      // carries the silence.
      Append(out, EncodeDelta(r.end - r.start).View());
      Append(out, kEndOfTrack);
    } else {
      Append(out, std::span<const uint8_t>(copy).first(*n));
    }
    return true;
  }
  if (IsStaffType(type)) {
    const Pos a = MeasureStart(s, first), b = MeasureStart(s, end);
    if (b > a) Append(out, s.bytes().subspan(a, b - a));
  }
  // Staff sections get their closing byte here; section types without copied content consist of
  // this byte alone, the form ReadPartFile expects of them.
  out.push_back(EV_END);
  return true;
}

std::optional<uint32_t> Extract(const Document& doc, std::span<uint8_t> output, Pos first_entry, PartFileForm form,
                                uint32_t first, uint32_t end) {
  const uint32_t count = PartFileEntryCount(form);
  std::vector<uint8_t> file = PartFileHead(form);
  const auto image = doc.Image();
  for (uint32_t i = 0; i < count; ++i)
    std::copy_n(image.begin() + first_entry + kDirEntrySize * i, kDirEntrySize,
                file.begin() + kPartFileEntries + kDirEntrySize * i);
  const uint32_t end_entry = kPartFileEntries + kDirEntrySize * count;
  // The copied entries bring their types along; their offsets still refer to the document and are
  // replaced in the next loop.
  StoreU16(file, end_entry, SEC_END);
  for (uint32_t i = 0; i < count; ++i) {
    // The current size is where the next section begins, so sections follow one another without
    // gaps and the first starts at the end of the head.
    StoreU32(file, kPartFileEntries + kDirEntrySize * i + kEntryOffsetField, static_cast<uint32_t>(file.size()));
    if (!AppendSection(doc, first_entry + kDirEntrySize * i, first, end, file)) return std::nullopt;
  }
  // The output is written only after this check, so a buffer that is too small stays unchanged.
  if (file.size() > output.size() || file.size() > kPartFileMaxSize) return std::nullopt;
  StoreU32(file, end_entry + kEntryOffsetField, static_cast<uint32_t>(file.size()));
  std::copy(file.begin(), file.end(), output.begin());
  return static_cast<uint32_t>(file.size());
}

// ---- paste ----------------------------------------------------------------------------------

enum class PasteMode { kWhole, kMusic, kAdapted };

// Events that set up the staff rather than sound or count time. kMusic drops them wherever they
// occur in the section, not just at its start.
bool IsSetupEvent(const StreamView& s, Pos p) {
  switch (s.At(p)) {
    case EV_CLEF:
    case EV_KEY_ACCIDENTAL:
    case EV_TIME_SIGNATURE:
    case EV_KEY_SIGNATURE:
      return true;
    case EV_BAR_LINE:
      // A bar line that counts must stay, or the pasted music would have fewer measures than the
      // source.
      return IsNonCountingBarLine(EventByte(s, p, 1));
    default:
      return false;
  }
}

// The staff section's events without its closing EV_END, as they will be inserted.
std::vector<uint8_t> StaffPasteBytes(std::span<const uint8_t> section, PasteMode mode, uint16_t target_type) {
  // The closing EV_END is dropped because the target staff has its own, and a second one would end
  // the staff early.
  const std::span<const uint8_t> events = section.first(section.size() - 1);
  const StreamView s(events, Section{0, static_cast<Pos>(events.size())});
  std::vector<uint8_t> out;
  for (Pos p = 0; p < events.size();) {
    // When SkipEvent does not advance, the remaining bytes are taken as one piece, so the loop
    // always ends.
    const Pos next = SkipEvent(s, p) == p ? static_cast<Pos>(events.size()) : SkipEvent(s, p);
    if (mode != PasteMode::kMusic || !IsSetupEvent(s, p)) {
      const size_t at = out.size();
      Append(out, events.subspan(p, next - p));
      // kAdapted rewrites the byte after the code, so the event must have at least two bytes.
      if (mode == PasteMode::kAdapted && next - p >= 2) {
        uint8_t& b1 = out[at + 1];
        // Values below 8 are set to suit the target staff; from 8 up they are kept.
        if (events[p] == EV_REST && b1 < 8) b1 = IsOverlayType(target_type) ? 1 : 0;
        // Bits 2 to 6 stay and the rest comes from the target: with a StaffGroupPosition of 2,
        // 0x45 becomes 0x46.
        if (events[p] == EV_BAR_LINE) b1 = static_cast<uint8_t>((b1 & 0x7C) | StaffGroupPosition(target_type));
      }
    }
    p = next;
  }
  return out;
}

// Moves the end of track out to the tick when the events end before it, so that what is pasted
// there keeps its place instead of being dropped.
EditOutcome ReachTick(Document& doc, const UndoCursor& at, Pos entry, uint32_t tick) {
  const StreamView s = EntryStream(doc, entry);
  uint64_t t = 0;
  for (Pos p = s.begin();;) {
    auto rec = ReadTimedRecord(s, p);
    if (!rec) return EditOutcome::kRefused;
    t += rec->delta;
    // Some event, or the end of track, already lies at or after the tick, so nothing needs
    // stretching.
    if (t >= tick) return EditOutcome::kNothing;
    // With the end of track at 1440 and a tick of 1920, its delta grows by 480.
    if (rec->end_of_track) return AddToTimedDelta(doc, at, entry, p, int64_t{tick} - static_cast<int64_t>(t));
    p = rec->next;
  }
}

// Sets every channel message of the section to the part's channel.
void SetPartFileChannel(std::span<uint8_t> file, const PartFileSection& sec, uint8_t group) {
  // Changes the caller's buffer in place. No byte is added or removed, so the layout read earlier
  // still fits.
  const StreamView s(file, Section{sec.offset, sec.offset + sec.size});
  for (Pos p = sec.offset;;) {
    auto rec = ReadTimedRecord(s, p);
    if (!rec || rec->end_of_track) return;
    uint8_t& status = file[rec->event];
    // Group 3 turns 0x9F into 0x92: the kind of message stays, and the channel is the group number
    // less one. Status bytes from 0xF0 up carry no channel and are left as they are.
    if (status >= 0x80 && status < 0xF0) status = static_cast<uint8_t>((status & 0xF0) | ((group - 1) & 0x0F));
    p = rec->next;
  }
}

// `section` points into the caller's layout, which must outlive the plans.
struct PastePlan {
  Pos entry = 0;
  const PartFileSection* section = nullptr;
  bool channel = false;
  Pos position = 0;            // staff: where the bytes go
  std::vector<uint8_t> bytes;  // staff: what goes there
  uint32_t tick = 0;           // channel: the measure's tick
};

// Everything is worked out on the document as it is; the changes then run from the last entry
// to the first, so an insertion never moves a position that is still to be used.
EditOutcome RunPaste(Document& doc, const UndoCursor& at, std::span<uint8_t> file, const PartFileLayout& layout,
                     Pos first_entry, uint32_t measure, PasteMode mode, uint8_t group) {
  std::vector<PastePlan> plans;
  uint64_t growth = 0;
  // Sections and directory entries are paired by index. The checks made before RunPaste ensure
  // that their types fit, so callers must not skip them.
  for (size_t i = 0; i < layout.sections.size(); ++i) {
    const Pos entry = first_entry + kDirEntrySize * static_cast<uint32_t>(i);
    const uint16_t type = EntryType(doc, entry);
    PastePlan plan;
    plan.entry = entry;
    plan.section = &layout.sections[i];
    if (type == SEC_CHANNEL_EVENTS) {
      plan.channel = true;
      // First and end measure are the same because only the start tick is used. It is taken now,
      // before any insertion into the staves can change the measures.
      plan.tick = MeasureRangeTicks(doc, entry, MeasureArg(measure), MeasureArg(measure)).start;
      // An upper bound: the whole section with its end of track, plus two deltas that may be
      // encoded longer.
      growth += plan.section->size + 2 * kMaxDeltaBytes;
    } else if (IsNonEmptyStaffEntry(doc, entry)) {
      const StreamView s = EntryStream(doc, entry);
      plan.position = MeasureStart(s, measure);
      // Music without setup goes behind the setup the target already has at measure 1, so its clef
      // and signatures stay in front.
      if (mode == PasteMode::kMusic) plan.position = SkipMeasureOneSetup(s, plan.position, measure);
      plan.bytes = StaffPasteBytes(plan.section->Bytes(file), mode, type);
      if (plan.bytes.empty()) continue;
      growth += plan.bytes.size();
    } else {
      // Lyric lines and empty staves take nothing, and their sections in the file are ignored.
      continue;
    }
    plans.push_back(std::move(plan));
  }
  if (plans.empty()) return EditOutcome::kNothing;
  // Checked for all entries together, so a lack of room refuses the paste before any entry
  // changes.
  if (!HasRoomFor(doc, growth)) return EditOutcome::kRefused;
  EditOutcome outcome = EditOutcome::kNothing;
  for (auto it = plans.rbegin(); it != plans.rend(); ++it) {
    if (it->channel) {
      SetPartFileChannel(file, *it->section, group);
      // Has to come before the insertion, which needs the stream to reach the tick.
      outcome = Combine(outcome, ReachTick(doc, at, it->entry, it->tick));
      outcome = Combine(outcome, InsertCopiedTimed(doc, at, it->entry, it->tick, it->section->Bytes(file)));
    } else {
      outcome = Combine(outcome, InsertDocData(doc, at, it->position, it->bytes) ? EditOutcome::kDone
                                                                                 : EditOutcome::kRefused);
    }
  }
  return outcome;
}

// Types must be equal entry by entry, except where the document has a lyric line, which the paste
// passes over.
bool GroupPasteOk(const Document& doc, Pos first_entry, const PartFileLayout& layout, uint32_t measure) {
  for (size_t i = 0; i < layout.sections.size(); ++i) {
    const Pos entry = first_entry + kDirEntrySize * static_cast<uint32_t>(i);
    const uint16_t type = EntryType(doc, entry);
    if (type == SEC_LYRIC_LINE) continue;
    if (type != layout.sections[i].type) return false;
    // A staff that has nothing but its end at the measure refuses the whole group, so the parts
    // cannot drift apart.
    if (IsNonEmptyStaffEntry(doc, entry) && EntryStream(doc, entry).At(MeasureStart(EntryStream(doc, entry), measure)) == EV_END)
      return false;
  }
  return true;
}

// Nothing to paste (a lyric line) counts as accepted with nothing to do.
enum class EntryPasteCheck { kRefused, kNothing, kPaste };

EntryPasteCheck EntryPasteOk(const Document& doc, Pos entry, const PartFileLayout& layout, uint32_t measure) {
  const uint16_t type = EntryType(doc, entry);
  if (type == SEC_LYRIC_LINE) return EntryPasteCheck::kNothing;
  // Looser than the group check: only the bits in kTypeKindMask have to agree, so a section can go
  // to a staff of another type of the same kind.
  if ((type & kTypeKindMask) != (layout.sections[0].type & kTypeKindMask) || !IsStaffType(type) ||
      !IsNonEmptyStaffEntry(doc, entry))
    return EntryPasteCheck::kRefused;
  const StreamView s = EntryStream(doc, entry);
  return s.At(MeasureStart(s, measure)) == EV_END ? EntryPasteCheck::kRefused : EntryPasteCheck::kPaste;
}

EditOutcome PasteGroup(Document& doc, const UndoCursor& at, const GroupPasteRequest& request, PasteMode mode) {
  const GroupPasteRequest req = request;
  const auto entry = GroupEntry(req.group);
  // The layout holds offsets, not copies, so part_file must stay alive and keep its size until
  // RunPaste returns.
  const auto layout = ReadPartFile(req.part_file, PartFileForm::kGroup);
  if (!entry || !layout || !GroupPasteOk(doc, *entry, *layout, req.measure)) return EditOutcome::kRefused;
  return RunPaste(doc, at, req.part_file, *layout, *entry, req.measure, mode, req.group);
}

EditOutcome PasteEntry(Document& doc, const UndoCursor& at, const EntryPasteRequest& request, PasteMode mode) {
  const EntryPasteRequest req = request;
  const auto entry = PartEntry(req.group, req.row, req.column);
  const auto layout = ReadPartFile(req.part_file, PartFileForm::kEntry);
  if (!entry || !layout) return EditOutcome::kRefused;
  switch (EntryPasteOk(doc, *entry, *layout, req.measure)) {
    case EntryPasteCheck::kRefused:
      return EditOutcome::kRefused;
    case EntryPasteCheck::kNothing:
      return EditOutcome::kNothing;
    case EntryPasteCheck::kPaste:
      break;
  }
  return RunPaste(doc, at, req.part_file, *layout, *entry, req.measure, mode, req.group);
}

}  // namespace

// Does nothing for measures other than 1. There it passes everything up to the first note or rest,
// counting bar line or EV_END, so it never leaves the measure or the staff.
Pos SkipMeasureOneSetup(const StreamView& s, Pos p, uint32_t measure) {
  if (measure != 1) return p;
  for (;;) {
    const uint8_t c = s.At(p);
    if ((c >= EV_REST && c <= EV_TUPLET_PERC_NOTE) || c == EV_TAB_NOTE || c == EV_TUPLET_TAB_NOTE || c == EV_END ||
        IsCountingBarLine(s, p))
      return p;
    p = SkipEvent(s, p);
  }
}

EditOutcome ClearGroupMeasures(Document& doc, const UndoCursor& at, const GroupClearRequest& request) {
  const GroupClearRequest req = request;
  const auto first_entry = GroupEntry(req.group);
  if (!first_entry) return EditOutcome::kRefused;
  // The range is half open: 3 to 5 clears measures 3 and 4. An empty or reversed range is no
  // error, only nothing to do.
  if (req.first_measure >= req.end_measure) return EditOutcome::kNothing;
  // Row 0 first: the channel events are cut by the ticks of the first staff before it changes.
  EditOutcome outcome = EditOutcome::kNothing;
  for (uint32_t i = 0; i < kHeadGroupEntries; ++i)
    outcome = Combine(outcome, ClearOneEntry(doc, at, *first_entry + kDirEntrySize * i, req.first_measure,
                                             req.end_measure, req.delete_flag != 0, req.measure_one_flag != 0));
  return outcome;
}

EditOutcome ClearEntryMeasures(Document& doc, const UndoCursor& at, const EntryClearRequest& request) {
  const EntryClearRequest req = request;
  const auto entry = PartEntry(req.group, req.row, req.column);
  if (!entry) return EditOutcome::kRefused;
  if (req.first_measure >= req.end_measure) return EditOutcome::kNothing;
  return ClearOneEntry(doc, at, *entry, req.first_measure, req.end_measure, req.delete_flag != 0,
                       req.measure_one_flag != 0);
}

// Looks at the request alone, not the document. An empty range fails here, whereas clearing
// accepts it as nothing to do.
bool CheckGroupExtract(const Document&, const GroupExtractRequest& request) {
  const GroupExtractRequest req = request;
  return GroupEntry(req.group) && req.first_measure < req.end_measure;
}

bool CheckEntryExtract(const Document&, const EntryExtractRequest& request) {
  const EntryExtractRequest req = request;
  return PartEntry(req.group, req.row, req.column) && req.first_measure < req.end_measure;
}

std::optional<uint32_t> ExtractGroupToPartFile(const Document& doc, const GroupExtractRequest& request) {
  const GroupExtractRequest req = request;
  // This check also covers the entry, so the result of GroupEntry can be dereferenced below.
  if (!CheckGroupExtract(doc, req)) return std::nullopt;
  return Extract(doc, req.output, *GroupEntry(req.group), PartFileForm::kGroup, req.first_measure, req.end_measure);
}

std::optional<uint32_t> ExtractEntryToPartFile(const Document& doc, const EntryExtractRequest& request) {
  const EntryExtractRequest req = request;
  if (!CheckEntryExtract(doc, req)) return std::nullopt;
  return Extract(doc, req.output, *PartEntry(req.group, req.row, req.column), PartFileForm::kEntry,
                 req.first_measure, req.end_measure);
}

// Makes the tests of PasteGroup without changing anything. Room is not among them, so a paste can
// still be refused after this returns true.
bool CheckGroupPaste(const Document& doc, const GroupPasteRequest& request) {
  const GroupPasteRequest req = request;
  const auto entry = GroupEntry(req.group);
  const auto layout = ReadPartFile(req.part_file, PartFileForm::kGroup);
  return entry && layout && GroupPasteOk(doc, *entry, *layout, req.measure);
}

bool CheckEntryPaste(const Document& doc, const EntryPasteRequest& request) {
  const EntryPasteRequest req = request;
  const auto entry = PartEntry(req.group, req.row, req.column);
  const auto layout = ReadPartFile(req.part_file, PartFileForm::kEntry);
  // A lyric line as target passes, since PasteEntry answers it with kNothing rather than a
  // refusal.
  return entry && layout && EntryPasteOk(doc, *entry, *layout, req.measure) != EntryPasteCheck::kRefused;
}

EditOutcome PasteGroupPartFile(Document& doc, const UndoCursor& at, const GroupPasteRequest& request) {
  return PasteGroup(doc, at, request, PasteMode::kWhole);
}
EditOutcome PasteGroupPartFileMusic(Document& doc, const UndoCursor& at, const GroupPasteRequest& request) {
  return PasteGroup(doc, at, request, PasteMode::kMusic);
}
// Adapts the bytes that depend on the staff type, because EntryPasteOk lets through a target whose
// type differs from the source.
EditOutcome PasteEntryPartFile(Document& doc, const UndoCursor& at, const EntryPasteRequest& request) {
  return PasteEntry(doc, at, request, PasteMode::kAdapted);
}
EditOutcome PasteEntryPartFileMusic(Document& doc, const UndoCursor& at, const EntryPasteRequest& request) {
  return PasteEntry(doc, at, request, PasteMode::kMusic);
}

// Edits the part file in place and leaves the document alone. False means the file was not
// accepted or its section is not a staff; nothing has changed then.
bool ShiftPartFileSteps(const PartFileShiftRequest& request) {
  const PartFileShiftRequest req = request;
  const auto layout = ReadPartFile(req.part_file, PartFileForm::kEntry);
  if (!layout || !IsStaffType(layout->sections[0].type)) return false;
  const PartFileSection& sec = layout->sections[0];
  // Direction 1 lowers the steps; any other value raises them.
  const int64_t k = req.direction == 1 ? -int64_t{req.steps} : int64_t{req.steps};
  const StreamView s(req.part_file, Section{sec.offset, sec.offset + sec.size});
  // ReadPartFile has made sure that the section closes with EV_END, which ends this loop.
  for (Pos p = sec.offset; s.At(p) != EV_END; p = SkipEvent(s, p)) {
    const uint8_t c = s.At(p);
    // Tablature notes are left out, as are rests; grace notes move along with the others.
    const bool note = c == EV_NOTE || c == EV_PERC_NOTE || c == EV_TUPLET_NOTE || c == EV_TUPLET_PERC_NOTE ||
                      c == EV_GRACE_NOTE;
    // Steps stop at the limits instead of wrapping: 0x7D raised by 5 gives 0x7F, and 2 lowered by
    // 5 gives 0. The upper limit also keeps the byte below 0x80, where event codes begin.
    if (note && EventHasByte(s, p, 1))
      req.part_file[p + 1] = static_cast<uint8_t>(std::clamp<int64_t>(req.part_file[p + 1] + k, 0, 0x7F));
  }
  return true;
}

}  // namespace melodar::editing
