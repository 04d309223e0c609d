// Playback order: repeat bar lines, volta brackets, loop points and navigation marks (segno,
// to-coda, coda, D.C., D.S., Fine). The same rules serve the performance builder, one state per
// part, and the silent walker that maps events to ticks and ticks to events.
#pragma once

#include <array>
#include <cstdint>

#include "core/doc/document.h"
#include "core/doc/section.h"

namespace melodar::playback {

using doc::Pos;

struct PlaybackOrderState {
  Pos part_start = 0;
  bool dc_done = false;
  bool ds_done = false;      // segno 1
  bool segno2_done = false;
  bool segno3_done = false;
  bool fine_armed = false;
  std::array<bool, 3> segno_seen{};
  std::array<Pos, 3> segno_position{};
  std::array<uint8_t, 3> al_coda{};  // 0 off, 1 armed, 2 done
  uint8_t loop_count = 0;
  Pos loop_start = 0;
  uint8_t repeat_state = 1;  // 0 none, 1 the next repeat end jumps once, 2 a volta was entered
  Pos repeat_start = 0;
  uint8_t pass = 1;
  bool last_pass = false;
  uint8_t repeat_condition = 0;
  uint8_t loop_condition = 0;

  explicit PlaybackOrderState(Pos start = 0) : part_start(start), loop_start(start), repeat_start(start) {}
};

// Conditions 0-11 of repeat ends and loop jumps; others never hold.
bool OrderConditionHolds(const PlaybackOrderState& st, uint8_t condition);

// What an order event did: continue at `position` (the event there is stepped over next).
struct OrderOutcome {
  Pos position = 0;
  bool jumped = false;  // the position moved away from the event
  bool stop = false;    // an armed Fine: the part stops
};

// Whether execution continues at the landing event itself rather than after it: a jump back to
// the beginning of the staff runs its first event again (its clef, or a note), except a bar line
// or a repeat control there, which set the jump targets and counters themselves.
bool HandlesLandingEvent(const doc::StreamView& s, const PlaybackOrderState& st, const OrderOutcome& out);

OrderOutcome OrderBarLine(const doc::StreamView& s, Pos p, PlaybackOrderState& st);
OrderOutcome OrderNavMark(const doc::StreamView& s, Pos p, PlaybackOrderState& st);
// `ignore_volta`: a repeat-sign replay is running, so volta brackets are passed over.
OrderOutcome OrderRepeatControl(const doc::StreamView& s, Pos p, PlaybackOrderState& st, bool ignore_volta);

// The tick at which playback reaches the event at `event` of the staff of `entry` (its first
// pass). 0 for entries that are not staves.
uint32_t PlaybackTickOfEvent(const doc::Document& doc, Pos entry, Pos event);

struct EventAtTick {
  Pos position = 0;  // the first event of the column playing at the tick
  uint32_t tick = 0;
  bool operator==(const EventAtTick&) const = default;
};
EventAtTick FindEventAtTick(const doc::Document& doc, Pos entry, uint32_t tick);

// Upper bound of events one walk handles: jumps are bounded by their done flags and pass
// counters, this only guards against a structure nobody thought of.
inline constexpr uint64_t kMaxWalkEvents = 50'000'000;

}  // namespace melodar::playback
