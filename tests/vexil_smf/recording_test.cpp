// A recording of stream-event records to the events of one staff, and to channel events.
#include <gtest/gtest.h>

#include "core/doc/bytes.h"
#include "smf_fixture.h"
#include "vexil/smf/recording_converter.h"

namespace vexil::testing {
namespace {

// RecordedEvent records: {u32 delta, u32 0, u32 event}; short messages have kind byte 0.
class Recording {
 public:
  // Each call adds twelve bytes, low byte first. Status, key and velocity fill the lower three
  // bytes of the event word, so On(0, 72) ends with 0x00644890 and the top byte, the kind, stays
  // 0.
  Recording& Short(uint32_t delta, uint8_t status, uint8_t d1, uint8_t d2) {
    Put(delta);
    Put(0);
    Put(uint32_t{status} | uint32_t{d1} << 8 | uint32_t{d2} << 16);
    return *this;
  }
  // The velocity is fixed at 100 and comes back as the fifth byte of the expected notes.
  Recording& On(uint32_t delta, int key, int ch = 0) { return Short(delta, static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key), 100); }
  Recording& Off(uint32_t delta, int key, int ch = 0) { return Short(delta, static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0); }
  const Bytes& bytes() const { return b_; }

 private:
  void Put(uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  Bytes b_;
};

// The callback keeps a reference to the bytes, so they must outlive the request: a test has to
// name its recording first, as Over(FourQuarters().bytes()) would leave the reference dangling.
RecordingRequest Over(const Bytes& rec) {
  RecordingRequest r;
  r.read = [&rec](uint8_t* d, uint32_t off, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) d[i] = off + i < rec.size() ? rec[off + i] : 0;
  };
  r.input_length = static_cast<uint32_t>(rec.size());
  r.quantize = 16;
  return r;
}

// Four touching notes of 96 ticks fill 384 ticks, exactly one 4/4 measure, so the expected output
// holds no rest.
Recording FourQuarters() {
  Recording rec;
  rec.On(0, 72).Off(96, 72).On(0, 72).Off(96, 72).On(0, 72).Off(96, 72).On(0, 72).Off(96, 72);
  return rec;
}

// The 0x60 equals the 96 ticks between on and off. The 0x1F after 0xD0 goes with a quarter step; a
// half has 0x3F and a whole measure 0x7F in the tests below.
const Bytes kQuarter = {0xC1, 0x41, 0x00, 0x00, 100, 0x60, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00, 0x40};
Bytes Times(const Bytes& b, int n) {
  Bytes r;
  for (int i = 0; i < n; ++i) r.insert(r.end(), b.begin(), b.end());
  return r;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// The converter returns 0 on success and not a length, so the end is found at the first 0xFF.
// Filling with 0xEE keeps untouched bytes from passing for that end; with no 0xFF the whole 4096
// bytes come back and a comparison fails.
Bytes Convert(const RecordingRequest& r, int32_t* result = nullptr) {
  Bytes out(4096, 0xEE);
  const int32_t rc = ConvertRecordingToNotes(r, out);
  if (result) *result = rc;
  const auto end = std::find(out.begin(), out.end(), 0xFF);
  return Bytes(out.begin(), end == out.end() ? end : end + 1);
}

TEST(RecordingToNotes, FourQuartersInOneMeasure) {
  const Bytes rec = FourQuarters().bytes();
  RecordingRequest r = Over(rec);
  // -9 is neither success nor refusal, so the 0 checked below has to come from the converter.
  int32_t rc = -9;
  EXPECT_EQ(Convert(r, &rc), Cat({{0xA4, 0x00, 0x00, 0xA0, 0x00, 0x40, 0x40, 0xA2, 0x04, 0x04}, Times(kQuarter, 4),
                                  {0xA4, 0x40, 0x00, 0xFF}}));
  EXPECT_EQ(rc, 0);
  // A key with accidentals opens with its signature.
  r.key_kind = 1, r.key_count = 1;
  EXPECT_EQ(Convert(r), Cat({{0xA4, 0x00, 0x00, 0xA0, 0x00, 0x40, 0x40, 0xA5, 0x01, 0x01, 0xA1, 68, 0x01, 0xA2, 0x04, 0x04},
                             Times(kQuarter, 4), {0xA4, 0x40, 0x00, 0xFF}}));
}

// Recorded ticks count from the start of the range, not of the part: the note at tick 0 lands in
// measure 1. The opening bar line, clef and time signature go with measure 0 and are absent here.
TEST(RecordingToNotes, RangeInsideThePartStartsWithTheNotes) {
  const Bytes rec = FourQuarters().bytes();
  RecordingRequest r = Over(rec);
  r.first_measure = 1, r.last_measure = 1;
  EXPECT_EQ(Convert(r), Cat({Times(kQuarter, 4), {0xA4, 0x40, 0x00, 0xFF}}));
}

TEST(RecordingToNotes, RangeIsFilledToItsEnd) {
  Recording rec;
  rec.On(0, 72).Off(96, 72);
  RecordingRequest r = Over(rec.bytes());
  r.last_measure = 1;  // two measures
  const Bytes whole_rest = {0xC0, 0x00, 0x40, 0x40, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x40, 0x00};
  const Bytes out = Convert(r);
  // Guards the iterator arithmetic below, which steps back over 12 bytes of rest and bar line plus
  // the end byte.
  ASSERT_GE(out.size(), whole_rest.size() + 1);
  EXPECT_EQ(Bytes(out.end() - 13, out.end()), Cat({whole_rest, {0xFF}}));
}

TEST(RecordingToNotes, DrumKeysOutsideTheMapWriteNothing) {
  Recording rec;
  rec.On(0, 36).Off(96, 36).On(0, 99).Off(96, 99);
  RecordingRequest r = Over(rec.bytes());
  r.drum = true;
  r.clef = 6;
  r.drum_map[45] = 36;  // row 0, written pitch 45
  // A range past measure 0 has no opening events, which leaves just the note, the rest and the bar
  // line to compare.
  r.first_measure = r.last_measure = 3;
  const Bytes out = Convert(r);
  // One bass-clef note on step 0x3D, a half step (the note's step stretches to twice its value),
  // then a half rest where the unknown key was: the grid advanced over it.
  EXPECT_EQ(out, (Bytes{0xC1, 0x3D, 0x00, 0x00, 100, 0x60, 0x00, 0x00, 0xD0, 0x3F, 0x20, 0x00, 0x40, 0xC0, 0x00, 0x40,
                        0x40, 0xD0, 0x3F, 0x20, 0x00, 0x40, 0xA4, 0x40, 0x00, 0xFF}));
}

TEST(RecordingToNotes, RangesAndTimeSignaturesThatCannotBeAreRefused) {
  const Bytes rec = FourQuarters().bytes();
  struct Case {
    const char* name;
    uint16_t first, last;
    uint8_t num, den;
  };
  // Each case breaks one rule and keeps to the others; 9/4, for example, is 2.25 whole notes. Both
  // converters must refuse alike.
  for (const Case c : {Case{"last before first", 3, 2, 4, 4}, Case{"numerator 0", 0, 0, 0, 4},
                       Case{"denominator 0", 0, 0, 4, 0}, Case{"denominator 3", 0, 0, 4, 3},
                       Case{"denominator 64", 0, 0, 4, 64}, Case{"more than two whole notes", 0, 0, 9, 4}}) {
    SCOPED_TRACE(c.name);
    RecordingRequest r = Over(rec);
    r.first_measure = c.first, r.last_measure = c.last;
    r.time_numerator = c.num, r.time_denominator = c.den;
    Bytes out(4096);
    EXPECT_EQ(ConvertRecordingToNotes(r, out), -1);
    EXPECT_EQ(ConvertRecordingToEvents(r, out), -1);
  }
}

TEST(RecordingToNotes, OutputThatOverflowsFails) {
  const Bytes rec = FourQuarters().bytes();
  // The opening takes 10 bytes and a quarter 13, so 20 bytes run out inside the first note.
  Bytes out(20);
  EXPECT_EQ(ConvertRecordingToNotes(Over(rec), out), -1);
}

TEST(RecordingToEvents, ControllersAreRechannelledAndNotesLeftOut) {
  Recording rec;
  rec.Short(0, 0xB6, 7, 100).On(10, 60, 6).Short(20, 0xC2, 5, 0).Off(30, 60, 6).Short(40, 0xE0, 0, 0x40);
  RecordingRequest r = Over(rec.bytes());
  // 255 takes every channel, and a status keeps its kind but gets channel 3: 0xB6 becomes 0xB3.
  // The ticks of a dropped note carry over, so 10 + 20 gives delta 30 and 30 + 40 gives 70; the
  // end follows 384 - 100 = 284 ticks later, written 0x82 0x1C.
  r.source_channel = 255;
  r.output_channel = 3;
  Bytes out(256, 0xEE);
  ASSERT_EQ(ConvertRecordingToEvents(r, out), 0);
  // Deltas from the last written event; the end lies at one 4/4 measure, 384 ticks.
  const Bytes want = {0x00, 0xB3, 7, 100, 30, 0xC3, 5, 70, 0xE3, 0x00, 0x40, 0x82, 0x1C, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
  // With the program change at tick 30 the sole event left, the end lies 384 - 30 = 354 ticks on,
  // written 0x82 0x62.
  r.source_channel = 2;  // only channel 3's messages
  ASSERT_EQ(ConvertRecordingToEvents(r, out), 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{30, 0xC3, 5, 0x82, 0x62, 0xFF, 0x2F, 0x00}));
}

TEST(RecordingToNotes, MalformedRecordsEndTheWalk) {
  // A record cut in the middle, a status of 0xFC and records of unknown kinds.
  Recording rec;
  rec.On(0, 72).Off(96, 72).Short(0, 0xFC, 0, 0).On(0, 74).Off(96, 74);
  Bytes cut = rec.bytes();
  // Five records make 60 bytes; of the 55 left, the last record has lost its whole event word.
  cut.resize(cut.size() - 5);
  RecordingRequest r = Over(cut);
  int32_t rc = -9;
  const Bytes out = Convert(r, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0xC1), 1);  // the note after 0xFC is not read
}

}  // namespace
}  // namespace vexil::testing
