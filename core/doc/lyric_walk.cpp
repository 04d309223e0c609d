/*
 * Pairs two sequences: slot events in a staff stream and TAB-separated items in a lyric text. The
 * first half classifies, counts and skips slots event by event; the second half finds items by
 * scanning bytes for TAB or 0xFF. Positions are recomputed from a given start on each call, so no
 * state is kept between calls.
 */
#include "core/doc/lyric_walk.h"

#include "core/doc/score_stream.h"

namespace melodar::doc {

SyllableSlot GetSyllableSlot(const StreamView& s, Pos p) {
  switch (s.At(p)) {
    case EV_STEP:
    case EV_TUPLET_STEP:
      // A step may be too short to hold byte 4; it then gets nudge 0 rather than a value read from
      // the next event.
      return {SlotKind::kSyllable, EventHasByte(s, p, 4) ? s.At(uint64_t{p} + 4) - NUDGE_BIAS : 0, kSyllableWidth};
    case EV_CLEF:
      if (EventByte(s, p, 1) >= 8) return {};
      [[fallthrough]];
    case EV_SPACE:
    case EV_TIME_SIGNATURE:
    case EV_BAR_LINE:
    case EV_KEY_SIGNATURE:
      return {SlotKind::kEmpty, 0, 0};
    default:
      return {};
  }
}

// An event starting before p counts even if p lies inside it, so p should be an event start.
int CountSyllableSlots(const StreamView& s, Pos p) {
  int n = 0;
  for (Pos q = s.begin(); q < p && s.At(q) != EV_END; q = SkipEvent(s, q))
    if (GetSyllableSlot(s, q).kind != SlotKind::kNone) ++n;
  return n;
}

// With n of 0 or less, column_start comes back unchanged.
SlotSkip SkipSyllableSlots(const StreamView& s, Pos column_start, int n) {
  SlotSkip r{column_start, 0, false};
  while (r.skipped < n) {
    // Kept because the position moves on before the code is needed to choose the follower.
    const uint8_t c = s.At(r.pos);
    if (c == EV_END) {
      r.ended = true;
      return r;
    }
    const bool slot = GetSyllableSlot(s, r.pos).kind != SlotKind::kNone;
    r.pos = SkipEvent(s, r.pos);
    // Events without a slot are passed but not counted, and those after the last counted slot are
    // left unskipped.
    if (!slot) continue;
    ++r.skipped;
    // The column goes on over a key signature's accidentals and a tuplet step's tuplet ends.
    const uint8_t follower = c == EV_KEY_SIGNATURE ? EV_KEY_ACCIDENTAL : c == EV_TUPLET_STEP ? EV_TUPLET_END : 0;
    while (follower != 0 && s.At(r.pos) == follower) r.pos = SkipEvent(s, r.pos);
  }
  return r;
}

// A TAB belongs to the item it ends. For "ab", TAB, "cd" starting at 100, p = 102 gives index 0
// and p = 103 gives index 1 starting at 103.
std::optional<SyllableRef> GetSyllableIndex(const StreamView& text, Pos text_start, Pos p) {
  SyllableRef r{0, text_start};
  for (Pos q = text_start; q < p; ++q) {
    const uint8_t b = text.At(q);
    if (b == kLyricEnd) return std::nullopt;
    if (b == kLyricSeparator) {
      ++r.index;
      r.start = q + 1;
    }
  }
  return r;
}

// Success may leave the position on the terminator when the last TAB is directly before it; that
// is an empty final item.
std::optional<Pos> SkipSyllables(const StreamView& text, Pos p, int n) {
  for (int i = 0; i < n; ++i) {
    for (;; ++p) {
      const uint8_t b = text.At(p);
      if (b == kLyricEnd) return std::nullopt;
      if (b == kLyricSeparator) break;
    }
    ++p;
  }
  return p;
}

// "la" with a TAB has length 3, "la" before the terminator has length 2, and a start on the
// terminator gives 0.
uint32_t GetSyllableLength(const StreamView& text, Pos p) {
  uint32_t n = 0;
  for (;; ++n) {
    const uint8_t b = text.At(uint64_t{p} + n);
    if (b == kLyricEnd) return n;
    if (b == kLyricSeparator) return n + 1;
  }
}

std::optional<SyllableSpan> FindSyllable(const StreamView& text, Pos text_start, int index) {
  auto start = SkipSyllables(text, text_start, index);
  if (!start) return std::nullopt;
  return SyllableSpan{*start, GetSyllableLength(text, *start)};
}

Pos NextLyricChar(const StreamView& text, Pos p) {
  const uint8_t b = text.At(p);
  if (b == kLyricEnd) return p;
  // Both bytes are stepped over together, so a second byte that looks like a lead byte is not
  // taken for a new character.
  if (IsLyricTwoByteUnit(b)) {
    const uint8_t second = text.At(uint64_t{p} + 1);
    if (second != kLyricSeparator && second != kLyricEnd) return p + 2;
  }
  return p + 1;
}

// Stepping backwards would be ambiguous because second bytes can also be in the lead range. If p
// is the second byte of a pair, the pair's start is returned; if p is past the end, the
// terminator's position is.
Pos AlignLyricChar(const StreamView& text, Pos p) {
  Pos q = text.begin();
  for (;;) {
    const Pos next = NextLyricChar(text, q);
    if (next == q || next > p) return q;
    q = next;
  }
}

}  // namespace melodar::doc
