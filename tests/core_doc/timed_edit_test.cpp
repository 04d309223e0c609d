/*
 * Checks edits of streams in which each event carries a delta, the ticks since the event before
 * it, and an end of track closes the stream. Inserting or deleting one event has to split or merge
 * deltas so that the other events keep their times, while removing or inserting a span of time
 * shifts what follows. The tests compare the bytes of the section, and walk the records to turn
 * deltas back into absolute ticks. Many also check the undo history, because an edit that is
 * refused or has nothing to do must leave no step in it.
 */
#include "core/doc/timed_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/timed_range.h"
#include "core/doc/validate.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::TimedStreamBuilder;

constexpr UndoCursor kAt{};
// Three kinds of timed stream are used: two found by their index at the head of the directory, and
// the channel events of part 1.
const Pos kSysex = EntryAtIndex(kHeadSysexStream);
const Pos kTempo = EntryAtIndex(kHeadTempoStream);
const Pos kChannel1 = DirEntryAddress(1, 0, 0);

Bytes SectionBytes(const Document& doc, Pos entry) {
  const Section s = EntrySection(doc, entry);
  return Bytes(doc.Image().begin() + s.begin, doc.Image().begin() + s.end);
}
// The start is read from the directory at the moment of use, since an edit in front of a section
// moves it.
Pos Begin(const Document& doc, Pos entry) { return EntrySection(doc, entry).begin; }

// The length counts the closing 0xF7, so 200 means 199 data bytes and the 0xF7. The argument must
// be at least 1, because the 0xF7 is written in any case.
Bytes Sysex(uint32_t data_bytes) {
  Bytes ev{0xF0};
  const Bytes len = testing::EncodeDelta(data_bytes);
  ev.insert(ev.end(), len.begin(), len.end());
  // The mask keeps each data byte below 0x80, so none looks like a status byte. Writing i + 1 on
  // the left avoids an unsigned data_bytes - 1, which would wrap at 0.
  for (uint32_t i = 0; i + 1 < data_bytes; ++i) ev.push_back(static_cast<uint8_t>(i & 0x7F));
  ev.push_back(0xF7);
  return ev;
}

// The edge cases of the timed stream writers, each on a channel-event stream.
TEST(TimedStreamWriters, Examples) {
  // These are bare events; the stream builder or the edit puts the delta in front.
  const Bytes vol{0xB0, 0x07, 0x64}, pan{0xB0, 0x0A, 0x40}, prog{0xC0, 0x05}, bend{0xE0, 0x00, 0x40};
  struct Case {
    const char* name;
    Bytes before;
    // The operation gets the position of the first record, which is that of its delta. So b + 4 is
    // the second record when the first has a one-byte delta and a three-byte event.
    std::function<EditOutcome(Document&, Pos begin)> op;
    EditOutcome result;
    Bytes after;
  };
  // Inserts and deletes keep the times of the other events, the end of track included, while
  // AddToTimedDelta moves all that follows. Seven bits go into each delta byte: 150 = 1 x 128 + 22
  // is 0x81 0x16, and 100 + 16284 = 16384 is the first value that needs three bytes. A tick after
  // the end gives kNothing, while an edit that would break the stream, or a delta that cannot be
  // read or written, gives kRefused.
  const Case cases[] = {
      {"insert at tick 0 goes after the events at tick 0",
       TimedStreamBuilder().Event(0, vol).Event(0, pan).Event(96, bend).EndAt(0).bytes(),
       [&](Document& d, Pos) { return InsertTimedEvent(d, kAt, kChannel1, 0, prog); }, EditOutcome::kDone,
       TimedStreamBuilder().Event(0, vol).Event(0, pan).Event(0, prog).Event(96, bend).EndAt(0).bytes()},
      {"40 ticks into a 96-tick gap splits it into 40 and 56",
       TimedStreamBuilder().Event(0, vol).Event(96, pan).EndAt(10).bytes(),
       [&](Document& d, Pos) { return InsertTimedEvent(d, kAt, kChannel1, 40, prog); }, EditOutcome::kDone,
       TimedStreamBuilder().Event(0, vol).Event(40, prog).Event(56, pan).EndAt(10).bytes()},
      {"insert at the end-of-track tick goes in front of it",
       TimedStreamBuilder().Event(0, vol).EndAt(192).bytes(),
       [&](Document& d, Pos) { return InsertTimedEvent(d, kAt, kChannel1, 192, prog); }, EditOutcome::kDone,
       TimedStreamBuilder().Event(0, vol).Event(192, prog).EndAt(0).bytes()},
      {"insert into a gap across a two-byte delta",
       TimedStreamBuilder().Event(300, vol).EndAt(0).bytes(),
       [&](Document& d, Pos) { return InsertTimedEvent(d, kAt, kChannel1, 100, prog); }, EditOutcome::kDone,
       TimedStreamBuilder().Event(100, prog).Event(200, vol).EndAt(0).bytes()},
      {"insert past the end of track does nothing",
       TimedStreamBuilder().Event(0, vol).EndAt(192).bytes(),
       [&](Document& d, Pos) { return InsertTimedEvent(d, kAt, kChannel1, 193, prog); }, EditOutcome::kNothing,
       TimedStreamBuilder().Event(0, vol).EndAt(192).bytes()},
      {"a second end of track is refused",
       TimedStreamBuilder().Event(0, vol).EndAt(192).bytes(),
       [&](Document& d, Pos) { return InsertTimedEvent(d, kAt, kChannel1, 0, Bytes{0xFF, 0x2F, 0x00}); },
       EditOutcome::kRefused, TimedStreamBuilder().Event(0, vol).EndAt(192).bytes()},
      {"delete merges 100 and 50 into the two-byte 150",
       TimedStreamBuilder().Event(100, vol).Event(50, pan).EndAt(0).bytes(),
       [&](Document& d, Pos b) { return DeleteTimedEvent(d, kAt, kChannel1, b); }, EditOutcome::kDone,
       Bytes{0x81, 0x16, 0xB0, 0x0A, 0x40, 0x00, 0xFF, 0x2F, 0x00}},
      {"the end of track is never deleted",
       TimedStreamBuilder().EndAt(96).bytes(),
       [&](Document& d, Pos b) { return DeleteTimedEvent(d, kAt, kChannel1, b); }, EditOutcome::kRefused,
       TimedStreamBuilder().EndAt(96).bytes()},
      {"the last event merges into the end of track",
       TimedStreamBuilder().Event(0, vol).Event(20, pan).EndAt(30).bytes(),
       [&](Document& d, Pos b) { return DeleteTimedEvent(d, kAt, kChannel1, b + 4); }, EditOutcome::kDone,
       TimedStreamBuilder().Event(0, vol).EndAt(50).bytes()},
      {"adding to a delta grows its encoding",
       TimedStreamBuilder().Event(100, vol).EndAt(0).bytes(),
       [&](Document& d, Pos b) { return AddToTimedDelta(d, kAt, kChannel1, b, 16284); }, EditOutcome::kDone,
       TimedStreamBuilder().Event(16384, vol).EndAt(0).bytes()},
      {"taking from a delta shrinks its encoding",
       TimedStreamBuilder().Event(200, vol).EndAt(0).bytes(),
       [&](Document& d, Pos b) { return AddToTimedDelta(d, kAt, kChannel1, b, -150); }, EditOutcome::kDone,
       TimedStreamBuilder().Event(50, vol).EndAt(0).bytes()},
      {"a delta never goes below zero",
       TimedStreamBuilder().Event(20, vol).EndAt(0).bytes(),
       [&](Document& d, Pos b) { return AddToTimedDelta(d, kAt, kChannel1, b, -21); }, EditOutcome::kRefused,
       TimedStreamBuilder().Event(20, vol).EndAt(0).bytes()},
      {"a delta past 28 bits has no encoding",
       TimedStreamBuilder().Event(kMaxDeltaValue, vol).EndAt(1).bytes(),
       [&](Document& d, Pos b) { return DeleteTimedEvent(d, kAt, kChannel1, b); }, EditOutcome::kRefused,
       TimedStreamBuilder().Event(kMaxDeltaValue, vol).EndAt(1).bytes()},
      {"a five-byte delta is refused",
       Bytes{0x81, 0x80, 0x80, 0x80, 0x00, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00},
       [&](Document& d, Pos) { return InsertTimedEvent(d, kAt, kChannel1, 5, prog); }, EditOutcome::kRefused,
       Bytes{0x81, 0x80, 0x80, 0x80, 0x00, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    DocBuilder().ChannelEvents(1, c.before).BuildInto(doc);
    ResetUndo(doc);
    // This copy is what the last line of the loop expects, after the undo of a finished edit or
    // straight after one that did nothing.
    const Bytes image(doc.Image().begin(), doc.Image().end());
    BeginUndoStep(doc);
    EXPECT_EQ(c.op(doc, Begin(doc, kChannel1)), c.result);
    EXPECT_EQ(SectionBytes(doc, kChannel1), c.after);
    if (c.result == EditOutcome::kDone) {
      EXPECT_TRUE(ValidateDocument(doc)) << ValidateDocument(doc).reason;
      ASSERT_TRUE(Undo(doc));
    } else {
      // BeginUndoStep was called here as well, so opening a step alone must not make anything
      // undoable.
      EXPECT_FALSE(doc.History().CanUndo());
    }
    EXPECT_EQ(Bytes(doc.Image().begin(), doc.Image().end()), image);
  }
}

TEST(TimedStreamWriters, SysexOf200BytesHasTheTwoByteLength) {
  // The length 200 = 1 x 128 + 72 is written as 0x81 0x48.
  const Bytes ev = Sysex(200);
  ASSERT_EQ(ev[1], 0x81);
  ASSERT_EQ(ev[2], 0x48);
  Document doc;
  DocBuilder().Sysex(TimedStreamBuilder().EndAt(384).bytes()).BuildInto(doc);
  ASSERT_EQ(InsertTimedEvent(doc, kAt, kSysex, 96, ev), EditOutcome::kDone);
  // The event takes 96 of the 384 ticks, leaving 288 in front of the end of track.
  EXPECT_EQ(SectionBytes(doc, kSysex), TimedStreamBuilder().Event(96, ev).EndAt(288).bytes());
  auto rec = ReadTimedRecord(EntryStream(doc, kSysex), Begin(doc, kSysex));
  ASSERT_TRUE(rec);
  // One code byte, two length bytes and 200 data bytes make 203. A reader that took the length for
  // a single byte would get another number.
  EXPECT_EQ(rec->next - rec->event, 203u);
  EXPECT_TRUE(ValidateDocument(doc));
  // Only the first event of the bytes given is inserted.
  ASSERT_EQ(InsertTimedEvent(doc, kAt, kSysex, 0, Bytes{0xC0, 0x01, 0x02, 0x03}), EditOutcome::kDone);
  // 0xC0 takes one data byte, so 0x02 and 0x03 are left out. At tick 0 the new event needs no
  // time, and the sysex keeps its delta of 96.
  EXPECT_EQ(SectionBytes(doc, kSysex), TimedStreamBuilder().Event(0, {0xC0, 0x01}).Event(96, ev).EndAt(288).bytes());
  // The length byte 0x81 says that another one follows, but there is none, so the size of the
  // event cannot be found.
  EXPECT_EQ(InsertTimedEvent(doc, kAt, kSysex, 0, Bytes{0xF0, 0x81}), EditOutcome::kRefused);
}

TEST(TempoRecords, DeltaIsDecodedBeforeTheEndIsLookedFor) {
  // 0xFF 0x7F is the delta 16383, not the end of the stream.
  const Bytes tempo = TimedStreamBuilder().Event(0, {0xC0, 0x40}).Event(16383, {0xC0, 0x20}).EndAt(5).bytes();
  // The first record takes three bytes, so index 3 is the first delta byte of the second. This
  // makes sure the stream really holds the 0xFF the test is about.
  ASSERT_EQ(tempo[3], 0xFF);
  Document doc;
  DocBuilder().Tempo(tempo).BuildInto(doc);
  const StreamView s = EntryStream(doc, kTempo);
  std::vector<std::pair<uint32_t, uint8_t>> seen;
  // The walk hands over absolute ticks and does not report the end of track.
  ASSERT_TRUE(WalkTimedEvents(s, ReadTempoRecord, 0, 100000,
                              [&](const TimedEventAt& e) { seen.emplace_back(e.tick, s.At(e.event + 1)); }));
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint8_t>>{{0, 0x40}, {16383, 0x20}}));
  auto second = SkipTempoRecord(s, s.begin());
  ASSERT_TRUE(second);
  auto rec = ReadTempoRecord(s, *second);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->delta, 16383u);
  EXPECT_FALSE(rec->end_of_track);
  EXPECT_TRUE(ReadTempoRecord(s, rec->next)->end_of_track);

  // The delta of the deleted record passes to the end of track: 16383 + 5 = 16388.
  ASSERT_EQ(DeleteTempoRecord(doc, kAt, kTempo, *second), EditOutcome::kDone);
  EXPECT_EQ(SectionBytes(doc, kTempo), TimedStreamBuilder().Event(0, {0xC0, 0x40}).EndAt(16388).bytes());
  // The end of track has moved up to this position, and it may not be deleted.
  EXPECT_EQ(DeleteTempoRecord(doc, kAt, kTempo, *second), EditOutcome::kRefused);
  // A record cut off by the section end is not read past it.
  const StreamView cut(doc, Section{s.begin(), s.begin() + 2});
  // The two bytes of this section are 0x00 and 0xC0. Read from the second one, 0xC0 is a delta
  // byte with its top bit set, and the byte that should follow lies outside.
  EXPECT_FALSE(ReadTempoRecord(cut, cut.begin() + 1));
}

TEST(TimedStreamWriters, DeleteBeforeInsertChecksTheRoomFirst) {
  Document doc;
  DocBuilder().ChannelEvents(1, TimedStreamBuilder().Event(300, {0xC0, 0x01}).EndAt(0).bytes()).BuildInto(doc);
  // The filler goes into another part's staff, so it uses up room without touching the channel
  // events.
  const Pos staff = EntrySection(doc, DirEntryAddress(2, 1, 0)).begin;
  // Splitting the two-byte delta 300 into 100 and 200 around a two-byte event grows the stream by
  // 3 bytes; only 2 are left.
  ASSERT_TRUE(InsertDocBytesNoUndo(doc, staff, kImageSize - 1 - doc.Length() - 2));
  ResetUndo(doc);
  const Bytes image(doc.Image().begin(), doc.Image().end());
  // Taking out the old delta first would lower the length for a moment. The room has to be checked
  // against the final size before any byte is moved.
  EXPECT_EQ(InsertTimedEvent(doc, kAt, kChannel1, 100, Bytes{0xC0, 0x02}), EditOutcome::kRefused);
  EXPECT_EQ(Bytes(doc.Image().begin(), doc.Image().end()), image);
  EXPECT_FALSE(doc.History().CanUndo());
  EXPECT_FALSE(doc.IsModified());
  // Growing the delta to three bytes fits.
  EXPECT_EQ(AddToTimedDelta(doc, kAt, kChannel1, Begin(doc, kChannel1), 16100), EditOutcome::kDone);
  EXPECT_EQ(doc.Length(), kImageSize - 2);
}

// Each test gets a new document with the same tempo stream. The data bytes of the records all
// differ, so a test can tell which records are left, and the two records at tick 96 show whether
// their order is kept.
class TimedRanges : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tempo records at 0, 96, 96, 150, 200 and 400; the end at 500.
    DocBuilder()
        .Tempo(TimedStreamBuilder()
                   .Event(0, {0xC0, 64})
                   .Event(96, {0xC0, 60})
                   .Event(0, {0xC0, 61})
                   .Event(54, {0xC0, 62})
                   .Event(50, {0xC0, 63})
                   .Event(200, {0xC0, 65})
                   .EndAt(100)
                   .bytes())
        .BuildInto(doc);
    ResetUndo(doc);
    // Kept to show that a call changed nothing, or that an edit was fully taken back.
    original = SectionBytes(doc, kTempo);
  }
  // Lists each record as its tick and data byte. The end of track is not among them, which is why
  // EndTick exists.
  std::vector<std::pair<uint32_t, uint8_t>> Events() {
    const StreamView s = EntryStream(doc, kTempo);
    std::vector<std::pair<uint32_t, uint8_t>> out;
    EXPECT_TRUE(WalkTimedEvents(s, ReadTempoRecord, 0, 1u << 30,
                                [&](const TimedEventAt& e) { out.emplace_back(e.tick, s.At(e.event + 1)); }));
    return out;
  }
  // Adds up the deltas to the end of track. A record that cannot be read gives 0, which no test
  // expects, so a damaged stream fails the comparison.
  uint32_t EndTick() {
    const StreamView s = EntryStream(doc, kTempo);
    uint64_t t = 0;
    for (Pos p = s.begin();;) {
      auto r = ReadTempoRecord(s, p);
      if (!r) return 0;
      t += r->delta;
      if (r->end_of_track) return static_cast<uint32_t>(t);
      p = r->next;
    }
  }
  Document doc;
  Bytes original;
};

TEST_F(TimedRanges, WalkAndDeleteByTest) {
  std::vector<uint32_t> ticks;
  ASSERT_TRUE(WalkTimedEvents(EntryStream(doc, kTempo), ReadTempoRecord, 96, 200,
                              [&](const TimedEventAt& e) { ticks.push_back(e.tick); }));
  // The start tick belongs to the range and the end tick does not: 96 is in, 200 is out.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{96, 96, 150}));
  // Delete the records below 62 in [90, 400): both at 96; the rest keep their times.
  auto n = DeleteTimedEventsIf(doc, kAt, kTempo, 90, 400, [](uint32_t, const StreamView& s, Pos ev) {
    return s.At(ev + 1) < 62;
  });
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(Events(), (std::vector<std::pair<uint32_t, uint8_t>>{{0, 64}, {150, 62}, {200, 63}, {400, 65}}));
  EXPECT_EQ(EndTick(), 500u);
}

TEST_F(TimedRanges, RemoveSpanCopyAndInsertBackRestoreTheStream) {
  std::vector<uint8_t> copy(64);
  auto size = CopyTimedRange(EntryStream(doc, kTempo), ReadTempoRecord, 90, 210, copy);
  ASSERT_TRUE(size);
  copy.resize(*size);
  // The copy is a stream of its own that lasts as long as the range, 120 ticks. The first delta
  // counts from tick 90, 96 - 90 = 6, and the end follows the last record by 210 - 200 = 10.
  EXPECT_EQ(copy, TimedStreamBuilder()
                      .Event(6, {0xC0, 60})
                      .Event(0, {0xC0, 61})
                      .Event(54, {0xC0, 62})
                      .Event(50, {0xC0, 63})
                      .EndAt(10)
                      .bytes());

  BeginUndoStep(doc);
  ASSERT_EQ(RemoveTimedSpan(doc, kAt, kTempo, 90, 210), EditOutcome::kDone);
  // Removing a span also takes out its time, so what follows comes 120 ticks earlier: 400 becomes
  // 280, and the end moves from 500 to 380.
  EXPECT_EQ(Events(), (std::vector<std::pair<uint32_t, uint8_t>>{{0, 64}, {280, 65}}));
  EXPECT_EQ(EndTick(), 380u);

  BeginUndoStep(doc);
  // Inserting at 90 opens the 120 ticks again. The first copied record lands at 90 + 6 = 96, and
  // the one now at 280 goes back to 400.
  ASSERT_EQ(InsertCopiedTimed(doc, kAt, kTempo, 90, copy), EditOutcome::kDone);
  EXPECT_EQ(SectionBytes(doc, kTempo), original);
  EXPECT_TRUE(ValidateDocument(doc));
  // Each edit had its own undo step, so the first undo takes out the copy and the second brings
  // back the removed span.
  ASSERT_TRUE(Undo(doc));
  ASSERT_TRUE(Undo(doc));
  EXPECT_EQ(SectionBytes(doc, kTempo), original);
}

TEST_F(TimedRanges, RangesAfterTheEndDoNothing) {
  std::vector<uint8_t> copy(64);
  // A range after the end is no error: the result is present and says 0 bytes. The buffer that is
  // too small, further down, gives no result at all.
  EXPECT_EQ(CopyTimedRange(EntryStream(doc, kTempo), ReadTempoRecord, 501, 600, copy), 0u);
  EXPECT_EQ(RemoveTimedSpan(doc, kAt, kTempo, 501, 600), EditOutcome::kNothing);
  EXPECT_EQ(RemoveTimedSpan(doc, kAt, kTempo, 300, 300), EditOutcome::kNothing);
  const Bytes copied = TimedStreamBuilder().Event(0, {0xC0, 1}).EndAt(5).bytes();
  EXPECT_EQ(InsertCopiedTimed(doc, kAt, kTempo, 501, copied), EditOutcome::kNothing);
  EXPECT_EQ(SectionBytes(doc, kTempo), original);
  // A copied stream without its end is refused.
  EXPECT_EQ(InsertCopiedTimed(doc, kAt, kTempo, 0, Bytes{0x00, 0xC0, 0x01}), EditOutcome::kRefused);
  // Too small a buffer.
  std::vector<uint8_t> tiny(4);
  EXPECT_FALSE(CopyTimedRange(EntryStream(doc, kTempo), ReadTempoRecord, 0, 500, tiny));
  EXPECT_FALSE(doc.History().CanUndo());
}

TEST_F(TimedRanges, RemovingAcrossTheEndStopsTheDeltaAtZero) {
  // With the record at 400 gone, the end has a delta of 200 + 100 = 300. The span of 700 ticks is
  // more than that, so the delta stops at 0 and the end falls on the last record left, at 200.
  ASSERT_EQ(RemoveTimedSpan(doc, kAt, kTempo, 300, 1000), EditOutcome::kDone);
  EXPECT_EQ(Events(), (std::vector<std::pair<uint32_t, uint8_t>>{{0, 64}, {96, 60}, {96, 61}, {150, 62}, {200, 63}}));
  EXPECT_EQ(EndTick(), 200u);
}

TEST(TimedRangeMeasures, CountedOnTheRightStaff) {
  using testing::StreamBuilder;
  Document doc;
  // A length unit is 3 ticks, so a measure lasts 128 x 3 = 384 ticks on staff 2 and 64 x 3 = 192
  // on staff 3. Different lengths show which staff was counted.
  DocBuilder()
      .Staff(2, StreamBuilder().N(64, 128).Bar().N(64, 128).Bar().N(64, 128).Bar().End())
      .Staff(3, StreamBuilder().N(64, 64).Bar().N(64, 64).Bar().End())
      .BuildInto(doc);
  struct Case {
    Pos entry;
    int first, end;
    uint32_t start_tick, end_tick;
  };
  // The tempo and sysex streams belong to no part and count on the first staff in use. The end
  // measure is not included: 2 to 4 runs from 384 to 3 x 384 = 1152. An end beyond the last
  // measure, such as 9 on staff 3, stops at the end of the staff, 2 x 192 = 384.
  const Case cases[] = {
      {kTempo, 1, 2, 0, 384},                    // part 2 is the first that is used
      {kSysex, 2, 4, 384, 1152},                 // measure 4 starts at the end of the staff
      {DirEntryAddress(3, 0, 0), 2, 3, 192, 384},  // a part's channel events count on its staff
      {DirEntryAddress(3, 0, 0), 2, 9, 192, 384},
      {DirEntryAddress(1, 0, 0), 1, 3, 0, 0},    // an empty staff
  };
  for (const Case& c : cases) {
    const TickRange r = MeasureRangeTicks(doc, c.entry, c.first, c.end);
    EXPECT_EQ(r.start, c.start_tick) << c.entry << " " << c.first;
    EXPECT_EQ(r.end, c.end_tick) << c.entry << " " << c.end;
  }
}

}  // namespace
}  // namespace melodar::doc
