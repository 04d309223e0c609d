/*
 * Walks a score stream column by column, forwards and backwards, and finds notes or rests inside
 * one column. NextColumn and the note searches ask ClosesColumn about an event before skipping it,
 * because the answer depends on the event that follows. Backward walks look for the nearest
 * closing event before a position and then step one event forward, which lands on a column's first
 * event. No state is kept between calls.
 */
#include "core/doc/columns.h"

#include <algorithm>
#include <optional>

#include "core/doc/measures.h"
#include "core/doc/score_stream.h"

namespace melodar::doc {

namespace {

constexpr uint8_t kTabGraceNote = 0xCB;
constexpr uint8_t kClefChangeForm = 8;
constexpr int kNoFretAverage = 8;

// A clef whose byte 1 is 8 or more stays inside its column.
bool IsClefColumnEnd(const StreamView& s, Pos p) { return EventByte(s, p, 1) < kClefChangeForm; }

// Which note and rest codes a column search accepts.
enum NoteSet : uint8_t { kNotesAndRests = 1, kWithGrace = 2, kPlainRest = 4, kTupletRest = 8 };
struct NoteCode {
  uint8_t code;
  uint8_t sets;
  bool tuplet;
};
// Grace codes carry only kWithGrace, so SeekNoteOrRest steps over them and goes on along the
// column.
constexpr NoteCode kNoteCodes[] = {
    {EV_REST, kNotesAndRests | kWithGrace | kPlainRest, false},
    {EV_NOTE, kNotesAndRests | kWithGrace, false},
    {EV_PERC_NOTE, kNotesAndRests | kWithGrace, false},
    {EV_GRACE_NOTE, kWithGrace, false},
    {EV_TUPLET_REST, kNotesAndRests | kWithGrace | kTupletRest, true},
    {EV_TUPLET_NOTE, kNotesAndRests | kWithGrace, true},
    {EV_TUPLET_PERC_NOTE, kNotesAndRests | kWithGrace, true},
    {EV_TAB_NOTE, kNotesAndRests | kWithGrace, false},
    {kTabGraceNote, kWithGrace, false},
    {EV_TUPLET_TAB_NOTE, kNotesAndRests | kWithGrace, true},
};

const NoteCode* FindNoteCode(uint8_t code, uint8_t set) {
  for (const NoteCode& n : kNoteCodes)
    if (n.code == code && (n.sets & set)) return &n;
  return nullptr;
}

// Tests the event at p before moving, so the starting event itself can be the hit. When the column
// ends without one, pos lies behind its closing event or on EV_END.
ColumnHit SeekInColumn(const StreamView& s, Pos p, uint8_t set, bool replay_is_miss) {
  for (;;) {
    if (const NoteCode* n = FindNoteCode(s.At(p), set)) {
      // A replay mark ends the search at its own position; later notes of the column are not
      // looked at.
      if (replay_is_miss && IsReplayMark(s, p)) return {p, false, n->tuplet};
      return {p, true, n->tuplet};
    }
    const ColumnEventStep step = StepOverColumnEvent(s, p);
    if (step.column_ended) return {step.pos, false, false};
    p = step.pos;
  }
}

bool IsTabNote(uint8_t c) { return c == EV_TAB_NOTE || c == EV_TUPLET_TAB_NOTE; }

// The nearest event before `p` (down to `lower`) that closes a column, if any.
std::optional<Pos> PrevClosing(const StreamView& s, Pos lower, Pos p, bool d4_counts) {
  while (p > lower) {
    const Pos q = std::max(PrevEvent(s, p), lower);
    // Without this check a step that does not move back would loop forever.
    if (q == p) break;
    if (ClosesColumn(s, q) && (d4_counts || s.At(q) != EV_TUPLET_STEP)) return q;
    p = q;
  }
  return std::nullopt;
}

Pos LowerBound(const StreamView& s, Pos lower) { return ClampToStream(s, lower); }

}  // namespace

// Judges one event without looking ahead, so a key signature is an end here even when accidentals
// follow; ClosesColumn waits for the last accidental.
bool IsColumnEnd(const StreamView& s, Pos p) {
  switch (s.At(p)) {
    case EV_STEP:
    case EV_TUPLET_STEP:
    case EV_TUPLET_END:
    case EV_SPACE:
    case EV_TIME_SIGNATURE:
    case EV_BAR_LINE:
    case EV_KEY_SIGNATURE:
    case EV_END:
      return true;
    case EV_CLEF:
      return IsClefColumnEnd(s, p);
    default:
      return false;
  }
}

bool ClosesColumn(const StreamView& s, Pos p) {
  const uint8_t c = s.At(p);
  if (c == EV_END) return true;
  const uint8_t next = s.At(SkipEvent(s, p));
  switch (c) {
    case EV_KEY_SIGNATURE:
    case EV_KEY_ACCIDENTAL:
      return next != EV_KEY_ACCIDENTAL;
    case EV_TUPLET_STEP:
    case EV_TUPLET_END:
      return next != EV_TUPLET_END;
    default:
      return IsColumnEnd(s, p);
  }
}

ColumnStep StepTowardColumnEnd(const StreamView& s, Pos p) {
  if (IsColumnEnd(s, p)) return {p, s.At(p), true};
  const Pos next = SkipEvent(s, p);
  return {next, s.At(next), false};
}

ColumnEventStep StepOverColumnEvent(const StreamView& s, Pos p) {
  if (s.At(p) == EV_END) return {p, true};
  const bool closes = ClosesColumn(s, p);
  const Pos next = SkipEvent(s, p);
  // EV_END right behind ends the column too, even if the event at p does not close it.
  return {next, closes || s.At(next) == EV_END};
}

// When the last column closes just before EV_END, this returns the EV_END position with ended
// still false; only the next call reports the end.
ColumnWalk NextColumn(const StreamView& s, Pos p) {
  for (;;) {
    if (s.At(p) == EV_END) return {p, true};
    const bool closes = ClosesColumn(s, p);
    p = SkipEvent(s, p);
    if (closes) return {p, false};
  }
}

// With columns A, B, C and p in C, the first search finds the end of B, the second the end of A,
// and the event after that starts B. If B is the first column above the bound, the second search
// fails and lower is returned with ended set.
ColumnWalk PrevColumn(const StreamView& s, Pos lower_bound, Pos p) {
  const Pos lower = LowerBound(s, lower_bound);
  p = std::max(ClampToStream(s, p), lower);
  auto end_before = PrevClosing(s, lower, p, true);
  if (!end_before) return {lower, true};
  auto end_before_that = PrevClosing(s, lower, *end_before, true);
  if (!end_before_that) return {lower, true};
  return {SkipEvent(s, *end_before_that), false};
}

// The event at p is not tested, so a p on a closing event gives the start of the column it closes.
Pos FindColumnStart(const StreamView& s, Pos lower_bound, Pos p) {
  const Pos lower = LowerBound(s, lower_bound);
  p = std::max(ClampToStream(s, p), lower);
  auto end_before = PrevClosing(s, lower, p, false);
  return end_before ? SkipEvent(s, *end_before) : lower;
}

ColumnHit SeekNoteOrRest(const StreamView& s, Pos p) { return SeekInColumn(s, p, kNotesAndRests, true); }
ColumnHit SeekNoteOrRestInColumn(const StreamView& s, Pos p) { return SeekInColumn(s, p, kWithGrace, true); }
// The two plain rest searches pass false, so a rest that is a replay mark is a hit here.
ColumnHit SeekRestInColumn(const StreamView& s, Pos p) { return SeekInColumn(s, p, kPlainRest, false); }
ColumnHit SeekTupletRestInColumn(const StreamView& s, Pos p) { return SeekInColumn(s, p, kTupletRest, false); }

int AverageFretBefore(const StreamView& s, Pos lower_bound, Pos p) {
  const Pos lower = LowerBound(s, lower_bound);
  p = std::max(ClampToStream(s, p), lower);
  // The nearest tablature note before the position.
  Pos q = p;
  std::optional<Pos> note;
  while (q > lower) {
    const Pos prev = std::max(PrevEvent(s, q), lower);
    if (prev == q) break;
    q = prev;
    // The fret is read from byte 4, so a note event without that byte is passed over.
    if (IsTabNote(s.At(q)) && EventHasByte(s, q, 4)) {
      note = q;
      break;
    }
  }
  if (!note) return kNoFretAverage;
  // Every tablature note of its column that lies before the position.
  auto end_before = PrevClosing(s, lower, *note, true);
  int sum = 0;
  int count = 0;
  // Frets 3, 5 and 8 before p give 16 / 3 = 5. Notes at or after p are left out, even in the same
  // column.
  for (Pos r = end_before ? SkipEvent(s, *end_before) : lower; r < p; r = SkipEvent(s, r)) {
    if (IsTabNote(s.At(r)) && EventHasByte(s, r, 4)) {
      sum += s.At(uint64_t{r} + 4);
      ++count;
    }
    if (ClosesColumn(s, r)) break;
  }
  return count > 0 ? sum / count : kNoFretAverage;
}

}  // namespace melodar::doc
