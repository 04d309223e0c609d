/*
 * Simulates all playable staves side by side and writes what they play into the lists of a
 * Performance. Builder makes one state per staff, then repeats a cycle: dispatch the score events
 * due at the current tick, take the due records of the attached streams, and jump to the next tick
 * that has work. Handlers and loop share the part states and a PerfContext, through which a
 * handler reports a jump. When the loop ends, the lists are merged, closed and terminated.
 */
#include "playback/performance_builder.h"

#include <algorithm>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "core/doc/step_ticks.h"
#include "core/doc/timed_stream.h"
#include "playback/perf_handlers.h"

namespace melodar::playback {

using namespace melodar::doc;

namespace {

constexpr uint8_t kPercussionChannel = 9;

// The values new documents are made with, for documents that lack a block.
constexpr uint8_t kDefaultBaseVelocity = 64;
constexpr uint8_t kDefaultDynVelocity[12] = {24, 34, 43, 51, 58, 64, 70, 77, 85, 94, 104, 115};
constexpr uint32_t kDefaultDynScale[6] = {1200, 1300, 1400, 1500, 1600, 1700};
constexpr uint32_t kDefaultArticGate[6] = {12500, 9000, 7500, 6250, 5000, 3125};
constexpr uint32_t kDefaultMarkTempo[1] = {5000};

std::vector<uint32_t> U32Table(const Document& doc, std::optional<HeaderBlock> b, std::span<const uint32_t> fallback) {
  // Only a missing block gets the defaults; a block that is present but empty gives an empty
  // table. Bytes after the last full group of four are ignored, so 10 bytes give 2 values.
  if (!b) return {fallback.begin(), fallback.end()};
  std::vector<uint32_t> v(b->size / 4);
  for (uint32_t i = 0; i < v.size(); ++i) v[i] = doc.U32(uint64_t{b->data} + 4 * i);
  return v;
}

bool IsPlayable(uint16_t type) {
  // Types that differ only in the masked-out bits are treated alike.
  const uint16_t t = type & kTypePercussionMask;
  return t == SEC_STAFF || t == 0x2010 || t == SEC_TAB_STAFF;
}

enum class TimedKind { kChannel, kSysEx, kTempo };

std::optional<TimedRecord> ReadRecord(const StreamView& s, Pos p, TimedKind kind) {
  return kind == TimedKind::kTempo ? ReadTempoRecord(s, p) : ReadTimedRecord(s, p);
}

// Positions the stream at its first record.
void Attach(AttachedStream& a, const Document& doc, Pos entry, uint16_t type, TimedKind kind) {
  // On a type mismatch the stream stays unattached, and StepAttached then ignores it.
  if (EntryType(doc, entry) != type) return;
  a.attached = true;
  a.section = EntrySection(doc, entry);
  a.position = a.section.begin;
  const StreamView s(doc, a.section);
  const auto rec = ReadRecord(s, a.position, kind);
  // A stream that starts with its end mark, or cannot be read, counts as ended at once, so nothing
  // waits for it.
  a.ended = !rec || rec->end_of_track;
  a.next_tick = rec ? rec->delta : 0;
}

class Builder {
 public:
  Builder(const Document& doc, Performance& out, const BuildOptions& options)
      : doc_(doc), out_(out), ctx_{doc, LoadPerfTables(doc), out, parts_} {
    ctx_.recording_active = options.recording_active;
  }

  void Run() {
    out_.notes.Clear();
    out_.tempo.Clear();
    out_.sysex.Clear();
    InitPartStates();
    RunLoop();
    // The end covers time after the last note too: with a last note-off at 1900 and a part that
    // runs to 1920, the end entry is at 1920.
    uint32_t end = out_.notes.LatestTick();
    for (const PartPlayState& p : parts_) end = std::max(end, p.next_event_tick);
    out_.notes.MergeOverlappingNotes();
    out_.notes.CloseSoundingNotes(end);
    out_.notes.Terminate(std::max(end, out_.notes.LatestTick()));
    out_.tempo.Terminate();
    out_.sysex.Terminate(ctx_.last_sysex_tick);
  }

 private:
  void InitPartStates() {
    const SongHeader sh(doc_);
    bool streams_attached = false;
    for (uint32_t i = 0; i < kDirEntryCount; ++i) {
      const Pos entry = EntryAtIndex(i);
      const uint16_t type = EntryType(doc_, entry);
      if (type == SEC_END) break;
      if (!IsPlayable(type)) continue;
      const auto where = DirEntryPosition(entry);
      // The group must be in range because it becomes an index here: group - 1 is the channel of a
      // part that is not percussion, so group 3 plays on channel index 2.
      if (!where || where->group < 1 || where->group > static_cast<int>(kPartCount)) continue;
      if (parts_.size() >= kMaxPartStates) {
        out_.parts_dropped = true;
        break;
      }
      // The reference is good for this pass only, since adding the next part may move the vector's
      // storage.
      PartPlayState& p = parts_.emplace_back();
      p.entry = entry;
      p.section = EntrySection(doc_, entry);
      p.stream_position = p.part_stream_start = p.section.begin;
      p.order = PlaybackOrderState(p.section.begin);
      p.section_type = type;
      p.group = static_cast<uint8_t>(where->group);
      p.row = static_cast<uint8_t>(where->row);
      p.column = static_cast<uint8_t>(where->column);
      p.base_velocity = ctx_.tables.base_velocity;
      p.gate = sh.Gate(where->group);
      p.channel = IsPercussionType(type) ? kPercussionChannel : static_cast<uint8_t>(where->group - 1);
      // One staff per group carries the group's channel events; attached to each staff, they would
      // be played several times.
      if (p.row == 1 && p.column == 0) {
        Attach(p.channel_events, doc_, DirEntryAddress(where->group, 0, 0), SEC_CHANNEL_EVENTS, TimedKind::kChannel);
        const StreamView s = p.Stream(doc_.Image());
        // The system-exclusive and tempo streams belong to the whole song, so a single part
        // carries them: the first such staff whose score does not begin with its end event. They
        // then follow the jumps of that part.
        if (!streams_attached && s.At(s.begin()) != EV_END) {
          Attach(p.sysex, doc_, EntryAtIndex(kHeadSysexStream), SEC_SYSEX_STREAM, TimedKind::kSysEx);
          Attach(p.tempo, doc_, EntryAtIndex(kHeadTempoStream), SEC_TEMPO_STREAM, TimedKind::kTempo);
          streams_attached = true;
        }
      }
    }
    out_.part_count = static_cast<uint32_t>(parts_.size());
  }

  bool Finished(const PartPlayState& p) const {
    if (!p.active) return true;
    const StreamView s = p.Stream(doc_.Image());
    // Channel events keep a part going after its score has ended. The system-exclusive and tempo
    // streams do not, so their records after the end of all parts are left out.
    return s.At(p.stream_position) == EV_END && (!p.channel_events.attached || p.channel_events.ended);
  }

  bool AllFinished() const {
    return std::all_of(parts_.begin(), parts_.end(), [this](const PartPlayState& p) { return Finished(p); });
  }

  // The next tick at which anything is due: the ticks in between change nothing.
  uint32_t NextTick(uint32_t tick) const {
    uint64_t next = UINT64_MAX;
    for (const PartPlayState& p : parts_) {
      const StreamView s = p.Stream(doc_.Image());
      if (p.active && s.At(p.stream_position) != EV_END) next = std::min<uint64_t>(next, p.next_event_tick);
      for (const AttachedStream* a : {&p.channel_events, &p.sysex, &p.tempo})
        if (a->attached && !a->ended) next = std::min<uint64_t>(next, a->next_tick);
    }
    // The lower bound makes the loop advance even if something is overdue: at tick 100 a next tick
    // of 96 gives 101. With nothing due, the result is kMaxBuildTick + 1, which makes RunLoop
    // stop.
    return static_cast<uint32_t>(std::clamp<uint64_t>(next, uint64_t{tick} + 1, uint64_t{kMaxBuildTick} + 1));
  }

  void RunLoop() {
    uint32_t tick = 0;
    while (!AllFinished()) {
      // All parts get the new tick before the first one steps, so handlers never find a part state
      // still at the previous tick.
      for (PartPlayState& p : parts_) p.current_tick = tick;
      for (PartPlayState& p : parts_) StepPart(p);
      // AllFinished is tested again because a score that has just ended may have nothing due;
      // NextTick would then return a tick beyond the limit and a complete result would be flagged
      // as cut.
      if (cut_ || out_.notes.Overflowed() || AllFinished()) break;
      tick = NextTick(tick);
      if (tick > kMaxBuildTick) {
        cut_ = true;
        break;
      }
    }
    out_.walk_cut = cut_;
  }

  void StepPart(PartPlayState& p) {
    // A handler sets this again when it jumps; the three StepAttached calls below read it in the
    // same tick.
    p.resync = false;
    const StreamView s = p.Stream(doc_.Image());
    while (p.active && s.At(p.stream_position) != EV_END && p.next_event_tick == p.current_tick) {
      // The count runs over all parts and ticks, so it also stops a walk whose events never move
      // the time on.
      if (++events_ > kMaxBuildEvents) {
        cut_ = true;
        break;
      }
      const Pos at = p.stream_position;
      DispatchPerformanceEvent(ctx_, p, s, at);
      // After a jump the position already names the next event to play. Skipping as well would
      // lose the first event at the landing place.
      if (ctx_.position_moved) ctx_.position_moved = false;
      else p.stream_position = SkipEvent(s, p.stream_position);
      if (p.next_event_tick > kMaxBuildTick) {
        cut_ = true;
        break;
      }
    }
    // The score goes first because its jumps decide where the streams continue. The notes of this
    // tick are therefore already listed, and InsertChannelEvent has to place controllers in front
    // of them.
    StepAttached(p, p.channel_events, TimedKind::kChannel);
    StepAttached(p, p.sysex, TimedKind::kSysEx);
    StepAttached(p, p.tempo, TimedKind::kTempo);
  }

  // After a jump: the record at the linear time of the landing place, shifted by the jump.
  void Resync(const PartPlayState& p, AttachedStream& a, TimedKind kind) {
    const StreamView score = p.Stream(doc_.Image());
    // Written time from the start of the part to the landing place, repeats not counted. A tuplet
    // adds its time once, at its end event.
    uint64_t linear = 0;
    for (Pos q = p.part_stream_start; q < p.resync_position && score.At(q) != EV_END; q = SkipEvent(score, q))
      if (score.At(q) == EV_STEP || score.At(q) == EV_TUPLET_END) linear += static_cast<uint64_t>(ColumnEndTicks(score, q));
    const StreamView s(doc_, a.section);
    uint64_t sum = 0;
    Pos q = a.section.begin;
    for (;;) {
      const auto rec = ReadRecord(s, q, kind);
      if (!rec) {
        a.ended = true;
        a.position = q;
        return;
      }
      sum += rec->delta;
      // Finds the first record at or after the landing time. If that time is 960, the record lies
      // at 1000 and the current tick is 2880, the record is due at 2920. A record exactly at the
      // landing time is due at once.
      if (rec->end_of_track || sum >= linear) {
        a.position = q;
        a.ended = rec->end_of_track;
        a.next_tick = static_cast<uint32_t>(std::min<uint64_t>(p.current_tick + (sum >= linear ? sum - linear : 0), kMaxBuildTick + 1ull));
        return;
      }
      q = rec->next;
    }
  }

  void StepAttached(PartPlayState& p, AttachedStream& a, TimedKind kind) {
    if (!a.attached) return;
    if (p.resync) Resync(p, a, kind);
    const StreamView s(doc_, a.section);
    // Loops because records with delta 0 share a tick.
    while (!a.ended && a.next_tick == p.current_tick) {
      const auto rec = ReadRecord(s, a.position, kind);
      if (!rec || rec->end_of_track) {
        a.ended = true;
        return;
      }
      Take(p, s, *rec, kind, a.next_tick);
      a.position = rec->next;
      // Looking one record ahead marks the stream as ended right after its last real record, so
      // the delta of the end mark does not prolong the performance.
      const auto next = ReadRecord(s, a.position, kind);
      if (!next || next->end_of_track) {
        a.ended = true;
        return;
      }
      // Added in 64 bits and capped one above the limit, so a huge delta cannot wrap round to an
      // early tick.
      a.next_tick = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{a.next_tick} + next->delta, kMaxBuildTick + 1ull));
    }
  }

  void Take(PartPlayState& p, const StreamView& s, const TimedRecord& rec, TimedKind kind, uint32_t tick) {
    const uint8_t status = s.At(rec.event);
    switch (kind) {
      case TimedKind::kChannel: {
        if (status < 0x80 || status >= 0xF0) return;
        // Program change (0xC0) and channel pressure (0xD0) have a single data byte; the second is
        // stored as 0.
        const bool one_data = status >= 0xC0 && status < 0xE0;
        const uint8_t d1 = s.At(uint64_t{rec.event} + 1), d2 = one_data ? 0 : s.At(uint64_t{rec.event} + 2);
        if (d1 >= 0x80 || d2 >= 0x80) return;
        // The channel in the stream is replaced by the part's: 0xB3 in a part on channel 0 becomes
        // 0xB0.
        out_.notes.InsertChannelEvent(tick, static_cast<uint8_t>((status & 0xF0) | p.channel), d1, d2);
        return;
      }
      case TimedKind::kSysEx: {
        if (status != 0xF0) return;
        Pos q = rec.event + 1;
        uint32_t length = s.At(q++);
        // Bit 7 announces a second length byte: 0x81 0x05 means 1 * 128 + 5 = 133.
        if (length & 0x80) length = (length & 0x7F) << 7 | s.At(q++);
        // A length that runs past the record is cut at the start of the next one.
        const Pos end = std::min<uint64_t>(uint64_t{q} + length, rec.next);
        if (end < q) return;
        const auto bytes = s.bytes().subspan(q, end - q);
        // Refused messages do not move the tick that Run later gives to the end record.
        if (out_.sysex.Append(tick, bytes)) ctx_.last_sysex_tick = tick;
        return;
      }
      case TimedKind::kTempo:
        // The data byte counts in sixteenths of the factor unit: 64 gives 1024, the base tempo,
        // and 127 gives 2032.
        if (status == 0xC0 && s.At(uint64_t{rec.event} + 1) < 0x80)
          ctx_.AppendTempoEntry(p, uint32_t{s.At(uint64_t{rec.event} + 1)} * 16);
        return;
    }
  }

  const Document& doc_;
  Performance& out_;
  std::vector<PartPlayState> parts_;
  // Must stay below parts_, which its initializer uses: members are constructed in the order of
  // declaration.
  PerfContext ctx_;
  uint64_t events_ = 0;
  bool cut_ = false;
};

}  // namespace

PerfTables LoadPerfTables(const Document& doc) {
  PerfTables t;
  const auto base = GetBaseVelocity(doc);
  // Each table falls back on its own, so a document may mix its own blocks with defaults.
  t.base_velocity = base ? doc.U8(base->data) : kDefaultBaseVelocity;
  if (const auto v = GetDynamicsVelocityTable(doc)) {
    for (uint32_t i = 0; i < v->size; ++i) t.dyn_velocity.push_back(doc.U8(uint64_t{v->data} + i));
  } else {
    t.dyn_velocity.assign(std::begin(kDefaultDynVelocity), std::end(kDefaultDynVelocity));
  }
  t.dyn_scale_1 = U32Table(doc, GetDynamicsScaleTable1(doc), kDefaultDynScale);
  t.dyn_scale_2 = U32Table(doc, GetDynamicsScaleTable2(doc), kDefaultDynScale);
  t.artic_gate = U32Table(doc, GetArticulationGateTable(doc), kDefaultArticGate);
  t.mark_tempo = U32Table(doc, GetMarkTempoTable(doc), kDefaultMarkTempo);
  t.marks_leave_playback = SongHeader(doc).MarksLeavePlayback();
  // Parts count from 1 and strings from 4, the arrays from 0: the 5-string table of part 3 is
  // fret_tables[2][1].
  for (int part = 1; part <= 16; ++part) {
    t.drum_maps[static_cast<size_t>(part - 1)] = GetDrumMap(doc, part);
    for (int strings = 4; strings <= 6; ++strings)
      t.fret_tables[static_cast<size_t>(part - 1)][static_cast<size_t>(strings - 4)] = GetFretTable(doc, strings, part);
  }
  return t;
}

void PerfContext::InsertNoteEntry(const PartPlayState& part, uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
  // A delay takes precedence over an advance. An advance stops at tick 0: 10 ticks ahead of tick 4
  // gives 0, not a wrapped value.
  if (part.delay_ticks != 0) tick += part.delay_ticks;
  else if (part.advance_ticks != 0) tick = part.advance_ticks >= tick ? 0 : tick - part.advance_ticks;
  out.notes.Insert(tick, status, data1 & 0x7F, data2 & 0x7F);
}

void PerfContext::AppendTempoEntry(const PartPlayState& part, uint32_t factor) {
  if (recording_active) return;
  // The cap at 0xFFFE keeps a real entry from carrying the end entry's factor 0xFFFF. The tick is
  // the part's current one, without its delay or advance.
  out.tempo.Append(part.current_tick, static_cast<uint16_t>(std::min<uint32_t>(factor, 0xFFFE)));
}

void BuildPerformance(const Document& doc, Performance& out, const BuildOptions& options) {
  Builder(doc, out, options).Run();
}

}  // namespace melodar::playback
