/*
 * Reads, finds and rewrites the packed fields of step events. Readers give nothing or a neutral
 * value when the code or length does not fit; the Seek forms move to the next matching event first
 * and share the same readers. Setters work on the raw image and go through StepByte, which checks
 * code and length before handing out a byte to write. Plain and tuplet setters share one body and
 * differ in two flags.
 */
#include "core/doc/step_fields.h"

#include "core/doc/score_stream.h"

namespace melodar::doc {

namespace {

constexpr uint8_t kCentredBit = 0x40;
// Bits 2-5 of b2 hold the adjustment plus 8. Bit 0 is the top bit of the length and bit 6 the
// centred flag, so a writer of one field must keep the others.
constexpr uint8_t kStemAdjustMask = 0x3C;
constexpr uint8_t kNoStemAdjust = 0x20;  // adjustment 0 stored as 8 << 2

bool IsStepCode(uint8_t c) { return c == EV_STEP || c == EV_TUPLET_STEP; }

// Ends for any input: SkipEvent moves at least one byte past every code but EV_END, and a position
// outside the section reads as EV_END.
template <typename Pred>
std::optional<Pos> SeekCode(const StreamView& s, Pos p, Pred match) {
  for (;;) {
    const uint8_t c = s.At(p);
    if (c == EV_END) return std::nullopt;
    if (match(c)) return p;
    p = SkipEvent(s, p);
  }
}

uint8_t Byte(const StreamView& s, Pos p, uint32_t i) { return s.At(uint64_t{p} + i); }

// The length in b1-b2 of an event of the given code.
std::optional<int> LengthOf(const StreamView& s, Pos p, bool code_ok) {
  if (!code_ok || !EventHasByte(s, p, 2)) return std::nullopt;
  return DecodeStepLength(Byte(s, p, 1), Byte(s, p, 2));
}

// A b3 of 0 means no separate value: b3 = 31 gives 32, while b3 = 0 with b1 = 15 and bit 0 of b2
// clear gives the length, 16.
std::optional<int> NoteValueOf(const StreamView& s, Pos p, bool code_ok) {
  if (!code_ok || !EventHasByte(s, p, 3)) return std::nullopt;
  const uint8_t b3 = Byte(s, p, 3) & 0x7F;
  if (b3 != 0) return b3 + 1;
  return DecodeStepLength(Byte(s, p, 1), Byte(s, p, 2));
}

// Byte i of the step at p when its code is one the setter serves and the event has the byte.
uint8_t* StepByte(std::span<uint8_t> image, Pos p, uint32_t i, bool plain, bool tuplet) {
  const StreamView v = ImageView(image);
  const uint8_t c = v.At(p);
  if (!((plain && c == EV_STEP) || (tuplet && c == EV_TUPLET_STEP))) return nullptr;
  if (!EventHasByte(v, p, i)) return nullptr;
  return &image[uint64_t{p} + i];
}

bool SetLength(std::span<uint8_t> image, Pos p, int length, bool plain, bool tuplet) {
  if (length < 1 || length > 256) return false;
  // Both bytes are looked up before either is written, so a short event is refused with its length
  // intact.
  uint8_t* b1 = StepByte(image, p, 1, plain, tuplet);
  uint8_t* b2 = StepByte(image, p, 2, plain, tuplet);
  if (!b1 || !b2) return false;
  // Length 200 is stored from 199: b1 = 71 and the high bit 1. Masking b2 with 0x7E keeps its
  // centred flag and stem adjustment and replaces only bit 0.
  const auto enc = EncodeStepLength(length);
  *b1 = enc[0];
  *b2 = static_cast<uint8_t>((*b2 & 0x7E) | enc[1]);
  return true;
}

// Rewrites byte i as f(old), keeping it a data byte.
template <typename F>
bool Update(std::span<uint8_t> image, Pos p, uint32_t i, bool plain, bool tuplet, F f) {
  uint8_t* b = StepByte(image, p, i, plain, tuplet);
  if (!b) return false;
  *b = static_cast<uint8_t>(f(*b) & 0x7F);
  return true;
}

bool SetCentred(std::span<uint8_t> image, Pos p, bool plain, bool tuplet) {
  return Update(image, p, 2, plain, tuplet, [](uint8_t b) { return b | kCentredBit; });
}
bool ClearCentred(std::span<uint8_t> image, Pos p, bool plain, bool tuplet) {
  return Update(image, p, 2, plain, tuplet, [](uint8_t b) { return b & ~kCentredBit; });
}
// Clears the whole field before setting the bias, so no bits of the former adjustment survive: b2
// = 0x6D becomes 0x61.
bool ResetStem(std::span<uint8_t> image, Pos p, bool plain, bool tuplet) {
  return Update(image, p, 2, plain, tuplet, [](uint8_t b) { return (b & ~kStemAdjustMask) | kNoStemAdjust; });
}
// With 0 here the note value readers fall back to the length, so later length changes show too.
bool ClearNoteValue(std::span<uint8_t> image, Pos p, bool plain, bool tuplet) {
  return Update(image, p, 3, plain, tuplet, [](uint8_t) { return 0; });
}
bool ResetNudge(std::span<uint8_t> image, Pos p, bool plain, bool tuplet) {
  return Update(image, p, 4, plain, tuplet, [](uint8_t) { return NUDGE_BIAS; });
}

}  // namespace

std::optional<Pos> SeekStep(const StreamView& s, Pos p) {
  return SeekCode(s, p, [](uint8_t c) { return c == EV_STEP; });
}
std::optional<Pos> SeekAnyStep(const StreamView& s, Pos p) { return SeekCode(s, p, IsStepCode); }
std::optional<Pos> SeekTupletStep(const StreamView& s, Pos p) {
  return SeekCode(s, p, [](uint8_t c) { return c == EV_TUPLET_STEP; });
}
std::optional<Pos> SeekTupletEnd(const StreamView& s, Pos p) {
  return SeekCode(s, p, [](uint8_t c) { return c == EV_TUPLET_END; });
}

std::optional<int> GetStepLength(const StreamView& s, Pos p) { return LengthOf(s, p, s.At(p) == EV_STEP); }
std::optional<int> GetTupletStepLength(const StreamView& s, Pos p) {
  return LengthOf(s, p, s.At(p) == EV_TUPLET_STEP);
}
std::optional<int> GetTupletSpan(const StreamView& s, Pos p) { return LengthOf(s, p, s.At(p) == EV_TUPLET_END); }
std::optional<int> GetStepEventLength(const StreamView& s, Pos p) {
  return LengthOf(s, p, IsStepCode(s.At(p)) || s.At(p) == EV_TUPLET_END);
}
std::optional<int> GetAnyStepLength(const StreamView& s, Pos p) { return LengthOf(s, p, IsStepCode(s.At(p))); }
std::optional<int> SeekStepLength(const StreamView& s, Pos p) {
  auto at = SeekAnyStep(s, p);
  return at ? GetAnyStepLength(s, *at) : std::nullopt;
}

std::optional<int> GetNoteValueLength(const StreamView& s, Pos p) { return NoteValueOf(s, p, s.At(p) == EV_STEP); }
std::optional<int> GetTupletNoteValueLength(const StreamView& s, Pos p) {
  return NoteValueOf(s, p, s.At(p) == EV_TUPLET_STEP);
}
std::optional<int> SeekNoteValueLength(const StreamView& s, Pos p) {
  auto at = SeekAnyStep(s, p);
  // The code test is passed as true because the seek has already matched a step; only the event's
  // length still needs checking.
  return at ? NoteValueOf(s, *at, true) : std::nullopt;
}

std::optional<ExplicitNoteValue> GetExplicitNoteValue(const StreamView& s, Pos p) {
  if (!IsStepCode(s.At(p)) || !EventHasByte(s, p, 3)) return std::nullopt;
  const uint8_t b3 = Byte(s, p, 3) & 0x7F;
  // Unlike the note value readers, this does not fall back to the length: b3 = 0 gives value 1
  // with is_explicit false.
  return ExplicitNoteValue{b3 + 1, b3 != 0};
}
std::optional<ExplicitNoteValue> SeekExplicitNoteValue(const StreamView& s, Pos p) {
  auto at = SeekAnyStep(s, p);
  return at ? GetExplicitNoteValue(s, *at) : std::nullopt;
}

bool IsCentredRestStep(const StreamView& s, Pos p) {
  return IsStepCode(s.At(p)) && EventHasByte(s, p, 2) && (Byte(s, p, 2) & kCentredBit) != 0;
}

int GetTupletCount(const StreamView& s, Pos p) {
  if (s.At(p) != EV_TUPLET_STEP || !EventHasByte(s, p, 5)) return 1;
  const int n = Byte(s, p, 5);
  return n == 0 ? 1 : n;
}

int GetStepNudge(const StreamView& s, Pos p) {
  if (!IsStepCode(s.At(p)) || !EventHasByte(s, p, 4)) return 0;
  return Byte(s, p, 4) - NUDGE_BIAS;
}
int SeekStepNudge(const StreamView& s, Pos p) {
  auto at = SeekAnyStep(s, p);
  return at ? GetStepNudge(s, *at) : 0;
}

int GetStemAdjust(const StreamView& s, Pos p) {
  if (!IsStepCode(s.At(p)) || !EventHasByte(s, p, 2)) return 0;
  // The four bits hold 0-15, so results run from -8 to 7; b2 = 0x2C holds 11 and gives 3.
  return ((Byte(s, p, 2) & kStemAdjustMask) >> 2) - 8;
}
int SeekStemAdjust(const StreamView& s, Pos p) {
  auto at = SeekAnyStep(s, p);
  return at ? GetStemAdjust(s, *at) : 0;
}

// The old byte is ignored because the nudge fills all seven data bits. Values from -64 to 63 read
// back unchanged; -4 is stored as 0x3C.
bool SetStepNudge(std::span<uint8_t> image, Pos p, int value) {
  return Update(image, p, 4, true, true, [value](uint8_t) { return value + NUDGE_BIAS; });
}
// Values from -8 to 7 fit the four bits; -3 becomes 5 << 2 = 0x14. The length bit and centred flag
// of b2 pass through.
bool SetStemAdjust(std::span<uint8_t> image, Pos p, int value) {
  return Update(image, p, 2, true, true,
                [value](uint8_t b) { return (b & ~kStemAdjustMask) | (((value + 8) << 2) & kStemAdjustMask); });
}

// The two flags choose the accepted code: true, false serves EV_STEP alone, and the tuplet setters
// below pass false, true for EV_TUPLET_STEP.
bool SetStepLength(std::span<uint8_t> image, Pos p, int length) { return SetLength(image, p, length, true, false); }
bool SetStepCentred(std::span<uint8_t> image, Pos p) { return SetCentred(image, p, true, false); }
bool ClearStepCentred(std::span<uint8_t> image, Pos p) { return ClearCentred(image, p, true, false); }
bool ResetStepStemAdjust(std::span<uint8_t> image, Pos p) { return ResetStem(image, p, true, false); }
bool ClearStepNoteValue(std::span<uint8_t> image, Pos p) { return ClearNoteValue(image, p, true, false); }
bool ResetStepNudge(std::span<uint8_t> image, Pos p) { return ResetNudge(image, p, true, false); }

bool SetTupletStepLength(std::span<uint8_t> image, Pos p, int length) {
  return SetLength(image, p, length, false, true);
}
bool SetTupletStepCentred(std::span<uint8_t> image, Pos p) { return SetCentred(image, p, false, true); }
bool ClearTupletStepCentred(std::span<uint8_t> image, Pos p) { return ClearCentred(image, p, false, true); }
bool ResetTupletStepStemAdjust(std::span<uint8_t> image, Pos p) { return ResetStem(image, p, false, true); }
bool ClearTupletStepNoteValue(std::span<uint8_t> image, Pos p) { return ClearNoteValue(image, p, false, true); }
bool ResetTupletStepNudge(std::span<uint8_t> image, Pos p) { return ResetNudge(image, p, false, true); }

}  // namespace melodar::doc
