/*
 * Decides where playback goes after a bar line, a navigation mark or a repeat control. The three
 * Order functions read the event at a position, update the PlaybackOrderState and return an
 * OrderOutcome; the caller then steps over the event at the returned position unless
 * HandlesLandingEvent says to run it. WalkPlaybackOrder does this silently for one staff while
 * adding up step ticks, and the two lookup functions at the end stop it at an event or at a tick.
 * One state must be carried through the whole walk, because its flags and counters are what end
 * the repeats.
 */
#include "playback/rules/playback_order.h"

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_ticks.h"

namespace melodar::playback {

using namespace melodar::doc;

namespace {

// Bracket values below this open an ending; this value and those above it close one.
constexpr uint16_t kBracketEnd = 0x4000;

OrderOutcome Stay(Pos p) { return {p, false, false}; }
OrderOutcome JumpTo(Pos from, Pos to) { return {to, to != from, false}; }

// A new repeat counts from pass 1 and is armed for one jump.
void Start(PlaybackOrderState& st, Pos p) {
  st.repeat_start = p;
  st.repeat_state = 1;
  st.pass = 1;
}

// Repeat end: whether it jumped.
bool End(PlaybackOrderState& st) {
  // State 1 jumps at most once: it drops to 0, so the second arrival at the same bar line plays
  // on. State 2, set by a volta, jumps and re-arms with the next pass number, which the brackets
  // then use to pick an ending. The pass saturates at 255 rather than wrapping to 0.
  if (st.repeat_state == 0) return false;
  if (st.repeat_state == 1) {
    const bool jump = OrderConditionHolds(st, st.repeat_condition);
    st.repeat_state = 0;
    st.repeat_condition = 0;
    return jump;
  }
  st.repeat_state = 1;
  if (st.pass < 0xFF) ++st.pass;
  return true;
}

Pos StreamEnd(const StreamView& s, Pos p) {
  while (s.At(p) != EV_END) p = SkipEvent(s, p);
  return p;
}

// The next navigation mark of one of the kinds, or EV_END.
Pos SkipToMark(const StreamView& s, Pos p, uint8_t kind_a, uint8_t kind_b) {
  for (Pos q = SkipEvent(s, p); s.At(q) != EV_END; q = SkipEvent(s, q)) {
    if (s.At(q) != EV_NAV_MARK) continue;
    const uint8_t k = EventByte(s, q, 1, 0xFF);
    if (k == kind_a || k == kind_b) return q;
  }
  return StreamEnd(s, p);
}

// Marking the set as done first makes later to-coda marks of that set pass by. Without a matching
// coda, playback goes to the end of the stream.
OrderOutcome SkipToCoda(const StreamView& s, Pos p, PlaybackOrderState& st, int set, uint8_t kind_a, uint8_t kind_b) {
  st.al_coda[static_cast<size_t>(set)] = 2;
  return JumpTo(p, SkipToMark(s, p, kind_a, kind_b));
}

// Repeats are armed afresh, so they are taken again after the D.C. unless a condition tied to
// dc_done prevents it.
void RestartFromPartStart(PlaybackOrderState& st) {
  st.dc_done = true;
  Start(st, st.part_start);
}

uint16_t BracketValue(const StreamView& s, Pos p) {
  return static_cast<uint16_t>(EventByte(s, p, 2) | EventByte(s, p, 3) << 8);
}
// The shift of 7, unlike BracketValue's 8, packs the passes into adjacent bits: byte 3 = 1 with
// byte 2 = 0 is bit 7, pass 8.
uint16_t BracketMask(const StreamView& s, Pos p) {
  return static_cast<uint16_t>(EventByte(s, p, 2) | EventByte(s, p, 3) << 7);
}
bool IsBracket(const StreamView& s, Pos p) { return s.At(p) == EV_REPEAT_CONTROL && EventByte(s, p, 1, 0xFF) == 0; }

OrderOutcome Volta(const StreamView& s, Pos p, PlaybackOrderState& st) {
  const uint16_t value = BracketValue(s, p);
  if (value >= kBracketEnd) {
    // On the bracket's last pass, a closing event with a nonzero byte 2 disarms the repeat, so
    // that a repeat end after it no longer jumps.
    if (EventByte(s, p, 2) != 0 && st.last_pass) st.repeat_state = 0;
    return Stay(p);
  }
  if (OrderConditionHolds(st, st.repeat_condition)) {
    st.repeat_state = 2;
    // Passes beyond 14 have no bit and match no bracket, which sends playback to the end of the
    // stream.
    const uint32_t b = st.pass >= 1 && st.pass <= 14 ? 1u << (st.pass - 1) : 0;
    // The search begins at this bracket, so an ending that covers the pass is simply entered.
    for (Pos q = p; s.At(q) != EV_END; q = SkipEvent(s, q)) {
      if (!IsBracket(s, q) || BracketValue(s, q) >= kBracketEnd) continue;
      const uint32_t m = BracketMask(s, q);
      if (b != 0 && (m & b)) {
        // True when the mask holds no pass above the current one. Passes 1 and 3 give mask 5: on
        // pass 1, 4 < 1 fails; on pass 3, 1 < 4 holds.
        st.last_pass = m - b < b;
        return JumpTo(p, q);
      }
    }
    st.last_pass = false;
    return JumpTo(p, StreamEnd(s, p));
  }
  // The pass after a D.C. or D.S.: the last ending of the brackets that follow.
  st.repeat_condition = 0;
  Pos best = p;
  uint16_t best_value = value;
  for (Pos q = SkipEvent(s, p); s.At(q) != EV_END; q = SkipEvent(s, q)) {
    if (!IsBracket(s, q)) continue;
    const uint16_t v = BracketValue(s, q);
    if (v >= kBracketEnd) {
      // Only a closing event with a nonzero byte 2 ends the group; a plain one just separates two
      // endings. With values 1 and 2 before it, the ending with 2 is chosen.
      if (v != kBracketEnd) return JumpTo(p, best);
      continue;
    }
    if (v > best_value) {
      best = q;
      best_value = v;
    }
  }
  return JumpTo(p, StreamEnd(s, p));
}

}  // namespace

// The odd conditions and 10 stop holding once their jump has been made. A repeat end under
// condition 1 therefore repeats before the D.C. and is played straight through after it.
bool OrderConditionHolds(const PlaybackOrderState& st, uint8_t c) {
  switch (c) {
    case 0: case 2: case 4: case 6: case 8: return true;
    case 1: return !st.dc_done;
    case 3: return !st.ds_done;
    case 5: case 9: return !st.segno2_done;
    case 7: case 10: return !st.segno3_done;
    case 11: return !st.segno2_done && !st.segno3_done;
    default: return false;
  }
}

bool HandlesLandingEvent(const StreamView& s, const PlaybackOrderState& st, const OrderOutcome& out) {
  // Other landing events must be stepped over: running a repeat start again would re-arm the
  // repeat and reset its pass, and the loop would never end.
  if (!out.jumped || out.position != st.part_start) return false;
  const uint8_t code = s.At(out.position);
  return code != EV_BAR_LINE && code != EV_REPEAT_CONTROL && code != EV_END;
}

OrderOutcome OrderBarLine(const StreamView& s, Pos p, PlaybackOrderState& st) {
  const uint8_t b1 = EventByte(s, p, 1);
  enum { kNone, kStart, kEnd, kEndStart } kind = kNone;
  // The narrower mask has to be tested first: 0x6C, a start, would read as 0x68, an end-start,
  // under 0xF8.
  switch (b1 & 0xFC) {
    case 0x6C: kind = kStart; break;
    case 0x70: kind = kEnd; break;
    case 0x74: kind = kEndStart; break;
    default:
      switch (b1 & 0xF8) {
        case 0x58: kind = kStart; break;
        case 0x60: kind = kEnd; break;
        case 0x68: kind = kEndStart; break;
        default: break;
      }
  }
  switch (kind) {
    case kStart: Start(st, p); break;
    case kEnd:
      if (End(st)) return JumpTo(p, st.repeat_start);
      break;
    case kEndStart:
      // On the first arrival the armed repeat jumps back; on the second its state is 0, and the
      // same bar line opens the next repeat.
      if (st.repeat_state == 0) {
        Start(st, p);
      } else {
        const Pos target = st.repeat_start;
        if (End(st)) return JumpTo(p, target);
        Start(st, p);
      }
      break;
    case kNone: break;
  }
  return Stay(p);
}

OrderOutcome OrderNavMark(const StreamView& s, Pos p, PlaybackOrderState& st) {
  const uint8_t kind = EventByte(s, p, 1, 0xFF);
  auto segno = [&](int i) {
    st.segno_seen[static_cast<size_t>(i)] = true;
    st.segno_position[static_cast<size_t>(i)] = p;
  };
  auto to_segno = [&](int i) { return JumpTo(p, st.segno_position[static_cast<size_t>(i)]); };
  switch (kind) {
    case 0x01: segno(0); break;
    case 0x04: segno(1); break;
    case 0x07: segno(2); break;
    case 0x0A: segno(1); segno(2); break;
    case 0x02:
      // To-coda marks act only after a jump has armed their set; on the first time through they
      // are passed.
      if (st.al_coda[0] == 1) return SkipToCoda(s, p, st, 0, 0x03, 0x03);
      break;
    case 0x05:
      if (st.al_coda[1] == 1) return SkipToCoda(s, p, st, 1, 0x06, 0x0C);
      break;
    case 0x08:
      if (st.al_coda[2] == 1) return SkipToCoda(s, p, st, 2, 0x09, 0x0C);
      break;
    case 0x0B:
      if (st.al_coda[1] == 1) return SkipToCoda(s, p, st, 1, 0x06, 0x0C);
      if (st.al_coda[2] == 1) return SkipToCoda(s, p, st, 2, 0x09, 0x0C);
      break;
    case 0x20:
    case 0x21:
      // The done flag lets the D.C. happen once; when the mark comes round again, playback
      // continues past it.
      if (st.dc_done) break;
      if (kind == 0x20) st.fine_armed = true;
      else st.al_coda[0] = 1;
      RestartFromPartStart(st);
      return JumpTo(p, st.part_start);
    case 0x22:
    case 0x23:
      // Without a segno passed earlier there is nowhere to go, so the mark is ignored and its flag
      // stays unset.
      if (st.ds_done || !st.segno_seen[0]) break;
      st.ds_done = true;
      if (kind == 0x22) st.fine_armed = true;
      else st.al_coda[0] = 1;
      return to_segno(0);
    case 0x24:
    case 0x28:
      if (st.segno2_done) break;
      if (st.segno_seen[1]) {
        st.segno2_done = true;
        return to_segno(1);
      }
      if (!st.segno3_done && st.segno_seen[2]) {
        st.segno3_done = true;
        if (kind == 0x28) st.fine_armed = true;
        return to_segno(2);
      }
      break;
    case 0x25:
      if (st.segno2_done || !st.segno_seen[1]) break;
      st.segno2_done = true;
      st.al_coda[1] = 1;
      return to_segno(1);
    case 0x26:
    case 0x27:
      if (st.segno3_done || !st.segno_seen[2]) break;
      st.segno3_done = true;
      if (kind == 0x26) st.fine_armed = true;
      else st.al_coda[2] = 1;
      return to_segno(2);
    case 0x29:
      // Uses the second segno while its jump is still open, and the third after that.
      if (!st.segno2_done) {
        st.segno2_done = true;
        st.al_coda[1] = 1;
        if (st.segno_seen[1]) return to_segno(1);
      } else if (!st.segno3_done) {
        st.segno3_done = true;
        st.al_coda[2] = 1;
        if (st.segno_seen[2]) return to_segno(2);
      }
      break;
    default:
      // A Fine met before any jump has armed it does not stop the part.
      if (kind >= 0x10 && kind <= 0x1F && st.fine_armed) return {p, false, true};
      break;
  }
  return Stay(p);
}

OrderOutcome OrderRepeatControl(const StreamView& s, Pos p, PlaybackOrderState& st, bool ignore_volta) {
  const uint8_t kind = EventByte(s, p, 1, 0xFF);
  const uint8_t b2 = EventByte(s, p, 2);
  switch (kind) {
    case 0:
      if (ignore_volta) break;
      return Volta(s, p, st);
    case 1:
      if (b2 <= 2) {
        st.loop_start = p;
        // The count is of jumps still to make: byte 2 = 1 stores 2, so the passage sounds three
        // times. The jump back lands on this event but steps over it, which keeps the count from
        // being refilled.
        st.loop_count = static_cast<uint8_t>(b2 + 1);
      } else if (b2 == 3 && st.loop_count != 0) {
        const bool holds = OrderConditionHolds(st, st.loop_condition);
        st.loop_condition = 0;
        if (holds) {
          --st.loop_count;
          return JumpTo(p, st.loop_start);
        }
        st.loop_count = 0;
      } else if (b2 == 3) {
        // An end without a running loop still uses up the condition, so it can't affect a later
        // loop.
        st.loop_condition = 0;
      }
      break;
    case 2: st.repeat_condition = b2; break;
    case 3: st.loop_condition = b2; break;
    default: break;
  }
  return Stay(p);
}

namespace {

// The walker: one part's stream in playback order, counting ticks. `visit` sees each event with
// the tick counter before it is handled and says whether to go on.
template <typename Visit>
uint64_t WalkPlaybackOrder(const StreamView& s, Visit visit) {
  PlaybackOrderState st(s.begin());
  uint64_t ticks = 0;
  Pos p = s.begin();
  for (uint64_t n = 0; n < kMaxWalkEvents; ++n) {
    // The visitor runs before the event's own ticks are added, so a step is seen with the tick at
    // which its column starts.
    if (!visit(p, ticks)) break;
    const uint8_t code = s.At(p);
    if (code == EV_END) break;
    OrderOutcome out{p};
    switch (code) {
      case EV_BAR_LINE: out = OrderBarLine(s, p, st); break;
      case EV_NAV_MARK: out = OrderNavMark(s, p, st); break;
      case EV_REPEAT_CONTROL: out = OrderRepeatControl(s, p, st, false); break;
      case EV_STEP:
      case EV_TUPLET_STEP: ticks += static_cast<uint64_t>(GetStepTicks(s, p)); break;
      default: break;
    }
    if (out.stop) break;
    p = HandlesLandingEvent(s, st, out) ? out.position : SkipEvent(s, out.position);
  }
  return ticks;
}

}  // namespace

uint32_t PlaybackTickOfEvent(const Document& doc, Pos entry, Pos event) {
  const uint16_t cls = EntryType(doc, entry) & kTypeClassMask;
  if (cls != SEC_STAFF && cls != SEC_TAB_STAFF) return 0;
  const StreamView s = EntryStream(doc, entry);
  // Stops at the first position at or beyond the event. An event that a forward jump leaps over
  // gets the tick at which playback passes it.
  const uint64_t ticks = WalkPlaybackOrder(s, [&](Pos p, uint64_t) { return s.At(p) != EV_END && p < event; });
  return static_cast<uint32_t>(ticks);
}

EventAtTick FindEventAtTick(const Document& doc, Pos entry, uint32_t tick) {
  const uint16_t cls = EntryType(doc, entry) & kTypeClassMask;
  const StreamView s = EntryStream(doc, entry);
  if (cls != SEC_STAFF && cls != SEC_TAB_STAFF) return {s.begin(), 0};
  EventAtTick last{s.begin(), 0};
  WalkPlaybackOrder(s, [&](Pos p, uint64_t ticks) {
    // With columns of 96 ticks, tick 100 stops at the first event counted at 192 and keeps the
    // last one counted at 96. A tick beyond the end keeps the final event.
    if (ticks > tick) return false;
    last = {p, static_cast<uint32_t>(ticks)};
    return s.At(p) != EV_END;
  });
  // Back to the start of the remembered event's column.
  Pos start = s.begin();
  for (Pos q = s.begin(); q < last.position && s.At(q) != EV_END;) {
    const ColumnEventStep step = StepOverColumnEvent(s, q);
    // Guards against a step that makes no progress.
    if (step.pos <= q) break;
    if (step.column_ended && step.pos <= last.position) start = step.pos;
    q = step.pos;
  }
  last.position = start;
  return last;
}

}  // namespace melodar::playback
