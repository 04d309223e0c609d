// Stream buffer records, message splitting and the tick -> time rule.
#include <gtest/gtest.h>

#include "platform/midi/midi_message.h"
#include "platform/midi/stream_clock_map.h"
#include "platform/midi/stream_event.h"
#include "platform/midi/stream_walk.h"

namespace melodar::platform {
namespace {

// Checks the stream format from the bottom up: StreamBufferWriter's records are read back by
// ParseStreamBuffer, ForEachMessage splits raw bytes, and StreamClockMap turns ticks into
// microseconds. WalkStream then joins parsing and timing over several buffers.
TEST(StreamBuffer, WriterRecordsParseBackWithOffsets) {
  std::vector<uint8_t> buf;
  StreamBufferWriter w(buf);
  const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  // Each call returns the offset at which its record starts. Short and tempo records take 12 bytes
  // each, hence 0, 12 and 24.
  EXPECT_EQ(w.Short(5, PackShort(0x90, 60, 100)), 0u);
  EXPECT_EQ(w.Tempo(0, 250000), 12u);
  EXPECT_EQ(w.Long(7, sysex), 24u);
  EXPECT_EQ(w.Short(1, PackShort(0xC0, 3), false), 44u);  // 24 + 12 + 6 padded to 8
  ASSERT_EQ(buf.size(), 56u);
  EXPECT_EQ(buf[24 + 8 + 3], 0xC0);  // long word's top byte: long flag and callback flag
  const auto recs = ParseStreamBuffer(buf);
  ASSERT_TRUE(recs);
  ASSERT_EQ(recs->size(), 4u);
  EXPECT_EQ((*recs)[0].word, 0x40000000u | PackShort(0x90, 60, 100));
  // 0x40 in the top byte is the callback flag and 0x01 marks a tempo, with the microseconds per
  // quarter in the low 24 bits.
  EXPECT_EQ((*recs)[1].word, 0x41000000u | 250000u);
  EXPECT_EQ((*recs)[2].delta, 7u);
  EXPECT_EQ((*recs)[2].data_offset, 36u);
  EXPECT_EQ((*recs)[2].data_length, 6u);
  EXPECT_FALSE((*recs)[3].callback());
  EXPECT_EQ((*recs)[3].offset, 44u);
}

TEST(StreamBuffer, MalformedBuffersAreRefused) {
  std::vector<uint8_t> good;
  StreamBufferWriter(good).Short(0, PackShort(0x90, 60, 1));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"length not a multiple of 4", {1, 2, 3}},
      {"head cut short", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"long event longer than the buffer", {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0x80}},
      {"long event of 2^24-1 bytes", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xC0, 0xF0, 0, 0, 0}},
  };
  // 16 bytes pass the multiple-of-4 check, but the 4 left after the first record cannot hold a
  // 12-byte head.
  good.insert(good.end(), {0, 0, 0, 0});
  cases.push_back({"trailing partial record", good});
  for (const auto& c : cases) EXPECT_FALSE(ParseStreamBuffer(c.bytes)) << c.what;
  // An empty buffer is valid and simply has no records.
  EXPECT_TRUE(ParseStreamBuffer({}));
}

TEST(MidiMessage, ForEachMessageSplitsAndSkipsGarbage) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> shorts;
    std::vector<size_t> sysex_lengths;
  };
  // Data bytes with no status before them are skipped, and a new status drops an unfinished
  // message. SysEx lengths count 0xF0 and, where present, 0xF7.
  const Case cases[] = {
      {{0xF2, 0x10, 0x02}, {PackShort(0xF2, 0x10, 0x02)}, {}},
      {{0xFC}, {0xFC}, {}},
      {{0x40, 0x90, 0x3C, 0x40, 0xC1, 0x05}, {PackShort(0x90, 0x3C, 0x40), PackShort(0xC1, 5)}, {}},
      {{0xF0, 0x41, 0xF7, 0xFE}, {0xFE}, {3}},
      {{0xF0, 0x41, 0x10}, {}, {3}},        // unterminated: to the end
      {{0x90, 0x3C}, {}, {}},               // incomplete
      {{0x90, 0x3C, 0x90, 0x3D, 0x01}, {PackShort(0x90, 0x3D, 0x01)}, {}},
      {{0xF4, 0xF5, 0xFD, 0xF7}, {}, {}},   // undefined statuses
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> shorts;
    std::vector<size_t> sysex;
    ForEachMessage(c.bytes, [&](uint32_t m) { shorts.push_back(m); },
                   [&](std::span<const uint8_t> s) { sysex.push_back(s.size()); });
    EXPECT_EQ(shorts, c.shorts);
    EXPECT_EQ(sysex, c.sysex_lengths);
  }
}

TEST(StreamClockMap, TimesFollowTempoChangesExactly) {
  StreamClockMap map(500000, 96);
  EXPECT_EQ(map.TimeAtUs(0), 0);
  EXPECT_EQ(map.TimeAtUs(96), 500000);
  EXPECT_EQ(map.TimeAtUs(1), 5208);  // 500000 / 96 truncated
  map.SetTempo(96, 250000);
  // 96 ticks at the first tempo give 500000, and 96 more at 250000 per quarter add 250000.
  EXPECT_EQ(map.TimeAtUs(192), 750000);
  map.SetTempo(100, 1000001);  // odd tempo: no rounding carried from one event to the next
  EXPECT_EQ(map.TimeAtUs(100 + 96 * 1000), (96 * 500000LL + 4 * 250000LL + 96000LL * 1000001) / 96);
  // The exact sum is 1000511416.67, truncated.
  EXPECT_EQ(map.TimeAtUs(100 + 96 * 1000), 1000511416);
  // A far tick saturates instead of wrapping.
  StreamClockMap big(0xFFFFFF, 1);
  // The product of tick and tempo needs about 88 bits here.
  EXPECT_GT(big.TimeAtUs(~0ull), 0);
}

TEST(StreamWalk, EventsGetTimesAcrossBuffers) {
  std::vector<uint8_t> a, b;
  StreamBufferWriter(a).Short(96, PackShort(0x90, 60, 100));
  // A new writer on a filled vector appends after what is there.
  StreamBufferWriter(a).Tempo(0, 1000000);
  StreamBufferWriter(b).Short(48, PackShort(0x80, 60, 0));
  std::vector<int64_t> times;
  std::vector<size_t> which;
  ASSERT_TRUE(WalkStream({a, b}, 500000, 96, [&](const TimedStreamEvent& e) {
    times.push_back(e.time_us);
    which.push_back(e.buffer);
  }));
  // The tempo set at the end of the first buffer carries into the second: 48 ticks at 1000000 per
  // quarter add 500000.
  EXPECT_EQ(times, (std::vector<int64_t>{500000, 500000, 1000000}));
  EXPECT_EQ(which, (std::vector<size_t>{0, 0, 1}));
  const uint8_t bad[] = {1, 2, 3};
  // One malformed buffer fails the walk even when the one before it is good.
  EXPECT_FALSE(WalkStream({a, bad}, 500000, 96, [](const TimedStreamEvent&) {}));
}

}  // namespace
}  // namespace melodar::platform
