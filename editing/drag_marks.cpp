/*
 * Turns mouse movement into changes of a mark's bytes, with rows of kModes saying which event a
 * mode picks, how each axis steps the value and how the result is stored. MarkDragStep loads the
 * event into the mode's working copy, lets the axis steps or the Shift nudge change that copy, and
 * hands it to EndMarkStep. In-place modes write the image while stepping; local and linked modes
 * write at the end, to one staff or through PropagateLinked to several. Row spacing has its own
 * path and edits a directory entry instead of an event.
 */
#include "editing/drag_marks.h"

#include <algorithm>
#include <span>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/score_stream.h"

namespace melodar::editing {

namespace {

using doc::Pos;
using Work = std::array<uint8_t, kDragWorkCopySize>;
using ListStep = bool (*)(Work&, StepDir);

constexpr bool Fwd(StepDir d) { return d == StepDir::kForward; }

// Cycle list over one value.
bool CycleValue(std::span<const uint8_t> list, uint8_t& value, StepDir d) {
  const auto it = std::find(list.begin(), list.end(), value);
  const auto next = CycleListStep(list.size(), it == list.end() ? std::nullopt : std::optional<size_t>(it - list.begin()), d);
  if (!next) return false;
  value = list[*next];
  return true;
}

template <size_t N>
bool CycleByte(const std::array<uint8_t, N>& list, Work& w, int byte, StepDir d) {
  return CycleValue(list, w[byte], d);
}

// Both ends are included, so Range<0, 28>() has 29 values.
template <uint8_t From, uint8_t To>
constexpr std::array<uint8_t, To - From + 1> Range() {
  std::array<uint8_t, To - From + 1> a{};
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(From + i);
  return a;
}

// Cycle of pairs (byte a, byte b).
template <size_t N>
bool CyclePair(const std::array<std::array<uint8_t, 2>, N>& list, uint8_t& a, uint8_t& b, StepDir d) {
  std::optional<size_t> at;
  for (size_t i = 0; i < N && !at; ++i) {
    if (list[i][0] == a && list[i][1] == b) at = i;
  }
  const auto next = CycleListStep(N, at, d);
  if (!next) return false;
  a = list[*next][0];
  b = list[*next][1];
  return true;
}

bool OrderedByte(std::span<const uint16_t> allowed, uint8_t& value, StepDir d) {
  const auto next = OrderedListStep(allowed, value, d);
  if (!next) return false;
  value = static_cast<uint8_t>(*next);
  return true;
}

// Low seven bits first: 300 is stored as 0x2C, 0x02, since 2 * 128 + 44 = 300. The top bit of
// either byte is ignored.
int Get14(const Work& w, int byte) { return (w[byte] & 0x7F) + 128 * (w[byte + 1] & 0x7F); }
void Set14(Work& w, int byte, int v) {
  w[byte] = static_cast<uint8_t>(v & 0x7F);
  w[byte + 1] = static_cast<uint8_t>((v >> 7) & 0x7F);
}

// --- The value tables of the modes ---
constexpr std::array<uint16_t, 7> kArticulations = {0, 1, 2, 3, 4, 5, 8};
constexpr std::array<uint16_t, 14> kClefKinds = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14};
constexpr std::array<uint8_t, 12> kAccentsLow = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                                 0x50, 0x51, 0x52, 0x53, 0x54, 0x55};
constexpr std::array<uint8_t, 12> kAccentsHigh = {0x60, 0x61, 0x62, 0x63, 0x64, 0x65,
                                                  0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
constexpr std::array<uint8_t, 14> kNavSigns = {0x10, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                               0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
constexpr std::array<uint8_t, 10> kNavJumps = {0x20, 0x21, 0x22, 0x23, 0x25, 0x26, 0x27, 0x29, 0x24, 0x28};
constexpr std::array<uint8_t, 3> kPedalKinds = {0, 1, 8};
constexpr std::array<uint8_t, 1> kTextKind8 = {0};
constexpr std::array<uint8_t, 4> kRepeatKind1 = {3, 0, 1, 2};
constexpr std::array<uint8_t, 2> kZeroOne = {0, 1};
constexpr std::array<uint8_t, 3> kZeroToTwo = {0, 1, 2};
constexpr std::array<uint8_t, 2> kRehearsalFrames = {0, 2};
constexpr std::array<uint8_t, 18> kBarLines = {0x00, 0x04, 0x40, 0x44, 0x48, 0x4C, 0x50, 0x5C, 0x58,
                                               0x60, 0x68, 0x64, 0x6C, 0x70, 0x74, 0x78, 0x7C, 0x54};
constexpr std::array<uint8_t, 7> kRepeatRests = {0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x19};
constexpr std::array<std::array<uint8_t, 2>, 18> kOrnaments = {{{0, 0}, {0, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1},
                                                                {2, 2}, {2, 8}, {2, 9}, {2, 10}, {4, 0}, {5, 0},
                                                                {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}}};

// The size is fixed by hand: 2 signs + 4 + 8 + 16 + 16 = 46 pairs of numerator and denominator.
// 1/2 lands at index 2, 1/4 at 6, 1/8 at 14 and 1/16 at 30. Changing a count means changing 46
// too, since too few pairs would leave extra {0, 0} entries at the end.
constexpr std::array<std::array<uint8_t, 2>, 46> MakeTimeCycle() {
  std::array<std::array<uint8_t, 2>, 46> t{};
  size_t i = 0;
  t[i++] = {0, 0};  // cut time
  t[i++] = {0, 1};  // common time
  constexpr std::array<std::array<uint8_t, 2>, 4> kDenominators = {{{2, 4}, {4, 8}, {8, 16}, {16, 16}}};
  for (const auto& [den, count] : kDenominators) {
    for (uint8_t n = 1; n <= count; ++n) t[i++] = {n, den};
  }
  return t;
}
constexpr auto kTimeCycle = MakeTimeCycle();

// The volta cycle: the two bracket-end forms, then the pass masks 1-511 as 14-bit values.
constexpr int kVoltaEndForms = 2;
constexpr int kVoltaMasks = 511;
// Indexes 0 and 1 are the end forms, told by 0x40 in byte 3, a value no mask reaches because 511
// gives 3 there. Mask m has index m + 1: bytes 0x2C, 0x02 are mask 300 and index 301. Anything
// else has no place in the cycle.
std::optional<int> VoltaIndex(uint8_t b2, uint8_t b3) {
  if (b3 == 0x40) {
    if (b2 == 1) return 0;
    if (b2 == 0) return 1;
    return std::nullopt;
  }
  const int mask = (b2 & 0x7F) + 128 * b3;
  if (b2 > 0x7F || mask < 1 || mask > kVoltaMasks) return std::nullopt;
  return kVoltaEndForms - 1 + mask;
}

// --- Axis steps, one value each ---
bool DynamicX(Work& w, StepDir d) {
  // Stops at the ends of 0x00 to 0x0B and 0x40 to 0x4B instead of running on, so a value in either
  // band keeps its 0x40 bit, which belongs to DynamicY.
  if (Fwd(d)) {
    if (w[1] == 0x0B || w[1] == 0x4B) return false;
    ++w[1];
  } else {
    if (w[1] == 0x00 || w[1] == 0x40) return false;
    --w[1];
  }
  return true;
}
// The reverse of BitY: back sets the 0x40 bit and forward clears it, and a step that would change
// nothing is refused.
bool DynamicY(Work& w, StepDir d) {
  if (!Fwd(d) && w[1] < 0x40) return w[1] += 0x40, true;
  if (Fwd(d) && w[1] >= 0x40) return w[1] -= 0x40, true;
  return false;
}
// Up clears the bit, down sets it.
template <int Byte, uint8_t Bit>
bool BitY(Work& w, StepDir d) {
  if (!Fwd(d) && (w[Byte] & Bit)) return w[Byte] &= static_cast<uint8_t>(~Bit), true;
  if (Fwd(d) && !(w[Byte] & Bit)) return w[Byte] |= Bit, true;
  return false;
}
bool ArticulationX(Work& w, StepDir d) {
  uint8_t kind = w[1] & 0x3F;
  if (!OrderedByte(kArticulations, kind, d)) return false;
  w[1] = static_cast<uint8_t>((w[1] & 0xC0) | kind);
  return true;
}
bool ClefX(Work& w, StepDir d) { return OrderedByte(kClefKinds, w[1], d); }
bool AccentX(Work& w, StepDir d) {
  return w[1] >= 0x20 && w[1] <= 0x5F ? CycleByte(kAccentsLow, w, 1, d) : CycleByte(kAccentsHigh, w, 1, d);
}
// Back leads to a kAccentsHigh value and forward to a kAccentsLow one, though the 0x40 bit means
// opposite things in the two groups. 0x50 goes back to 0x10 by clearing it, while 0x20 goes back
// to 0x60 by setting it; hence the swapped direction for the second group.
bool AccentY(Work& w, StepDir d) {
  return (w[1] & 0x3F) < 0x20 ? BitY<1, 0x40>(w, d) : BitY<1, 0x40>(w, Fwd(d) ? StepDir::kBack : StepDir::kForward);
}
bool RehearsalX(Work& w, StepDir d) { return CycleByte(Range<0, 28>(), w, 2, d); }
bool RehearsalY(Work& w, StepDir d) { return CycleByte(kRehearsalFrames, w, 1, d); }
bool Byte1ZeroOne(Work& w, StepDir d) { return CycleByte(kZeroOne, w, 1, d); }
// Steps by 2 to keep bit 0, which the y step changes. Even values run from 0 to 18 and odd ones
// from 1 to 19; a step beyond is refused, as 19 + 2 = 21 is.
bool OctaveX(Work& w, StepDir d) {
  const int next = w[1] + (Fwd(d) ? 2 : -2);
  const int lo = w[1] & 1;
  if (next < lo || next > 18 + lo) return false;
  w[1] = static_cast<uint8_t>(next);
  return true;
}
bool NavX(Work& w, StepDir d) { return w[1] < 0x20 ? CycleByte(kNavSigns, w, 1, d) : CycleByte(kNavJumps, w, 1, d); }
// Crosses between signs and jumps and lands on the lowest value of the other range, so the old low
// bits are lost: 0x05 goes forward to 0x20, and 0x27 goes back to 0x00.
bool NavY(Work& w, StepDir d) {
  if (Fwd(d) && (w[1] & 0xE0) == 0x00) return w[1] = 0x20, true;
  if (!Fwd(d) && (w[1] & 0xE0) == 0x20) return w[1] = 0x00, true;
  return false;
}
bool PedalX(Work& w, StepDir d) { return CycleByte(kPedalKinds, w, 1, d); }
bool TextKind8X(Work& w, StepDir d) { return CycleByte(kTextKind8, w, 2, d); }
bool Repeat1X(Work& w, StepDir d) { return CycleByte(kRepeatKind1, w, 2, d); }
bool RepeatElevenX(Work& w, StepDir d) { return CycleByte(Range<0, 11>(), w, 2, d); }
bool VoltaX(Work& w, StepDir d) {
  const auto at = VoltaIndex(w[2], w[3]);
  const auto next = CycleListStep(kVoltaEndForms + kVoltaMasks, at ? std::optional<size_t>(*at) : std::nullopt, d);
  if (!next) return false;
  if (*next < static_cast<size_t>(kVoltaEndForms)) {
    w[2] = *next == 0 ? 1 : 0;
    w[3] = 0x40;
  } else {
    const int mask = static_cast<int>(*next) - (kVoltaEndForms - 1);
    w[2] = static_cast<uint8_t>(mask & 0x7F);
    w[3] = static_cast<uint8_t>(mask >> 7);
  }
  return true;
}
constexpr int kSpanUnit = 8;
constexpr int kMaxSpanUnits = 200;
// The span moves in whole units of 8 and any remainder is dropped: 85 counts as 10 units, so a
// forward step gives 88 and a back step 72. It stops at 1 unit below and 200 units (1600) above.
bool SpanX(Work& w, StepDir d) {
  const int u = (Get14(w, 1) / kSpanUnit) & 0xFF;
  if (Fwd(d) ? u >= kMaxSpanUnits : u <= 1) return false;
  Set14(w, 1, (u + (Fwd(d) ? 1 : -1)) * kSpanUnit);
  return true;
}
// Bytes 3 and 4 together hold one shape number from 0 to 7, so 1 and 2 mean 6. The number is
// stepped as a whole and split again.
bool SlurShapeY(Work& w, StepDir d) {
  uint8_t s = static_cast<uint8_t>(w[3] * 4 + w[4]);
  if (!CycleValue(Range<0, 7>(), s, d)) return false;
  w[3] = s / 4;
  w[4] = s % 4;
  return true;
}
bool HairpinShapeY(Work& w, StepDir d) {
  const int s = w[3] * 2 + w[4];
  const int next = s + (Fwd(d) ? 1 : -1);
  if (next < 0 || next > 3) return false;
  w[3] = static_cast<uint8_t>(next / 2);
  w[4] = static_cast<uint8_t>(next % 2);
  return true;
}
bool FlagToggleY(Work& w, StepDir) {
  w[2] ^= 0x10;
  return true;
}
// The count sits in the low three bits and the rest of byte 1 is kept. A count of 0 has no steps
// here or in KeyKindY.
bool KeyCountX(Work& w, StepDir d) {
  uint8_t count = w[1] & 7;
  if (count == 0 || !CycleValue(Range<1, 7>(), count, d)) return false;
  w[1] = static_cast<uint8_t>((w[1] & ~7) | count);
  return true;
}
bool KeyKindY(Work& w, StepDir d) { return (w[1] & 7) != 0 && CycleByte(Range<0, 3>(), w, 2, d); }
bool TextKind0X(Work& w, StepDir d) { return CycleByte(kZeroOne, w, 2, d); }
bool TextKind1X(Work& w, StepDir d) { return CycleByte(kZeroToTwo, w, 2, d); }
bool TimeX(Work& w, StepDir d) { return CyclePair(kTimeCycle, w[1], w[2], d); }
bool BarLineX(Work& w, StepDir d) {
  uint8_t kind = w[1] & 0xFC;
  if (!CycleValue(kBarLines, kind, d)) return false;
  w[1] = static_cast<uint8_t>((w[1] & 3) | kind);
  return true;
}
bool BraceX(Work& w, StepDir d) { return CycleByte(kZeroOne, w, 2, d); }
bool BraceY(Work& w, StepDir d) { return CycleByte(Range<2, 16>(), w, 1, d); }
bool RepeatRestX(Work& w, StepDir d) { return CycleByte(kRepeatRests, w, 1, d); }
bool OrnamentX(Work& w, StepDir d) { return CyclePair(kOrnaments, w[1], w[2], d); }
bool TempoTermX(Work& w, StepDir d) { return CycleByte(Range<0, 17>(), w, 1, d); }

// --- Read and write fix-ups ---
void OrnamentRead(Work& w) {
  // From 4 up kOrnaments pairs byte 1 only with 0, so another byte 2 would not be found in the
  // cycle.
  if (w[1] >= 4) w[2] = 0;
}
// Clears byte 3 for the three repeat modes that do not use it; mode 23 has no such hook because
// its volta mask reaches into that byte.
void RepeatWrite(Work& w, uint8_t) { w[3] = 0; }
// Rounds on each store, even when only the shape or the offsets moved: a span of 85 is written as
// 80. The shape is split anew, so bytes 0 and 5 come out as 1 and 1.
void SlurWrite(Work& w, uint8_t) {
  Set14(w, 1, ((Get14(w, 1) / kSpanUnit) & 0xFF) * kSpanUnit);
  const int s = (w[3] * 4 + w[4]) & 0xFF;
  w[3] = static_cast<uint8_t>(s / 4);
  w[4] = static_cast<uint8_t>(s % 4);
}
// Each staff keeps its own connection bits.
void BarLineWrite(Work& w, uint8_t target_b1) { w[1] = static_cast<uint8_t>((target_b1 & 3) | (w[1] & 0xFC)); }

// kInPlace writes on each step, kLocal at the end into the cursor's staff, kLinked at the end into
// the staves of a scope; kNothing writes no event.
enum class StoreKind : uint8_t { kInPlace, kLocal, kLinked, kNothing };
enum class PixelX : uint8_t { kNone, kByte2, kWidth };
constexpr uint8_t kAnyByte1 = 0xFF;
constexpr uint8_t kRowScope = 0xFF;
constexpr uint8_t kNoScope = 0xFE;

// Bit b stands for byte b of the event, so Bytes({1, 2, 3}) is 0x0E. Byte 15 is the highest that
// fits.
constexpr uint16_t Bytes(std::initializer_list<int> list) {
  uint16_t m = 0;
  for (int b : list) m = static_cast<uint16_t>(m | (1u << b));
  return m;
}

// One row per drag mode. The helpers below take their decisions from these fields, and only modes
// 8, 17, 18 and 21 are also tested by number in the code.
struct MarkMode {
  uint8_t mode;
  uint8_t code;
  uint8_t byte1;         // kAnyByte1, or the byte 1 the event must have
  uint8_t byte1_min;     // with kAnyByte1: byte 1 must be at least this
  ListStep x;
  ListStep y;
  PixelX pixel_x;
  bool y_first;
  uint8_t nudge_x;       // 0: no Shift action
  uint8_t nudge_y;       // 0: the Shift action has no y byte
  StoreKind store;
  uint8_t scope;         // linked: the DragEditOptions byte, or kRowScope
  uint16_t written;      // the bytes the store writes
  // Must reach past the highest byte in `written`, or Undo could not restore it: mode 9 writes up
  // to byte 4 and records 5 bytes.
  uint8_t recorded;      // bytes recorded from the code byte
  void (*on_read)(Work&);
  void (*on_write)(Work&, uint8_t target_b1);
  // When false the working copy is kept from call to call instead of being loaded from the event.
  bool reads_event = true;
};

using SK = StoreKind;
// Several modes share a code: 15, 16, 22 and 23 are told apart by byte 1 of the repeat control (1,
// 3, 2, 0), and 14, 26 and 33 by that of the text mark (8, 0, 1).
constexpr MarkMode kModes[] = {
    {5, doc::EV_DYNAMIC, kAnyByte1, 0, DynamicX, DynamicY, PixelX::kNone, false, 2, 3, SK::kInPlace, kNoScope,
     Bytes({1, 2, 3}), 4, nullptr, nullptr},
    {6, doc::EV_ARTICULATION, kAnyByte1, 0, ArticulationX, BitY<1, 0x40>, PixelX::kNone, false, 2, 3, SK::kInPlace,
     kNoScope, Bytes({1, 2, 3}), 4, nullptr, nullptr},
    {7, doc::EV_CLEF, kAnyByte1, 0, ClefX, nullptr, PixelX::kNone, false, 2, 0, SK::kLinked, kRowScope,
     Bytes({1, 2}), 4, nullptr, nullptr},
    {8, doc::EV_DYNAMIC, kAnyByte1, 0, AccentX, AccentY, PixelX::kNone, false, 2, 3, SK::kInPlace, kNoScope,
     Bytes({1, 2, 3}), 4, nullptr, nullptr},
    {9, doc::EV_REHEARSAL_MARK, kAnyByte1, 0, RehearsalX, RehearsalY, PixelX::kNone, false, 3, 4, SK::kLocal,
     kNoScope, Bytes({1, 2, 3, 4}), 5, nullptr, nullptr},
    {10, doc::EV_FREE_TEXT, kAnyByte1, 0, nullptr, Byte1ZeroOne, PixelX::kNone, false, 2, 3, SK::kLocal, kNoScope,
     Bytes({1, 2, 3}), 4, nullptr, nullptr},
    {11, doc::EV_OCTAVE_SHIFT, kAnyByte1, 0, OctaveX, BitY<1, 0x01>, PixelX::kNone, false, 2, 3, SK::kLocal,
     kNoScope, Bytes({1, 2, 3}), 4, nullptr, nullptr},
    {12, doc::EV_NAV_MARK, kAnyByte1, 0, NavX, NavY, PixelX::kNone, false, 2, 3, SK::kLocal, kNoScope,
     Bytes({1, 2, 3}), 4, nullptr, nullptr},
    {13, doc::EV_PEDAL, kAnyByte1, 0, PedalX, nullptr, PixelX::kNone, false, 2, 3, SK::kLocal, kNoScope,
     Bytes({1, 2, 3}), 4, nullptr, nullptr},
    {14, doc::EV_TEXT_MARK, 8, 0, TextKind8X, nullptr, PixelX::kNone, false, 3, 4, SK::kLocal, kNoScope,
     Bytes({1, 2, 3, 4}), 5, nullptr, nullptr},
    {15, doc::EV_REPEAT_CONTROL, 1, 0, Repeat1X, nullptr, PixelX::kNone, false, 4, 5, SK::kLinked, 0,
     Bytes({1, 2, 3, 4, 5}), 6, nullptr, RepeatWrite},
    {16, doc::EV_REPEAT_CONTROL, 3, 0, RepeatElevenX, nullptr, PixelX::kNone, false, 4, 5, SK::kLinked, 0,
     Bytes({1, 2, 3, 4, 5}), 6, nullptr, RepeatWrite},
    {17, doc::EV_SPACE, kAnyByte1, 0, nullptr, Byte1ZeroOne, PixelX::kByte2, true, 0, 0, SK::kLinked, 0,
     Bytes({1, 2}), 3, nullptr, nullptr},
    {18, doc::EV_MEASURE_WIDTH, kAnyByte1, 0, nullptr, nullptr, PixelX::kWidth, false, 0, 0, SK::kLinked, 0,
     Bytes({1, 2}), 3, nullptr, nullptr},
    {20, doc::EV_SLUR, kAnyByte1, 0, SpanX, SlurShapeY, PixelX::kNone, false, 10, 11, SK::kLocal, kNoScope,
     Bytes({1, 2, 3, 4, 10, 11}), 12, nullptr, SlurWrite},
    {21, doc::EV_NOTE, kAnyByte1, 0, nullptr, FlagToggleY, PixelX::kNone, false, 0, 0, SK::kLocal, kNoScope,
     Bytes({2}), 5, nullptr, nullptr},
    {22, doc::EV_REPEAT_CONTROL, 2, 0, RepeatElevenX, nullptr, PixelX::kNone, false, 4, 5, SK::kLinked, 0,
     Bytes({1, 2, 3, 4, 5}), 6, nullptr, RepeatWrite},
    {23, doc::EV_REPEAT_CONTROL, 0, 0, VoltaX, nullptr, PixelX::kNone, false, 4, 5, SK::kLinked, 0,
     Bytes({1, 2, 3, 4, 5}), 6, nullptr, nullptr},
    {24, doc::EV_KEY_SIGNATURE, kAnyByte1, 0, KeyCountX, KeyKindY, PixelX::kNone, false, 0, 0, SK::kLinked, 2, 0, 0,
     nullptr, nullptr},
    {25, doc::EV_HAIRPIN, kAnyByte1, 0, SpanX, HairpinShapeY, PixelX::kNone, false, 10, 11, SK::kNothing, kNoScope, 0,
     0, nullptr, nullptr},
    {26, doc::EV_TEXT_MARK, 0, 0, TextKind0X, nullptr, PixelX::kNone, false, 3, 4, SK::kLocal, kNoScope,
     Bytes({2, 3, 4}), 5, nullptr, nullptr},
    {27, doc::EV_TIME_SIGNATURE, kAnyByte1, 0, TimeX, nullptr, PixelX::kNone, false, 0, 0, SK::kLinked, 1,
     Bytes({1, 2}), 3, nullptr, nullptr},
    {28, doc::EV_BAR_LINE, kAnyByte1, 0, BarLineX, nullptr, PixelX::kNone, false, 0, 0, SK::kLinked, 0, Bytes({1}),
     3, nullptr, BarLineWrite},
    {29, doc::EV_BRACE, kAnyByte1, 0, BraceX, BraceY, PixelX::kNone, false, 0, 0, SK::kLocal, kNoScope,
     Bytes({1, 2}), 3, nullptr, nullptr},
    {30, doc::EV_REST, kAnyByte1, 0x10, RepeatRestX, nullptr, PixelX::kNone, false, 2, 3, SK::kNothing, kNoScope, 0,
     0, nullptr, nullptr},
    {31, doc::EV_NOTE_ORNAMENT, kAnyByte1, 0, OrnamentX, nullptr, PixelX::kNone, false, 4, 5, SK::kLocal, kNoScope,
     Bytes({1, 2, 4, 5}), 6, OrnamentRead, nullptr},
    {32, doc::EV_TEMPO, 0, 0, TempoTermX, nullptr, PixelX::kNone, false, 2, 3, SK::kNothing, kNoScope, 0, 0, nullptr,
     nullptr, false},
    {33, doc::EV_TEXT_MARK, 1, 0, TextKind1X, nullptr, PixelX::kNone, false, 3, 4, SK::kLocal, kNoScope,
     Bytes({2, 3, 4}), 5, nullptr, nullptr},
};

const MarkMode* FindMode(uint32_t mode) {
  for (const MarkMode& m : kModes) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

// The highest byte the mode reads or writes; the event must have it.
int LastByte(const MarkMode& m) {
  int last = std::max<int>({2, m.nudge_x, m.nudge_y});
  for (int b = 0; b < 16; ++b) {
    if (m.written & (1u << b)) last = std::max(last, b);
  }
  if (m.mode == 21) last = 2;
  return last;
}

bool Selects(const MarkMode& m, const doc::StreamView& s, Pos p) {
  if (s.At(p) != m.code) return false;
  // Comes before the reads and writes by index: mode 9 reaches byte 4, so an event of 4 bytes or
  // fewer is passed over. WriteWork relies on this and does not test again.
  if (doc::GetEventLength(s, p) <= static_cast<uint32_t>(LastByte(m))) return false;
  const uint8_t b1 = doc::EventByte(s, p, 1);
  // Mode 8 shares its code with mode 5; these ranges leave out 0x00 to 0x0F and 0x40 to 0x4F,
  // where the plain dynamics step.
  if (m.mode == 8) return (b1 >= 0x10 && b1 <= 0x3F) || (b1 >= 0x50 && b1 <= 0x7F);
  if (m.byte1 != kAnyByte1) return b1 == m.byte1;
  // Mode 30 asks for 0x10 or more and so passes over rests with a lower byte 1.
  return b1 >= m.byte1_min;
}

std::optional<Pos> FindMarkEvent(const MarkMode& m, const doc::StreamView& s, Pos from) {
  return FindModeEvent(s, from, [&m](const doc::StreamView& v, Pos p) { return Selects(m, v, p); });
}

// Writes the working copy's written bytes into the event at p, recording them first.
void WriteWork(doc::Document& d, const doc::UndoCursor& at, const MarkMode& m, Work w, const doc::StreamView& s,
               Pos p) {
  // The target's byte 1 goes in, not the dragged event's, so a linked bar line keeps the bits of
  // each staff it is written to. w is a copy, so the hook does not alter the working copy.
  if (m.on_write) m.on_write(w, doc::EventByte(s, p, 1));
  const uint32_t record = std::min<uint32_t>(m.recorded, doc::GetEventLength(s, p));
  // A refused record also cancels the write, so no byte changes that Undo could not bring back.
  if (!doc::RecordOverwrite(d, at, p, record)) return;
  auto image = d.Image();
  for (uint32_t b = 1; b < kDragWorkCopySize; ++b) {
    if (m.written & (1u << b)) image[p + b] = w[b];
  }
}

// The mode's step over one value, writing at once for the in-place modes.
bool StepList(DragContext& ctx, const MarkMode& m, Work& w, std::optional<Pos> event, ListStep f, bool vertical) {
  if (!f || !event) return false;
  DragState& st = ctx.state;
  return StepAxis(vertical ? st.LastMousePos.y : st.LastMousePos.x, vertical ? st.DragAnchor.y : st.DragAnchor.x,
                  [&](StepDir d) {
                    // The step is tried on a copy, and w takes it only when both the list and the
                    // undo record accept it. Two bytes are recorded because the in-place modes
                    // step nothing but byte 1.
                    Work next = w;
                    if (!f(next, d)) return false;
                    if (m.store == SK::kInPlace) {
                      if (!doc::RecordOverwrite(ctx.doc, ctx.At(), *event, 2)) return false;
                      ctx.doc.Image()[*event + 1] = next[1];
                    }
                    w = next;
                    return true;
                  });
}

void NudgeAction(DragContext& ctx, const MarkMode& m, Work& w, std::optional<Pos> event) {
  if (!event) return;
  DragState& st = ctx.state;
  // The four bytes recorded cover offsets 2 and 3, which the in-place modes nudge.
  if (m.store == SK::kInPlace && !doc::RecordOverwrite(ctx.doc, ctx.At(), *event, 4)) return;
  bool changed = false;
  int x = w[m.nudge_x];
  if (PixelDrag(st.LastMousePos.x, st.DragAnchor.x, x, 0, 127)) changed = true;
  w[m.nudge_x] = static_cast<uint8_t>(x);
  if (m.nudge_y != 0) {
    int y = w[m.nudge_y];
    if (PixelDrag(st.LastMousePos.y, st.DragAnchor.y, y, 0, 127)) changed = true;
    w[m.nudge_y] = static_cast<uint8_t>(y);
  }
  if (!changed) return;
  st.DragChanged = true;
  if (m.store == SK::kInPlace) {
    ctx.doc.Image()[*event + m.nudge_x] = w[m.nudge_x];
    if (m.nudge_y != 0) ctx.doc.Image()[*event + m.nudge_y] = w[m.nudge_y];
  }
}

constexpr int kMinMeasureWidth = 250;
constexpr int kMaxMeasureWidth = 10000;

bool PixelXStep(DragContext& ctx, const MarkMode& m, Work& w, std::optional<Pos> event) {
  if (m.pixel_x == PixelX::kNone || !event) return false;
  DragState& st = ctx.state;
  if (m.pixel_x == PixelX::kByte2) {
    int v = w[2];
    const bool changed = PixelDrag(st.LastMousePos.x, st.DragAnchor.x, v, 0, 127);
    w[2] = static_cast<uint8_t>(v);
    return changed;
  }
  int v = Get14(w, 1);
  const bool changed = PixelDrag(st.LastMousePos.x, st.DragAnchor.x, v, kMinMeasureWidth, kMaxMeasureWidth);
  Set14(w, 1, v);
  return changed;
}

void EndMarkStep(DragContext& ctx, const MarkDragEnv& env, const MarkMode& m, const Work& w) {
  if (!ctx.state.DragChanged) return;
  switch (m.store) {
    case SK::kInPlace:
    case SK::kNothing: return;
    case SK::kLocal: {
      const doc::StreamView s = doc::EntryStream(ctx.doc, ctx.cursor.entry);
      const auto event = FindMarkEvent(m, s, m.mode == 21 ? ctx.state.DraggedEvent : ctx.cursor.event);
      if (event) WriteWork(ctx.doc, ctx.At(), m, w, s, *event);
      return;
    }
    case SK::kLinked: {
      if (!env.layout) return;
      // Clefs stay in the cursor's row. For the other linked modes the option byte decides, with 1
      // for the part's block and any other value for all staves.
      const LinkScope scope = m.scope == kRowScope                ? LinkScope::kRow
                              : env.edit_options[m.scope] == 1 ? LinkScope::kPartBlock
                                                               : LinkScope::kAllStaves;
      LinkedStore store;
      // Left empty when the mode writes no bytes, as in mode 24; PropagateLinked then just puts
      // the cursor back and records its byte.
      if (m.written != 0) {
        store = [&ctx, &m, w](Pos entry, Pos found) {
          const doc::StreamView s = doc::EntryStream(ctx.doc, entry);
          // The layout hit need not be the mark itself, so the search starts there; a staff
          // without a fitting mark stays as it is.
          const auto event = FindMarkEvent(m, s, found);
          if (event) WriteWork(ctx.doc, {ctx.cursor.entry, ctx.cursor.event}, m, w, s, *event);
        };
      }
      PropagateLinked(ctx.doc, *env.layout, ctx.cursor, scope, store);
      return;
    }
  }
}

constexpr int32_t kMaxRowSpacing = 200;

bool RowSpacingStep(DragContext& ctx, const MarkDragEnv& env) {
  DragState& st = ctx.state;
  st.DragChanged = false;
  if (ctx.keys.shift) return false;
  const Pos entry = env.lyric_entry ? *env.lyric_entry - doc::kDirEntrySize : RowSpacingEntry(ctx.cursor.entry);
  if (!doc::IsEntryAddress(entry)) return false;
  const Pos field = entry + doc::kEntryHeightField;
  // The s16 height and the two zero bytes behind it, read as one value.
  int height = static_cast<int>(ctx.doc.U32(field));
  // Brings a stored value outside 0 to 200 into range before the drag. A height of -1 with zero
  // bytes behind it reads as 65535 and becomes 200.
  if (height < 0 || height > kMaxRowSpacing) height = std::clamp(height, 0, kMaxRowSpacing);
  if (!PixelDrag(st.LastMousePos.y, st.DragAnchor.y, height, 0, kMaxRowSpacing)) return false;
  if (!doc::RecordOverwrite(ctx.doc, ctx.At(), field, 4)) return false;
  auto image = ctx.doc.Image();
  for (uint32_t i = 0; i < 4; ++i) image[field + i] = static_cast<uint8_t>((height >> (8 * i)) & 0xFF);
  st.DragChanged = true;
  return true;
}

}  // namespace

Pos RowSpacingEntry(Pos current) {
  // An entry of the first row has no row before it, so the answer is 0.
  if (current < doc::kDirOffset + doc::kRowSize) return 0;
  // The division rounds down to the start of the current row; one entry less is the last entry of
  // the row above. Any entry of the same row gives the same answer.
  return doc::kDirOffset + (current - doc::kDirOffset) / doc::kRowSize * doc::kRowSize - doc::kDirEntrySize;
}

void BeginMarkDrag(DragState& state, uint32_t mode, Pos note) {
  if (mode < kFirstMarkMode || mode > kLastMarkMode) return;
  // Mode 21 alone drags a given note; the others look for their event from the cursor, so they
  // pass 0.
  BeginDrag(state, mode, mode == 21 ? note : 0);
}

bool MarkDragStep(DragContext& ctx, const MarkDragEnv& env, uint32_t mode) {
  if (mode == kRowSpacingMode) return RowSpacingStep(ctx, env);
  const MarkMode* m = FindMode(mode);
  if (!m) return false;
  DragModeState& ms = ctx.state.modes[mode];
  const doc::StreamView s = doc::EntryStream(ctx.doc, ctx.cursor.entry);
  const auto event = FindMarkEvent(*m, s, mode == 21 ? ctx.state.DraggedEvent : ctx.cursor.event);
  if (event && m->reads_event) {
    const uint32_t length = std::min<uint32_t>(doc::GetEventLength(s, *event), kDragWorkCopySize);
    // Cleared first so that an event shorter than the working copy leaves zeros behind its bytes,
    // not those of an earlier event.
    ms.work = {};
    for (uint32_t b = 0; b < length; ++b) ms.work[b] = s.At(*event + b);
    if (m->on_read) m->on_read(ms.work);
  }
  Work& w = ms.work;
  PhasedActions actions;
  actions.has_phase = mode != 17 && mode != 18;
  if (m->nudge_x != 0) actions.shift_action = [&] { NudgeAction(ctx, *m, w, event); };
  actions.plain_action = [&] {
    bool changed = false;
    if (m->y_first) changed |= StepList(ctx, *m, w, event, m->y, true);
    // The |= does not short-circuit, so each step runs even when an earlier one has changed
    // something.
    changed |= PixelXStep(ctx, *m, w, event);
    changed |= StepList(ctx, *m, w, event, m->x, false);
    if (!m->y_first) changed |= StepList(ctx, *m, w, event, m->y, true);
    if (changed) ctx.state.DragChanged = true;
  };
  actions.end = [&] { EndMarkStep(ctx, env, *m, w); };
  // The actions refer to locals of this call, so they must run before it returns and must not be
  // kept.
  RunPhasedStep(ctx.state, mode, ctx.keys.shift, actions);
  return ctx.state.DragChanged;
}

}  // namespace melodar::editing
