// The playback follow over buffers the player built: walked ticks to score ticks, the event at
// the cursor, and what the performance screen is told.
#include <gtest/gtest.h>

#include "core/doc/directory.h"
#include "platform/midi/stream_event.h"
#include "playback/follow.h"
#include "playback/performance_builder.h"
#include "playback/stream_player.h"
#include "tests/support/doc_builder.h"

namespace melodar::testing {
namespace {

using namespace melodar::playback;

TEST(Follow, TrackFollowEventRecordsWhatTheScreenShows) {
  FollowChannelState s;
  TrackFollowEvent(s, 0x40643C93);  // note-on ch 4 key 60 velocity 100
  TrackFollowEvent(s, 0x40003C93);  // velocity 0 is a note-off: kept
  TrackFollowEvent(s, 0x400007C2);  // program 7 on ch 3
  TrackFollowEvent(s, 0x402000B1);  // CC0 = 32
  TrackFollowEvent(s, 0x401120B1);  // CC32 = 17
  TrackFollowEvent(s, 0x405507B5);  // volume
  TrackFollowEvent(s, 0x40300AB5);  // pan
  TrackFollowEvent(s, 0x007F07B6);  // no callback flag: ignored
  TrackFollowEvent(s, 0x40305BB6);  // reverb send: not shown
  TrackFollowEvent(s, 0x41000000 | 250000);
  EXPECT_EQ(s.velocity[3], 100);
  EXPECT_EQ(s.program[2], 7);
  EXPECT_EQ(s.bank_msb[1], 32);
  EXPECT_EQ(s.bank_lsb[1], 17);
  EXPECT_EQ(s.volume[5], 0x55);
  EXPECT_EQ(s.pan[5], 0x30);
  EXPECT_EQ(s.volume[6], kNotSeen);
  EXPECT_EQ(s.follow_bpm, 240u);
  TrackFollowEvent(s, 0x41000000);  // a zero tempo changes nothing
  EXPECT_EQ(s.follow_bpm, 240u);
}

TEST(Follow, NextStreamEventStepsOverLongEventsAndStopsAtTheEnd) {
  std::vector<uint8_t> b;
  platform::StreamBufferWriter w(b);
  w.Short(0, 0x90);
  w.Long(0, std::vector<uint8_t>{0xF0, 1, 2, 3, 0xF7});
  w.Tempo(0, 500000);
  EXPECT_EQ(NextStreamEvent(b, 0), 12u);
  EXPECT_EQ(NextStreamEvent(b, 12), 32u);
  EXPECT_EQ(NextStreamEvent(b, 32), 44u);
  EXPECT_EQ(NextStreamEvent(b, 40), 44u);  // a head cut short ends at the buffer's end
}

struct FollowRig {
  doc::Document doc;
  Performance perf;
  NoteBookkeeping notes;
  StreamBuild build;
  FollowRig(const DocBuilder& b, ActivePlayRange range) {
    b.BuildInto(doc);
    BuildPerformance(doc, perf);
    build = BuildStreamBuffers({doc, perf, range, 0, {}, true}, notes);
  }
  // The event whose word is `word` after the replay at tick 0.
  StreamEventRef Find(uint32_t word) const {
    const auto events = platform::ParseStreamBuffer(build.set.buffers[0].events);
    uint64_t tick = 0;
    for (const auto& e : *events) {
      tick += e.delta;
      if (tick > 0 && e.word == word) return {0, e.offset};
    }
    ADD_FAILURE() << "no event " << std::hex << word;
    return {};
  }
  StreamEventRef Before(StreamEventRef r) const {
    const auto events = platform::ParseStreamBuffer(build.set.buffers[0].events);
    StreamEventRef prev{};
    for (const auto& e : *events) {
      if (e.offset == r.offset) return prev;
      prev = {0, e.offset};
    }
    return prev;
  }
};

DocBuilder TwoNotes() {
  const Bytes events = TimedStreamBuilder().Event(96, {0xC0, 9}).bytes();
  return DocBuilder().Staff(1, StreamBuilder().N(0x3A, 32).N(0x3B, 32).End()).ChannelEvents(3, events)
      .Staff(3, StreamBuilder().R(32).N(0x3A, 32).End());
}

TEST(Follow, ProgramChangeShowsAfterItSounded) {
  FollowRig r(TwoNotes(), {});
  PlaybackFollow f;
  f.StartPlaybackFollow();
  EXPECT_TRUE(f.display());
  const StreamEventRef change = r.Find(0x400009C2);
  f.AdvanceFollowWalk(r.build.set, r.Before(change));
  EXPECT_NE(f.state().program[2], 9);
  f.AdvanceFollowWalk(r.build.set, change);
  EXPECT_EQ(f.state().program[2], 9);
  f.StopPlaybackFollow();
  EXPECT_FALSE(f.display());
}

TEST(Follow, CursorStaysOnTheStartUntilTheMusicPlaysAndThenMoves) {
  FollowRig r(TwoNotes(), {});
  const doc::Pos entry = doc::GetPartEntry(1);
  PlaybackFollow f;
  f.StartPlaybackFollow();
  const EventAtTick first = FindEventAtTick(r.doc, entry, 0);
  FollowTickResult t = f.PlaybackFollowTick(r.build.set, {0, 0}, {}, r.doc, entry, first.position);
  EXPECT_EQ(t.score_tick, 0u);
  EXPECT_FALSE(t.moved);
  t = f.PlaybackFollowTick(r.build.set, r.Find(0x40403E90), {}, r.doc, entry, first.position);
  EXPECT_EQ(t.score_tick, 96u);
  EXPECT_TRUE(t.moved);
  EXPECT_EQ(t.event, FindEventAtTick(r.doc, entry, 96));
  // A walk never goes back, and walking past the last buffer ends.
  const uint64_t walked = f.AdvanceFollowWalk(r.build.set, {99, 0});
  EXPECT_EQ(f.AdvanceFollowWalk(r.build.set, {0, 0}), walked);
}

TEST(Follow, PreRollHoldsTheCursorUntilItHasPassed) {
  FollowRig r(TwoNotes(), {384, 0, kPlayToEnd});
  PlaybackFollow f;
  f.StartPlaybackFollow();
  const StreamEventRef first_note = r.Find(0x40403C90);
  f.AdvanceFollowWalk(r.build.set, r.Before(first_note));
  EXPECT_EQ(f.ScoreTick({384, 0, kPlayToEnd}), 0u);
  EXPECT_EQ(f.AdvanceFollowWalk(r.build.set, first_note), 384u + 96u);
  EXPECT_EQ(f.ScoreTick({384, 0, kPlayToEnd}), 0u);
  f.AdvanceFollowWalk(r.build.set, r.Find(0x40403E90));
  EXPECT_EQ(f.ScoreTick({384, 0, kPlayToEnd}), 96u);
}

}  // namespace
}  // namespace melodar::testing
