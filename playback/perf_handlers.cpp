/*
 * Turns the score events of one part into timed note, pedal and tempo entries.
 * DispatchPerformanceEvent picks a handler by event code. Clef, key, dynamic and similar marks
 * only leave state in PartPlayState, and the note handlers read that state to work out key,
 * velocity and length, so a mark must come before the notes it affects. The step event that closes
 * a column runs EndColumn, which advances next_event_tick and clears what holds for one column
 * only. Tempo and fermata state lives in PerfContext and is shared by all parts, while bar lines,
 * navigation marks, repeats and replays can move the part's stream position.
 */
#include "playback/perf_handlers.h"

#include <algorithm>
#include <array>

#include "core/doc/columns.h"
#include "core/doc/note_fields.h"
#include "core/doc/pitch.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "core/doc/step_fields.h"
#include "core/doc/step_ticks.h"
#include "playback/rules/ornament_engine.h"
#include "playback/rules/playback_order.h"

namespace melodar::playback {

using namespace melodar::doc;

namespace {

using Handler = void (*)(PerfContext&, PartPlayState&, const StreamView&, Pos);

constexpr uint8_t kShownOnly = 0x40;
constexpr uint8_t kPartnerShift = 5;
constexpr int kDrumMapFirstStep = 0x42;
constexpr int kDrumMapHalf = 5;
constexpr int kTabFirstString = 0x44;
// Velocity scales count in thousandths and gate scales in ten-thousandths. These two values mean
// that no mark is in force, and EndColumn puts them back after each column.
constexpr uint32_t kUnchangedVelocity = 1000;
constexpr uint32_t kUnchangedGate = 10000;
constexpr uint32_t kMinTempoFactor = 160;
// The largest number two seven-bit bytes can hold: 127 + 127 * 128. Fermata tempos are held to the
// same limits as written ones.
constexpr uint32_t kMaxTempoFactor = 16383;
constexpr uint8_t kNoteOffVelocity = 0x40;

// Only the low three bits choose the clef; a kind past the end of the table reads as base 0
// instead of running off it.
uint8_t ClefBase(uint8_t kind) { return (kind & 7) < ClefBaseSteps.size() ? ClefBaseSteps[kind & 7] : 0; }

bool IsTupletNoteCode(uint8_t c) { return c == EV_TUPLET_NOTE || c == EV_TUPLET_PERC_NOTE || c == EV_TUPLET_TAB_NOTE; }
bool IsTabNoteCode(uint8_t c) { return c == EV_TAB_NOTE || c == EV_TUPLET_TAB_NOTE; }
bool IsPercNoteCode(uint8_t c) { return c == EV_PERC_NOTE || c == EV_TUPLET_PERC_NOTE; }

const PartPlayState* FindPart(const PerfContext& ctx, int group, int row) {
  for (const PartPlayState& q : ctx.parts)
    if (q.group == group && q.row == row && q.column == 0) return &q;
  return nullptr;
}

// The clef base a note of `layer` is read with.
uint32_t LayerClefBase(const PerfContext& ctx, const PartPlayState& part, int layer) {
  // A note can be written on the staff above or below its own part, and then that staff's clef
  // decides its pitch. When no such row or part exists, the upper staff counts as treble and the
  // lower as bass.
  if (layer == kLinkOwn) return part.clef_base;
  const int row = layer == kLinkAbove ? part.row - 1 : part.row + 1;
  const uint32_t fallback = layer == kLinkAbove ? kTrebleClefBase : kBassClefBase;
  if (row <= 0 || row == 5 || row >= static_cast<int>(kPartRows)) return fallback;
  const PartPlayState* q = FindPart(ctx, part.group, row);
  if (!q) return fallback;
  uint32_t base = q->clef_base;
  // The staff below has not been stepped in this tick yet: a clef it is about to read counts.
  if (layer == kLinkBelow && q->active && q->next_event_tick == part.current_tick && q->current_tick == part.current_tick) {
    // Only the events up to the next step are read, because they belong to the same tick. The loop
    // does not stop at the first clef, so the last one in the column wins, as it will when that
    // part is stepped itself.
    const StreamView qs = q->Stream(ctx.Image());
    for (Pos r = q->stream_position; qs.At(r) != EV_END && qs.At(r) != EV_STEP && qs.At(r) != EV_TUPLET_STEP;
         r = SkipEvent(qs, r))
      if (qs.At(r) == EV_CLEF) base = ClefBase(EventByte(qs, r, 1));
  }
  return base;
}

bool HasTie(const StreamView& s, Pos p, uint8_t bit) { return (EventByte(s, p, 2) & bit) != 0; }

std::optional<uint8_t> PercussionKey(const PerfContext& ctx, const PartPlayState& part, const StreamView& s, Pos p) {
  const uint8_t code = s.At(p);
  const int step = EventByte(s, p, 1);
  if ((part.section_type & kTypeKindMask) == SEC_STAFF_PERC_ONE_LINE) {
    // The map holds five entries for ordinary notes followed by five for percussion notes. Step
    // 0x44 gives index 2, so an ordinary note reads entry 2 and a percussion note entry 7.
    const int index = step - kDrumMapFirstStep;
    if (index < 0 || index >= kDrumMapHalf) return std::nullopt;
    const uint8_t key = ctx.tables.drum_maps[(part.group - 1) & 15][static_cast<size_t>(index + (IsPercNoteCode(code) ? kDrumMapHalf : 0))];
    return key < 0x80 ? std::optional<uint8_t>(key) : std::nullopt;
  }
  const auto pitch = GetNotePitch(s, p);
  if (!pitch) return std::nullopt;
  // On other staves the written pitch is worked out first, with its accidentals, and only then
  // looked up in the song header's percussion map.
  const auto k = PitchedKey(ctx, part, pitch->step, pitch->partner, pitch->accidental);
  if (!k) return std::nullopt;
  int row = 0;
  // Row 0 serves ordinary notes. Percussion notes use rows 1 to 3 by note head: head 1 reads row
  // 2, head 2 reads row 3, and any other head reads row 1.
  if (IsPercNoteCode(code)) {
    const uint8_t head = EventByte(s, p, 4);
    row = head == 1 ? 2 : head == 2 ? 3 : 1;
  }
  const uint8_t key = SongHeader(ctx.doc).PercussionKey(row, *k);
  // 0 in the map: the written pitch has no drum.
  if (key == 0 || key >= 0x80) return std::nullopt;
  return key;
}

std::optional<uint8_t> FretKeyOf(const PerfContext& ctx, const PartPlayState& part, const StreamView& s, Pos p) {
  const uint16_t kind = part.section_type & kTypeKindMask;
  const int strings = kind == 0x3005 ? 5 : kind == 0x3006 ? 6 : 4;
  // Strings count downwards from step 0x44: step 0x44 is string 0 and step 0x42 is string 2. A
  // string the staff type does not have, or a fret of 32 or more, gives no key, so the note stays
  // silent.
  const int string_index = kTabFirstString - EventByte(s, p, 1);
  const int fret = EventByte(s, p, 4);
  if (string_index < 0 || string_index >= strings || fret >= 32 || !EventHasByte(s, p, 4)) return std::nullopt;
  const uint8_t key = ctx.tables.fret_tables[(part.group - 1) & 15][static_cast<size_t>(strings - 4)].Key(string_index, fret);
  return key < 0x80 ? std::optional<uint8_t>(key) : std::nullopt;
}

// Ticks are unsigned, so a plain subtraction near the start of the song would wrap to a huge tick;
// this stops at 0.
uint32_t ClampedSub(uint32_t a, uint32_t b) { return b > a ? 0 : a - b; }

// With NotePerf: the tick moved by its signed offset, not below 0.
uint32_t Offset(uint32_t tick, const NotePerf& perf) {
  return perf.offset_negative ? ClampedSub(tick, perf.offset) : tick + perf.offset;
}

// A note's length is that of the step that closes its column. No step found, or a negative length,
// counts as 0.
uint32_t WrittenTicks(const StreamView& s, const ColumnStepInfo& c) {
  if (!c.found) return 0;
  if (c.tuplet) return static_cast<uint32_t>(std::max<int64_t>(0, GetTupletNoteValueTicks(s, c.step)));
  return static_cast<uint32_t>(std::max<int64_t>(0, NoteValueTicks(s, c.step)));
}

uint32_t NoteGate(const PartPlayState& part, const StreamView& s, Pos p) {
  const uint64_t written = WrittenTicks(s, NextColumnStep(s, p));
  // Under a slur the note sounds for its full written length, and both the part's gate and any
  // articulation are passed over.
  if (part.slur_on) return static_cast<uint32_t>(written);
  // Both factors are ten-thousandths: 480 written ticks with a gate of 9000 give 432, and an
  // articulation of 5000 then gives 216. The 64-bit products keep long notes from overflowing.
  uint64_t gate = written * part.gate / 10000;
  if (part.gate_scale != kUnchangedGate) gate = gate * part.gate_scale / 10000;
  return static_cast<uint32_t>(std::min<uint64_t>(gate, 0x0FFFFFFF));
}

// Remembers a written accidental for its layer and step, so that PitchedKey applies it to later
// notes there until a bar line or clef clears it. A note without an accidental must not overwrite
// the entry, hence the early return on 0.
void RecordAccidental(PartPlayState& part, const StreamView& s, Pos p) {
  const auto pitch = GetNotePitch(s, p);
  if (!pitch || pitch->accidental == 0 || pitch->partner > 2 || pitch->step > 127) return;
  part.measure_accidentals[pitch->partner][pitch->step] = pitch->accidental;
}

void NoteOnOnly(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p, bool tie_start) {
  const auto key = NoteKey(ctx, part, s, p);
  // The sounding key is kept with the tie because a bar line may clear the accidental before the
  // tie ends; working the key out again could then release a different key. This comes before the
  // cue and active checks, so the tie is kept even when no note-on is sent. With no free entry the
  // tie goes unrecorded.
  if (tie_start && key) {
    const auto n = GetNoteStep(s, p);
    for (TieEntry& e : part.CurrentTies())
      if (e.Free()) {
        e = {n ? n->step : uint8_t{0}, n ? n->partner : uint8_t{0}, *key};
        break;
      }
  }
  if (!part.active || IsCueNote(s, p) || !key) return;
  const auto perf = GetNotePerf(s, p);
  // A note with its own performance data takes its offset from there and ignores the delay left by
  // a grace note.
  const uint32_t tick = perf ? Offset(part.current_tick, *perf) : part.current_tick + part.grace_delay;
  const uint8_t velocity = perf ? perf->velocity : PlayVelocity(part);
  ctx.InsertNoteEntry(part, tick, static_cast<uint8_t>(0x90 | part.channel), *key, velocity);
}

void NoteOffOnly(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p, bool tie_end) {
  if (IsCueNote(s, p)) return;
  std::optional<uint8_t> key;
  if (tie_end) {
    const auto n = GetNoteStep(s, p);
    const uint8_t step = n ? n->step : 0, layer = n ? n->partner : 0;
    // Only ties from earlier columns are searched, by written step and layer, and the match is
    // freed so that it serves one ending.
    for (TieEntry& e : part.PendingTies())
      if (!e.Free() && e.step == step && e.layer == layer) {
        key = e.key;
        e = TieEntry{};
        break;
      }
  }
  // Reached for plain notes and for a tie end with no stored start; the key then comes from the
  // pitch state now in force.
  if (!key) key = NoteKey(ctx, part, s, p);
  if (!part.active || !key) return;
  // next_event_tick still marks the start of this column here, since EndColumn adds the column's
  // length only when the step is read.
  const uint32_t start = part.next_event_tick;
  const uint32_t gate = NoteGate(part, s, p);
  uint32_t tick;
  // A grace delay shorter than the gate shortens the note: delay 60 and gate 100 sound from tick
  // 60 to 100 of the column. With gate 50 a normal note would end before its delayed start, so the
  // delay is added and it ends at 110.
  if (const auto perf = GetNotePerf(s, p)) tick = Offset(start + perf->gate, *perf);
  else if (IsTupletNoteCode(s.At(p)) || part.grace_delay < gate) tick = start + gate;
  else tick = start + part.grace_delay + gate;
  ctx.InsertNoteEntry(part, tick, static_cast<uint8_t>(0x80 | part.channel), *key, kNoteOffVelocity);
}

// --- handlers --------------------------------------------------------------------------------

void OnClef(PerfContext&, PartPlayState& part, const StreamView& s, Pos p) {
  part.clef_base = ClefBase(EventByte(s, p, 1));
  // Measure accidentals are stored by written step, and a step names another pitch once the clef
  // changes.
  for (auto& layer : part.measure_accidentals) layer.fill(0);
}

void OnKeyAccidental(PerfContext&, PartPlayState& part, const StreamView& s, Pos p) {
  const uint8_t acc = EventByte(s, p, 2) & 7;
  if (acc == 0) return;
  const int d = static_cast<int>(EventByte(s, p, 1)) - static_cast<int>(part.clef_base) + part.octave_shift;
  // Stored by scale degree, not by step, so one key accidental acts in every octave. The degree
  // depends on the clef, which must therefore be read first.
  part.key_accidentals[static_cast<size_t>(FloorMod7(d))] = acc;
}

void OnTempo(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  if (!EventHasByte(s, p, 3)) return;
  // The factor is split into two seven-bit halves, low half first: bytes 0 and 8 give 8 * 128 =
  // 1024, the factor a performance starts with.
  const uint32_t factor = std::clamp<uint32_t>(EventByte(s, p, 2) | EventByte(s, p, 3) << 7, kMinTempoFactor, kMaxTempoFactor);
  ctx.current_tempo_factor = factor;
  ctx.AppendTempoEntry(part, factor);
}

// Carries out what the playback-order rules decided. After a jump the landing event is normally
// stepped over; position_moved is set only when that event has to be handled itself.
void ApplyOrder(PerfContext& ctx, PartPlayState& part, const StreamView& s, const OrderOutcome& out) {
  if (out.stop) part.active = false;
  if (out.jumped) {
    part.stream_position = out.position;
    part.resync = true;
    part.resync_position = out.position;
    if (HandlesLandingEvent(s, part.order, out)) ctx.position_moved = true;
  }
}

void OnBarLine(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  for (auto& layer : part.measure_accidentals) layer.fill(0);
  ApplyOrder(ctx, part, s, OrderBarLine(s, p, part.order));
}

// Empties the old key; the key accidental events that come after it in the stream fill in the new
// one.
void OnKeySignature(PerfContext&, PartPlayState& part, const StreamView&, Pos) { part.key_accidentals.fill(0); }

void OnNavMark(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  ApplyOrder(ctx, part, s, OrderNavMark(s, p, part.order));
}

void OnRepeatControl(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  // The order rules are also told whether a replay is running on this part.
  ApplyOrder(ctx, part, s, OrderRepeatControl(s, p, part.order, part.replay.Running()));
}

struct PedalMessage {
  uint8_t controller;
  uint8_t value;
};
// Indexed by the pedal kind: even kinds press and odd kinds release, so kind 5 sends controller 66
// with value 0.
constexpr std::array<PedalMessage, 8> kPedals = {{{64, 127}, {64, 0}, {65, 127}, {65, 0}, {66, 127}, {66, 0}, {67, 127}, {67, 0}}};
constexpr uint8_t kPedalRetake = 8;

void OnPedal(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  const uint8_t b1 = EventByte(s, p, 1);
  if ((b1 & kShownOnly) || !part.active) return;
  const uint8_t kind = b1 & 0x0F;
  const uint8_t status = static_cast<uint8_t>(0xB0 | part.channel);
  if (kind < kPedals.size()) {
    ctx.InsertNoteEntry(part, part.current_tick, status, kPedals[kind].controller, kPedals[kind].value);
  } else if (kind == kPedalRetake) {
    // The release must go in before the press at the same tick, so that held notes are let go and
    // the pedal ends up down.
    ctx.InsertNoteEntry(part, part.current_tick, status, 64, 0);
    ctx.InsertNoteEntry(part, part.current_tick, status, 64, 127);
  }
}

// The tables come from the document and may be shorter than an event's index; an empty result
// makes the caller leave its state as it was.
template <typename T>
std::optional<T> TableEntry(const std::vector<T>& table, uint32_t i) {
  return i < table.size() ? std::optional<T>(table[i]) : std::nullopt;
}

void OnDynamic(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  if (ctx.tables.marks_leave_playback) return;
  // Indexes below 0x10 set the base velocity, which lasts until the next such mark. Higher ones
  // set a scale that EndColumn drops after the column.
  const uint32_t i = EventByte(s, p, 1) & 0x3F;
  if (i < 0x10) {
    if (auto v = TableEntry(ctx.tables.dyn_velocity, i)) part.base_velocity = *v;
  } else if (i < 0x20) {
    if (auto v = TableEntry(ctx.tables.dyn_scale_1, i - 0x10)) part.velocity_scale = *v;
  } else if (auto v = TableEntry(ctx.tables.dyn_scale_2, i - 0x20)) {
    part.velocity_scale = *v;
  }
}

void OnOctaveShift(PerfContext&, PartPlayState& part, const StreamView& s, Pos p) {
  const uint8_t kind = EventByte(s, p, 1);
  if (kind < OctaveShiftSteps.size()) part.octave_shift = OctaveShiftSteps[kind];
}

// Whether a step follows before the next bar line or the end: a fermata mark that stands
// alone before a bar line does not hold anything.
bool StepFollowsInMeasure(const StreamView& s, Pos p) {
  for (Pos q = SkipEvent(s, p); s.At(q) != EV_END && s.At(q) != EV_BAR_LINE; q = SkipEvent(s, q))
    if (s.At(q) == EV_STEP || s.At(q) == EV_TUPLET_STEP) return true;
  return false;
}

// Indexes below 8 set the gate scale for this column. The rest are fermatas, which slow the tempo
// for all parts. The part's fermata_state is 0 without a hold, 1 in the marked column and 2 in the
// column after it, at whose step EndColumn lets go.
void OnArticulation(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  if (ctx.tables.marks_leave_playback) return;
  const uint32_t i = EventByte(s, p, 1) & 0x3F;
  if (i < 8) {
    if (auto v = TableEntry(ctx.tables.artic_gate, i)) part.gate_scale = *v;
    return;
  }
  if (!StepFollowsInMeasure(s, p)) return;
  // A new mark in the column right after a held one prolongs the hold instead of starting another,
  // so no tempo entry is added.
  if (part.fermata_state == 2) {
    part.fermata_state = 1;
    return;
  }
  if (part.fermata_state != 0) return;
  // Another part already slowed the tempo. This part only joins in, and the count makes the tempo
  // wait for the last holder to let go.
  if (ctx.fermata_active) {
    part.fermata_state = 1;
    ++ctx.fermata_share_count;
    return;
  }
  const auto scale = TableEntry(ctx.tables.mark_tempo, i - 8);
  if (!scale) return;
  // A table value of 5000 halves the tempo: 1024 becomes 512. current_tempo_factor keeps the
  // written tempo, because EndColumn goes back to it when the hold ends.
  const uint64_t raw = uint64_t{*scale} * ctx.current_tempo_factor / 10000;
  const uint32_t factor = static_cast<uint32_t>(std::clamp<uint64_t>(raw, kMinTempoFactor, kMaxTempoFactor));
  if (factor == ctx.current_tempo_factor) return;
  ctx.fermata_active = 1;
  ctx.AppendTempoEntry(part, factor);
  part.fermata_state = 1;
}

void OnSlur(PerfContext&, PartPlayState& part, const StreamView& s, Pos p) {
  part.slur_on = true;
  // The length comes as two seven-bit halves, low half first: bytes 3 and 1 mean 131 units.
  // EndColumn counts it down and ends the slur.
  part.slur_ticks_left = (EventByte(s, p, 1) | EventByte(s, p, 2) << 7) * kTicksPerNoteLength;
}

void OnOrnament(PerfContext&, PartPlayState& part, const StreamView& s, Pos p) {
  TakeOrnamentEvent(part.ornament, s, p, part.current_tick);
}

// The builder's part as the ornament engine's voice.
class PartVoice final : public OrnamentVoice {
 public:
  PartVoice(PerfContext& ctx, PartPlayState& part) : ctx_(ctx), part_(part) {}
  // The namespace is spelled out because a bare NoteKey would find this member and not the
  // function.
  std::optional<uint8_t> NoteKey(const StreamView& s, Pos p) override { return playback::NoteKey(ctx_, part_, s, p); }
  std::optional<uint8_t> StepKey(int step, int layer, uint8_t accidental) override {
    return PitchedKey(ctx_, part_, step, layer, accidental);
  }
  uint8_t Velocity(const StreamView& s, Pos p) override {
    const auto perf = GetNotePerf(s, p);
    return perf ? perf->velocity : PlayVelocity(part_);
  }
  void Sound(uint32_t on, uint32_t off, uint8_t key, uint8_t velocity) override { EmitNote(ctx_, part_, on, off, key, velocity); }
  void PlayPlain(const StreamView& s, Pos p) override { PlayPlainNote(ctx_, part_, s, p); }

 private:
  PerfContext& ctx_;
  PartPlayState& part_;
};

void OnRest(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  // A rest can begin a replay of earlier material. The part then goes on exactly at the returned
  // position, and EndColumn brings it back when the replay is over.
  if (const auto start = part.replay.Start(s, p)) {
    part.stream_position = *start;
    ctx.position_moved = true;
  }
}

void OnNote(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  // A note with both tie bits is the middle of a chain: it sends nothing, and the entry stored at
  // the chain's start stays pending for the last note. Only notes without tie bits can take up a
  // pending ornament.
  const bool tie_start = HasTie(s, p, NOTE_TIE_START), tie_end = HasTie(s, p, NOTE_TIE_END);
  if (!tie_start && !tie_end) {
    if (part.ornament.Pending()) {
      PartVoice voice(ctx, part);
      PlayOrnamentNote(voice, part.ornament, part.current_tick, s, p);
    } else {
      PlayPlainNote(ctx, part, s, p);
    }
  } else if (tie_start && !tie_end) {
    NoteOnOnly(ctx, part, s, p, true);
  } else if (tie_end && !tie_start) {
    NoteOffOnly(ctx, part, s, p, true);
  }
  if (!IsTabNoteCode(s.At(p))) RecordAccidental(part, s, p);
}

void OnGraceNote(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  const uint8_t b4 = EventByte(s, p, 4);
  const uint8_t form = b4 & 7;
  if (form == 3 || form > 4) return;
  // The stored length is one less than the unit count, so even a byte of 0 gives a grace note some
  // length.
  const uint32_t g = (EventByte(s, p, 5) + 1u) * kTicksPerNoteLength;
  const ColumnStepInfo col = NextColumnStep(s, p);
  const uint32_t steps = col.ticks;
  const uint32_t now = part.current_tick;
  // The grace note may take at most half of the column: with g 60 in a column of 80 ticks, d is
  // 40.
  const uint32_t d = std::min(g, steps / 2);
  // Set before the checks below, so the column's main notes start late even when this grace note
  // is silent. They read the delay as they are handled, so the grace note must stand before them
  // in the stream.
  if (form == 1) part.grace_delay = d;
  RecordAccidental(part, s, p);
  const auto key = NoteKey(ctx, part, s, p);
  if (!part.active || IsCueNote(s, p) || !key) return;
  const auto perf = GetNotePerf(s, p);
  const uint8_t velocity = perf ? perf->velocity : PlayVelocity(part);
  // Performance data replaces the placement by form altogether.
  if (perf) {
    EmitNote(ctx, part, Offset(now, *perf), Offset(part.next_event_tick + perf->gate, *perf), *key, velocity);
    return;
  }
  switch (form) {
    case 0: EmitNote(ctx, part, ClampedSub(now, 12), now, *key, velocity); break;
    case 1: EmitNote(ctx, part, now, now + d, *key, velocity); break;
    case 2: {
      // Form 2 notes are a run that ends on the beat, each with its index in the upper bits. The
      // column is scanned for the highest index n to place them: with n 2 and g 10, note 0 sounds
      // from 30 to 20 ticks before the beat and note 2 over the last 10.
      const uint32_t i = b4 >> 3;
      uint32_t n = i;
      const Pos first = FindColumnStart(s, s.begin(), p);
      for (Pos q = first; q < col.step && s.At(q) != EV_END; q = SkipEvent(s, q))
        if (s.At(q) == EV_GRACE_NOTE && (EventByte(s, q, 4) & 7) == 2) n = std::max<uint32_t>(n, EventByte(s, q, 4) >> 3);
      EmitNote(ctx, part, ClampedSub(now, (n - i + 1) * g), ClampedSub(now, (n - i) * g), *key, velocity);
      break;
    }
    // Takes the last g ticks of the column, leading into the next one.
    case 4: EmitNote(ctx, part, ClampedSub(now + steps, g), now + steps, *key, velocity); break;
    default: break;
  }
}

// Closes the column for this part, once its notes have used the scales and the grace delay that
// are reset here.
void EndColumn(PerfContext& ctx, PartPlayState& part, uint32_t len) {
  part.next_event_tick += len;
  part.velocity_scale = kUnchangedVelocity;
  part.gate_scale = kUnchangedGate;
  part.grace_delay = 0;
  // Ties started in this column wait for their ends among the earlier ones.
  TieTable& pending = part.PendingTies();
  // Moving the ties only now keeps a tie that starts in this column from being taken by one that
  // ends in it on the same step. If no slot is free the tie is dropped, and its end falls back to
  // the written pitch.
  for (TieEntry& e : part.CurrentTies()) {
    if (e.Free()) continue;
    for (TieEntry& slot : pending)
      if (slot.Free()) {
        slot = e;
        break;
      }
    e = TieEntry{};
  }
  // A slur with no more ticks left than this column is long ends here, so notes of the next column
  // are gated again.
  if (part.slur_on) {
    if (len >= part.slur_ticks_left) part.slur_on = false;
    else part.slur_ticks_left -= len;
  }
  if (ctx.fermata_active == 0) {
    part.fermata_state = 0;
    ctx.fermata_share_count = 0;
  } else if (part.fermata_state == 1) {
    part.fermata_state = 2;
  } else if (part.fermata_state == 2) {
    // With two parts holding, the count is 1: the first to get here lowers it to 0, and the second
    // restores the written tempo.
    if (ctx.fermata_share_count == 0) {
      ctx.fermata_active = 0;
      ctx.AppendTempoEntry(part, ctx.current_tempo_factor);
    } else {
      --ctx.fermata_share_count;
    }
    part.fermata_state = 0;
  }
  // At the end of a replay the part returns to the position it is given and continues exactly
  // there.
  if (const auto back = part.replay.EndColumn(len)) {
    part.stream_position = *back;
    ctx.position_moved = true;
  }
}

void OnStep(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  EndColumn(ctx, part, static_cast<uint32_t>(std::max<int64_t>(0, StepTicks(s, p))));
}
void OnTupletStep(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  EndColumn(ctx, part, static_cast<uint32_t>(std::max<int64_t>(0, GetTupletStepTicks(s, p))));
}
void OnEnd(PerfContext&, PartPlayState& part, const StreamView&, Pos) { part.active = false; }

constexpr std::array<Handler, 96> MakeHandlerTable() {
  std::array<Handler, 96> t{};
  // The 96 slots cover codes 0xA0 to 0xFF. Codes without a handler stay null and are skipped by
  // the dispatcher. As the table is built at compile time, registering a code below 0xA0 fails to
  // compile.
  auto at = [&t](uint8_t code, Handler h) { t[code - 0xA0] = h; };
  at(EV_CLEF, OnClef);
  at(EV_KEY_ACCIDENTAL, OnKeyAccidental);
  at(EV_TEMPO, OnTempo);
  at(EV_BAR_LINE, OnBarLine);
  at(EV_KEY_SIGNATURE, OnKeySignature);
  at(EV_NAV_MARK, OnNavMark);
  at(EV_REPEAT_CONTROL, OnRepeatControl);
  at(EV_PEDAL, OnPedal);
  at(EV_DYNAMIC, OnDynamic);
  at(EV_OCTAVE_SHIFT, OnOctaveShift);
  at(EV_ARTICULATION, OnArticulation);
  at(EV_SLUR, OnSlur);
  at(EV_NOTE_ORNAMENT, OnOrnament);
  at(EV_REST, OnRest);
  at(EV_TUPLET_REST, OnRest);
  for (uint8_t c : {EV_NOTE, EV_PERC_NOTE, EV_TUPLET_NOTE, EV_TUPLET_PERC_NOTE, EV_TAB_NOTE, EV_TUPLET_TAB_NOTE}) at(c, OnNote);
  at(EV_GRACE_NOTE, OnGraceNote);
  at(EV_STEP, OnStep);
  at(EV_TUPLET_STEP, OnTupletStep);
  at(EV_END, OnEnd);
  return t;
}
constexpr std::array<Handler, 96> PerformanceHandlerTable = MakeHandlerTable();

}  // namespace

bool IsPercussionStaff(const PartPlayState& part) { return IsPercussionType(part.section_type); }

std::optional<uint8_t> PitchedKey(const PerfContext& ctx, const PartPlayState& part, int step, int layer, uint8_t accidental) {
  if (layer < 0 || layer > 2 || step < 0 || step > 127) return std::nullopt;
  uint8_t acc = accidental & 7;
  const int d = step - static_cast<int>(LayerClefBase(ctx, part, layer)) + part.octave_shift;
  // Accidentals are tried from nearest to farthest: the note's own, then one earlier in the
  // measure on the same layer and step, then the key's. Code 0 means none written, so an
  // accidental that cancels another needs a code other than 0.
  if (acc == 0) acc = part.measure_accidentals[static_cast<size_t>(layer)][static_cast<size_t>(step)];
  if (acc == 0) acc = part.key_accidentals[static_cast<size_t>(FloorMod7(d))];
  // Rounding down keeps steps below the clef base right: d 37 is octave 5, degree 2, so 60 plus
  // that degree's semitones, while d -1 is octave -1, degree 6. Keys outside 0-127 are dropped,
  // not clamped.
  const int key = 12 * FloorDiv7(d) + DiatonicSemitones[static_cast<size_t>(FloorMod7(d))] + AccidentalOffsets[acc & 7];
  if (key < 0 || key > 127) return std::nullopt;
  return static_cast<uint8_t>(key);
}

std::optional<uint8_t> NoteKey(const PerfContext& ctx, const PartPlayState& part, const StreamView& s, Pos p) {
  const uint8_t code = s.At(p);
  // The tablature test comes first, so such a note is read by string and fret on any staff type.
  if (IsTabNoteCode(code)) return FretKeyOf(ctx, part, s, p);
  if (IsPercNoteCode(code) || IsPercussionStaff(part)) return PercussionKey(ctx, part, s, p);
  const auto pitch = GetNotePitch(s, p);
  if (!pitch) return std::nullopt;
  return PitchedKey(ctx, part, pitch->step, pitch->partner, pitch->accidental);
}

uint8_t PlayVelocity(const PartPlayState& part) {
  if (part.velocity_scale == kUnchangedVelocity) return std::min<uint8_t>(part.base_velocity, 127);
  // A base of 64 with a scale of 1500 gives 96; results above 127 are cut to the MIDI limit.
  return static_cast<uint8_t>(std::min<uint64_t>(uint64_t{part.base_velocity} * part.velocity_scale / 1000, 127));
}

void EmitNote(PerfContext& ctx, const PartPlayState& part, uint32_t on, uint32_t off, uint8_t key, uint8_t velocity) {
  if (!part.active) return;
  ctx.InsertNoteEntry(part, on, static_cast<uint8_t>(0x90 | part.channel), key, velocity);
  // The note-off is never placed before its note-on, even if the caller's offsets cross.
  ctx.InsertNoteEntry(part, std::max(on, off), static_cast<uint8_t>(0x80 | part.channel), key, kNoteOffVelocity);
}

// Both entries are made while the note is being read; the note-off simply gets a later tick. Each
// half works out the key and leaves out cue notes by itself.
void PlayPlainNote(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  NoteOnOnly(ctx, part, s, p, false);
  NoteOffOnly(ctx, part, s, p, false);
}

void DispatchPerformanceEvent(PerfContext& ctx, PartPlayState& part, const StreamView& s, Pos p) {
  const uint8_t code = s.At(p);
  if (code < 0xA0) return;
  if (Handler h = PerformanceHandlerTable[code - 0xA0]) h(ctx, part, s, p);
}

}  // namespace melodar::playback
