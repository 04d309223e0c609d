/*
 * Edits rests, note lengths and tuplets in a staff's event stream, where a column's notes or rests
 * are followed by a step event holding its length. The larger edits first read the stream and work
 * out positions, new bytes and the room needed, and only then write. Changes run mostly from the
 * back of the stream forward, because an insertion or deletion shifts what lies behind it. Time
 * freed by an edit is filled with new rests, and time needed is taken from the rests that follow.
 */
#include "editing/note_editing.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/measures.h"
#include "core/doc/note_fields.h"
#include "core/doc/note_lengths.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"

namespace melodar::editing {

using namespace melodar::doc;

namespace {

using Bytes = std::vector<uint8_t>;

// Plain rests and tuplet rests differ only in their codes, their step's size and the note
// values they are split into.
using StepReset = bool (*)(std::span<uint8_t>, Pos);
// Passing one of these lets SetLength, Absorb and RestsBlock serve both kinds with the same code.
// The set_length and clear_centred functions run on each step rewrite, the resets only when
// WriteStep is asked for them.
struct RestForm {
  uint8_t rest;
  uint8_t step;
  bool tuplet;
  bool (*set_length)(std::span<uint8_t>, Pos, int);
  StepReset clear_centred;
  std::array<StepReset, 3> resets;  // stem adjust, shown note value, nudge
};
constexpr RestForm kPlain{EV_REST,         EV_STEP,         false, SetStepLength, ClearStepCentred,
                          {ResetStepStemAdjust, ClearStepNoteValue, ResetStepNudge}};
constexpr RestForm kTuplet{EV_TUPLET_REST,       EV_TUPLET_STEP,        true, SetTupletStepLength, ClearTupletStepCentred,
                           {ResetTupletStepStemAdjust, ClearTupletStepNoteValue, ResetTupletStepNudge}};

bool IsPlainNote(uint8_t c) { return c == EV_NOTE || c == EV_PERC_NOTE || c == EV_TAB_NOTE; }
bool IsTupletNote(uint8_t c) { return c == EV_TUPLET_NOTE || c == EV_TUPLET_PERC_NOTE || c == EV_TUPLET_TAB_NOTE; }
bool IsTupletMember(uint8_t c) { return c == EV_TUPLET_REST || IsTupletNote(c); }
bool IsTabNote(uint8_t c) { return c == EV_TAB_NOTE || c == EV_TUPLET_TAB_NOTE; }

// A tuplet end stores span - 1 in eight bits, so 256 is also the longest span it can hold.
constexpr int kMaxStepLength = 256;
constexpr int kMaxCount = 0x7F;  // a data byte

// Appends a four-byte rest and its step: nine bytes for a plain rest, ten for a tuplet rest, whose
// step also carries the member count.
void AppendRest(Bytes& out, const RestForm& f, int length, int count) {
  const auto l = EncodeStepLength(length);
  out.insert(out.end(), {f.rest, 0x00, 0x40, 0x40, f.step, l[0], static_cast<uint8_t>(0x20 | l[1]), 0x00, 0x40});
  if (f.tuplet) out.push_back(static_cast<uint8_t>(count));
}

// The rests of `length` as they stand after inserting each at the same place: smallest first.
Bytes RestsBlock(const RestForm& f, int length, int count) {
  // Each pass takes one part off and carries on with what is left. A length of zero gives an empty
  // block, which SetLength relies on when no time is left over.
  std::vector<int> values;
  while (length > 0) {
    const LengthSplit split = f.tuplet ? SplitPlainLengthNoWhole(length) : SplitPlainLength(length);
    values.push_back(split.part);
    length = split.rest;
  }
  Bytes out;
  for (auto it = values.rbegin(); it != values.rend(); ++it) AppendRest(out, f, *it, count);
  return out;
}

bool InsideStream(const StreamView& s, Pos p) { return s.Contains(p); }

EditOutcome InsertBlock(Document& doc, const UndoCursor& at, Pos entry, Pos p, const Bytes& block) {
  if (block.empty()) return EditOutcome::kNothing;
  if (!InsideStream(EntryStream(doc, entry), p) || !IsStaffEntry(doc, entry)) return EditOutcome::kRefused;
  return InsertDocData(doc, at, p, block) ? EditOutcome::kDone : EditOutcome::kRefused;
}

// The first event of the column from p that `want` accepts, before the column end.
template <typename Pred>
std::optional<Pos> FindInColumn(const StreamView& s, Pos p, Pred want) {
  for (; !IsColumnEnd(s, p); p = SkipEvent(s, p))
    if (want(s.At(p))) return p;
  return std::nullopt;
}
Pos ColumnEnd(const StreamView& s, Pos p) {
  while (!IsColumnEnd(s, p)) p = SkipEvent(s, p);
  // This is the ending event itself, which need not be a step, so callers check its code before
  // using it as one.
  return p;
}

int StepLength(const StreamView& s, const RestForm& f, Pos step) {
  return (f.tuplet ? GetTupletStepLength(s, step) : GetStepLength(s, step)).value_or(0);
}

// Writes straight into the image and keeps no undo record; callers must call RecordOverwrite on
// the step first.
void WriteStep(Document& doc, const RestForm& f, Pos step, int length, bool reset) {
  const std::span<uint8_t> img = doc.Image();
  f.set_length(img, step, length);
  f.clear_centred(img, step);
  if (reset)
    for (StepReset r : f.resets) r(img, step);
}

// The plain (or tuplet) rests after `after` taken in until they reach `want`.
struct Absorbed {
  // The position after the last rest taken in; equal to `after` when none was.
  Pos end = 0;
  // Includes the length the column had to begin with.
  int total = 0;
};
// Whole rests are taken, so the total can pass `want`: 16 wanting 48, followed by rests of 16 and
// 32, ends at 64. The caller gives the surplus back as rests. The first event that does not fit
// the pattern ends the search, and the total may then fall short.
Absorbed Absorb(const StreamView& s, const RestForm& f, Pos after, int have, int want) {
  Absorbed a{after, have};
  for (Pos q = after; a.total < want;) {
    Pos r = q;
    // A layout setting in front of an absorbed rest falls inside the range, so it is deleted along
    // with the rest.
    if (s.At(r) == EV_LAYOUT_SETTING) r = SkipEvent(s, r);
    const Pos step = SkipEvent(s, r);
    // The step must follow the rest directly, so a column with anything else after the rest is not
    // absorbed.
    if (s.At(r) != f.rest || IsReplayMark(s, r) || s.At(step) != f.step) break;
    a.total += StepLength(s, f, step);
    q = SkipEvent(s, step);
    a.end = q;
  }
  return a;
}

// Gives the cursor's column length n and keeps the total time. Shortening 64 to 16 leaves 48 to
// fill with rests; lengthening 16 to 32 over a following rest of 64 takes in 80 and also gives 48
// back. The result is kNothing where the column does not suit the form and kRefused for bad
// arguments or lack of room.
EditOutcome SetLength(Document& doc, const UndoCursor& at, const NoteCursor& cursor, int n, const RestForm& f) {
  if (n == -1) return EditOutcome::kNothing;
  if (n < 1 || n > kMaxStepLength || !IsStaffEntry(doc, cursor.entry)) return EditOutcome::kRefused;
  const StreamView s = EntryStream(doc, cursor.entry);
  if (!s.Contains(cursor.event)) return EditOutcome::kRefused;
  const bool rest = s.At(cursor.event) == f.rest;
  Pos from = cursor.event;
  if (rest) {
    if (IsReplayMark(s, cursor.event)) return EditOutcome::kNothing;
  } else {
    auto note = FindInColumn(s, cursor.event, f.tuplet ? IsTupletNote : IsPlainNote);
    if (!note) return EditOutcome::kNothing;
    from = *note;
  }
  const Pos step = ColumnEnd(s, from);
  // A plain edit leaves a tuplet column alone, and the reverse.
  if (s.At(step) != f.step) return EditOutcome::kNothing;
  // Shortening a note tied to the next would put rests between the two.
  if (!rest)
    for (Pos q = from; q < step; q = SkipEvent(s, q))
      if (IsNoteTiedToNext(s, q)) return EditOutcome::kNothing;
  const int length = StepLength(s, f, step);
  const int count = f.tuplet ? std::clamp(GetTupletCount(s, step), 1, kMaxCount) : 0;
  // A note goes on even at an unchanged length, because WriteStep still clears the centred mark.
  if (rest && n == length) return EditOutcome::kNothing;
  const Pos after = SkipEvent(s, step);

  Absorbed a{after, length};
  int new_length = n;
  if (n > length) {
    a = Absorb(s, f, after, length, n);
    if (a.end == after) return EditOutcome::kNothing;
    // Too few rests follow to reach n, so the column takes the part SplitDottedLength yields from
    // what there is, and the remainder becomes rests again.
    if (a.total < n) new_length = SplitDottedLength(a.total).part;
  }
  const Bytes block = RestsBlock(f, a.total - new_length, count);
  // Only the net growth needs room, since the absorbed rests are deleted before the new ones go
  // in. Testing it here keeps a full document from stopping the edit halfway.
  const int64_t growth = static_cast<int64_t>(block.size()) - (a.end - after);
  if (!HasRoomFor(doc, static_cast<uint64_t>(std::max<int64_t>(growth, 0)))) return EditOutcome::kRefused;

  if (!RecordOverwrite(doc, at, step, after - step)) return EditOutcome::kRefused;
  // Stem, note value and nudge settings are reset for a rest but kept for a note.
  WriteStep(doc, f, step, new_length, rest);
  if (a.end > after) DeleteDocBytes(doc, at, after, a.end - after);
  if (!block.empty()) InsertDocData(doc, at, after, block);
  return EditOutcome::kDone;
}

// Builds `count` equal tuplet rests and the closing event that holds the span.
Bytes TupletGroupBytes(int count, int span) {
  Bytes out;
  const int member = RoundQuotientToPowerOfTwo(span, count);
  for (int i = 0; i < count; ++i) AppendRest(out, kTuplet, member, count);
  // Span 256 is stored as 0x7F and 1, span 32 as 31 and 0, so both parts stay below 0x80.
  const int v = span - 1;
  out.insert(out.end(), {EV_TUPLET_END, static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>((v >> 7) & 1), 0x40, 0x40});
  return out;
}

}  // namespace

// Searches from the cursor's event to the column end, not from the column's start. Rests and grace
// notes do not match, and of two notes on the same row the first is returned.
std::optional<Pos> FindNoteAtMouseRow(const Document& doc, const NoteCursor& cursor, NoteStep row) {
  const StreamView s = EntryStream(doc, cursor.entry);
  if (!IsStaffEntry(doc, cursor.entry) || !s.Contains(cursor.event)) return std::nullopt;
  for (Pos q = cursor.event; !IsColumnEnd(s, q); q = SkipEvent(s, q))
    if ((IsPlainNote(s.At(q)) || IsTupletNote(s.At(q))) && GetNoteStep(s, q) == row) return q;
  return std::nullopt;
}

EditOutcome InsertRests(Document& doc, const UndoCursor& at, Pos entry, Pos p, int length) {
  if (length <= 0) return EditOutcome::kNothing;
  if (static_cast<uint32_t>(length) > kImageSize) return EditOutcome::kRefused;  // could never fit
  return InsertBlock(doc, at, entry, p, RestsBlock(kPlain, length, 0));
}

// Adds tuplet rests without a closing event, for use inside an existing group; InsertTupletGroup
// writes a complete one.
EditOutcome InsertTupletRests(Document& doc, const UndoCursor& at, Pos entry, Pos p, int length, int count) {
  if (length <= 0) return EditOutcome::kNothing;
  if (count < 1 || count > kMaxCount || static_cast<uint32_t>(length) > kImageSize) return EditOutcome::kRefused;
  return InsertBlock(doc, at, entry, p, RestsBlock(kTuplet, length, count));
}

EditOutcome InsertTupletGroup(Document& doc, const UndoCursor& at, Pos entry, Pos p, int count, int span) {
  if (count < 1 || count > kMaxCount || span < 1 || span > kMaxStepLength) return EditOutcome::kRefused;
  return InsertBlock(doc, at, entry, p, TupletGroupBytes(count, span));
}

EditOutcome SetNoteLengthAtCursor(Document& doc, const UndoCursor& at, const NoteCursor& cursor, int length) {
  return SetLength(doc, at, cursor, length, kPlain);
}

EditOutcome SetTupletNoteLengthAtCursor(Document& doc, const UndoCursor& at, const NoteCursor& cursor, int length) {
  return SetLength(doc, at, cursor, length, kTuplet);
}

// Replaces a plain rest column with a group of tuplet rests. If the rest is shorter than the span,
// following rests are taken in: 16 with a span of 32 and a rest of 64 behind it makes 80, so 48
// returns as plain rests after the group.
EditOutcome MakeTupletAtCursor(Document& doc, const UndoCursor& at, const NoteCursor& cursor,
                               const NoteInputState& input, TupletSpanTable table) {
  constexpr std::array<int, 6> kValues = {64, 32, 16, 8, 4, 2};
  if (std::find(kValues.begin(), kValues.end(), input.length) == kValues.end()) return EditOutcome::kRefused;
  if (!IsStaffEntry(doc, cursor.entry)) return EditOutcome::kRefused;
  const StreamView s = EntryStream(doc, cursor.entry);
  if (!s.Contains(cursor.event)) return EditOutcome::kRefused;
  // The first rest or tuplet member found decides: a tuplet member ahead of a plain rest means
  // refusal.
  auto hit = FindInColumn(s, cursor.event, [](uint8_t c) { return c == EV_REST || IsTupletMember(c); });
  if (!hit || s.At(*hit) != EV_REST || IsReplayMark(s, *hit)) return EditOutcome::kRefused;
  const int count = input.tuplet_count;
  if (count < 1 || count > kMaxCount) return EditOutcome::kRefused;
  const auto span = LookUpTupletSpan(count, input.length, table);
  if (!span || *span < 1 || *span > kMaxStepLength) return EditOutcome::kNothing;
  const Pos step = ColumnEnd(s, cursor.event);
  if (s.At(step) != EV_STEP) return EditOutcome::kNothing;
  const Pos after = SkipEvent(s, step);
  const int length = StepLength(s, kPlain, step);
  Absorbed a{after, length};
  if (length < *span) {
    a = Absorb(s, kPlain, after, length, *span);
    // Unlike SetLength, this does not settle for less time; a short run of rests leaves the
    // document as it was.
    if (a.total < *span) return EditOutcome::kNothing;
  }
  const Bytes rests = RestsBlock(kPlain, a.total - *span, 0);
  const Bytes group = TupletGroupBytes(count, *span);
  std::vector<Pos> dropped;  // the column's rests and grace notes
  for (Pos q = cursor.event; q < step; q = SkipEvent(s, q))
    if (s.At(q) == EV_REST || s.At(q) == EV_GRACE_NOTE || s.At(q) == 0xCB) dropped.push_back(q);
  // Counts the bytes to insert without crediting those to be deleted.
  if (!HasRoomFor(doc, rests.size() + group.size())) return EditOutcome::kRefused;

  // From the back, so every position found above still holds.
  if (a.end > after) DeleteDocBytes(doc, at, after, a.end - after);
  if (!rests.empty()) InsertDocData(doc, at, after, rests);
  DeleteDocBytes(doc, at, step, after - step);
  // The group takes the place of the old step, so other events kept in the column now precede the
  // first tuplet rest.
  InsertDocData(doc, at, step, group);
  for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
    // The view is taken again for each deletion, as the one before has changed the stream.
    const StreamView now = EntryStream(doc, cursor.entry);
    DeleteScoreEvent(doc, at, now, *it);
  }
  return EditOutcome::kDone;
}

// Replaces everything from the first tuplet member at or after p up to the group's end with one
// plain rest lasting the whole span. A tie reaching into the group's first column, or from the
// group into the column after it, causes refusal, since removal would leave a tie with one note
// gone. Ties within the group vanish with it.
EditOutcome DissolveTuplet(Document& doc, const UndoCursor& at, Pos entry, Pos p) {
  if (!IsStaffEntry(doc, entry)) return EditOutcome::kRefused;
  const StreamView s = EntryStream(doc, entry);
  if (!s.Contains(p)) return EditOutcome::kRefused;
  Pos first = p;
  while (s.At(first) != EV_END && !IsTupletMember(s.At(first))) first = SkipEvent(s, first);
  if (s.At(first) == EV_END) return EditOutcome::kRefused;
  Pos end = first;
  bool before_step = true;
  for (; s.At(end) != EV_END && s.At(end) != EV_TUPLET_END; end = SkipEvent(s, end)) {
    // After the first tuplet step, a tie from the previous note starts inside the group and no
    // longer matters.
    if (s.At(end) == EV_TUPLET_STEP) before_step = false;
    if (before_step && IsNoteTiedFromPrev(s, end)) return EditOutcome::kRefused;
  }
  // The five-byte plain step is written over this event in place, so the sizes must agree.
  if (s.At(end) != EV_TUPLET_END || GetEventLength(s, end) != 5) return EditOutcome::kRefused;
  for (Pos q = SkipEvent(s, end); s.At(q) != EV_END && s.At(q) != EV_STEP && s.At(q) != EV_TUPLET_STEP &&
                                  s.At(q) != EV_TUPLET_END;
       q = SkipEvent(s, q))
    if (IsNoteTiedFromPrev(s, q)) return EditOutcome::kRefused;
  constexpr std::array<uint8_t, 4> kRest = {EV_REST, 0x00, 0x40, 0x40};
  const uint32_t removed = end - first;
  // The stretch removed is normally longer than the four-byte rest; only a shorter one needs extra
  // room.
  if (!HasRoomFor(doc, removed >= kRest.size() ? 0 : kRest.size() - removed)) return EditOutcome::kRefused;
  // The closing event's two span bytes serve as the step's length bytes: a span of 32 gives 31 and
  // 0x20.
  const std::array<uint8_t, 5> step = {EV_STEP, s.At(end + 1), static_cast<uint8_t>(0x20 | (s.At(end + 2) & 1)), 0x00,
                                       0x40};
  // Done first, while `end` is still valid; the deletion in front of it moves the event.
  OverwriteDocData(doc, at, end, step);
  DeleteDocBytes(doc, at, first, removed);
  InsertDocData(doc, at, first, kRest);
  return EditOutcome::kDone;
}

EditOutcome DissolveTupletAtCursor(Document& doc, const UndoCursor& at, const NoteCursor& cursor) {
  const StreamView s = EntryStream(doc, cursor.entry);
  if (!s.Contains(cursor.event)) return EditOutcome::kRefused;
  // Starting at the column's first event also takes in members that stand before the cursor in the
  // same column.
  return DissolveTuplet(doc, at, cursor.entry, FindColumnStart(s, s.begin(), cursor.event));
}

// Deletes the notes from p to the column end and puts one rest where the last of them stood. Other
// events of the column stay, and so does its length.
EditOutcome TurnColumnIntoRest(Document& doc, const UndoCursor& at, Pos entry, Pos p) {
  if (!IsStaffEntry(doc, entry)) return EditOutcome::kRefused;
  const StreamView s = EntryStream(doc, entry);
  if (!s.Contains(p)) return EditOutcome::kRefused;
  std::vector<Pos> notes;
  // Three four-byte notes at 100, 104 and 108 give 12 bytes removed and 8 before the last, so the
  // rest goes in at 108 - 8 = 100.
  uint32_t removed = 0, removed_before_last = 0;
  for (Pos q = p; !IsColumnEnd(s, q); q = SkipEvent(s, q)) {
    if (!IsPlainNote(s.At(q)) && !IsTupletNote(s.At(q))) continue;
    removed_before_last = removed;
    notes.push_back(q);
    removed += GetEventLength(s, q);
  }
  if (notes.empty()) return EditOutcome::kNothing;
  // The last note found decides between a plain and a tuplet rest.
  const bool tuplet = IsTupletNote(s.At(notes.back()));
  const std::array<uint8_t, 4> rest = {tuplet ? EV_TUPLET_REST : EV_REST, 0x00, 0x40, 0x40};
  if (!HasRoomFor(doc, removed >= rest.size() ? 0 : rest.size() - removed)) return EditOutcome::kRefused;
  const Pos step = ColumnEnd(s, p);
  const uint8_t code = s.At(step);
  if (code == EV_STEP || code == EV_TUPLET_STEP) {
    // The step is rewritten with its own length to drop the stem, note value and nudge settings
    // made for the notes. This comes before the deletions, which would move it.
    const RestForm& f = code == EV_STEP ? kPlain : kTuplet;
    RecordOverwrite(doc, at, step, GetEventLength(s, step));
    WriteStep(doc, f, step, StepLength(s, f, step), true);
  }
  const Pos rest_at = notes.back() - removed_before_last;
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) DeleteScoreEvent(doc, at, EntryStream(doc, entry), *it);
  InsertDocData(doc, at, rest_at, rest);
  return EditOutcome::kDone;
}

namespace {

// Copies the cue and alternative-glyph bits from the input into the note, clearing them where the
// input has them off. The accidental is written only on request and not on tab notes.
EditOutcome StampNote(Document& doc, const UndoCursor& at, Pos entry, Pos note, const NoteInputState& input,
                      bool accidental) {
  if (!IsStaffEntry(doc, entry)) return EditOutcome::kRefused;
  const StreamView s = EntryStream(doc, entry);
  const uint8_t c = s.At(note);
  // The fixed part of the event, which must be present and is recorded for undo before the image
  // is changed directly.
  const uint32_t fixed = c == EV_NOTE || c == EV_TUPLET_NOTE ? 4 : 5;
  if (!s.Contains(note) || GetEventLength(s, note) < fixed) return EditOutcome::kRefused;
  if (accidental && input.accidental > ACC_DOUBLE_FLAT) return EditOutcome::kRefused;
  if (!RecordOverwrite(doc, at, note, fixed)) return EditOutcome::kRefused;
  const std::span<uint8_t> img = doc.Image();
  uint8_t b2 = img[note + 2];
  if (accidental && !IsTabNote(c)) b2 = static_cast<uint8_t>((b2 & ~NOTE_ACCIDENTAL_MASK) | input.accidental);
  img[note + 2] = static_cast<uint8_t>((b2 & ~NOTE_CUE) | (input.flag_bits & NOTE_CUE));
  img[note + 3] =
      static_cast<uint8_t>((img[note + 3] & ~NOTE_ATTR_ALT_GLYPHS) | (input.attr_bits & NOTE_ATTR_ALT_GLYPHS));
  return EditOutcome::kDone;
}

}  // namespace

// Tab notes are accepted here, though their accidental bits stay as they are.
EditOutcome ApplyNoteInputFlags(Document& doc, const UndoCursor& at, Pos entry, Pos note, const NoteInputState& input) {
  const uint8_t c = EntryStream(doc, entry).At(note);
  if (!IsPlainNote(c) && !IsTupletNote(c)) return EditOutcome::kNothing;
  return StampNote(doc, at, entry, note, input, true);
}

// Leaves the accidental untouched and passes over tab notes.
EditOutcome ApplyNoteMarkFlags(Document& doc, const UndoCursor& at, Pos entry, Pos note, const NoteInputState& input) {
  const uint8_t c = EntryStream(doc, entry).At(note);
  if (c != EV_NOTE && c != EV_PERC_NOTE && c != EV_TUPLET_NOTE && c != EV_TUPLET_PERC_NOTE) return EditOutcome::kNothing;
  return StampNote(doc, at, entry, note, input, false);
}

}  // namespace melodar::editing
