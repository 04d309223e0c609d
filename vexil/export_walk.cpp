/*
 * Plays the staves of a document in ticks and puts what they sound into the event queue. Prepare
 * lists the staves and streams of the directory as parts, Start sets the first tick and what the
 * file already states, and Round is then called until it returns true. A round dispatches each
 * staff's events up to the round tick, plays the streams attached to it and picks the next tick.
 * Only step events move a staff's tick, so the events before a step form one column. Accidentals,
 * ties, channel and playing order belong to a part, while tempo, written meter, written key and
 * the fermata are shared by all staves.
 */
#include "vexil/export_walk.h"

#include <algorithm>

#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/note_fields.h"
#include "core/doc/pitch.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"
#include "core/doc/step_ticks.h"
#include "core/doc/timed_stream.h"

namespace vexil {

using namespace melodar::doc;
using namespace melodar::playback;

namespace {

// The step number that counts as degree 0 under each clef; PitchedKey subtracts it. The clef byte
// is masked with 7, so eight entries cover every value.
constexpr std::array<std::uint8_t, 8> kExportClefBase = {23, 25, 27, 29, 31, 33, 35, 0};
constexpr std::array<int, 16> kTransposeSemitones = {0, 5, -2, 3, -12, 12, 8, 1, -3, -7, -9, -14, -21, -26, 0, 0};

struct PedalAction {
  std::uint8_t controller, value;
};
// Indexed by the pedal kind, in pairs of press and release: sustain (64), portamento (65),
// sostenuto (66) and soft pedal (67).
constexpr std::array<PedalAction, 8> kPedalActions = {{{64, 127}, {64, 0}, {65, 127}, {65, 0}, {66, 127}, {66, 0}, {67, 127}, {67, 0}}};

// Tempo of an EV_TEMPO_BPM by its beat code: the value scaled to quarter notes, as num / den.
struct BeatScale {
  std::uint8_t code;
  int num, den;
};
constexpr std::array<BeatScale, 9> kBeatScales = {{{7, 1, 4}, {11, 3, 8}, {15, 1, 2}, {23, 3, 4}, {47, 3, 2},
                                                   {63, 2, 1}, {95, 3, 1}, {127, 4, 1}, {31, 1, 1}}};

bool IsTabCode(std::uint8_t c) { return c == EV_TAB_NOTE || c == EV_TUPLET_TAB_NOTE; }
bool IsTupletCode(std::uint8_t c) { return c == EV_TUPLET_NOTE || c == EV_TUPLET_PERC_NOTE || c == EV_TUPLET_TAB_NOTE; }
bool IsPercCode(std::uint8_t c) { return c == EV_PERC_NOTE || c == EV_TUPLET_PERC_NOTE; }

// Two seven-bit bytes, low one first: 16 and 3 give 16 + 3 * 128 = 400.
int Value14(const StreamView& s, Pos at, std::uint32_t i) { return EventByte(s, at, i) | EventByte(s, at, i + 1) << 7; }

std::uint32_t Tick32(std::int64_t t) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 0, ExportWalk::kMaxTick)); }

// The library's own allowance: a two-note tremolo of any total length.
constexpr OrnamentRules kExportOrnamentRules{.any_two_note_tremolo_length = true};

std::uint8_t Data7(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 127)); }

// Turns a denominator into its power of two: 8 gives 3. Zero and odd numbers give 0, which the
// time signature case takes as no meter.
int TrailingZeros(int v) {
  int n = 0;
  while (v > 0 && (v & 1) == 0) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Length in ticks of the step that closes the column at `at` (0 at EV_END).
std::int64_t NextStepTicks(const StreamView& s, Pos at) {
  auto q = SeekAnyStep(s, at);
  return q ? GetStepTicks(s, *q) : 0;
}

// The linear time of a position: the steps from the section start, tuplet members at their real
// length, so that timed streams line up with the staff after a jump.
std::int64_t LinearTime(const StreamView& s, Pos to) {
  std::int64_t t = 0;
  for (Pos p = s.begin(); p < to && s.At(p) != EV_END;) {
    t += GetStepTicks(s, p);
    const Pos next = SkipEvent(s, p);
    // When SkipEvent does not move, the section cannot be read further. The scanning loops in this
    // code all need this exit, or they would spin on the same event.
    if (next == p) break;
    p = next;
  }
  return t;
}

}  // namespace

void ExportWalk::Prepare() {
  parts_.clear();
  int pending_stream = -1;
  // Directory order matters: a staff copies gate, transposition and base velocity from the
  // settings as they stand when its entry is met, so header entries behind it no longer reach
  // those values.
  for (Pos entry = kDirOffset; entry <= kEndEntry; entry += kDirEntrySize) {
    const std::uint16_t type = EntryType(doc_, entry);
    if (type == SEC_END) break;
    if (type == SEC_SONG_HEADER) {
      settings_.ReadSongHeader(doc_);
      continue;
    }
    if (type == SEC_HEADER_BLOCKS) {
      settings_.ReadHeaderBlocks(doc_);
      continue;
    }
    // One or five lines, percussion or not, any group position, overlay or not; nothing else.
    const bool staff = (type & kTypeClassMask) == SEC_STAFF && ((type & STAFF_LINES_MASK) == 1 || (type & STAFF_LINES_MASK) == 5) &&
                       (type & ~(kTypeClassMask | STAFF_LINES_MASK | STAFF_PERCUSSION | STAFF_GROUP_POS_MASK | STAFF_OVERLAY)) == 0;
    const std::uint16_t tab_kind = type & ~(STAFF_GROUP_POS_MASK | STAFF_OVERLAY);
    const bool tab = tab_kind >= 0x3004 && tab_kind <= 0x3006;
    const bool stream = type == SEC_SYSEX_STREAM || type == SEC_TEMPO_STREAM || type == SEC_CHANNEL_EVENTS;
    if (!staff && !tab && !stream) continue;
    ExportPart p;
    p.is_stream = stream;
    p.type = type;
    const auto where = DirEntryPosition(entry);
    p.part = where ? where->group : 0;
    p.row = where ? where->row : 0;
    p.column = where ? where->column : 0;
    p.section = EntrySection(doc_, entry);
    p.pos = p.section.begin;
    const int channel_index = std::clamp(p.part - 1, 0, 15);
    // Percussion staves play on channel 9, the MIDI percussion channel; otherwise part 3 plays on
    // channel 2.
    p.channel = static_cast<std::uint8_t>(IsPercussionType(type) && !stream ? 9 : channel_index);
    if (!stream) {
      const ExportChannel& ch = settings_.channels[static_cast<std::size_t>(channel_index)];
      p.gate = ch.gate;
      p.transpose = kTransposeSemitones[ch.transpose_code & 0x0F];
      p.base_velocity = settings_.base_velocity;
      p.order.part_start = p.order.repeat_start = p.order.loop_start = p.pos;
      // Channel events play on the channel of the staff they precede, so ahead of a percussion
      // staff they move to channel 9. If several streams come before one staff, just the last of
      // them is looked at.
      if (pending_stream >= 0 && parts_[static_cast<std::size_t>(pending_stream)].type == SEC_CHANNEL_EVENTS)
        parts_[static_cast<std::size_t>(pending_stream)].channel = p.channel;
      pending_stream = -1;
    } else {
      // The index that the push_back below is about to give this part.
      pending_stream = static_cast<int>(parts_.size());
    }
    parts_.push_back(p);
  }
  // Each stream follows the first staff after it in the directory.
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (!parts_[i].is_stream) continue;
    for (std::size_t j = i + 1; j < parts_.size(); ++j)
      if (!parts_[j].is_stream) {
        // Kept as an index into parts_, so the list must not be reordered after Prepare.
        parts_[i].attached_to = static_cast<int>(j);
        break;
      }
  }
}

void ExportWalk::Start(std::int64_t tick, int tempo, int numerator, int power) {
  round_tick_ = tick;
  for (ExportPart& p : parts_) p.tick = tick;
  // base_tempo_ is the last tempo stated in beats per minute, and tempo factors multiply it.
  // staff_tempo_ is the tempo after such a factor, the one a fermata returns to.
  base_tempo_ = staff_tempo_ = settings_.tempo;
  // The written_ values mirror what the file already says, and equal events from other staves are
  // held back by comparing with them.
  written_tempo_ = tempo;
  written_numerator_ = numerator;
  written_power_ = power;
  meters_.clear();
  // The opening meter counts from tick 0, so the set-up ticks are part of the progress value.
  if (numerator > 0) meters_.push_back({0, numerator, power});
}

void ExportWalk::QueueAt(const ExportPart& p, std::int64_t t, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
  // Shifts a part's events by its playback offset. The part settings clear one of the two values
  // when they set the other.
  if (p.delay != 0) t += p.delay;
  else if (p.advance != 0) t -= p.advance;
  t = std::clamp<std::int64_t>(t, 0, kMaxTick);
  queue_.Queue({static_cast<std::uint32_t>(t), status, d1, d2, 0}, static_cast<std::uint32_t>(std::clamp<std::int64_t>(p.tick, 0, kMaxTick)));
}

void ExportWalk::QueueTempo(std::int64_t t, int bpm, bool always) {
  bpm = std::clamp(bpm, 0, 255);
  // The same tempo mark on several staves thus yields one event. Tempo stream records pass always
  // and are written even when nothing changes.
  if (!always && bpm == written_tempo_) return;
  written_tempo_ = bpm;
  const auto time = static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 0, kMaxTick));
  queue_.Queue({time, kQueueTempo, static_cast<std::uint8_t>(bpm & 0x7F), static_cast<std::uint8_t>(bpm >> 7), 0}, time);
}

void ExportWalk::QueuePartTempo(const ExportPart& p, std::int64_t t, int bpm) {
  // Shifted like QueueAt, so that a tempo change stays with the notes of a delayed or advanced
  // part.
  QueueTempo(t + (p.delay != 0 ? p.delay : -p.advance), bpm, false);
}

void ExportWalk::SetStaffTempo(const ExportPart& p, int bpm) {
  // A fermata's tempo does not pass through here, so staff_tempo_ keeps the value to restore.
  staff_tempo_ = std::clamp(bpm, 0, 255);
  QueuePartTempo(p, p.tick, staff_tempo_);
}

bool ExportWalk::Round(bool merge) {
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    ExportPart& p = parts_[i];
    if (p.is_stream) continue;
    // A repeat around music without any step would never move the tick. The limits per round and
    // for the whole walk end such a staff.
    std::uint32_t budget = kMaxEventsPerRound;
    while (!p.ended && p.tick <= round_tick_) {
      if (budget-- == 0 || ++events_ > kMaxEvents || p.tick > kMaxTick) {
        p.ended = true;
        p.active = false;
        break;
      }
      // Dispatch returns true when the staff has changed its place in the score; its streams must
      // then be lined up again before they play.
      if (Dispatch(p) && merge)
        for (ExportPart& st : parts_)
          if (st.is_stream && st.attached_to == static_cast<int>(i)) Realign(st, p);
    }
    // Runs after the staff has played its column, so a tempo base set at this tick already counts
    // for the tempo stream.
    if (merge)
      for (ExportPart& st : parts_)
        if (st.is_stream && st.attached_to == static_cast<int>(i)) PlayStream(st);
  }
  // Staves, and the channel events that follow one, keep the rounds going; system-exclusive and
  // tempo records after the last staff has ended are not taken.
  bool done = true;
  // Starts beyond the last tick, so it stays there if no part offers a due time, and the test
  // below then ends the walk.
  std::int64_t next = kMaxTick + 1;
  for (const ExportPart& p : parts_) {
    if (p.ended) continue;
    if (p.is_stream) {
      if (!merge || p.attached_to < 0 || p.type != SEC_CHANNEL_EVENTS) continue;
      done = false;
      const StreamView s = View(p);
      const auto d = ReadDelta(s, p.pos);
      // The floor of round_tick_ + 1 makes every round move forward. A delta that cannot be read
      // is due at once too, and PlayStream then ends the stream.
      next = std::min(next, d ? std::max(round_tick_ + 1, p.tick + d->ticks) : round_tick_ + 1);
      continue;
    }
    done = false;
    next = std::min(next, std::max(round_tick_ + 1, p.tick));
  }
  if (merge)  // the other streams are due at their own times too, while the rounds run
    for (const ExportPart& p : parts_)
      if (p.is_stream && !p.ended && p.attached_to >= 0)
        if (const auto d = ReadDelta(View(p), p.pos)) next = std::min(next, std::max(round_tick_ + 1, p.tick + d->ticks));
  // Nothing left to play (or nothing to play at all): the round tick stays where the music ended.
  if (done) return true;
  if (next > kMaxTick) {
    for (ExportPart& p : parts_) p.ended = true;
    return true;
  }
  round_tick_ = next;
  return false;
}

// A delayed part's notes end after its own tick: the music ends when the last of them has.
std::int64_t ExportWalk::LatestTick() const {
  std::int64_t t = 0;
  bool any = false;
  for (const ExportPart& p : parts_)
    if (!p.is_stream) {
      // A staff that stops at tick 960 with a delay of 48 counts as ending at 1008. Streams do not
      // count, and with no staff at all the round tick is used.
      const std::int64_t end = std::max<std::int64_t>(0, p.tick + p.delay - p.advance);
      t = any ? std::max(t, end) : end;
      any = true;
    }
  return std::min(any ? t : round_tick_, kMaxTick);
}

std::int32_t ExportWalk::ProgressValue() const {
  if (meters_.empty()) return 0;
  const std::int64_t latest = LatestTick();
  std::int64_t measures = 0;
  for (std::size_t i = 0; i < meters_.size(); ++i) {
    const Meter& m = meters_[i];
    const std::int64_t end = i + 1 < meters_.size() ? meters_[i + 1].tick : latest;
    const std::int64_t span = std::max<std::int64_t>(0, end - m.tick);
    // Whole measures under this meter: 768 ticks of 4/4 give 4 * 768 / (96 * 4 * 4) = 2. A rest of
    // a measure before a change of meter is dropped, and a meter that begins after the end counts
    // as zero.
    measures += (std::int64_t{1} << m.power) * span / (96 * std::int64_t{m.numerator} * 4);
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(measures, INT32_MAX));
}

// ---------------------------------------------------------------------------------------------

bool ExportWalk::Dispatch(ExportPart& p) {
  const StreamView s = View(p);
  const Pos at = p.pos;
  const std::uint8_t code = s.At(at);
  bool jumped = false;
  // Set by the handlers when p.pos already names the next event to play; the skip at the end must
  // not run then.
  moved_exact_ = false;
  switch (code) {
    case EV_END:
      p.ended = true;
      p.active = false;
      return false;
    case EV_CLEF:
      p.clef_base = kExportClefBase[EventByte(s, at, 1) & 7];
      // Measure accidentals are stored by step number, and a step means another pitch under the
      // new clef.
      for (auto& layer : p.measure_accidentals) layer.fill(0);
      break;
    case EV_KEY_ACCIDENTAL:
      // Stored by degree within the octave, so the accidental holds in all octaves. The degree
      // depends on the clef and octave shift in force, so those events have to come first.
      if (const std::uint8_t acc = EventByte(s, at, 2) & 7; acc != 0)
        p.key_accidentals[static_cast<std::size_t>(FloorMod7(EventByte(s, at, 1) - p.clef_base + p.octave_shift))] = acc;
      break;
    case EV_TIME_SIGNATURE: {
      int num = EventByte(s, at, 1);
      int den = EventByte(s, at, 2);
      // A zero numerator stands for a symbol: 0 over 0 becomes 2/2, and 0 over anything else
      // becomes 4/4.
      if (num == 0) {
        num = den == 0 ? 2 : 4;
        den = num;
      }
      const int power = TrailingZeros(den);
      // The first staff to reach a new meter writes it and adds it to the list used for progress;
      // the same signature on the other staves changes nothing.
      if (num > 0 && power > 0 && (num != written_numerator_ || power != written_power_)) {
        written_numerator_ = num;
        written_power_ = power;
        QueueAt(p, p.tick, kQueueTimeSig, static_cast<std::uint8_t>(num), static_cast<std::uint8_t>(power));
        meters_.push_back({p.tick, num, power});
      }
      break;
    }
    case EV_TEMPO:
      // A factor in 1024ths of the base tempo: 512 at 120 gives 60. Because it starts from the
      // base, one factor does not build on the one before.
      SetStaffTempo(p, static_cast<int>(std::int64_t{Value14(s, at, 2)} * base_tempo_ / 1024));
      break;
    case EV_BAR_LINE:
      // Cleared before the order is worked out, so that the measure begins without old accidentals
      // whether or not the bar line jumps.
      for (auto& layer : p.measure_accidentals) layer.fill(0);
      jumped = ApplyOrder(p, s, OrderBarLine(s, at, p.order));
      break;
    case EV_KEY_SIGNATURE: {
      // The new key's accidentals are filled in by the key accidental events that follow.
      p.key_accidentals.fill(0);
      const int count = EventByte(s, at, 1) & 7;
      const int kind = EventByte(s, at, 2);
      if (kind <= 3) {
        const int sharps = kind == 1 ? count : kind == 2 ? -count : 0;
        // Zero sharps is a real key, so comparing values would not show that no key has been
        // written yet; key_written_ does.
        if (!key_written_ || sharps != written_key_) {
          key_written_ = true;
          written_key_ = sharps;
          QueueAt(p, p.tick, kQueueKeySig, static_cast<std::uint8_t>(static_cast<std::int8_t>(sharps)), 0);
        }
      }
      break;
    }
    case EV_NAV_MARK:
      jumped = ApplyOrder(p, s, OrderNavMark(s, at, p.order));
      break;
    case EV_REPEAT_CONTROL:
      jumped = ApplyOrder(p, s, OrderRepeatControl(s, at, p.order, p.replay.Running()));
      break;
    case EV_PEDAL: {
      const std::uint8_t b1 = EventByte(s, at, 1);
      if (!p.active || (b1 & 0x40) != 0) break;
      const std::uint8_t kind = b1 & 0x0F;
      if (kind < kPedalActions.size()) {
        QueueAt(p, p.tick, static_cast<std::uint8_t>(0xB0 | p.channel), kPedalActions[kind].controller, kPedalActions[kind].value);
      } else if (kind == 8) {
        // Kind 8 lifts the pedal and presses it again on the same tick, and has to be queued in
        // that order.
        QueueAt(p, p.tick, static_cast<std::uint8_t>(0xB0 | p.channel), 64, 0);
        QueueAt(p, p.tick, static_cast<std::uint8_t>(0xB0 | p.channel), 64, 127);
      }
      break;
    }
    case EV_TEMPO_BPM: {
      const std::uint8_t beat = EventByte(s, at, 1);
      const int value = Value14(s, at, 2);
      int bpm = value;
      if (beat == 0) {
        // A word index past the table takes its last (fastest) word.
        bpm = settings_.tempo_terms[static_cast<std::size_t>(std::min(value & 0x7F, 17))];
      } else {
        // Code 15 has the ratio 1/2, so a value of 120 becomes 60 quarters per minute. A code that
        // is not in the table leaves the value unscaled.
        for (const BeatScale& b : kBeatScales)
          if (b.code == beat) {
            bpm = value * b.num / b.den;
            break;
          }
      }
      base_tempo_ = bpm;
      SetStaffTempo(p, bpm);
      break;
    }
    case EV_DYNAMIC: {
      const std::size_t i = EventByte(s, at, 1) & 0x3F;
      // Indexes below 16 set the velocity until the next such mark. The higher ones set a scale in
      // thousandths that HandleStep puts back to 1000, so they act on one column. An index past
      // its table changes nothing.
      if (i < 16) {
        if (i < settings_.dyn_velocity.size()) p.base_velocity = settings_.dyn_velocity[i];
      } else if (i < 32) {
        if (i - 16 < settings_.dyn_scale1.size()) p.velocity_scale = settings_.dyn_scale1[i - 16];
      } else if (i - 32 < settings_.dyn_scale2.size()) {
        p.velocity_scale = settings_.dyn_scale2[i - 32];
      }
      break;
    }
    case EV_OCTAVE_SHIFT: {
      const std::uint8_t kind = EventByte(s, at, 1);
      p.octave_shift = kind < OctaveShiftSteps.size() ? OctaveShiftSteps[kind] : 0;
      break;
    }
    case EV_ARTICULATION:
      HandleArticulation(p, s, at);
      break;
    case EV_NOTE_ORNAMENT:
      // Only stored here; HandleNote plays it with the next note that has no tie.
      TakeOrnamentEvent(p.ornament, s, at, Tick32(p.tick));
      break;
    case EV_SLUR:
      p.legato = true;
      // One unit is 3 ticks, so 32 units make a quarter of 96. HandleStep counts the span down.
      p.legato_left = std::int64_t{Value14(s, at, 1)} * 3;
      break;
    case EV_LEGATO_SPAN:
      // A span of v + 1 NoteLength units, in ticks.
      p.legato = true;
      p.legato_left = (std::int64_t{Value14(s, at, 3)} + 1) * 3;
      break;
    case EV_REST:
    case EV_TUPLET_REST:
      // A rest can start a replay, which moves the part to the music to be played again.
      // HandleStep asks the replay after each column whether to go back.
      if (const auto start = p.replay.Start(s, at)) {
        p.pos = *start;
        moved_exact_ = true;
      }
      break;
    case EV_NOTE:
    case EV_PERC_NOTE:
    case EV_TUPLET_NOTE:
    case EV_TUPLET_PERC_NOTE:
    case EV_TAB_NOTE:
    case EV_TUPLET_TAB_NOTE:
      HandleNote(p, s, at, code);
      break;
    case EV_GRACE_NOTE:
      HandleGraceNote(p, s, at);
      break;
    case EV_STEP:
      HandleStep(p, StepTicks(s, at));
      break;
    case EV_TUPLET_STEP:
      HandleStep(p, GetTupletStepTicks(s, at));
      break;
    case EV_MIDI_MESSAGE: {
      if (!p.active) break;
      const std::uint8_t kind = EventByte(s, at, 1);
      if (kind < 10 || kind > 14) break;
      // Kinds 10-14 are the status classes 0xA0-0xE0 themselves.
      const auto status = static_cast<std::uint8_t>((kind << 4) | p.channel);
      // Kind 11 on channel 2 becomes status 0xB2. Kinds 12 and 13, program change and channel
      // pressure, carry one data byte, so the second is zero.
      QueueAt(p, p.tick, status, EventByte(s, at, 2), kind == 12 || kind == 13 ? 0 : EventByte(s, at, 3));
      break;
    }
    case EV_PART_SETTING: {
      const std::uint8_t b2 = EventByte(s, at, 2);
      const int v = Value14(s, at, 2);
      switch (EventByte(s, at, 1)) {
        case 0: p.active = b2 != 0; break;
        case 1: p.channel = b2 & 0x0F; break;  // a channel number beyond 15 would change the status kind
        case 2: p.base_velocity = b2; break;
        // Doubled into hundredths of a percent: 3200 becomes 6400, a gate of 64 %.
        case 4: p.gate = static_cast<std::uint16_t>(std::min(2 * v, 0xFFFF)); break;
        // 5000 units make one quarter, so a value of 2500 is a delay of 48 ticks.
        case 5: p.delay = std::int64_t{v} * 96 / 5000; p.advance = 0; break;
        case 6: p.advance = std::int64_t{v} * 96 / 5000; p.delay = 0; break;
        default: break;
      }
      break;
    }
    default:
      break;
  }
  // Returning true makes Round line up the attached streams, as after a jump.
  if (moved_exact_) return true;  // a replay, or a landing that plays its event
  // A jump lands on an event that has done its work (a repeat start, a segno, a bracket): it
  // is stepped over like the one that jumped.
  p.pos = SkipEvent(s, p.pos);
  if (p.pos == at && s.At(at) != EV_END) {  // nothing to step over: the section is used up
    p.ended = true;
    p.active = false;
  }
  return jumped;
}

// ---------------------------------------------------------------------------------------------
// Notes

std::uint8_t ExportWalk::PartnerClef(const ExportPart& p, int layer) const {
  // Layer 1 reads a note against the staff above, layer 2 against the one below.
  const int row = p.row + (layer == 1 ? -1 : 1);
  const std::uint8_t fallback = layer == 1 ? kTrebleClefBase : kBassClefBase;
  if (row <= 0 || row == 5 || row >= static_cast<int>(kPartRows)) return fallback;
  for (const ExportPart& q : parts_) {
    if (q.is_stream || q.part != p.part || q.row != row || q.column != 0) continue;
    // Staves play in the order of parts_, so a staff below that comes later there may not have
    // reached its clef event for this column yet.
    if (layer == 2 && q.tick == p.tick) {
      // A clef change at the partner's place in the same column counts first.
      const StreamView s = View(q);
      for (Pos x = q.pos; s.At(x) != EV_END && s.At(x) != EV_STEP && s.At(x) != EV_TUPLET_STEP;) {
        if (s.At(x) == EV_CLEF) return kExportClefBase[EventByte(s, x, 1) & 7];
        const Pos next = SkipEvent(s, x);
        if (next == x) break;
        x = next;
      }
    }
    return q.clef_base;
  }
  return fallback;
}

int ExportWalk::PitchedKey(const ExportPart& p, int step, int accidental, int layer) const {
  const int clef = layer == 0 ? p.clef_base : PartnerClef(p, layer);
  // Step 60 under clef base 25 gives d = 35: five octaves of seven steps and degree 0, so 60
  // semitones plus the offset of degree 0.
  const int d = step - clef + p.octave_shift;
  int acc = accidental;
  // The note's own accidental wins, then one from earlier in the measure on the same step, then
  // the key's. A code outside the offset table counts as none.
  if (acc == 0) acc = p.measure_accidentals[static_cast<std::size_t>(layer)][static_cast<std::size_t>(step & 0x7F)];
  if (acc == 0) acc = p.key_accidentals[static_cast<std::size_t>(FloorMod7(d))];
  if (acc >= static_cast<int>(AccidentalOffsets.size())) acc = 0;
  const int key = 12 * FloorDiv7(d) + DiatonicSemitones[static_cast<std::size_t>(FloorMod7(d))] +
                  AccidentalOffsets[static_cast<std::size_t>(acc)];
  return std::clamp(key + p.transpose, 0, 127);
}

// The MIDI key of a note, or -1 when it has none (a drum slot or map entry that is not there).
int ExportWalk::KeyOf(const ExportPart& p, const StreamView& s, Pos at, std::uint8_t code) const {
  if (IsTabCode(code)) {
    const auto step = GetNoteStep(s, at);
    if (!step) return -1;
    return FretKey(settings_.FretTableFor(p.part, p.type), step->step, EventByte(s, at, 4));
  }
  const auto pitch = GetNotePitch(s, at);
  if (!pitch) return -1;
  const int layer = pitch->partner <= 2 ? pitch->partner : 0;
  if ((p.type & kTypeKindMask) == SEC_STAFF_PERC_ONE_LINE) {
    // Five slots, steps 0x42 to 0x46, each with two map entries: step 0x44 is slot 2 and reads
    // entry 2 for a plain note or 7 for a percussion note.
    const int slot = pitch->step - 0x42;
    if (slot < 0 || slot > 4) return -1;
    return settings_.drum_maps[static_cast<std::size_t>(std::clamp(p.part, 1, 16) - 1)]
                              [static_cast<std::size_t>(slot + (IsPercCode(code) ? 5 : 0))];
  }
  const int key = PitchedKey(p, pitch->step, pitch->accidental, layer);
  if (!IsPercussionType(p.type)) return key;
  int row = 0;
  if (IsPercCode(code)) {
    const std::uint8_t head = EventByte(s, at, 4);
    // The map has four rows of 128 keys; plain notes use row 0 and percussion heads rows 1 to 3.
    // Key 38 with head 1 reads entry 2 * 128 + 38 = 294. An entry of 0 means no sound.
    row = head == 1 ? 2 : head == 2 ? 3 : 1;
  }
  const std::uint8_t mapped = settings_.percussion_map[static_cast<std::size_t>(128 * row + key)];
  return mapped == 0 ? -1 : mapped;
}

std::uint8_t ExportWalk::Velocity(const ExportPart& p, const StreamView& s, Pos at) const {
  // A velocity stored with the note is taken as it is, without the column's scale. Otherwise a
  // base of 80 with a scale of 1200 gives 96.
  if (const auto perf = GetNotePerf(s, at)) return Data7(perf->velocity);
  if (p.velocity_scale == 1000) return Data7(p.base_velocity);
  return Data7(static_cast<int>(std::min<std::int64_t>(127, std::int64_t{p.base_velocity} * p.velocity_scale / 1000)));
}

std::int64_t ExportWalk::PlainGate(const ExportPart& p, const StreamView& s, Pos at) const {
  const auto q = SeekAnyStep(s, at);
  if (!q) return 0;
  const std::int64_t written = s.At(*q) == EV_TUPLET_STEP ? GetTupletNoteValueTicks(s, *q) : NoteValueTicks(s, *q);
  if (p.legato) return written;
  // Ten-thousandths of the written length, rounded down: a quarter of 96 at 6400 gives 61, and an
  // articulation of 5000 leaves 30. Under a slur or legato span the full length is kept and
  // neither factor applies.
  std::int64_t gate = written * p.gate / 10000;
  if (p.gate_scale != 10000) gate = gate * p.gate_scale / 10000;
  return gate;
}

// Lets the ornament player use this walk for keys, velocities and output. It holds references to
// the walk and the part, and HandleNote makes a new one for each call.
class ExportWalk::NoteVoice final : public OrnamentVoice {
 public:
  NoteVoice(ExportWalk& walk, ExportPart& part) : walk_(walk), part_(part) {}
  std::optional<std::uint8_t> NoteKey(const StreamView& s, Pos p) override {
    const int key = walk_.KeyOf(part_, s, p, s.At(p));
    return key >= 0 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(key)) : std::nullopt;
  }
  std::optional<std::uint8_t> StepKey(int step, int layer, std::uint8_t accidental) override {
    // PitchedKey masks the step with 0x7F, so a step outside the range would read another step's
    // accidental.
    if (step < 0 || step > 127) return std::nullopt;
    return static_cast<std::uint8_t>(walk_.PitchedKey(part_, step, accidental & 7, layer >= 0 && layer <= 2 ? layer : 0));
  }
  std::uint8_t Velocity(const StreamView& s, Pos p) override { return walk_.Velocity(part_, s, p); }
  void Sound(std::uint32_t on, std::uint32_t off, std::uint8_t key, std::uint8_t velocity) override {
    if (!part_.active) return;
    walk_.QueueAt(part_, on, static_cast<std::uint8_t>(0x90 | part_.channel), key, velocity);
    // The release never comes before the start, even if the ornament asks for a shorter note.
    walk_.QueueAt(part_, std::max(on, off), static_cast<std::uint8_t>(0x80 | part_.channel), key, 0x40);
  }
  void PlayPlain(const StreamView& s, Pos p) override { walk_.SoundNote(part_, s, p, s.At(p)); }

 private:
  ExportWalk& walk_;
  ExportPart& part_;
};

void ExportWalk::HandleNote(ExportPart& p, const StreamView& s, Pos at, std::uint8_t code) {
  const std::uint8_t flags = EventByte(s, at, 2);
  const bool tied = (flags & (NOTE_TIE_START | NOTE_TIE_END)) != 0;
  // A tied note is played plainly and leaves the ornament pending.
  if (!tied && p.ornament.Pending()) {
    NoteVoice voice(*this, p);
    PlayOrnamentNote(voice, p.ornament, Tick32(p.tick), s, at, kExportOrnamentRules);
  } else {
    SoundNote(p, s, at, code);
  }
  if (!IsTabCode(code)) {
    const auto pitch = GetNotePitch(s, at);
    // Stored after the note has sounded, for later notes on the same step in this measure. Tab
    // notes take their key from string and fret and have no accidental to keep.
    if (pitch && pitch->accidental != 0) p.measure_accidentals[pitch->partner <= 2 ? pitch->partner : 0][pitch->step & 0x7F] = pitch->accidental;
  }
}

void ExportWalk::SoundNote(ExportPart& p, const StreamView& s, Pos at, std::uint8_t code) {
  const std::uint8_t flags = EventByte(s, at, 2);
  // The tie flags choose what is sent: a note without ties sends on and off, a tie start only the
  // on, a tie end only the off. A note with both sends nothing, and its open tie is carried on by
  // HandleStep.
  const bool tie_start = (flags & NOTE_TIE_START) != 0, tie_end = (flags & NOTE_TIE_END) != 0;
  const bool cue = (flags & NOTE_CUE) != 0;
  const auto note_step = GetNoteStep(s, at);
  if (!note_step) return;
  const std::uint8_t step = note_step->step;
  const std::uint8_t layer = note_step->partner <= 2 ? note_step->partner : 0;
  const int key = KeyOf(p, s, at, code);
  const auto perf = GetNotePerf(s, at);
  const std::int64_t now = p.tick;
  const bool sounds = p.active && !cue && key >= 0;
  const auto channel = p.channel;

  if (!tie_end) {  // note-on
    if (sounds) {
      std::int64_t t = now + p.grace_delay;
      // A performance offset replaces the delay left by a grace note; it is not added to it.
      if (perf) t = perf->offset_negative ? std::max<std::int64_t>(0, now - perf->offset) : now + perf->offset;
      QueueAt(p, t, static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key), Velocity(p, s, at));
    }
    if (tie_start && key >= 0) {
      // Ties that start in this column go into their own table, so a tie end in the same column
      // cannot close them. A step of 0xFF marks a free entry.
      TieTable& table = p.ties[static_cast<std::size_t>(p.current_ties)];
      for (TieEntry& e : table)
        if (e.step == 0xFF) {
          e = {step, layer, static_cast<std::uint8_t>(key)};
          break;
        }
    }
  }
  if (!tie_start) {  // note-off
    int off_key = key;
    if (tie_end) {
      TieTable& pending = p.ties[static_cast<std::size_t>(1 - p.current_ties)];
      for (TieEntry& e : pending)
        if (e.step == step && e.layer == layer) {
          // The key comes from the start of the tie. An accidental may have lapsed at a bar line
          // in between, and the end note's own key would then leave the first one sounding.
          off_key = e.key;
          e = TieEntry{};
          break;
        }
    }
    if (p.active && !cue && off_key >= 0) {
      std::int64_t t;
      if (perf) {
        const std::int64_t end = now + perf->gate;
        t = perf->offset_negative ? std::max<std::int64_t>(0, end - perf->offset) : end + perf->offset;
      } else {
        const std::int64_t gate = PlainGate(p, s, at);
        // Outside tuplets a grace delay shortens the note if it can: with a gate of 61 and a delay
        // of 24 the note sounds from 24 to 61. With a delay of 72 nothing would be left, so it
        // keeps its gate and ends at 133.
        t = IsTupletCode(code) || p.grace_delay < gate ? now + gate : now + p.grace_delay + gate;
      }
      QueueAt(p, t, static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(off_key), 0x40);
    }
  }
}

void ExportWalk::HandleGraceNote(ExportPart& p, const StreamView& s, Pos at) {
  const std::uint8_t b4 = EventByte(s, at, 4);
  const int form = b4 & 7;
  const std::int64_t g = (std::int64_t{EventByte(s, at, 5)} + 1) * 3;
  // The length of the column the grace note stands in, 0 when no step follows.
  const std::int64_t S = NextStepTicks(s, at);
  const std::int64_t now = p.tick;
  const auto pitch = GetNotePitch(s, at);
  if (!pitch) return;
  const int key = KeyOf(p, s, at, EV_GRACE_NOTE);
  const bool sounds = p.active && (EventByte(s, at, 2) & NOTE_CUE) == 0 && key >= 0;
  std::int64_t on = -1, off = -1;
  // Forms 0 and 2 sound before the beat, form 1 on it and form 4 at the end of the column. For any
  // other form the function returns at once, so not even its accidental is kept.
  switch (form) {
    case 0:
      on = std::max<std::int64_t>(0, now - 12);
      off = now;
      break;
    case 1: {
      const std::int64_t d = std::min(g, S);
      // The grace note takes its time from the column: grace_delay makes the notes after it start
      // later, until HandleStep clears it.
      on = now;
      off = now + d;
      p.grace_delay = d;
      break;
    }
    case 2: {
      // The run ends on the beat: its highest index among the column's form-2 grace notes.
      const int i = (b4 >> 3) & 0x0F;
      // First back to the start of the column, then forward over all of it, because grace notes
      // with higher indexes may stand on either side of this one.
      int n = i;
      Pos x = at;
      while (x > s.begin()) {
        const Pos prev = PrevEvent(s, x);
        const std::uint8_t c = s.At(prev);
        if (c == EV_STEP || c == EV_TUPLET_STEP || c == EV_TUPLET_END) break;
        x = prev;
        if (prev == s.begin()) break;
      }
      for (; s.At(x) != EV_END && s.At(x) != EV_STEP && s.At(x) != EV_TUPLET_STEP;) {
        if (s.At(x) == EV_GRACE_NOTE && (EventByte(s, x, 4) & 7) == 2) n = std::max(n, (EventByte(s, x, 4) >> 3) & 0x0F);
        const Pos next = SkipEvent(s, x);
        if (next == x) break;
        x = next;
      }
      // With indexes 0 to 2, a length of 12 and the beat at 960, the first note sounds from 924 to
      // 936 and the last from 948 to 960.
      on = std::max<std::int64_t>(0, now - (n - i + 1) * g);
      off = std::max<std::int64_t>(0, now - (n - i) * g);
      break;
    }
    case 4:
      // In a column of 96 ticks a grace note of 12 sounds from 84 to 96.
      on = std::max<std::int64_t>(0, now + S - g);
      off = now + S;
      break;
    default:
      return;
  }
  if (sounds) {
    QueueAt(p, on, static_cast<std::uint8_t>(0x90 | p.channel), static_cast<std::uint8_t>(key), Velocity(p, s, at));
    QueueAt(p, off, static_cast<std::uint8_t>(0x80 | p.channel), static_cast<std::uint8_t>(key), 0x40);
  }
  if (pitch->accidental != 0) p.measure_accidentals[pitch->partner <= 2 ? pitch->partner : 0][pitch->step & 0x7F] = pitch->accidental;
}

void ExportWalk::HandleStep(ExportPart& p, std::int64_t len) {
  // The start of the column that is closing, kept because the tempo after a fermata is due there
  // and not at the new tick.
  const std::int64_t column = p.tick;
  p.tick += len;
  // Articulation, column dynamics and grace delay hold for one column.
  p.velocity_scale = 1000;
  p.gate_scale = 10000;
  p.grace_delay = 0;
  // Tie starts of this column join the ones still open.
  TieTable& current = p.ties[static_cast<std::size_t>(p.current_ties)];
  TieTable& pending = p.ties[static_cast<std::size_t>(1 - p.current_ties)];
  for (const TieEntry& e : pending)
    if (e.step != 0xFF)
      for (TieEntry& c : current)
        if (c.step == 0xFF) {
          c = e;
          break;
        }
  pending.fill(TieEntry{});
  // The merged table becomes the one that tie ends search from the next column on, and the emptied
  // one takes the new starts.
  p.current_ties = 1 - p.current_ties;
  if (p.legato) {
    // The span ends with the column that uses up its remaining length.
    if (len >= p.legato_left) p.legato = false;
    else p.legato_left -= len;
  }
  // A staff's fermata is 1 in the marked column and 2 in the column after it. With two staves
  // marked, fermata_shares_ is 1: the first to finish its second column lowers it to 0, and the
  // other one restores the tempo.
  if (!fermata_active_) {
    p.fermata = 0;
    fermata_shares_ = 0;
  } else if (p.fermata == 1) {
    p.fermata = 2;
  } else if (p.fermata == 2) {
    if (fermata_shares_ == 0) {
      fermata_active_ = false;
      // Due at the step of the column after the fermata: the tempo comes back where that
      // column starts, so the fermata tempo covers its own column only.
      QueuePartTempo(p, column, staff_tempo_);
    } else {
      --fermata_shares_;
    }
    p.fermata = 0;
  }
  // The replay gets the column's length and returns a position when the part has to leave the
  // replayed music.
  if (const auto back = p.replay.EndColumn(static_cast<std::uint32_t>(std::clamp<std::int64_t>(len, 0, kMaxTick)))) {
    p.pos = *back;
    moved_exact_ = true;
  }
}

void ExportWalk::HandleArticulation(ExportPart& p, const StreamView& s, Pos at) {
  const std::size_t i = EventByte(s, at, 1) & 0x3F;
  if (i < 8) {
    // Holds for this column, since HandleStep sets the scale back to 10000.
    if (i < settings_.artic_gate.size()) p.gate_scale = settings_.artic_gate[i];
    return;
  }
  // Tempo marks act only on a column that follows before the next bar line.
  bool column_follows = false;
  // Stopping when x is at again covers a first skip that does not move.
  for (Pos x = SkipEvent(s, at); x != at;) {
    const std::uint8_t c = s.At(x);
    if (c == EV_END || c == EV_BAR_LINE) break;
    if (c == EV_STEP || c == EV_TUPLET_STEP) {
      column_follows = true;
      break;
    }
    const Pos next = SkipEvent(s, x);
    if (next == x) break;
    x = next;
  }
  if (!column_follows) return;
  // A new mark in the column after a fermata extends it: the state goes back to 1 and the tempo is
  // not restored in between.
  if (p.fermata == 2) {
    p.fermata = 1;
  } else if (p.fermata == 0) {
    if (fermata_active_) {
      p.fermata = 1;
      // The slowed tempo is already written by another staff, so this one just joins and has to
      // finish as well before it ends.
      ++fermata_shares_;
      return;
    }
    // A mark of 5000 at tempo 120 gives 60. Marks other than index 8 use 10000, which leaves the
    // tempo equal, so no fermata begins.
    const std::uint32_t mark = i == 8 && !settings_.mark_tempo.empty() ? settings_.mark_tempo[0] : 10000;
    const int tempo = static_cast<int>(std::min<std::int64_t>(255, std::int64_t{mark} * staff_tempo_ / 10000));
    if (tempo != staff_tempo_) {
      fermata_active_ = true;
      p.fermata = 1;
      QueuePartTempo(p, p.tick, tempo);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Playback order

bool ExportWalk::ApplyOrder(ExportPart& p, const StreamView& s, const OrderOutcome& out) {
  if (out.stop) {
    p.active = false;
    p.ended = true;
  }
  // A stop without a jump returns false, since there is no new place to line the streams up with.
  if (!out.jumped) return false;
  p.pos = out.position;
  // A jump back to the beginning runs the first event there again (a clef, a note), as the
  // player does; any other landing event has done its work and is stepped over.
  if (HandlesLandingEvent(s, p.order, out)) moved_exact_ = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Streams

void ExportWalk::Realign(ExportPart& st, const ExportPart& staff) {
  // Finds the stream's first record at or after the staff's new place, measuring both from the
  // start of their sections. It has to read from the beginning because records hold only the
  // distance to the one before.
  const std::int64_t l = LinearTime(View(staff), staff.pos);
  const StreamView s = View(st);
  std::int64_t sum = 0;
  Pos x = s.begin();
  st.running_status = 0;
  while (true) {
    const auto d = ReadDelta(s, x);
    if (!d) {
      st.ended = true;
      return;
    }
    const std::int64_t at = sum + d->ticks;
    if (at >= l) {
      st.pos = x;
      // PlayStream adds the record's delta again, so it is taken off here. A staff at tick 960
      // lands on linear time 192, and the next record is at 240 with delta 96: the stream tick
      // becomes 912 and the record is due at 1008, 48 ticks after the landing.
      st.tick = staff.tick + (at - l) - d->ticks;
      // A jump back can bring a stream to life again that had already run out.
      st.ended = false;
      return;
    }
    auto rec = st.type == SEC_TEMPO_STREAM ? ReadTempoRecord(s, x) : ReadTimedRecord(s, x);
    if (!rec || rec->end_of_track) {
      st.ended = true;
      return;
    }
    // Picked up from the skipped records too, as the record the stream lands on may leave out its
    // status byte.
    if (s.At(rec->event) >= 0x80 && s.At(rec->event) < 0xF0) st.running_status = s.At(rec->event);
    sum = at;
    x = rec->next;
  }
}

void ExportWalk::PlayStream(ExportPart& st) {
  const StreamView s = View(st);
  // Records beyond this number wait for the next round.
  for (std::uint32_t guard = 0; !st.ended && guard < kMaxEventsPerRound; ++guard) {
    const auto d = ReadDelta(s, st.pos);
    if (!d) {
      st.ended = true;
      return;
    }
    const std::int64_t t = st.tick + d->ticks;
    // Not due yet. Position and tick stay as they are, and the same delta is read again in a later
    // round.
    if (t > round_tick_) return;
    const Pos ev = d->next;
    const std::uint8_t status = s.At(ev);
    const auto time = static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 0, kMaxTick));
    Pos next = 0;
    if (st.type == SEC_TEMPO_STREAM) {
      const auto rec = ReadTempoRecord(s, st.pos);
      if (!rec || rec->end_of_track) {
        st.ended = true;
        return;
      }
      if (status == 0xC0 || status == 0xE1) {
        // The data byte scales the base tempo in 64ths: 64 keeps it, and 96 at 120 gives 180. From
        // 16384 on the quotient would be 256 or more, so 255 is used.
        const std::int64_t scaled = std::int64_t{s.At(ev + 1)} * base_tempo_;
        QueueTempo(t, scaled >= 16384 ? 255 : static_cast<int>(scaled / 64), true);
      }
      next = rec->next;
    } else if (st.type == SEC_SYSEX_STREAM) {
      const auto rec = ReadTimedRecord(s, st.pos);
      if (!rec || rec->end_of_track) {
        st.ended = true;
        return;
      }
      // The entry carries the message's position, and the bytes are read from the document when
      // the entry is written.
      if (status == 0xF0) queue_.Queue({time, kQueueSysex, 0, 0, ev}, time);
      next = rec->next;
    } else {
      // Channel events, with running status.
      std::uint8_t message = status;
      Pos data = ev + 1;
      // A first byte below 0x80 is already data and belongs to the last status, so the data begins
      // one byte earlier.
      if (status < 0x80) {
        message = st.running_status;
        data = ev;
      }
      if (message == 0xFF || message == 0xF0 || message == 0xF7) {
        const auto rec = ReadTimedRecord(s, st.pos);
        if (!rec || rec->end_of_track) {
          st.ended = true;
          return;
        }
        next = rec->next;
      } else {
        if (message < 0x80) {  // data with no status before it
          st.ended = true;
          return;
        }
        const std::uint8_t high = message & 0xF0;
        const int count = high == 0xC0 || high == 0xD0 ? 1 : 2;
        // The data bytes must lie inside the section and be below 0x80; otherwise the stream ends
        // before anything of this message is queued.
        for (int k = 0; k < count; ++k)
          if (!s.Contains(data + k) || s.At(data + k) >= 0x80) {
            st.ended = true;
            return;
          }
        st.running_status = message;
        // Note messages in the stream are stepped over without being queued, and the others go to
        // the stream's channel whatever channel their status names.
        if (high == 0xA0 || high == 0xB0 || high == 0xE0 || high == 0xC0 || high == 0xD0)
          queue_.Queue({time, static_cast<std::uint8_t>(high | st.channel), s.At(data),
                        static_cast<std::uint8_t>(count == 2 ? s.At(data + 1) : 0), 0}, time);
        next = data + static_cast<Pos>(count);
      }
    }
    // The next delta counts from this record's own time, not from the round tick, so a record
    // taken late does not push back those behind it.
    st.tick = t;
    st.pos = next;
  }
}

}  // namespace vexil
