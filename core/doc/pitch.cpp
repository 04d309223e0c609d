/*
 * Converts between written notes and MIDI keys. ComputePitchContext replays a staff's events up to
 * a position to collect the clef, octave shift, key and measure accidentals, then follows the
 * partner staves by time to find their clefs. The conversion functions read that context without
 * changing it, so it must be computed again for another position. Going from key to step uses a
 * spelling table built at compile time, with one block for each signature. ClefContext is a
 * separate, lighter walk that returns clef kinds alone.
 */
#include "core/doc/pitch.h"

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/note_fields.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_ticks.h"

namespace melodar::doc {

namespace {

// The % operator keeps the sign of the dividend, so -1 needs the added 12 to become 11.
constexpr int Mod12(int v) { return ((v % 12) + 12) % 12; }

// Degrees (C = 0) of the signature steps, read in treble clef.
constexpr std::array<int, 7> DegreesOf(const std::array<uint8_t, 7>& steps) {
  std::array<int, 7> d{};
  // The first sharp step gives 68 - 23 = 45, and 45 mod 7 = 3, which is F; the first flat step
  // gives 41 mod 7 = 6, which is B.
  for (size_t i = 0; i < 7; ++i) d[i] = FloorMod7(steps[i] - kTrebleClefBase);
  return d;
}

constexpr int8_t AccidentalCode(int alteration, int key_alteration) {
  switch (alteration) {
    case 1: return ACC_SHARP;
    case -1: return ACC_FLAT;
    case 2: return ACC_DOUBLE_SHARP;
    case -2: return ACC_DOUBLE_FLAT;
    // An unaltered note on a degree that the key alters needs a written natural; on any other
    // degree it needs no sign.
    default: return key_alteration != 0 ? ACC_NATURAL : ACC_NONE;
  }
}

// Writes one half of a block: each pitch class is a note of the key, or the note of the key one
// semitone away (below for sharps, above for flats) moved by `dir`.
constexpr void SpellHalf(std::array<int32_t, 15 * kKeySpellingBlock>& t, uint32_t at, const std::array<int, 7>& alt,
                         int dir) {
  // The first search looks for a note of the key, the second for its neighbour. Notes of a key lie
  // at most two semitones apart, so one of the two finds a degree.
  for (int pc = 0; pc < 12; ++pc) {
    int degree = -1, alteration = 0;
    for (int d = 0; d < 7 && degree < 0; ++d)
      if (Mod12(DiatonicSemitones[d] + alt[d]) == pc) degree = d, alteration = alt[d];
    for (int d = 0; d < 7 && degree < 0; ++d)
      if (Mod12(DiatonicSemitones[d] + alt[d]) == Mod12(pc - dir)) degree = d, alteration = alt[d] + dir;
    const int value = DiatonicSemitones[degree] + alteration;
    // B-sharp lies in the octave below its pitch class, C-flat in the one above.
    const int octave = (pc - value) / 12;
    // The offset can leave 0-6: B-sharp (pitch class 0, value 12) gives octave -1 and step 6 - 7 =
    // -1; C-flat (pitch class 11, value -1) gives octave 1 and step 7.
    t[at + pc] = degree + 7 * octave;
    t[at + 12 + pc] = AccidentalCode(alteration, alt[degree]);
  }
}

constexpr std::array<int32_t, 15 * kKeySpellingBlock> MakeKeySpellingTable() {
  std::array<int32_t, 15 * kKeySpellingBlock> t{};
  constexpr auto sharp_degrees = DegreesOf(kSharpOrderSteps);
  constexpr auto flat_degrees = DegreesOf(kFlatOrderSteps);
  for (int block = 0; block < 15; ++block) {
    const bool flats = block >= 8;
    // Block 8 is one flat and block 14 seven flats.
    const int count = flats ? block - 7 : block;
    std::array<int, 7> alt{};
    for (int i = 0; i < count; ++i) alt[flats ? flat_degrees[i] : sharp_degrees[i]] = flats ? -1 : 1;
    const uint32_t at = static_cast<uint32_t>(block) * kKeySpellingBlock;
    SpellHalf(t, at, alt, 1);
    SpellHalf(t, at + 24, alt, -1);
  }
  return t;
}

constexpr auto kKeySpelling = MakeKeySpellingTable();

// MidiKeyToStepSimple reads block 0 in place of CMajorSpelling, so the two must stay equal.
constexpr bool BlockEqualsCMajor() {
  for (int pc = 0; pc < 12; ++pc)
    if (kKeySpelling[pc] != CMajorSpelling.sharp_step[pc] || kKeySpelling[12 + pc] != CMajorSpelling.sharp_accidental[pc] ||
        kKeySpelling[24 + pc] != CMajorSpelling.flat_step[pc] || kKeySpelling[36 + pc] != CMajorSpelling.flat_accidental[pc])
      return false;
  return true;
}
static_assert(BlockEqualsCMajor());
// One sharp: F is E-sharp and F-sharp is F-sharp with sharps; F-natural and F-sharp with flats.
static_assert(kKeySpelling[48 + 5] == 2 && kKeySpelling[48 + 12 + 5] == ACC_SHARP);
static_assert(kKeySpelling[48 + 6] == 3 && kKeySpelling[48 + 12 + 6] == ACC_SHARP);
// With flats, pitch class 5 is F-sharp lowered: alteration 1 - 1 = 0 on a degree the key alters,
// hence a natural.
static_assert(kKeySpelling[48 + 24 + 5] == 3 && kKeySpelling[48 + 36 + 5] == ACC_NATURAL);
static_assert(kKeySpelling[48 + 24 + 6] == 3 && kKeySpelling[48 + 36 + 6] == ACC_SHARP);

// Bit 8 marks the small form and the low three bits index ClefBaseSteps. That table has seven
// entries, so 7 and 15 are refused.
bool ValidClef(uint8_t b1) { return b1 < 16 && (b1 & 7) < ClefBaseSteps.size(); }

void ApplyPitchEvent(PitchContext& ctx, const StreamView& s, Pos p) {
  const uint8_t code = s.At(p);
  switch (code) {
    case EV_NOTE:
    case EV_PERC_NOTE:
    case EV_GRACE_NOTE:
    case EV_TUPLET_NOTE:
    case EV_TUPLET_PERC_NOTE:
      // The accidental is filed under the staff the note is drawn on. The partner test keeps the
      // index inside the three rows, and a note without an accidental leaves an earlier one in
      // force.
      if (auto n = GetNotePitch(s, p); n && n->accidental != 0 && n->partner <= kLinkBelow)
        ctx.measure_accidentals[n->partner][n->step & 0x7F] = n->accidental;
      break;
    case EV_STEP:
    case EV_TUPLET_STEP:
      ctx.ticks += GetStepTicks(s, p);
      break;
    case EV_CLEF:
      if (!EventHasByte(s, p, 1) || !ValidClef(s.At(p + 1))) break;
      ctx.clef_base = ClefBaseSteps[s.At(p + 1) & 7];
      // These entries are filed by staff step, and a new clef gives the steps other pitches. The
      // key accidentals are filed by degree and stay.
      ctx.measure_accidentals = {};
      break;
    case EV_KEY_ACCIDENTAL:
      // The step becomes a degree through the clef and octave shift in force at this point, so
      // those events must have been applied first. The accidental then counts in every octave.
      if (EventHasByte(s, p, 2) && (s.At(p + 2) & 7) != 0)
        ctx.key_accidentals[FloorMod7(s.At(p + 1) - ctx.clef_base + ctx.octave_shift)] = s.At(p + 2) & 7;
      break;
    case EV_BAR_LINE:
      ctx.measure_accidentals = {};
      break;
    case EV_KEY_SIGNATURE:
      ctx.key_count = EventByte(s, p, 1);
      ctx.key_kind = EventByte(s, p, 2);
      // This clears the degrees, so the accidentals of a new key have to follow its signature in
      // the stream.
      ctx.key_accidentals = {};
      break;
    case EV_OCTAVE_SHIFT:
      if (EventHasByte(s, p, 1) && s.At(p + 1) < OctaveShiftSteps.size()) ctx.octave_shift = OctaveShiftSteps[s.At(p + 1)];
      break;
    default:
      break;
  }
}

bool SameKind(uint16_t a, uint16_t b) { return (a & kTypeKindMask) == (b & kTypeKindMask); }

// The column-0 staves of the rows above and below that hold the same kind of staff.
std::array<Pos, 2> PartnerEntries(const Document& doc, Pos entry) {
  // Entry 0 stands for no partner.
  std::array<Pos, 2> out{0, 0};
  auto at = DirEntryPosition(entry);
  if (!at || at->group == 0) return out;
  const uint16_t own = EntryType(doc, entry);
  auto take = [&](int row, Pos& slot) {
    if (row < 0 || row >= static_cast<int>(kPartRows)) return;
    const Pos e = DirEntryAddress(at->group, row, 0);
    if (SameKind(EntryType(doc, e), own)) slot = e;
  };
  // Row 1 takes no partner above and row 4 none below; for the other rows, take drops a neighbour
  // outside the part.
  if (at->row != 1) take(at->row - 1, out[0]);
  if (at->row != 4) take(at->row + 1, out[1]);
  return out;
}

// Walks a partner staff while its time has not passed `limit`, reporting each valid clef.
template <typename OnClef>
void WalkPartner(const Document& doc, PartnerPitch& partner, int64_t limit, OnClef on_clef) {
  const StreamView s = EntryStream(doc, partner.entry);
  Pos q = s.begin();
  int64_t t = 0;
  // Time equal to the limit still counts, so a clef at that very tick is seen. With limit 480 and
  // steps of 240 ticks, a clef after the second step is reported, and the walk ends at 720 after
  // the third.
  while (t <= limit && s.At(q) != EV_END) {
    if (s.At(q) == EV_CLEF && EventHasByte(s, q, 1) && ValidClef(s.At(q + 1))) on_clef(s.At(q + 1));
    t += GetStepTicks(s, q);
    q = SkipEvent(s, q);
  }
  partner.ticks = t;
  partner.position = q;
}

// Callers check that the link is 0-2 first, since link - 1 indexes the partners.
uint8_t ClefBaseOf(const PitchContext& ctx, int link) {
  return link == kLinkOwn ? ctx.clef_base : ctx.partners[link - 1].clef_base;
}

bool IsNoteOrRestCode(uint8_t code) { return (code & 0xF0) == 0xC0; }

std::optional<StaffPitch> KeyToStep(const PitchContext& ctx, int key, int link, uint8_t mode, const int32_t* sharp_half) {
  if (key < 0 || key > 127 || link < kLinkOwn || link > kLinkBelow) return std::nullopt;
  const bool flat = mode == 2 || mode == 5 || (mode == 0 && ctx.key_kind == 2);
  const int32_t* half = sharp_half + (flat ? 24 : 0);
  const int pc = key % 12;
  // Key 60 in treble clef without a shift is 5 * 7 + 0 + 23 = 58. Key 61 is 58 with a sharp, or 59
  // with a flat. StepToMidiKey does the reverse.
  const int step = key / 12 * 7 + half[pc] + ClefBaseOf(ctx, link) - ctx.octave_shift;
  if (step < 0 || step > 127) return std::nullopt;
  return StaffPitch{static_cast<uint8_t>(step), static_cast<uint8_t>(half[12 + pc])};
}

}  // namespace

// The initialiser is a constant, so the table is filled before dynamic initialisers run and they
// may read it.
const std::array<int32_t, 15 * kKeySpellingBlock> KeySpellingTable = kKeySpelling;

PitchContext ComputePitchContext(const Document& doc, Pos entry, Pos position) {
  PitchContext ctx;
  ctx.entry = entry;
  ctx.type = EntryType(doc, entry);
  ctx.position = position;
  const auto partners = PartnerEntries(doc, entry);
  for (int i = 0; i < 2; ++i) {
    PartnerPitch& pp = ctx.partners[i];
    // These bases remain when there is no partner or its stream has no valid clef, so a link to it
    // still converts.
    pp.clef_base = i == 0 ? kTrebleClefBase : kBassClefBase;
    if (partners[i] == 0) continue;
    pp.entry = partners[i];
    pp.type = EntryType(doc, partners[i]);
  }

  const StreamView s = EntryStream(doc, entry);
  Pos p = s.begin();
  // The event at the position itself is not applied here.
  for (; p < position && s.At(p) != EV_END; p = SkipEvent(s, p)) ApplyPitchEvent(ctx, s, p);
  // Small clef changes and octave shifts standing before the note at the position count for it.
  for (Pos q = p;; q = SkipEvent(s, q)) {
    const uint8_t code = s.At(q);
    const bool small_clef = code == EV_CLEF && EventByte(s, q, 1) >= 8;
    // The small clef is exempt from the column test, so it does not end the search. A full-size
    // clef that does not end it is passed over unapplied.
    if (code == EV_END || IsNoteOrRestCode(code) || code == EV_KEY_ACCIDENTAL || (!small_clef && IsColumnEnd(s, q)))
      break;
    // A small clef applied here clears the measure accidentals too, as in the main walk.
    if (small_clef || code == EV_OCTAVE_SHIFT) ApplyPitchEvent(ctx, s, q);
  }

  // This must follow the own walk, whose final tick count is the limit for the partners.
  for (PartnerPitch& pp : ctx.partners)
    if (pp.type != 0)
      WalkPartner(doc, pp, ctx.ticks, [&](uint8_t b1) { pp.clef_base = ClefBaseSteps[b1 & 7]; });
  return ctx;
}

std::optional<uint8_t> KeyAccidentalOf(const PitchContext& ctx, int step, int link) {
  if (link < kLinkOwn || link > kLinkBelow) return std::nullopt;
  const uint8_t written = ctx.measure_accidentals[link][step & 0x7F];
  // A written natural is code 3, not 0, so it overrides the key. It holds for this exact step,
  // while a key accidental holds for the degree in any octave.
  if (written != 0) return written;
  return ctx.key_accidentals[FloorMod7(step - ClefBaseOf(ctx, link) + ctx.octave_shift)];
}

std::optional<uint8_t> StepToMidiKey(const PitchContext& ctx, int step, int link, uint8_t accidental) {
  auto in_force = KeyAccidentalOf(ctx, step, link);
  if (!in_force) return std::nullopt;
  const uint8_t a = accidental != 0 ? accidental : *in_force;
  if (a >= AccidentalOffsets.size()) return std::nullopt;
  const int d = step - ClefBaseOf(ctx, link) + ctx.octave_shift;
  // Step 61 in treble clef with F sharpened by the key: d = 38, octave 5, degree 3, so 60 + 5 + 1
  // = 66. Floor division keeps steps below the clef base in the right octave.
  const int key = 12 * FloorDiv7(d) + DiatonicSemitones[FloorMod7(d)] + AccidentalOffsets[a];
  if (key < 0 || key > 127) return std::nullopt;
  return static_cast<uint8_t>(key);
}

std::optional<StaffPitch> MidiKeyToStepSimple(const PitchContext& ctx, int key, int link, uint8_t accidental_mode) {
  // The C-major block of the key table is CMajorSpelling itself.
  return KeyToStep(ctx, key, link, accidental_mode, KeySpellingTable.data());
}

uint32_t KeySpellingRow(const PitchContext& ctx, int pitch_class) {
  const uint32_t count = ctx.key_count & 7;
  // Two flats give block 9 and two sharps block 2. A flat key with count 0 must use block 0,
  // because 7 + 0 would be seven sharps.
  const uint32_t block = ctx.key_kind == 2 && count > 0 ? 7 + count : count;
  return block * kKeySpellingBlock + static_cast<uint32_t>(Mod12(pitch_class));
}

std::optional<StaffPitch> MidiKeyToStep(const PitchContext& ctx, int key, int link, uint8_t accidental_mode) {
  // The accidental returned is the full alteration, even where the key already supplies it;
  // DisplayAccidental reduces it to what has to be printed.
  return KeyToStep(ctx, key, link, accidental_mode, KeySpellingTable.data() + KeySpellingRow(ctx, 0));
}

uint8_t DisplayAccidental(const PitchContext& ctx, int step, int link, uint8_t wanted) {
  const uint8_t in_force = KeyAccidentalOf(ctx, step, link).value_or(ACC_NONE);
  const bool altered = in_force == ACC_SHARP || in_force == ACC_FLAT || in_force == ACC_DOUBLE_SHARP ||
                       in_force == ACC_DOUBLE_FLAT;
  // A natural in force does not count as altered, so the wanted code is returned as it is. A bad
  // link ends here as well.
  if (!altered) return wanted;
  if (wanted == ACC_NONE) return ACC_NATURAL;
  return wanted == in_force ? ACC_NONE : wanted;
}

ClefKinds ClefContext(const Document& doc, Pos entry, Pos position) {
  auto start_kind = [&](uint16_t type) -> uint8_t { return (type & kTypeKindMask) == SEC_STAFF_PERC_ONE_LINE ? 6 : 0; };
  ClefKinds kinds;
  // Until a clef is met, a one-line percussion staff counts as kind 6 and other staves as kind 0.
  kinds.own = start_kind(EntryType(doc, entry));
  const StreamView s = EntryStream(doc, entry);
  int64_t ticks = 0;
  for (Pos p = s.begin(); p < position && s.At(p) != EV_END; p = SkipEvent(s, p)) {
    // The whole byte is kept, so the small-form bit survives.
    if (s.At(p) == EV_CLEF && EventHasByte(s, p, 1) && ValidClef(s.At(p + 1))) kinds.own = s.At(p + 1);
    ticks += GetStepTicks(s, p);
  }
  const auto partners = PartnerEntries(doc, entry);
  uint8_t* slots[2] = {&kinds.above, &kinds.below};
  for (int i = 0; i < 2; ++i) {
    if (partners[i] == 0) continue;
    *slots[i] = start_kind(EntryType(doc, partners[i]));
    // A scratch record: WalkPartner reads just its entry, and the tick and position it stores are
    // dropped.
    PartnerPitch pp;
    pp.entry = partners[i];
    WalkPartner(doc, pp, ticks, [&](uint8_t b1) { *slots[i] = b1; });
  }
  return kinds;
}

}  // namespace melodar::doc
