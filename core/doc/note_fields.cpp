/*
 * Decodes the bytes of one note event through a small table that says which fields a note code has
 * and where its performance bytes start. A reader looks up the layout of the code at the position,
 * checks that the event holds the bytes it needs, and returns nothing, or false for a yes-or-no
 * question, when either test fails. TieFlags and PerfByte make these tests for the tie and
 * performance readers. No state is kept between calls.
 */
#include "core/doc/note_fields.h"

#include <array>

#include "core/doc/score_stream.h"

namespace melodar::doc {

namespace {

constexpr uint8_t kTabGraceNote = 0xCB;  // accepted by the step reader only

constexpr std::array<NoteLayout, 8> kNoteLayouts = {{
    {EV_NOTE, true, true, true, 4},
    {EV_PERC_NOTE, true, true, true, 5},
    {EV_GRACE_NOTE, true, true, false, 6},
    {EV_TUPLET_NOTE, true, true, true, 4},
    {EV_TUPLET_PERC_NOTE, true, true, true, 5},
    {EV_TAB_NOTE, false, false, true, 5},
    {EV_TUPLET_TAB_NOTE, false, false, true, 5},
    {kTabGraceNote, true, false, false, 0},
}};

uint8_t Partner(uint8_t attr) { return (attr & NOTE_ATTR_PARTNER_MASK) >> 5; }

// b2 of a note whose ties count, or nothing.
std::optional<uint8_t> TieFlags(const StreamView& s, Pos p) {
  const NoteLayout* l = FindNoteLayout(s.At(p));
  if (!l || !l->ties || !EventHasByte(s, p, 2)) return std::nullopt;
  return s.At(uint64_t{p} + 2);
}

// Position of NotePerf byte i (0-3) when the event has it.
std::optional<uint64_t> PerfByte(const StreamView& s, Pos p, uint32_t i) {
  const NoteLayout* l = FindNoteLayout(s.At(p));
  // Just byte i is tested, so a reader that uses several bytes must ask for the last of them.
  if (!l || l->perf == 0 || !EventHasByte(s, p, l->perf + i)) return std::nullopt;
  return uint64_t{p} + l->perf + i;
}

}  // namespace

const NoteLayout* FindNoteLayout(uint8_t code) {
  for (const NoteLayout& l : kNoteLayouts)
    if (l.code == code) return &l;
  return nullptr;
}

std::optional<NoteStep> GetNoteStep(const StreamView& s, Pos p) {
  const NoteLayout* l = FindNoteLayout(s.At(p));
  if (!l || !EventHasByte(s, p, 1)) return std::nullopt;
  NoteStep r{s.At(uint64_t{p} + 1), 0};
  if (l->partner) {
    // A code with partner bits needs b3 too; an event cut short before it gives nothing, not a
    // step with partner 0.
    if (!EventHasByte(s, p, 3)) return std::nullopt;
    r.partner = Partner(s.At(uint64_t{p} + 3));
  }
  return r;
}

std::optional<NotePitch> GetNotePitch(const StreamView& s, Pos p) {
  const NoteLayout* l = FindNoteLayout(s.At(p));
  if (!l || !l->pitch || !EventHasByte(s, p, 3)) return std::nullopt;
  // b2 also carries the tie flags, so the accidental has to be masked out of it.
  return NotePitch{s.At(uint64_t{p} + 1), static_cast<uint8_t>(s.At(uint64_t{p} + 2) & NOTE_ACCIDENTAL_MASK),
                   Partner(s.At(uint64_t{p} + 3))};
}

bool IsNoteTied(const StreamView& s, Pos p) {
  auto f = TieFlags(s, p);
  return f && (*f & (NOTE_TIE_START | NOTE_TIE_END)) != 0;
}
bool IsNoteTiedToNext(const StreamView& s, Pos p) {
  auto f = TieFlags(s, p);
  return f && (*f & NOTE_TIE_START) != 0;
}
bool IsNoteTiedFromPrev(const StreamView& s, Pos p) {
  auto f = TieFlags(s, p);
  return f && (*f & NOTE_TIE_END) != 0;
}

bool HasNotePlayData(const StreamView& s, Pos p) { return PerfByte(s, p, 0).has_value(); }

std::optional<uint8_t> GetNoteVelocity(const StreamView& s, Pos p) {
  auto at = PerfByte(s, p, 0);
  if (!at) return std::nullopt;
  return s.At(*at);
}

std::optional<uint16_t> GetNoteGate(const StreamView& s, Pos p) {
  auto at = PerfByte(s, p, 2);
  if (!at) return std::nullopt;
  // Byte 1 gives the low seven bits and byte 2 the three above them: 0x60 and 0x02 give 96 + 2 *
  // 128 = 352.
  return static_cast<uint16_t>((s.At(*at - 1) & 0x7F) | (s.At(*at) & 0x07) << 7);
}

std::optional<uint8_t> GetNoteOffset(const StreamView& s, Pos p) {
  auto at = PerfByte(s, p, 3);
  if (!at) return std::nullopt;
  return static_cast<uint8_t>(s.At(*at) & 0x7F);
}

std::optional<NotePerf> GetNotePerf(const StreamView& s, Pos p) {
  auto last = PerfByte(s, p, 3);
  if (!last) return std::nullopt;
  const uint64_t at = *last - 3;
  // Byte 3 was found, so the gate, which needs byte 2, can be dereferenced. Bit 0x40 of byte 2
  // lies above the three gate bits.
  return NotePerf{s.At(at), *GetNoteGate(s, p), s.At(at + 3), (s.At(at + 2) & 0x40) != 0};
}

}  // namespace melodar::doc
