/*
 * Rewrites staff event streams from one version's layout to a later one, an event at a time, up to
 * EV_END. UpgradeOldStaffStream takes layouts before 4.0 straight to 4.1, so it scales tempo
 * factors itself, as UpgradeStaffStreamTo41 does for 4.0; UpgradeStaffStreamTo50 then widens notes
 * and steps. Old prefix codes write nothing and are held as flags for the notes or rests after
 * them. A section that ends without EV_END is refused, even when events have already been written.
 */
#include "vexil/upgrade_staff.h"

#include <algorithm>

#include "core/doc/format.h"
#include "vexil/upgrade_version.h"

namespace vexil {
namespace {

using namespace melodar::doc;

constexpr std::uint8_t kNoNudge[] = {NUDGE_BIAS, NUDGE_BIAS};

// Old prefix codes and performance events of versions before 4.0.
constexpr std::uint8_t kOldHiddenRest = 0x92;
constexpr std::uint8_t kOldIgnored = 0x98;
constexpr std::uint8_t kOldTieStart = 0xB0;
constexpr std::uint8_t kOldTieEnd = 0xB1;
constexpr std::uint8_t kOldTuplet = 0xB2;
constexpr std::uint8_t kOldVelocity = 0xC8;
constexpr std::uint8_t kOldGate = 0xD8;
constexpr std::uint8_t kOldDelay = 0xD9;
constexpr std::uint8_t kOldAdvance = 0xDA;
constexpr std::uint8_t kTupletForm = 0x04;

// 768 is the longest step, 256 units at 3 ticks, and 768 >> 7 is 6, which fits the three high bits
// PutTail keeps.
constexpr std::uint32_t kMaxGate = 768;
// Stays below 0x80, since PutTail writes the offset as one data byte.
constexpr std::uint32_t kMaxOffset = 96;
constexpr std::uint32_t kOldScale = 5000;  // old gate and offset values are per 5000
constexpr std::uint32_t kMax14 = 0x3FFF;

// Marks whose data bytes up to a fixed count are kept and that gain a nudge when nothing
// follows them.
struct MarkLayout {
  std::uint8_t code;
  std::uint8_t kept;        // data bytes copied (missing ones written as 0)
  bool drop_rest;           // further old data bytes are dropped
};
constexpr MarkLayout kOldMarks[] = {
    {EV_REHEARSAL_MARK, 2, true}, {EV_TEXT_MARK, 2, true},
    {EV_CLEF, 1, false},          {EV_NAV_MARK, 1, false},   {EV_PEDAL, 1, false},
    {EV_DYNAMIC, 1, false},       {EV_OCTAVE_SHIFT, 1, false}, {EV_ARTICULATION, 1, false},
    {EV_REPEAT_CONTROL, 3, false}, {EV_TEMPO_BPM, 3, false},
    {EV_HAIRPIN, 9, false},       {EV_SLUR, 9, false},
};

const MarkLayout* FindMark(std::uint8_t code) {
  auto it = std::find_if(std::begin(kOldMarks), std::end(kOldMarks), [&](const MarkLayout& m) { return m.code == code; });
  return it == std::end(kOldMarks) ? nullptr : &*it;
}

void PutData(OutputWriter& out, const OldEvent& e, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) out.Put(e.D(i));
}
void PutRest(OutputWriter& out, const OldEvent& e, std::size_t from) {
  if (from < e.data.size()) out.PutBytes(e.data.subspan(from));
}
void CopyEvent(OutputWriter& out, const OldEvent& e) {
  out.Put(e.code);
  out.PutBytes(e.data);
}

// A 14-bit tempo factor scaled by 16, kept within 14 bits.
std::uint32_t ScaledTempo(std::uint8_t lo, std::uint8_t hi) {
  // 64 becomes 1024. From 1024 up the product passes 14 bits and is held at 16383; otherwise
  // PutTempoValue's high byte would reach 0x80 and read as an event code.
  return std::min<std::uint32_t>((static_cast<std::uint32_t>(hi) << 7 | lo) * 16, kMax14);
}
void PutTempoValue(OutputWriter& out, std::uint32_t v) {
  out.Put(static_cast<std::uint8_t>(v & 0x7F));
  out.Put(static_cast<std::uint8_t>(v >> 7));
}

std::uint32_t Value14(const OldEvent& e) { return static_cast<std::uint32_t>(e.D(1)) << 7 | e.D(0); }

// Ticks of the first step at or after a position, in the old units (0 when none follows).
// Positions only move forward, so one step found serves every query before it and the
// whole stream is scanned at most once.
class StepLookahead {
 public:
  explicit StepLookahead(ByteView section) : section_(section) {}
  std::uint32_t TicksFrom(std::size_t from) {
    // Any position from the scan's start up to the found step has that step as its answer. With
    // none found, found_at_ is the section's size, so later queries give 0 without a new scan.
    if (scanned_ && from >= scan_from_ && from <= found_at_) return ticks_;
    scanned_ = true;
    scan_from_ = from;
    found_at_ = section_.size();
    ticks_ = 0;
    for (std::size_t at = from; at < section_.size();) {
      const OldEvent e = EventAt(section_, at);
      if (e.code == EV_END) break;
      if (e.code == EV_STEP || e.code == EV_TUPLET_STEP) {
        found_at_ = at;
        ticks_ = StoredLength(e) * (e.code == EV_STEP ? 3 : 2);
        break;
      }
      at = e.next;
    }
    return ticks_;
  }

 private:
  ByteView section_;
  bool scanned_ = false;
  std::size_t scan_from_ = 0, found_at_ = 0;
  std::uint32_t ticks_ = 0;
};

// The old performance events right after a note, folded into one tail.
struct NotePerfTail {
  bool present = false;
  std::uint8_t velocity = 64;
  std::uint32_t gate = 0;
  std::uint32_t offset = 0;
  bool negative = false;
};

// Takes the run of performance events that starts at `at`, just after a note, and returns where
// the run ends. A later event of the same kind replaces the earlier one, and a delay and an
// advance replace each other, as they share offset and sign.
std::size_t FoldPerformance(ByteView section, std::size_t at, StepLookahead& steps, NotePerfTail& tail) {
  while (at < section.size()) {
    const OldEvent e = EventAt(section, at);
    if (e.code == kOldVelocity) {
      tail.velocity = e.D(0, 64);
    } else if (e.code == kOldGate) {
      // The gate is a share of the next step: 2500 before a step of 16 units, 48 ticks, gives 2500
      // * 48 / 5000 = 24. With no step ahead it is 0.
      const std::uint64_t g = std::uint64_t{Value14(e)} * steps.TicksFrom(e.next) / kOldScale;
      tail.gate = static_cast<std::uint32_t>(std::min<std::uint64_t>(g, kMaxGate));
    } else if (e.code == kOldDelay || e.code == kOldAdvance) {
      // 2500 gives 48; values from 5000 up give 96.
      tail.offset = std::min<std::uint32_t>(Value14(e) * 96 / kOldScale, kMaxOffset);
      tail.negative = e.code == kOldAdvance;
    } else {
      break;
    }
    tail.present = true;
    at = e.next;
  }
  return at;
}

// Four data bytes, each below 0x80: the gate is split into 7 low and 3 high bits, with the sign in
// bit 6 of the high byte. A gate of 768 with an advance gives 0x00 0x46.
void PutTail(OutputWriter& out, const NotePerfTail& t) {
  out.Put(t.velocity);
  out.Put(static_cast<std::uint8_t>(t.gate & 0x7F));
  out.Put(static_cast<std::uint8_t>((t.gate >> 7 & 0x07) | (t.negative ? 0x40 : 0)));
  out.Put(static_cast<std::uint8_t>(t.offset));
}

UpgradeStatus Finish(const OutputWriter& out) { return out.failed() ? UpgradeStatus::kFull : UpgradeStatus::kOk; }

}  // namespace

std::uint64_t OldStaffTicks(ByteView section) {
  std::uint64_t ticks = 0;
  // A stream without EV_END is counted to its last byte, not refused.
  for (std::size_t at = FirstEvent(section); at < section.size();) {
    const OldEvent e = EventAt(section, at);
    if (e.code == EV_END) break;
    if (e.code == EV_STEP) ticks += StoredLength(e) * 3;
    if (e.code == EV_TUPLET_STEP) ticks += StoredLength(e) * 2;
    at = e.next;
  }
  return ticks;
}

UpgradeStatus UpgradeOldStaffStream(ByteView section, int version, OutputWriter& out) {
  // hidden_rest holds for the rests up to the next EV_STEP, while tuplet and ties are used up by
  // the next note or rest.
  bool hidden_rest = false, tuplet = false;
  std::uint8_t ties = 0;
  StepLookahead steps(section);
  for (std::size_t at = FirstEvent(section); at < section.size();) {
    const OldEvent e = EventAt(section, at);
    at = e.next;
    if (out.failed()) return UpgradeStatus::kFull;
    if (e.code == EV_END) {
      out.Put(EV_END);
      return Finish(out);
    }
    // Runs before the switch, so codes in kOldMarks never reach it. A clef with one data byte
    // gains the two bias bytes; one with three keeps all three and gains none.
    if (const MarkLayout* m = FindMark(e.code)) {
      out.Put(e.code);
      PutData(out, e, 0, m->kept);
      if (e.data.size() <= m->kept) out.PutBytes(kNoNudge);
      else if (!m->drop_rest) PutRest(out, e, m->kept);
      continue;
    }
    switch (e.code) {
      case EV_TEMPO:
        out.Put(e.code);
        out.Put(e.D(0));
        PutTempoValue(out, ScaledTempo(e.D(1), e.D(2)));
        if (e.data.size() <= 3) out.PutBytes(kNoNudge);
        else PutRest(out, e, 3);
        break;
      case EV_BAR_LINE:
        out.Put(e.code);
        out.Put(e.D(0));
        if (e.data.size() <= 1) out.Put(0x00);
        else PutRest(out, e, 1);
        break;
      case kOldHiddenRest: hidden_rest = true; break;
      case kOldIgnored: break;
      case kOldTieStart: ties |= NOTE_TIE_START; break;
      case kOldTieEnd: ties |= NOTE_TIE_END; break;
      case kOldTuplet: tuplet = true; break;
      case EV_REST:
      case EV_TUPLET_REST:
        out.Put(tuplet ? static_cast<std::uint8_t>(e.code | kTupletForm) : e.code);
        // Only a bare rest takes the hidden flag and the bias bytes; one with data of its own
        // keeps that data unchanged.
        if (e.data.empty()) {
          out.Put(hidden_rest ? 1 : 0);
          out.PutBytes(kNoNudge);
        } else {
          out.PutBytes(e.data);
        }
        tuplet = false;
        // A tie does not carry over a rest to a later note.
        ties = 0;
        break;
      case EV_NOTE:
      case EV_PERC_NOTE:
        // Notes of 3.1 go out whole: flags gathered before them are cleared unused, and
        // performance events after them are not folded.
        if (version == kDocVersion31) {
          CopyEvent(out, e);
        } else {
          out.Put(tuplet ? static_cast<std::uint8_t>(e.code | kTupletForm) : e.code);
          out.Put(e.D(0));
          // Of the old second byte just the accidental bits survive; the tie bits come from the
          // prefix codes.
          out.Put(static_cast<std::uint8_t>(ties | (e.D(1) & NOTE_ACCIDENTAL_MASK)));
          PutRest(out, e, 2);
          NotePerfTail tail;
          // Moves `at` past the folded events so that the loop does not copy them as well. A note
          // with none gets no tail.
          at = FoldPerformance(section, at, steps, tail);
          if (tail.present) PutTail(out, tail);
        }
        tuplet = false;
        ties = 0;
        break;
      case EV_STEP:
        CopyEvent(out, e);
        hidden_rest = false;
        break;
      default:
        CopyEvent(out, e);
    }
  }
  return UpgradeStatus::kRefused;  // no EV_END inside the section
}

UpgradeStatus UpgradeStaffStreamTo41(ByteView section, OutputWriter& out) {
  for (std::size_t at = 0; at < section.size();) {
    if (section[at] < 0x80) {  // data bytes before the first event: carried as they are
      out.Put(section[at++]);
      continue;
    }
    const OldEvent e = EventAt(section, at);
    at = e.next;
    if (e.code == EV_END) {
      out.Put(EV_END);
      return Finish(out);
    }
    // A tempo with fewer than three data bytes has no whole factor to scale and is copied.
    if (e.code == EV_TEMPO && e.data.size() >= 3) {
      out.Put(e.code);
      out.Put(e.D(0));
      PutTempoValue(out, ScaledTempo(e.D(1), e.D(2)));
      PutRest(out, e, 3);
    } else {
      CopyEvent(out, e);
    }
    if (out.failed()) return UpgradeStatus::kFull;
  }
  return UpgradeStatus::kRefused;
}

UpgradeStatus UpgradeStaffStreamTo50(ByteView section, OutputWriter& out) {
  // Data bytes ahead of the first event are dropped here, while UpgradeStaffStreamTo41 carries
  // them.
  for (std::size_t at = FirstEvent(section); at < section.size();) {
    const OldEvent e = EventAt(section, at);
    at = e.next;
    switch (e.code) {
      case EV_END:
        out.Put(EV_END);
        return Finish(out);
      case EV_NOTE:
      case EV_TUPLET_NOTE:
      case EV_PERC_NOTE:
      case EV_TUPLET_PERC_NOTE:
      case EV_GRACE_NOTE:
      case 0xC7:
        // NoteAttr goes after the flags; a note cut short before them stays as it is.
        out.Put(e.code);
        // The new zero byte pushes a performance tail one place on: 60, 0, 64 becomes 60, 0, 0,
        // 64.
        if (e.data.size() >= 2) {
          PutData(out, e, 0, 2);
          out.Put(0x00);
          PutRest(out, e, 2);
        } else {
          out.PutBytes(e.data);
        }
        break;
      case EV_STEP: {
        // Bit 0 of the second byte is kept, as it is the top bit of the length: 0x0F 0x01 is 144
        // units and leaves as 0x0F 0x61, still 144.
        const std::uint8_t b2 = e.data.size() >= 2 ? static_cast<std::uint8_t>(e.data[1] | 0x40) : 0;
        const std::uint8_t step[] = {EV_STEP, e.D(0), static_cast<std::uint8_t>(b2 | 0x20), 0x00, NUDGE_BIAS};
        out.PutBytes(step);
        break;
      }
      case EV_TUPLET_END: {
        const std::uint8_t end[] = {EV_TUPLET_END, e.D(0), 0x00, NUDGE_BIAS, NUDGE_BIAS};
        out.PutBytes(end);
        break;
      }
      case EV_TUPLET_STEP: {
        // The old second byte moves to fifth place, where SyllableSlotWidths reads it as the
        // tuplet's n. The 0x20 in its old place has bit 0 clear, so StoredLength then rests on the
        // first byte alone.
        const std::uint8_t step[] = {EV_TUPLET_STEP, e.D(0), 0x20, 0x00, NUDGE_BIAS, e.D(1)};
        out.PutBytes(step);
        break;
      }
      default:
        CopyEvent(out, e);
    }
    if (out.failed()) return UpgradeStatus::kFull;
  }
  return UpgradeStatus::kRefused;
}

}  // namespace vexil
