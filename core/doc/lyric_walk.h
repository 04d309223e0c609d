// Lyrics: the syllable slots of a staff stream, and the TAB-separated items of a LyricText
// section (ended by 0xFF). Positions in a lyric text are image offsets inside its section; the
// text's StreamView reads 0xFF outside the section, so a text without its terminator ends there.
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/section.h"

namespace melodar::doc {

inline constexpr uint8_t kLyricSeparator = 0x09;
inline constexpr uint8_t kLyricEnd = 0xFF;
inline constexpr int kSyllableWidth = 4000;  // ScoreUnit

enum class SlotKind { kNone, kEmpty, kSyllable };
struct SyllableSlot {
  SlotKind kind = SlotKind::kNone;
  int nudge = 0;  // x nudge of a syllable (b4 - 0x40)
  int width = 0;
};
// D0 and D4 carry a syllable; EV_SPACE, EV_CLEF below 8, A2, A4 and A5 are empty slots.
SyllableSlot GetSyllableSlot(const StreamView& s, Pos p);

// Slots from the stream start up to (not including) `p`.
int CountSyllableSlots(const StreamView& s, Pos p);
struct SlotSkip {
  Pos pos = 0;
  int skipped = 0;
  bool ended = false;  // EV_END came first
};
// Past n slots from `column_start`, to the start of the column reached.
SlotSkip SkipSyllableSlots(const StreamView& s, Pos column_start, int n);

struct SyllableRef {
  int index = 0;
  Pos start = 0;
  bool operator==(const SyllableRef&) const = default;
};
// The item holding `p`, counting from `text_start`; nothing when 0xFF comes before `p`.
std::optional<SyllableRef> GetSyllableIndex(const StreamView& text, Pos text_start, Pos p);

struct SyllableSpan {
  Pos start = 0;
  uint32_t length = 0;  // including its TAB
  bool operator==(const SyllableSpan&) const = default;
};
// Item `index` of the text; nothing when the text ends first.
std::optional<SyllableSpan> FindSyllable(const StreamView& text, Pos text_start, int index);
// The start of the item n items after the one starting at `p`; nothing when the text ends first.
std::optional<Pos> SkipSyllables(const StreamView& text, Pos p, int n);
// Bytes of the item starting at `p` up to and including its TAB (the last item: up to 0xFF).
uint32_t GetSyllableLength(const StreamView& text, Pos p);

// A 0x0E pair or a Shift-JIS lead byte starts a two-byte character.
constexpr bool IsLyricTwoByteUnit(uint8_t b) { return b == 0x0E || (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// The next character; stays on the terminator. A lead byte followed by TAB or the terminator is
// taken alone, so the walk never steps over an item boundary or the end.
Pos NextLyricChar(const StreamView& text, Pos p);
// The start of the character at or before `p`, found by walking from the text start.
Pos AlignLyricChar(const StreamView& text, Pos p);

}  // namespace melodar::doc
