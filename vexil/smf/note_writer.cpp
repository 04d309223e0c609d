/*
 * Turns timed notes and marks into a staff's event bytes, one measure at a time. Both gather in
 * items_ at the current grid point, and AdvanceGrid puts steps behind them, so a chord is the
 * notes in front of a step. When the steps fill measure_length_, CloseMeasure reworks the list,
 * writes it to out_ and opens the next measure with the tied notes from carried_. Init comes
 * first, and the grid must be moved to an event's time before the event is added. A full item list
 * sets the error in out_, which ends the stepping loops.
 */
#include "vexil/smf/note_writer.h"

#include <algorithm>
#include <cstdlib>

#include "core/doc/format.h"

namespace vexil {

namespace {

using namespace melodar::doc;

// Indexed by pitch class with C = 0: staff steps above C, and the accidental code. Pitch class 1
// is offset 0 with code 1 in the sharp tables, offset 1 with code 2 in the flat ones.
constexpr std::array<uint8_t, 12> kSharpStepOffset = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr std::array<uint8_t, 12> kSharpAccidental = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
constexpr std::array<uint8_t, 12> kFlatStepOffset = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr std::array<uint8_t, 12> kFlatAccidental = {0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2, 0};

// Key-signature steps in signature order for a treble clef, and the offset of each clef.
constexpr std::array<uint8_t, 7> kSharpSteps = {68, 65, 69, 66, 63, 67, 64};
constexpr std::array<uint8_t, 7> kFlatSteps = {64, 67, 63, 66, 62, 65, 61};
constexpr std::array<int8_t, 7> kClefKeyOffset = {0, -5, -3, -1, 1, -4, -2};

// Step lengths a chord may keep whole; anything else is split into one of these and the rest.
constexpr std::array<uint32_t, 10> kFitLengths = {4, 8, 12, 16, 24, 32, 48, 64, 96, 128};

constexpr uint32_t kMaxItems = 1u << 16;
constexpr uint32_t kMaxStepUnits = 128;  // merged steps stay within a whole note
constexpr int64_t kLongNoteTicks = 384;  // a 4/4 measure
constexpr int64_t kLongNoteFactor = 200;
constexpr int64_t kMaxGate = 768;
constexpr int32_t kMaxOffset = 96;
constexpr int64_t kMaxNoteLength = 0x0FFFFFFF;  // four 7-bit groups

// The note value a chord's step may stretch to (in NoteLength) for a length in 96-ticks.
uint32_t NoteValue(int64_t ticks) {
  // A quarter is 96 ticks or 32 units, so one unit is 3 ticks. 144 ticks give u = 48 and the value
  // 64.
  const int64_t u = ticks * 32 / 96;
  if (u >= 96) return 128;
  if (u >= 48) return 64;
  if (u >= 24) return 32;
  if (u >= 12) return 16;
  if (u < 6) return 4;
  return 8;
}

// The written value a length reads as, to tell whether splitting it changes its look.
uint32_t NoteLen(int64_t ticks) {
  // Unlike NoteValue this also knows dotted values, with limits between neighbours: 144 ticks give
  // u = 48 and the value 48.
  const int64_t u = ticks * 32 / 96;
  if (u >= 112) return 128;
  if (u >= 80) return 96;
  if (u > 55) return 64;
  if (u >= 40) return 48;
  if (u > 27) return 32;
  if (u >= 20) return 24;
  if (u > 13) return 16;
  if (u > 9) return 12;
  if (u < 5) return 4;
  return 8;
}

uint32_t RoundDownToFit(uint32_t h) {
  // The table rises, so the last entry not above h wins: 20 becomes 16 and 200 becomes 128. An h
  // below 4 comes back unchanged.
  uint32_t best = h;
  for (uint32_t v : kFitLengths)
    if (v <= h) best = v;
  return best;
}

uint8_t AccidentalIndex(uint8_t step, uint8_t clef) {
  // Counted from the clef's base, so index % 7 is the scale degree whatever the clef; the clamp
  // keeps it inside the 77-entry accidental tables.
  const int idx = static_cast<int>(step) - ClefBaseStep(clef);
  return static_cast<uint8_t>(std::clamp(idx, 0, 76));
}

}  // namespace

SpelledStep KeyToStep(uint8_t key, uint8_t clef, bool flats) {
  key &= 0x7F;
  const int pc = key % 12;
  const auto& offset = flats ? kFlatStepOffset : kSharpStepOffset;
  const auto& acc = flats ? kFlatAccidental : kSharpAccidental;
  // Key 61 with clef 0 gives 7 * 5 + 23 + 0 = 58 and code 1 in sharps, 59 and code 2 in flats.
  return {static_cast<uint8_t>(7 * (key / 12) + ClefBaseStep(clef) + offset[pc]), acc[pc]};
}

void NoteWriter::Flush() {
  for (const Item& it : items_) Serialize(it);
  items_.clear();
}

void NoteWriter::Init(uint32_t division, uint8_t clef, uint16_t quantize, bool no_perf, bool flats) {
  // Leftover items are serialised under the old no_perf_, so this comes before the settings
  // change.
  Flush();
  carried_.clear();
  division_ = std::max<uint32_t>(division, 1);
  // The grid step is a whole number of NoteLength units of at least 4: Q is a power of two up to 32.
  uint32_t q = quantize == 0 ? 32 : std::min<uint32_t>(quantize, 32);
  while (q & (q - 1)) q &= q - 1;
  // The loop above clears low bits until one is left: a quantize of 24 becomes 16, and a grid step
  // is then 8 units.
  grid_units_ = 128 / q;
  grid_index_ = 0;
  time_ = 0;
  nominal_length_ = measure_length_ = 128;
  position_ = 0;
  measure_count_ = 0;
  time_num_ = time_den_ = 0;
  clef_ = clef > 6 ? 0 : clef;
  no_perf_ = no_perf;
  flats_ = flats;
  key_acc_.fill(0);
  measure_acc_.fill(0);
}

void NoteWriter::Push(const Item& item) {
  if (items_.size() >= kMaxItems) {
    out_.SetError();
    return;
  }
  items_.push_back(item);
}

void NoteWriter::InsertBeforeChord(const Item& mark) {
  if (items_.size() >= kMaxItems) {
    out_.SetError();
    return;
  }
  // Notes at the end of the list still wait for their step. A mark between them and that step
  // would cut them off from it in FitAndSplit, so it goes in front of them.
  size_t i = items_.size();
  while (i > 0 && items_[i - 1].kind == Item::kNote) --i;
  // A key signature goes before a time signature of the same point, as the staff shows them.
  if (mark.mark[0] == EV_KEY_SIGNATURE) {
    while (i > 0 && items_[i - 1].kind == Item::kMark && items_[i - 1].mark[0] == EV_TIME_SIGNATURE) --i;
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), mark);
}

void NoteWriter::WriteMark(std::initializer_list<uint8_t> bytes) {
  Item m;
  m.kind = Item::kMark;
  m.mark_size = static_cast<uint8_t>(std::min<size_t>(bytes.size(), m.mark.size()));
  std::copy_n(bytes.begin(), m.mark_size, m.mark.begin());
  InsertBeforeChord(m);
}

void NoteWriter::WriteClef(uint8_t clef) {
  clef_ = clef > 6 ? 0 : clef;
  WriteMark({EV_CLEF, clef_, NUDGE_BIAS, NUDGE_BIAS});
}

void NoteWriter::WriteBarLine(uint8_t kind) { WriteMark({EV_BAR_LINE, static_cast<uint8_t>(kind | connection_), 0x00}); }

void NoteWriter::WriteTimeSignature(uint8_t numerator, uint8_t denominator) {
  if (!IsUsableTimeSignature(numerator, denominator)) return;
  WriteMark({EV_TIME_SIGNATURE, numerator, denominator});
  time_num_ = numerator;
  time_den_ = denominator;
  // A whole note is 128 units: 3/4 gives 3 * 32 = 96. The length applies at once, also to a
  // measure already begun.
  nominal_length_ = measure_length_ = numerator * (128u / denominator);
}

void NoteWriter::WriteKeySignature(uint8_t kind, uint8_t count, bool percussion) {
  // Seven accidentals of three bytes behind three leading bytes fill exactly the 24 bytes of a
  // mark.
  count = std::min<uint8_t>(count, 7);
  kind &= 3;
  // A count of 0 leaves the key in force. Kinds 0 and 3 clear it instead: they show naturals, in
  // sharp or flat order.
  if (count == 0) return;
  flats_ = kind == 2 || kind == 3;
  const bool flat_order = kind == 2 || kind == 3;
  const uint8_t accidental = kind == 1 ? ACC_SHARP : kind == 2 ? ACC_FLAT : ACC_NATURAL;
  Item m;
  m.kind = Item::kMark;
  m.mark[0] = EV_KEY_SIGNATURE;
  m.mark[1] = count;
  m.mark[2] = kind;
  m.mark_size = 3;
  // A new signature replaces the old one entirely: degrees it does not name are natural again.
  key_acc_.fill(0);
  for (int i = 0; i < count; ++i) {
    const uint8_t step = static_cast<uint8_t>((flat_order ? kFlatSteps : kSharpSteps)[i] + kClefKeyOffset[clef_]);
    m.mark[m.mark_size++] = EV_KEY_ACCIDENTAL;
    m.mark[m.mark_size++] = step;
    m.mark[m.mark_size++] = percussion ? 0 : accidental;
    // Step 68 with clef 0 is index 68 - 23 = 45, degree 3; the loop below then sets 3, 10, 17 and
    // so on, one entry per octave.
    const int degree = AccidentalIndex(step, clef_) % 7;
    // A percussion staff only shows its signature (accidental byte 0): its notes spell every
    // accidental themselves, as the readers of the staff take them.
    const uint8_t in_key = percussion || accidental == ACC_NATURAL ? 0 : accidental;
    for (int idx = degree; idx < 77; idx += 7) key_acc_[idx] = in_key;
  }
  measure_acc_ = key_acc_;
  InsertBeforeChord(m);
}

void NoteWriter::ShortenMeasure(int64_t ticks_ahead) {
  if (ticks_ahead <= 0) return;
  // The next signature lands on its own grid point; the measure ends there.
  const int64_t d = int64_t{division_} * grid_units_;
  // With division 96, 4-unit steps and the grid at 0, 192 ticks ahead is point 16, so the measure
  // ends at 64 units. A signature that rounds to the current point changes nothing.
  const int64_t t2 = time_ + ticks_ahead;
  const int64_t n2 = (64 * t2 + d - 1) / (2 * d);
  const int64_t ahead = (n2 - grid_index_) * grid_units_;
  const int64_t end = position_ + ahead;
  if (ahead > 0 && end < measure_length_) measure_length_ = static_cast<uint32_t>(end);
}

void NoteWriter::AdvanceGrid(int64_t time, bool fitting, int rest_nudge) {
  // Set ahead of the loop because a measure that closes on the way reads both.
  fitting_ = fitting;
  rest_nudge_ = rest_nudge;
  if (time <= time_) return;  // the grid already stands here
  time_ = time;
  // Grid point n lies at n * division * grid_units / 32 ticks: exact integer arithmetic, no drift.
  const int64_t d = int64_t{division_} * grid_units_;
  // With division 96 and 4-unit steps the points lie 12 ticks apart: tick 6 goes to point 0, tick
  // 7 to point 1.
  const int64_t target = (64 * time + d - 1) / (2 * d);
  while (grid_index_ < target && !out_.error()) {
    EmitGridStep();
    ++grid_index_;
  }
}

void NoteWriter::EmitGridStep() {
  uint32_t remaining = grid_units_;
  while (remaining > 0 && !out_.error()) {
    // A grid step may cross a bar line: 8 units at position 8 of a 12-unit measure give 4, a
    // closed measure and 4 more. The test comes first because a new time signature can leave
    // position_ past the end, where the subtraction below would wrap.
    if (position_ >= measure_length_) {
      CloseMeasure();
      continue;
    }
    const uint32_t chunk = std::min(remaining, measure_length_ - position_);
    Item s;
    s.kind = Item::kStep;
    s.units = chunk;
    Push(s);
    position_ += chunk;
    remaining -= chunk;
    if (position_ >= measure_length_) CloseMeasure();
  }
}

void NoteWriter::AddNote(uint8_t code, uint8_t step, uint8_t accidental, uint8_t head, uint8_t velocity,
                         int64_t length) {
  if (velocity == 0) return;
  Item n;
  n.kind = Item::kNote;
  n.code = code;
  n.step = step;
  n.flags = accidental;
  n.head = head;
  n.velocity = velocity & 0x7F;
  n.length = std::clamp<int64_t>(length, 0, kMaxNoteLength);
  // Both values are in 96 ticks per quarter. Division 480, tick 250 and 4-unit steps: real is 50,
  // grid point 4 lies at 48, and the offset is 2.
  const int64_t real = (time_ * 96 + division_ - 1) / division_;
  const int64_t grid = grid_index_ * grid_units_ * 3;
  n.offset = static_cast<int32_t>(std::clamp<int64_t>(real - grid, -8192, 8191));
  Push(n);
}

void NoteWriter::WriteImportNote(uint8_t key, uint8_t velocity, int64_t length) {
  const SpelledStep s = KeyToStep(key, clef_, flats_);
  AddNote(EV_NOTE, s.step, s.accidental, 0, velocity, length);
}

void NoteWriter::WriteDrumNote(uint8_t index, uint8_t velocity, int64_t length, int row) {
  const SpelledStep s = KeyToStep(index, clef_, flats_);
  if (row <= 0)
    AddNote(EV_NOTE, s.step, s.accidental, 0, velocity, length);
  else
    AddNote(EV_PERC_NOTE, s.step, s.accidental, static_cast<uint8_t>(row - 1), velocity, length);
}

void NoteWriter::CloseMeasure() {
  // FillMeasure.
  if (position_ < measure_length_) {
    Item s;
    s.kind = Item::kStep;
    s.units = measure_length_ - position_;
    Push(s);
  }
  position_ = 0;
  // The passes work on the events after the marks that open the measure.
  size_t region = 0;
  for (size_t i = 0; i < items_.size() && items_[i].kind != Item::kStep; ++i)
    if (items_[i].kind == Item::kMark) region = i + 1;

  // MergeSteps: runs of steps become one step of at most a whole note. One compacting sweep:
  // a measure on a fine grid holds dozens of steps, and erasing them one by one moves the tail
  // each time.
  if (region < items_.size()) {
    size_t kept = region;  // the last item kept so far
    for (size_t i = region + 1; i < items_.size(); ++i) {
      Item& last = items_[kept];
      const Item& it = items_[i];
      if (last.kind == Item::kStep && it.kind == Item::kStep && last.units + it.units <= kMaxStepUnits) {
        last.units += it.units;
      } else if (++kept != i) {
        items_[kept] = it;
      }
    }
    items_.resize(kept + 1);
  }
  // The order matters: continuations copy the note's own accidental, which FinishNotes then
  // replaces with the one shown, and rests come last because splitting both leaves steps without
  // notes and puts tied notes before others.
  FitAndSplit(region);
  FinishNotes(region);
  RestsForEmptySteps(region);

  for (const Item& it : items_) Serialize(it);
  out_.Put({EV_BAR_LINE, static_cast<uint8_t>(0x40 | connection_), 0x00});
  // Tied continuations open the next measure; marks added at that point still go in front of them
  // through InsertBeforeChord.
  items_.swap(carried_);
  carried_.clear();
  ++measure_count_;
  // What ShortenMeasure cut holds for one measure only.
  measure_length_ = nominal_length_;
  measure_acc_ = key_acc_;
}

void NoteWriter::FitAndSplit(size_t region) {
  size_t chord = region;  // first item of the current chord
  for (size_t i = region; i < items_.size(); ++i) {
    Item& it = items_[i];
    if (it.kind == Item::kMark) {
      chord = i + 1;
      continue;
    }
    if (it.kind != Item::kStep) continue;
    int64_t longest = -1;
    for (size_t j = chord; j < i; ++j)
      if (items_[j].kind == Item::kNote) longest = std::max(longest, items_[j].length);
    // Steps without notes stay whole here. The excess cut from a step is visited next, together
    // with any tied notes put in front of it, so a long chord is worked off piece by piece.
    if (longest >= 0) {
      const uint32_t h = it.units;
      uint32_t keep = h;
      if (fitting_) {
        const int64_t grid_ticks = int64_t{grid_units_} * 3;
        // A longest note of 96 ticks gives l = 2 * 32 = 64: a step of 128 is cut to 64 and the
        // other 64 become a rest, while a step of 40 keeps 32.
        const uint32_t l = std::max(2 * NoteValue(std::max(longest, grid_ticks)), grid_units_);
        keep = h > l ? l : RoundDownToFit(h);
      } else {
        keep = RoundDownToFit(h);
      }
      if (keep != h && keep > 0) {
        items_[i].units = keep;
        Item rest;
        rest.kind = Item::kStep;
        rest.units = h - keep;
        if (items_.size() >= kMaxItems) {
          out_.SetError();
          return;
        }
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
      }
      SplitLongNotes(chord, i, region);
      if (out_.error()) return;
    }
    chord = i + 1;
  }
}

void NoteWriter::SplitLongNotes(size_t first_note, size_t step_index, size_t /*region*/) {
  const int64_t step_ticks = int64_t{items_[step_index].units} * 3;
  for (size_t j = first_note; j < step_index; ++j) {
    Item& n = items_[j];
    if (n.kind != Item::kNote) continue;
    // The room from the note's real start to the end of the step: 96 ticks with an offset of 6
    // leave 90.
    const int64_t r = std::max<int64_t>(step_ticks - n.offset, 1);
    if (n.length <= r) continue;
    // Up to 384 ticks, a note is split only if it reads longer than twice the room. With r = 96, a
    // length of 192 stays whole, but 240 reads as 96 against 64 and is split.
    if (!(n.length > kLongNoteTicks || NoteLen(n.length) > NoteLen(r * kLongNoteFactor / 100))) continue;
    // Copied before NOTE_TIE_START is set, or the last piece would announce a tie that nothing
    // follows. All changes to n come before the insert, which can move the list's storage.
    Item cont = n;
    cont.flags = static_cast<uint8_t>(n.flags | NOTE_TIE_END);
    cont.length = n.length - r;
    cont.offset = 0;
    n.length = r;
    n.flags |= NOTE_TIE_START;
    // In front of the next step of the measure, or into the next measure.
    size_t next = step_index + 1;
    while (next < items_.size() && items_[next].kind != Item::kStep) ++next;
    if (next < items_.size()) {
      if (items_.size() >= kMaxItems) {
        out_.SetError();
        return;
      }
      items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(next), cont);
    } else if (carried_.size() < kMaxItems) {
      carried_.push_back(cont);
    }
  }
}

void NoteWriter::FinishNotes(size_t region) {
  for (size_t i = region; i < items_.size(); ++i) {
    Item& n = items_[i];
    if (n.kind != Item::kNote) continue;
    const uint8_t idx = AccidentalIndex(n.step, clef_);
    // With 0 in force, a note spelled 1 shows 1, a second one on that step shows 0, and a later
    // one spelled 0 shows ACC_NATURAL. Other octaves keep their own entry.
    const uint8_t in_force = measure_acc_[idx];
    const uint8_t own = n.flags & NOTE_ACCIDENTAL_MASK;
    uint8_t shown = own;
    if (own == in_force)
      shown = 0;
    else if (own == 0)
      shown = ACC_NATURAL;
    measure_acc_[idx] = own;
    n.flags = static_cast<uint8_t>((n.flags & (NOTE_TIE_START | NOTE_TIE_END)) | shown);
  }
}

void NoteWriter::WriteRestRun(uint32_t a, uint32_t b, uint32_t rs, uint32_t re, std::vector<Item>& rests) const {
  if (rs >= re) return;
  // Halves the span [a, b) until a part is wholly covered by the run [rs, re): in a span of 128,
  // the run from 32 to 128 gives rests of 32 and 64.
  if (a == rs && b == re) {
    Item r;
    r.kind = Item::kRest;
    r.units = b - a;
    rests.push_back(r);
    return;
  }
  // Positions and lengths are multiples of 4, so a span of 4 never holds part of a run and needs
  // no further halving.
  if (b - a < 8) return;
  const uint32_t m = a + (b - a) / 2;
  if (rs < m) WriteRestRun(a, m, rs, std::min(re, m), rests);
  if (re > m) WriteRestRun(m, b, std::max(rs, m), re, rests);
}

void NoteWriter::RestsForEmptySteps(size_t region) {
  // Finds the largest power of two below the measure length, so that twice it covers the measure:
  // 96 and 128 both give 64 and a span of 128.
  uint32_t largest = 4;
  for (uint32_t v : {8u, 16u, 32u, 64u, 128u})
    if (v <= measure_length_ - 1) largest = v;
  // The binary span must cover the measure even when it was not full length.
  uint32_t span = 2 * largest;
  uint32_t filled = 0;
  for (size_t i = region; i < items_.size(); ++i)
    if (items_[i].kind == Item::kStep) filled += items_[i].units;
  while (span < filled) span *= 2;

  uint32_t pos = 0;
  bool notes = false;
  std::vector<Item> rests;
  for (size_t i = region; i < items_.size(); ++i) {
    Item& it = items_[i];
    if (it.kind == Item::kNote) {
      notes = true;
      continue;
    }
    if (it.kind != Item::kStep) continue;
    const uint32_t len = it.units;
    if (!notes) {
      rests.clear();
      WriteRestRun(0, span, pos, pos + len, rests);
      // The erase ends the reference it, so only the copied len is used from here. Each rest
      // brings its own step when serialised, so the old one must go.
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      if (items_.size() + rests.size() > kMaxItems) {
        out_.SetError();
        return;
      }
      items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), rests.begin(), rests.end());
      // Leaves i on the last rest, so the loop goes on behind the rests and pos counts the old
      // step once.
      i += rests.size();
      --i;
    }
    pos += len;
    notes = false;
  }
}

void NoteWriter::Serialize(const Item& it) {
  auto put_step = [this](uint32_t units) {
    // Stored as length - 1 in 7 + 1 bits: 128 gives 0x7F and 0x20, 256 gives 0x7F and 0x21.
    const uint32_t l = std::clamp<uint32_t>(units, 1, 256) - 1;
    out_.Put({EV_STEP, static_cast<uint8_t>(l & 0x7F), static_cast<uint8_t>(0x20 | (l >> 7)), 0x00, NUDGE_BIAS});
  };
  switch (it.kind) {
    case Item::kMark:
      out_.Put(std::span<const uint8_t>(it.mark.data(), it.mark_size));
      break;
    case Item::kStep:
      put_step(it.units);
      break;
    case Item::kRest:
      out_.Put({EV_REST, 0x00, NUDGE_BIAS, static_cast<uint8_t>(NUDGE_BIAS + rest_nudge_)});
      put_step(it.units);
      break;
    case Item::kNote: {
      out_.Put({it.code, it.step, it.flags, 0x00});
      if (it.code == EV_PERC_NOTE) out_.Put(it.head);
      // A middle piece of a tied chain goes out without the four performance bytes.
      const bool tied_both = (it.flags & (NOTE_TIE_START | NOTE_TIE_END)) == (NOTE_TIE_START | NOTE_TIE_END);
      if (!no_perf_ && !tied_both) {
        const uint32_t gate = static_cast<uint32_t>(std::min(it.length, kMaxGate));
        const int32_t off = std::clamp(it.offset, -kMaxOffset, kMaxOffset);
        // A gate of 200 is written as 72 and 1; an offset of -5 sets 0x40 in the byte with the
        // high gate bits and is stored as 5.
        out_.Put({it.velocity, static_cast<uint8_t>(gate & 0x7F),
                  static_cast<uint8_t>(((gate >> 7) & 7) | (off < 0 ? 0x40 : 0)),
                  static_cast<uint8_t>(std::abs(off))});
      }
      break;
    }
  }
}

void NoteWriter::CloseMeasuresUpTo(uint32_t count) {
  // Only grid_index_ moves, not time_, so a later AdvanceGrid emits just the steps beyond it.
  while (measure_count_ < count && !out_.error()) {
    EmitGridStep();
    ++grid_index_;
  }
}

void NoteWriter::FinishStaff() {
  // A begun measure is padded and written. Notes waiting at position 0 or tied over the last bar
  // line have no measure to go to and are dropped.
  if (position_ > 0) CloseMeasure();
  items_.clear();
  carried_.clear();
  // Cut back to just behind the last bar line.
  size_t cut = 0;
  bool found = false;
  // Bytes below 0x80 count as data of the event before them, so a data byte must never reach 0x80
  // or it could pass for a bar line.
  for (size_t i = 0; i < out_.size(); ++i) {
    if (out_.at(i) == EV_BAR_LINE) {
      size_t e = i + 1;
      while (e < out_.size() && out_.at(e) < 0x80) ++e;
      cut = e;
      found = true;
    }
  }
  if (found) out_.Truncate(cut);
}

void NoteWriter::MakeLastBarFinal() {
  for (size_t i = out_.size(); i-- > 0;) {
    if (out_.at(i) != EV_BAR_LINE) continue;
    const uint8_t b1 = out_.at(i + 1);
    // Keeps the two connection bits: 0x42 becomes 0x52. Another kind of bar line stays as it is,
    // and the search ends at the last one either way.
    if (i + 1 < out_.size() && b1 >= 0x40 && b1 <= 0x4F) out_.set(i + 1, static_cast<uint8_t>(0x50 | (b1 & 3)));
    return;
  }
}

void NoteWriter::DiscardOutput() {
  // The grid position, measure_count_ and the key stay, so writing goes on from the same point in
  // time.
  items_.clear();
  carried_.clear();
  out_.Truncate(0);
}

}  // namespace vexil
