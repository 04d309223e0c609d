/*
 * Turns a click on a staff into score edits: a note, rest, chord or grace note is entered, or
 * notes are removed. Each entry routine converts the mouse y into a row and passes it to Run. Run
 * lets Open check the column and settle whether it is a tuplet, then picks one path of Click to do
 * the edit. The paths share the document and undo cursor, test for room before they take something
 * out to put something else in, and look positions up again after edits that may shift them. The
 * result tells the caller the outcome and, after a note entry, which drag may follow.
 */
#include "editing/entry_note.h"

#include <array>
#include <vector>

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/measures.h"
#include "core/doc/note_fields.h"
#include "core/doc/score_stream.h"
#include "editing/entry_chord.h"

namespace melodar::editing {

using doc::Document;
using doc::EditOutcome;
using doc::Pos;
using doc::StreamView;
using doc::UndoCursor;
using Bytes = std::vector<uint8_t>;

namespace {

enum class StaffKind { kFiveLine, kOneLine, kTab };

constexpr uint8_t kTabGraceNote = 0xCB;
constexpr uint8_t kGraceGroup = 2;
constexpr uint8_t kGraceAfterNotes = 4;
// The sequence number is stored in three bits, so 7 is the highest that fits; GracePath adds
// nothing to a group that has reached it.
constexpr uint8_t kMaxGraceSequence = 7;

// The event is tested before the check for the column end, so the column end itself can match. A
// start outside the stream gives nothing.
template <typename Pred>
std::optional<Pos> FindInColumn(const StreamView& s, Pos p, Pred want) {
  for (Pos q = p; s.Contains(q); q = doc::SkipEvent(s, q)) {
    if (want(s.At(q))) return q;
    if (doc::IsColumnEnd(s, q)) break;
  }
  return std::nullopt;
}

bool IsStepCode(uint8_t c) { return c == doc::EV_STEP || c == doc::EV_TUPLET_STEP; }
bool IsGraceCode(uint8_t c) { return c == doc::EV_GRACE_NOTE || c == kTabGraceNote; }
bool IsRestCode(uint8_t c) { return c == doc::EV_REST || c == doc::EV_TUPLET_REST; }
bool IsNoteCode(uint8_t c) {
  return c == doc::EV_NOTE || c == doc::EV_PERC_NOTE || c == doc::EV_TAB_NOTE || c == doc::EV_TUPLET_NOTE ||
         c == doc::EV_TUPLET_PERC_NOTE || c == doc::EV_TUPLET_TAB_NOTE;
}

// A change outweighs a refusal, and a refusal outweighs nothing done. A note that went in while
// its length was refused therefore still counts as kDone, so the caller learns that the document
// changed.
EditOutcome Combine(EditOutcome a, EditOutcome b) {
  if (a == EditOutcome::kDone || b == EditOutcome::kDone) return EditOutcome::kDone;
  if (a == EditOutcome::kRefused || b == EditOutcome::kRefused) return EditOutcome::kRefused;
  return EditOutcome::kNothing;
}

// Byte 4 of a grace note packs the form in bits 0-2 and the sequence number in bits 3-5. Form 2
// with sequence 3 is stored as 3 << 3 | 2 = 26; here 26 & 7 gives 2, and 26 >> 3 gives 3 below.
uint8_t GraceForm(const StreamView& s, Pos g) { return doc::EventByte(s, g, 4) & 0x07; }
uint8_t GraceSequence(const StreamView& s, Pos g) { return (doc::EventByte(s, g, 4) >> 3) & 0x07; }

// The first form-2 grace note of the column with the highest sequence number.
std::optional<Pos> LastGroupGrace(const StreamView& s, Pos p) {
  std::optional<Pos> best;
  for (Pos q = p; s.Contains(q) && !doc::IsColumnEnd(s, q); q = doc::SkipEvent(s, q))
    if (s.At(q) == doc::EV_GRACE_NOTE && GraceForm(s, q) == kGraceGroup &&
        (!best || GraceSequence(s, q) > GraceSequence(s, *best)))
      best = q;
  return best;
}

// Holds references to the caller's arguments, so it must not outlive the call to Run. stream()
// builds its view anew each time; a method that has changed the document asks for it again instead
// of reading through the view it took before.
struct Click {
  Document& doc;
  const UndoCursor& at;
  const NoteInputState& input;
  const EntryClick& click;
  StaffKind kind;
  doc::NoteStep row;
  bool percussion = false;
  bool tuplet = false;

  Pos entry() const { return click.cursor.entry; }
  StreamView stream() const { return doc::EntryStream(doc, entry()); }
  bool left() const { return click.button == kEntryLeftButton; }
  bool right() const { return click.button == kEntryRightButton; }
  bool rest_input() const { return input.input_code == doc::EV_REST; }

  EditOutcome SetLength() const {
    return tuplet ? SetTupletNoteLengthAtCursor(doc, at, click.cursor, input.length)
                  : SetNoteLengthAtCursor(doc, at, click.cursor, input.length);
  }

  // The byte layout depends on the staff. Tablature keeps just the cue flag from the input, and a
  // one-line staff takes no accidental and head 0. The partner code goes into byte 3 from bit 5
  // up, so partner 1 adds 0x20.
  Bytes NewNote() const {
    const uint8_t cue = input.flag_bits & doc::NOTE_CUE;
    const uint8_t glyph = input.attr_bits & doc::NOTE_ATTR_ALT_GLYPHS;
    if (kind == StaffKind::kTab) return {tuplet ? doc::EV_TUPLET_TAB_NOTE : doc::EV_TAB_NOTE, row.step, cue, 0, 1};
    const uint8_t b2 = kind == StaffKind::kOneLine ? cue : static_cast<uint8_t>(cue | input.accidental);
    const uint8_t b3 = static_cast<uint8_t>(glyph | row.partner << 5);
    // A one-line staff takes the percussion code whenever the input asks for it; a five-line staff
    // must also be a percussion staff, otherwise the note is written without a head byte.
    const bool with_head = kind == StaffKind::kOneLine ? input.note_kind == doc::EV_PERC_NOTE
                                                       : input.note_kind == doc::EV_PERC_NOTE && percussion;
    if (with_head) {
      const uint8_t head = kind == StaffKind::kOneLine ? 0 : input.head;
      return {tuplet ? doc::EV_TUPLET_PERC_NOTE : doc::EV_PERC_NOTE, row.step, b2, b3, head};
    }
    return {tuplet ? doc::EV_TUPLET_NOTE : doc::EV_NOTE, row.step, b2, b3};
  }

  // The place a new note goes: the column's first rest or note of this branch's kinds.
  std::optional<Pos> NotePlace() const {
    const StreamView s = stream();
    return FindInColumn(s, click.cursor.event, [&](uint8_t c) {
      if (kind == StaffKind::kTab)
        return tuplet ? c == doc::EV_TUPLET_REST || c == doc::EV_TUPLET_TAB_NOTE
                      : c == doc::EV_REST || c == doc::EV_TAB_NOTE;
      return tuplet ? c == doc::EV_TUPLET_REST || c == doc::EV_TUPLET_NOTE || c == doc::EV_TUPLET_PERC_NOTE
                    : c == doc::EV_REST || c == doc::EV_NOTE || c == doc::EV_PERC_NOTE;
    });
  }

  // A tuplet column takes notes only when its step carries the input count.
  bool TupletCountMatches() const {
    if (!tuplet) return true;
    const StreamView s = stream();
    const auto step = FindColumnStep(s, click.cursor.event);
    return step && s.At(*step) == doc::EV_TUPLET_STEP && doc::EventByte(s, *step, 5) == input.tuplet_count;
  }

  EntryDrag NoteDrag() const { return kind == StaffKind::kTab ? EntryDrag::kTabNote : EntryDrag::kNote; }

  EntryResult NotePath() const {
    EntryResult r;
    if (right()) {
      r.outcome = DeleteAtRow();
      r.drag = EntryDrag::kRightButton;
      return r;
    }
    if (!left()) return r;
    if (rest_input()) {
      r.outcome = Combine(TurnColumnIntoRest(doc, at, entry(), click.cursor.event), SetLength());
      return r;
    }
    // A click on a row that already has a note changes that note's flags instead of adding a
    // second one there. If the flags are refused, the length is left alone and no drag starts.
    if (const auto found = FindNoteAtMouseRow(doc, click.cursor, row)) {
      r.outcome = kind == StaffKind::kOneLine ? ApplyNoteMarkFlags(doc, at, entry(), *found, input)
                                              : ApplyNoteInputFlags(doc, at, entry(), *found, input);
      if (r.outcome == EditOutcome::kRefused) return r;
      r.drag = NoteDrag();
      r.note = *found;
      r.outcome = Combine(r.outcome, SetLength());
      return r;
    }
    if (!TupletCountMatches()) return r;
    const auto place = NotePlace();
    if (!place) return r;
    const StreamView s = stream();
    const Bytes note = NewNote();
    const bool rest = IsRestCode(s.At(*place));
    if (rest && doc::IsReplayMark(s, *place)) return r;
    const uint32_t rest_length = rest ? doc::GetEventLength(s, *place) : 0;
    // The note replaces the rest, so only the growth needs room: a 5-byte note over a 4-byte rest
    // needs 1 byte, a 4-byte note none. Comparing first keeps the unsigned subtraction from
    // wrapping. The test comes before the deletion, so a refusal here leaves the rest standing.
    if (!doc::HasRoomFor(doc, note.size() > rest_length ? note.size() - rest_length : 0)) {
      r.outcome = EditOutcome::kRefused;
      return r;
    }
    if (rest) doc::DeleteScoreEvent(doc, at, s, *place);
    if (!doc::InsertDocData(doc, at, *place, note)) {
      r.outcome = EditOutcome::kRefused;
      return r;
    }
    r.drag = NoteDrag();
    r.note = *place;
    r.audition = true;
    r.outcome = Combine(EditOutcome::kDone, SetLength());
    return r;
  }

  // The right button: the note at the mouse row goes. A plain five-line or one-line column left
  // without notes becomes a rest with its step reset; otherwise a rest is put where the notes
  // stood when the first note place is left to a grace note or the step.
  EditOutcome DeleteAtRow() const {
    if (!TupletCountMatches()) return EditOutcome::kNothing;
    const auto found = FindNoteAtMouseRow(doc, click.cursor, row);
    if (!found) return EditOutcome::kNothing;
    const StreamView s = stream();
    const Pos first = *FindInColumn(s, click.cursor.event, IsNoteCode);
    int notes = 0;
    for (Pos q = first; s.Contains(q) && !doc::IsColumnEnd(s, q); q = doc::SkipEvent(s, q)) notes += IsNoteCode(s.At(q));
    // For plain columns on five-line and one-line staves the count decides: the last note has to
    // turn into a rest, while one of several can simply be deleted.
    if (!tuplet && kind != StaffKind::kTab) {
      if (notes == 1) return TurnColumnIntoRest(doc, at, entry(), *found);
      return doc::DeleteScoreEvent(doc, at, s, *found) ? EditOutcome::kDone : EditOutcome::kRefused;
    }
    const uint32_t length = doc::GetEventLength(s, *found);
    // The rest that may be written below takes 4 bytes and the deleted note gives back its own
    // length, so just the difference has to be free. It is tested before the deletion, since
    // afterwards the column could be left with neither note nor rest.
    if (!doc::HasRoomFor(doc, length >= 4 ? 0 : 4 - length)) return EditOutcome::kRefused;
    if (!doc::DeleteScoreEvent(doc, at, s, *found)) return EditOutcome::kRefused;
    // The deleted note stood at or after first, so this position is still valid and shows what
    // follows now. If another note moved up or stayed there, no rest is needed; a grace note or
    // step there means the place of the notes is empty.
    const uint8_t now = stream().At(first);
    const bool leave_rest = kind == StaffKind::kTab ? now == kTabGraceNote || IsStepCode(now)
                                                    : IsGraceCode(now) || now == doc::EV_TUPLET_STEP;
    if (leave_rest) {
      const std::array<uint8_t, 4> rest = {tuplet ? doc::EV_TUPLET_REST : doc::EV_REST, 0x00, 0x40, 0x40};
      doc::InsertDocData(doc, at, first, rest);
    }
    return EditOutcome::kDone;
  }

  EntryResult ChordPath() const {
    EntryResult r;
    // In chord input a button other than the left one clears the column to a rest, just as rest
    // input does, whatever row was clicked.
    if (!left() || rest_input()) {
      r.outcome = TurnColumnIntoRest(doc, at, entry(), click.cursor.event);
      if (!tuplet) r.outcome = Combine(r.outcome, SetLength());
      return r;
    }
    if (!NotePlace()) return r;
    const doc::PitchContext ctx = doc::ComputePitchContext(doc, entry(), click.cursor.event);
    // The root is sharp or flat only when the input says so; other accidentals count as natural.
    // The key found with it is the base to which the semitone offsets are added.
    const uint8_t acc = input.accidental == doc::ACC_SHARP || input.accidental == doc::ACC_FLAT ? input.accidental
                                                                                                 : doc::ACC_NATURAL;
    const auto key = doc::StepToMidiKey(ctx, row.step, row.partner, acc);
    // Every member is spelt, and the room is there, before the column is touched: a refused
    // chord leaves the notes that stood there.
    const auto chord = key ? BuildChordNotes(doc, entry(), ctx, input, row.step, *key, row.partner) : std::nullopt;
    if (!chord || chord->empty() || !doc::HasRoomFor(doc, chord->size() + 4)) {
      r.outcome = EditOutcome::kRefused;
      return r;
    }
    // A chord replaces the notes of the column instead of joining them, so they are first turned
    // into a rest. The place is then searched again, because that edit may have moved it.
    const bool turned = IsNoteCode(stream().At(*NotePlace())) &&
                        TurnColumnIntoRest(doc, at, entry(), click.cursor.event) == EditOutcome::kDone;
    const auto place = NotePlace();
    if (!place || !IsRestCode(stream().At(*place))) {
      // Without a rest to replace, the chord is not written, but a column already turned into a
      // rest must still be reported as changed.
      r.outcome = turned ? EditOutcome::kDone : EditOutcome::kNothing;
      return r;
    }
    doc::DeleteScoreEvent(doc, at, stream(), *place);
    doc::InsertDocData(doc, at, *place, *chord);
    r.outcome = EditOutcome::kDone;
    if (!tuplet) SetLength();
    return r;
  }

  EditOutcome InsertGrace(Pos p, uint8_t sequence) const {
    const uint8_t cue = input.flag_bits & doc::NOTE_CUE;
    const std::array<uint8_t, 6> grace = {doc::EV_GRACE_NOTE,
                                          row.step,
                                          static_cast<uint8_t>(cue | input.accidental),
                                          static_cast<uint8_t>(row.partner << 5),
                                          static_cast<uint8_t>(sequence << 3 | (input.grace_form & 0x07)),
                                          static_cast<uint8_t>(input.grace_value & 0x7F)};
    return doc::InsertDocData(doc, at, p, grace) ? EditOutcome::kDone : EditOutcome::kRefused;
  }

  EntryResult GracePath() const {
    EntryResult r;
    const StreamView s = stream();
    const Pos from = click.cursor.event;
    const auto g = FindColumnGraceOrStep(s, from);
    if (!g) return r;
    const bool grace = s.At(*g) == doc::EV_GRACE_NOTE;
    if (right()) {
      if (!grace) return r;
      // A group loses one grace note per click, the one with the highest sequence number; with
      // another form all EV_GRACE_NOTE events of the column go at once.
      if (GraceForm(s, *g) != kGraceGroup) {
        r.outcome = DeleteColumnGraceNotes(doc, at, entry(), from);
      } else {
        r.outcome = doc::DeleteScoreEvent(doc, at, s, *LastGroupGrace(s, from)) ? EditOutcome::kDone
                                                                                : EditOutcome::kRefused;
      }
      return r;
    }
    if (!left()) return r;
    // Six bytes is the size InsertGrace writes. Testing for them here, before
    // DeleteColumnGraceNotes below, keeps the old grace notes when there is no room for a new one.
    if (!doc::HasRoomFor(doc, 6)) {
      r.outcome = EditOutcome::kRefused;
      return r;
    }
    // When both the column and the input have the group form, the new grace note goes right behind
    // the last one with the next number, for example 3 after 2. With other combinations the
    // existing grace notes are replaced and numbering starts at 0.
    if (grace && GraceForm(s, *g) == input.grace_form && input.grace_form == kGraceGroup) {
      const Pos last = *LastGroupGrace(s, from);
      const uint8_t sequence = GraceSequence(s, last);
      if (sequence >= kMaxGraceSequence) return r;
      r.outcome = InsertGrace(doc::SkipEvent(s, last), static_cast<uint8_t>(sequence + 1));
      return r;
    }
    if (grace) r.outcome = DeleteColumnGraceNotes(doc, at, entry(), from);
    // The deletion may have shifted the events, so the place is searched in a new view. The form
    // that follows the notes goes directly before the step, the others before the first rest, note
    // or remaining grace note.
    const StreamView now = stream();
    const auto place = input.grace_form == kGraceAfterNotes
                           ? FindColumnStep(now, from)
                           : FindInColumn(now, from, [](uint8_t c) { return IsRestCode(c) || IsNoteCode(c) || IsGraceCode(c); });
    if (!place) return r;
    r.outcome = Combine(r.outcome, InsertGrace(*place, 0));
    return r;
  }
};

// The opening every entry routine shares: the column must hold a note or rest; tuplet input
// makes a plain column a tuplet group first, and rest input without it dissolves a group.
struct Opening {
  // Stays false when the click ends with Open, even if Open changed the document; Run then returns
  // the outcome without starting a path.
  bool go = false;
  bool tuplet = false;
  EditOutcome outcome = EditOutcome::kNothing;
};

Opening Open(Document& doc, const UndoCursor& at, const NoteInputState& input, const EntryClick& click) {
  Opening o;
  if (click.lyrics_mode || !doc::IsStaffEntry(doc, click.cursor.entry)) return o;
  const StreamView s = doc::EntryStream(doc, click.cursor.entry);
  if (!s.Contains(click.cursor.event)) return o;
  const doc::ColumnHit hit = doc::SeekNoteOrRest(s, click.cursor.event);
  if (!hit.found) return o;
  if (!hit.tuplet && input.tuplet_input) {
    o.outcome = MakeTupletAtCursor(doc, at, click.cursor, input, doc::TupletSpanTable::kB);
    // The path may go on only if the group was really made; after a refusal, tuplet notes would
    // land in a plain column.
    o.go = o.tuplet = o.outcome == EditOutcome::kDone;
    return o;
  }
  // A group and input without tuplets do not mix: rest input dissolves the group and sets the
  // plain length, note input changes nothing. In both cases the entry ends here, so a path can
  // rely on the column and the input agreeing.
  if (hit.tuplet && !input.tuplet_input) {
    if (input.input_code == doc::EV_REST)
      o.outcome = Combine(DissolveTupletAtCursor(doc, at, click.cursor),
                          SetNoteLengthAtCursor(doc, at, click.cursor, input.length));
    return o;
  }
  o.go = true;
  o.tuplet = hit.tuplet;
  return o;
}

EntryResult Run(Document& doc, const UndoCursor& at, const NoteInputState& input, const EntryClick& click,
                StaffKind kind, doc::NoteStep row) {
  const Opening o = Open(doc, at, input, click);
  EntryResult r;
  r.outcome = o.outcome;
  if (!o.go) return r;
  Click c{doc, at, input, click, kind, row};
  c.percussion = doc::IsPercussionType(doc::EntryType(doc, click.cursor.entry));
  c.tuplet = o.tuplet;
  // Grace and chord input count only on five-line staves that are not percussion, and grace input
  // wins when both are set. Elsewhere the click is handled as a single note.
  if (kind == StaffKind::kFiveLine && !c.percussion) {
    if (input.grace_input) r = c.GracePath();
    else if (input.chord_type != 0) r = c.ChordPath();
    else r = c.NotePath();
  } else {
    r = c.NotePath();
  }
  // The path has overwritten r, so the opening's outcome is merged back in. A column made into a
  // tuplet is thus reported as changed even if the note itself was refused.
  r.outcome = Combine(o.outcome, r.outcome);
  return r;
}

}  // namespace

// The search stops at whichever comes first, so getting a step back means that no EV_GRACE_NOTE
// stands before it in the column.
std::optional<Pos> FindColumnGraceOrStep(const StreamView& s, Pos p) {
  return FindInColumn(s, p, [](uint8_t c) { return c == doc::EV_GRACE_NOTE || IsStepCode(c); });
}
// Matches the plain codes only; the notes and rests of a tuplet group are passed over.
std::optional<Pos> FindColumnNoteOrRest(const StreamView& s, Pos p) {
  return FindInColumn(s, p, [](uint8_t c) { return c == doc::EV_REST || c == doc::EV_NOTE || c == doc::EV_PERC_NOTE; });
}
std::optional<Pos> FindColumnStep(const StreamView& s, Pos p) { return FindInColumn(s, p, IsStepCode); }

EditOutcome DeleteColumnGraceNotes(Document& doc, const UndoCursor& at, Pos entry, Pos p) {
  EditOutcome out = EditOutcome::kNothing;
  // A deletion invalidates the view and the positions behind it, so each round starts again from p
  // with a new view. The loop ends when no grace note is left or a deletion is refused; kDone then
  // means at least one went.
  for (;;) {
    const StreamView s = doc::EntryStream(doc, entry);
    const auto g = FindInColumn(s, p, [](uint8_t c) { return c == doc::EV_GRACE_NOTE; });
    if (!g || !doc::DeleteScoreEvent(doc, at, s, *g)) return out;
    out = EditOutcome::kDone;
  }
}

std::optional<Bytes> BuildChordNotes(const Document& doc, Pos entry, const doc::PitchContext& ctx,
                                     const NoteInputState& input, int root_step, int root_key, uint8_t partner) {
  const ChordVoicing* voicing = FindChordVoicing(input.chord_type, input.chord_voicing);
  if (!voicing || !doc::IsStaffEntry(doc, entry)) return std::nullopt;
  // The tuplet codes follow the input, not the column. For ChordPath the two agree, because Open
  // lets no other pairing through; another caller has to see to that itself.
  const bool tuplet = input.tuplet_input != 0;
  const bool head = input.note_kind == doc::EV_PERC_NOTE && doc::IsPercussionType(doc::EntryType(doc, entry));
  const uint8_t cue = input.flag_bits & doc::NOTE_CUE;
  const uint8_t glyph = input.attr_bits & doc::NOTE_ATTR_ALT_GLYPHS;
  Bytes chord;
  for (size_t i = 0; i < 4 && voicing->steps[i] != kNoChordMember; ++i) {
    const int step = root_step + voicing->steps[i];
    const int key = root_key + voicing->semitones[i];
    // Staff steps end at 127. A member at 126 + 2 = 128 gives up the whole chord, not just that
    // note.
    if (step > 0x7F) return std::nullopt;
    std::optional<uint8_t> spelling;
    // The staff step is fixed by the voicing, so only the accidental can bring the note to its
    // key. For a root key of 60 and an offset of 4, the codes are tried from 0 upward until one
    // makes this step sound 64; the lowest such code wins.
    for (uint8_t code = 0; code <= 7 && !spelling; ++code)
      if (doc::StepToMidiKey(ctx, step, partner, code) == key) spelling = code;
    // A key no accidental reaches on its step leaves the chord unwritten.
    if (!spelling) return std::nullopt;
    chord.push_back(head ? (tuplet ? doc::EV_TUPLET_PERC_NOTE : doc::EV_PERC_NOTE)
                         : (tuplet ? doc::EV_TUPLET_NOTE : doc::EV_NOTE));
    chord.push_back(static_cast<uint8_t>(step));
    chord.push_back(static_cast<uint8_t>(*spelling | cue));
    chord.push_back(static_cast<uint8_t>(glyph | partner << 5));
    if (head) chord.push_back(input.head & 0x7F);
  }
  return chord;
}

EditOutcome InsertChord(Document& doc, const UndoCursor& at, Pos entry, const doc::PitchContext& ctx,
                        const NoteInputState& input, Pos p, int root_step, int root_key, uint8_t partner) {
  const auto chord = BuildChordNotes(doc, entry, ctx, input, root_step, root_key, partner);
  // The chord is built in full before the single insertion, so a member that cannot be spelt
  // leaves the document unchanged.
  if (!chord) return EditOutcome::kRefused;
  if (chord->empty()) return EditOutcome::kNothing;
  return doc::InsertDocData(doc, at, p, *chord) ? EditOutcome::kDone : EditOutcome::kRefused;
}

EntryResult EnterNoteFiveLine(Document& doc, const UndoCursor& at, const NoteInputState& input,
                              const EntryClick& click, const UnitsToPixels& px) {
  const auto partner = doc::GetPartnerStaff(doc, click.cursor.entry, input.partner_mode);
  // Without a valid partner staff the click ends before Run, and nothing is edited.
  if (!partner.ok) return {};
  const doc::NoteStep row{FiveLineStaffRowFromMouseY(click.staff_y, click.click_y, px),
                          static_cast<uint8_t>(partner.code)};
  return Run(doc, at, input, click, StaffKind::kFiveLine, row);
}

EntryResult EnterNoteOneLine(Document& doc, const UndoCursor& at, const NoteInputState& input,
                             const EntryClick& click, const UnitsToPixels& px) {
  return Run(doc, at, input, click, StaffKind::kOneLine, {OneLineStaffRowFromMouseY(click.staff_y, click.click_y, px), 0});
}

// The row's step holds the string here instead of a staff step, and the partner is fixed at 0.
EntryResult EnterNoteTab(Document& doc, const UndoCursor& at, const NoteInputState& input, const EntryClick& click,
                         int strings, const UnitsToPixels& px) {
  return Run(doc, at, input, click, StaffKind::kTab, {TabStringFromMouseY(click.staff_y, click.click_y, strings, px), 0});
}

}  // namespace melodar::editing
