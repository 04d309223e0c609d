// The recording window on the test MIDI device with a virtual clock: takes, their alignment,
// the buffer limit, the value ranges and the conversion into a staff.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/measures.h"
#include "core/doc/validate.h"
#include "forms/recording_window.h"
#include "platform/midi/clock.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/test_midi_device.h"
#include "tests/support/doc_builder.h"
#include "vexil/exports_impl.h"

namespace melodar::forms {
namespace {

using testing::Bytes;
using testing::StreamBuilder;

int32_t ToStaff(const RTConvArg* arg) { return vexil::RunRecordingToStaff(*arg); }
// A converter that fails; Convert has to turn the negative result into kRefused.
int32_t Refuse(const RTConvArg*) { return -1; }

// Records what the window asks of its host and answers from plain fields that a test can change
// between calls. Measures count from 1: with 384 ticks per measure, measure 5 starts at 4 * 384 =
// 1536. The default of 0 puts every measure at tick 0, which leaves no room before the first one.
class FakeHost final : public RecordingHost {
 public:
  uint32_t FirstMeasureTick(uint32_t measure) override { return (measure - 1) * first_tick_per_measure; }
  void StartPlayback(const playback::PlayRequest& r) override { requests.push_back(r); }
  void StopPlayback() override { ++stops; }
  void SetBaseTempo(int bpm) override { tempos.push_back(bpm); }
  int SongTempo() override { return 100; }
  uint32_t PlaybackStartTime() override { return play_start_ms; }
  uint32_t InputIndex() override { return input_index; }
  void MessageBox(std::string_view text, bool error) override { boxes.push_back({std::string(text), error}); }

  uint32_t first_tick_per_measure = 0;
  uint32_t play_start_ms = 0;
  uint32_t input_index = 0;
  int stops = 0;
  std::vector<playback::PlayRequest> requests;
  std::vector<int> tempos;
  std::vector<std::pair<std::string, bool>> boxes;
};

// The order of the members matters: the clock, the system, the device and the other parts must
// exist before the window that is built on them, and they are destroyed after it. Both shared
// ports are open before each test, so a test can see the take borrow the input and give it back.
class RecordingTest : public ::testing::Test {
 protected:
  RecordingTest() : device(system.Add(std::make_unique<platform::TestMidiDevice>(clock))) {
    EXPECT_TRUE(devices.OpenMidiOut(0));
    EXPECT_TRUE(devices.OpenMidiIn(0));
  }
  // Each setting is a 32-bit value with the lowest byte first, so index 2 takes bytes 8 to 11.
  void SetStored(int index, uint32_t v) {
    auto& r = store.GetRecordingSettings();
    for (int b = 0; b < 4; ++b) r[static_cast<size_t>(index * 4 + b)] = static_cast<uint8_t>(v >> (8 * b));
  }
  uint32_t GetStored(int index) {
    auto& r = store.GetRecordingSettings();
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= uint32_t{r[static_cast<size_t>(index * 4 + b)]} << (8 * b);
    return v;
  }
  // At 120 bpm a tick is 60000 / 11520 ms; the first measure's downbeat of a take that starts
  // with the stream lies at tick 96 + 768, 4,500 ms.
  void At(uint32_t ms) { clock.SetMs(ms); }
  // The clock is set before the message goes in, so that the message arrives at that time. The
  // status is in the lowest byte: 0x644890 is note-on 0x90, key 0x48 (72) and velocity 0x64 (100).
  void Play(uint32_t ms, uint32_t message) {
    At(ms);
    ASSERT_TRUE(device.Inject(message));
  }
  // Four quarter notes of key 72 in the first 4/4 measure.
  void RecordFourQuarters() {
    // Each key is released 10 ms before the next one starts, and the take stops at 4500 + 4 * 500
    // = 6500 ms, the end of the measure.
    At(0);
    ASSERT_TRUE(window.Record());
    for (uint32_t i = 0; i < 4; ++i) {
      Play(4500 + 500 * i, 0x644890);
      Play(4500 + 500 * i + 490, 0x004880);
    }
    At(6500);
    window.OnPlayStopped();
  }

  platform::VirtualClock clock{false};
  platform::MidiSystem system{clock};
  platform::TestMidiDevice& device;
  playback::MidiDevices devices{system};
  SettingsStore store;
  FakeHost host;
  RecordingWindow window{store, devices, system, host};
};

TEST_F(RecordingTest, TakePlaybackStartsTwoMeasuresEarly) {
  struct Case {
    const char* name;
    uint32_t den, num, first, last, count, first_tick_per_measure;
    playback::PlayRequest want;
  };
  // In the second case a 3/4 measure is 288 ticks, so playback starts 576 ticks before 4 * 384 =
  // 1536 and ends one measure after it. The third has room for only one of the two measures, so it
  // starts at 0 and adds the other 288 ticks as pre-roll. The metronome interval is one beat, 96
  // ticks for a quarter or 48 for an eighth, and 0 when the count setting is 1.
  const Case cases[] = {
      {"score from tick 0: pre-roll", 4, 4, 1, 2, 0, 0, {768, 0, 768, 96}},
      {"room before the first measure", 4, 3, 5, 5, 1, 384, {0, 1536 - 576, 1536 + 288, 0}},
      {"one measure of room", 8, 6, 2, 3, 0, 288, {288, 0, 288 + 2 * 288, 48}},
      {"last before first: count-in only", 4, 4, 3, 2, 0, 384, {0, 0, 768, 96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.requests.clear();
    host.first_tick_per_measure = c.first_tick_per_measure;
    SetStored(rec::kDenominator, c.den);
    SetStored(rec::kNumerator, c.num);
    SetStored(rec::kFirstMeasure, c.first);
    SetStored(rec::kLastMeasure, c.last);
    SetStored(rec::kCount, c.count);
    // Open loads the stored values and Close writes the fields back, so each case has to store its
    // settings before opening.
    window.Open(0);
    window.Play();
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].pre_roll, c.want.pre_roll);
    EXPECT_EQ(host.requests[0].start_tick, c.want.start_tick);
    EXPECT_EQ(host.requests[0].end_tick, c.want.end_tick);
    EXPECT_EQ(host.requests[0].metronome_interval, c.want.metronome_interval);
    EXPECT_FALSE(host.requests[0].recording_active);  // a rehearsal keeps the tempo marks
    window.Close();
  }
}

TEST_F(RecordingTest, TakeIsAlignedToTheFirstDownbeat) {
  window.Open(0);
  At(0);
  ASSERT_TRUE(window.Record());
  EXPECT_TRUE(window.recording_active());
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_TRUE(host.requests[0].recording_active);  // the take's performance leaves out tempo marks
  EXPECT_FALSE(devices.IsInputOpen());  // the take has the input to itself
  EXPECT_EQ(host.tempos, std::vector<int>{120});
  Play(1000, 0x7F3C90);  // during the count-in
  Play(1100, 0x00003CFE);  // active sensing: dropped
  Play(1200, 0x0000F8);  // timing clock: dropped
  Play(1300, 0x007BB0);  // all notes off: dropped
  Play(4500, 0x003C80);  // the downbeat
  Play(5000, 0x504090);  // a quarter later, held to the end
  At(6000);
  window.OnPlayStopped();
  EXPECT_TRUE(window.take_recorded());
  EXPECT_FALSE(window.recording_active());
  EXPECT_TRUE(devices.IsInputOpen());  // the shared input is back
  // The take runs at 120, and the song's own tempo of 100 is restored after it.
  EXPECT_EQ(host.tempos, (std::vector<int>{120, 100}));

  const RecordingBuffer& b = window.buffer();
  ASSERT_EQ(b.RecordCount(), 3u);
  // An event from the count-in is moved up to the downbeat, so 1000 ms and 4500 ms both give 0,
  // while the note 500 ms after the downbeat gives 96 ticks.
  EXPECT_EQ(b.RecordAt(0).delta, 0u);
  EXPECT_EQ(b.RecordAt(0).message, 0x7F3C90u);
  EXPECT_EQ(b.RecordAt(1).delta, 0u);
  EXPECT_EQ(b.RecordAt(2).delta, 96u);
  EXPECT_EQ(b.RecordAt(2).message, 0x504090u);
  // The end record follows the last event directly and is not included in RecordCount.
  EXPECT_EQ(b.RecordAt(3).delta, kRecordingEndRecord.delta);
  EXPECT_EQ(b.RecordAt(3).message, kRecordingEndRecord.message);

  // Echoed, then the held key released when the take stopped.
  std::vector<uint32_t> sent;
  for (const auto& m : device.Messages()) sent.push_back(m.ShortWord());
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0], 0x7F3C90u);
  // Key 0x40 is still down when the take stops, so a note-off for it is the last message sent;
  // without that the note would go on sounding.
  EXPECT_EQ(sent[sent.size() - 1], 0x404080u);
}

TEST_F(RecordingTest, LateStreamStartMovesTheDownbeat) {
  window.Open(0);
  At(0);
  ASSERT_TRUE(window.Record());
  // Set only after Record has returned, so the take must read the start time later than that. The
  // downbeat moves from 4500 to 5000 ms.
  host.play_start_ms = 500;  // the stream started 96 ticks after the take
  Play(5000, 0x644890);
  At(6000);
  window.OnPlayStopped();
  ASSERT_EQ(window.buffer().RecordCount(), 1u);
  EXPECT_EQ(window.buffer().RecordAt(0).delta, 0u);  // exactly on the downbeat
}

TEST_F(RecordingTest, FullBufferKeepsTheFirstRecordsAndStillEchoes) {
  window.Open(0);
  At(0);
  ASSERT_TRUE(window.Record());
  // From here only echoes are counted, and the count is taken before the stop, which can send
  // note-offs of its own.
  device.ClearMessages();
  // Status 0xA0 is key pressure, so these messages leave no key held. The 50 beyond the limit are
  // missing from the buffer but still reach the output.
  for (uint32_t i = 0; i < kRecordingMaxRecords + 50; ++i) ASSERT_TRUE(device.Inject(0x10300A0u));
  EXPECT_EQ(device.Messages().size(), kRecordingMaxRecords + 50);
  window.OnPlayStopped();
  EXPECT_EQ(kRecordingMaxRecords, 21803u);
  EXPECT_EQ(window.buffer().RecordCount(), 21803u);
  // Even a full buffer has room for the end record behind its last event.
  EXPECT_EQ(window.buffer().RecordAt(21803).message, kRecordingEndRecord.message);
  // Reads beyond the buffer are zeros, not out of bounds.
  uint8_t tail[16];
  // Only 4 of the 16 bytes lie inside the buffer. The array starts uninitialised, so the zero in
  // its last byte has to come from Read.
  window.buffer().Read(tail, kRecordingBufferSize - 4, sizeof tail);
  EXPECT_EQ(tail[15], 0);
}

TEST_F(RecordingTest, InputThatCannotOpenAbandonsTheTake) {
  struct Case {
    const char* name;
    bool fail_open, fail_start;
    uint32_t index;
    std::string text;
  };
  const Case cases[] = {
      {"no such device", false, false, 5, "範囲外のデバイスIDが指定されました。"},
      {"open refused", true, false, 0, "指定されたリソースは､ すでに割り当てられています。"},
      {"start refused", false, true, 0, "エラー"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.boxes.clear();
    // The flags make opening, starting and stopping the input fail, in that order.
    device.FailInput(c.fail_open, c.fail_start, false);
    host.input_index = c.index;
    window.Open(0);
    EXPECT_FALSE(window.Record());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].first, c.text);
    EXPECT_TRUE(host.boxes[0].second);
    EXPECT_FALSE(window.recording_active());
    EXPECT_FALSE(window.playing());
    // The input has to be running before playback is requested; otherwise the song would play on
    // without a take.
    EXPECT_TRUE(host.requests.empty());
    device.FailInput(false, false, false);
    // Puts back a working device with the shared input open, as the next case expects.
    host.input_index = 0;
    devices.OpenMidiIn(0);
  }
}

TEST_F(RecordingTest, InputThatCannotStopLeavesNoTake) {
  window.Open(0);
  At(0);
  ASSERT_TRUE(window.Record());
  device.FailInput(false, false, true);
  window.OnPlayStopped();
  // When the input refuses to stop, the recording still ends, but what was played does not count
  // as a take.
  EXPECT_FALSE(window.take_recorded());
  EXPECT_FALSE(window.recording_active());
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_TRUE(host.boxes[0].second);
}

TEST_F(RecordingTest, CounterShowsCountInThenMeasureNumbers) {
  struct Case {
    uint32_t walked;
    uint8_t numbering;
    std::string want;  // nullopt when empty
  };
  const std::string neg2 = "　－００２　■□□□□□□□□□□□";
  // A lead of 96 ticks comes before the two count-in measures, -2 and -1, of 384 ticks each, so
  // measure 3 begins at 96 + 768. Its fourth beat lies 3 * 96 ticks further on and fills four
  // cells. With numbering from zero, measure 4 reads 003. The order of the cases matters, since a
  // text comes back only when the measure or beat differs from the last one shown.
  const Case cases[] = {
      {0, 0, neg2},
      {96 + 95, 0, ""},  // same measure and beat: not redrawn
      {96 + 96, 0, "　－００２　■■□□□□□□□□□□"},
      {96 + 384, 0, "　－００１　■□□□□□□□□□□□"},
      {96 + 768 + 3 * 96, 0, "　　００３　■■■■□□□□□□□□"},
      {96 + 768 + 384, 1, "　　００３　■□□□□□□□□□□□"},
  };
  SetStored(rec::kFirstMeasure, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.walked);
    window.Open(c.numbering);
    // One take runs through all the cases: opening the window again changes the numbering but
    // leaves the recording going.
    if (!window.recording_active()) {
      At(0);
      ASSERT_TRUE(window.Record());
    }
    const auto text = window.CounterTick(c.walked);
    EXPECT_EQ(text.value_or(""), c.want);
  }
  window.Close();
  EXPECT_EQ(window.CounterTick(2000), std::nullopt);  // closed: nothing drawn
}

// A count-in measure is shown as it is. Later ones count from 0 and have the first measure added,
// less one when numbering from zero: 0 + 1 - 1 gives 000. Only three digits fit, so 5 + 998 = 1003
// reads 003.
TEST(RecordingCounter, DigitsAndCells) {
  EXPECT_EQ(RecordingCounterText(-2, 1, 1, false), "　－００２　■□□□□□□□□□□□");
  EXPECT_EQ(RecordingCounterText(0, 12, 1, true), "　　０００　■■■■■■■■■■■■");
  EXPECT_EQ(RecordingCounterText(5, 3, 998, false), "　　００３　■■■□□□□□□□□□");  // 1003
}

TEST_F(RecordingTest, ValueRangesAndTheDenominatorRule) {
  struct Case {
    int index;
    uint32_t value, want;
  };
  window.Open(0);
  // Values out of range go to the nearest limit. A denominator is lowered to the next of 2, 4 and
  // 8, so 3 becomes 2 and 5 becomes 4.
  const Case cases[] = {
      {rec::kFirstMeasure, 0, 1},  {rec::kFirstMeasure, 1000, 999}, {rec::kTempo, 19, 20},
      {rec::kTempo, 300, 255},     {rec::kPart, 0, 1},              {rec::kPart, 17, 16},
      {rec::kStaff, 3, 2},         {rec::kQuantize, 9, 3},          {rec::kDenominator, 3, 2},
      {rec::kDenominator, 5, 4},   {rec::kDenominator, 64, 8},      {rec::kCount, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    window.SetShown(c.index, c.value);
    EXPECT_EQ(window.Shown(c.index), c.want);
  }
  // Denominator 8, numerator 12; then denominator 4 lowers the numerator to 8.
  window.SetShown(rec::kDenominator, 8);
  window.SetShown(rec::kNumerator, 12);
  EXPECT_EQ(window.Shown(rec::kNumerator), 12u);
  window.SetShown(rec::kDenominator, 4);
  // The numerator's limit follows the denominator, 8 for quarters and 4 for halves, so a new
  // denominator must also lower a numerator that is already set.
  EXPECT_EQ(window.numerator_max(), 8u);
  EXPECT_EQ(window.Shown(rec::kNumerator), 8u);
  window.SetShown(rec::kDenominator, 2);
  EXPECT_EQ(window.Shown(rec::kNumerator), 4u);
  EXPECT_FALSE(RecordingValueRange(5).has_value());
}

TEST_F(RecordingTest, MeasureFieldsShowOneLowerWhenNumberingFromZero) {
  SetStored(rec::kFirstMeasure, 1);
  SetStored(rec::kLastMeasure, 16);
  SetStored(5, 0xDEADBEEF);  // no control: kept
  window.Open(1);
  EXPECT_EQ(window.Shown(rec::kFirstMeasure), 0u);
  EXPECT_EQ(window.Shown(rec::kLastMeasure), 15u);
  // The limits shift along with the numbers, so the stored maximum of 999 is shown as 998.
  EXPECT_EQ(window.ShownRange(rec::kFirstMeasure).max, 998u);
  window.SetShown(rec::kLastMeasure, 7);
  // Closing turns the shown numbers back into measures counted from 1, so 7 is stored as 8.
  window.Close();
  EXPECT_EQ(GetStored(rec::kFirstMeasure), 1u);
  EXPECT_EQ(GetStored(rec::kLastMeasure), 8u);
  EXPECT_EQ(GetStored(5), 0xDEADBEEFu);
}

class RecordingConvertTest : public RecordingTest {
 protected:
  // Each measure is a single rest of 128, the full length of a 4/4 measure, so a quarter is 32.
  static Bytes ThreeMeasures() {
    return StreamBuilder().Clef(0).Time(4, 4).R(128).Bar().R(128).Bar().R(128).Bar().End();
  }
  void Build(const Bytes& staff, uint16_t type = doc::SEC_STAFF_FIVE_LINE) {
    testing::DocBuilder().Staff(1, staff, type).BuildInto(document);
    ASSERT_TRUE(doc::ValidateDocument(document));
  }
  // Copies the stream out of the document, so that it can still be compared after later edits.
  Bytes StaffBytes() {
    const doc::StreamView s = doc::EntryStream(document, doc::DirEntryAddress(1, 1, 0));
    Bytes b;
    for (doc::Pos p = s.begin(); s.Contains(p); ++p) b.push_back(s.At(p));
    return b;
  }
  doc::Document document;
  doc::UndoCursor cursor{doc::GetPartEntry(1), 0};
};

// Counts every byte of this value, not just those that start an event, so the code must not also
// occur as a data byte.
int CountNotes(const Bytes& b, uint8_t code) {
  int n = 0;
  for (uint8_t v : b) n += v == code;
  return n;
}

TEST_F(RecordingConvertTest, TakeBecomesTheNotesOfTheSecondMeasure) {
  Build(ThreeMeasures());
  const Bytes before = StaffBytes();
  // The first measure after the count-in goes to this measure of the staff, so the four quarters
  // land in measure 2.
  SetStored(rec::kFirstMeasure, 2);
  SetStored(rec::kLastMeasure, 2);
  SetStored(rec::kPositionAdjust, 0);  // on the grid
  window.Open(0);
  RecordFourQuarters();
  ASSERT_TRUE(window.take_recorded());
  ASSERT_EQ(window.Convert(document, &ToStaff, cursor), ConvertOutcome::kConverted);
  ASSERT_TRUE(doc::ValidateDocument(document)) << doc::ValidateDocument(document).reason;

  const Bytes after = StaffBytes();
  EXPECT_EQ(CountNotes(after, 0xC1), 4);
  const doc::StreamView s = doc::EntryStream(document, doc::DirEntryAddress(1, 1, 0));
  const doc::MeasureSeek m2 = doc::FindMeasureStart(s, 2);
  ASSERT_TRUE(m2.found);
  EXPECT_EQ(s.At(m2.pos), 0xC1);  // the measure opens with the first note
  // The notes have to fill the measure exactly as the rest did, or the barlines after it would no
  // longer fit the time signature.
  EXPECT_EQ(doc::MeasureLength(s, m2.pos), 128);
  EXPECT_EQ(doc::MeasureLength(s, doc::FindMeasureStart(s, 1).pos), 128);
  EXPECT_TRUE(doc::FindMeasureStart(s, 3).found);
  EXPECT_EQ(window.conv_arg().quantize, 4);
  EXPECT_EQ(window.conv_arg().no_note_perf, 1);

  // Converting again replaces the measure again: the same bytes; each conversion one step.
  ASSERT_EQ(window.Convert(document, &ToStaff, cursor), ConvertOutcome::kConverted);
  EXPECT_EQ(StaffBytes(), after);
  // The first undo takes back the second conversion, which had changed nothing visible; only the
  // next one brings the rest back.
  ASSERT_TRUE(doc::Undo(document));
  EXPECT_EQ(StaffBytes(), after);
  ASSERT_TRUE(doc::Undo(document));
  EXPECT_EQ(StaffBytes(), before);
}

TEST_F(RecordingConvertTest, TargetsThatCannotTakeNotesChangeNothing) {
  struct Case {
    const char* name;
    uint16_t type;
    uint32_t first;
    int staff;
  };
  // Each case spoils one thing: the staff type, the row (1 when only row 0 exists) or the measure
  // (5 when there are three).
  const Case cases[] = {
      {"tablature", doc::SEC_TAB_STAFF | 6, 1, 0},
      {"one-line staff", doc::SEC_STAFF_PERC_ONE_LINE, 1, 0},
      {"an empty row", doc::SEC_STAFF_FIVE_LINE, 1, 1},
      {"too few measures", doc::SEC_STAFF_FIVE_LINE, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(ThreeMeasures(), c.type);
    // The whole document is compared, so a change outside the staff would show up too.
    const Bytes before(document.Bytes().begin(), document.Bytes().end());
    SetStored(rec::kFirstMeasure, c.first);
    SetStored(rec::kLastMeasure, c.first);
    SetStored(rec::kStaff, static_cast<uint32_t>(c.staff));
    window.Open(0);
    // The take outlives opening the window again, so only the first case records it. Clearing the
    // boxes afterwards leaves just the message from Convert.
    if (!window.take_recorded()) RecordFourQuarters();
    host.boxes.clear();
    EXPECT_EQ(window.Convert(document, &ToStaff, cursor), ConvertOutcome::kBadTarget);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].first, kCheckSettingsText);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), document.Bytes().begin(), document.Bytes().end()));
  }
}

TEST_F(RecordingConvertTest, NoTakeOrARefusedConversionChangesNothing) {
  Build(ThreeMeasures());
  const Bytes before = StaffBytes();
  window.Open(0);
  EXPECT_EQ(window.Convert(document, &ToStaff, cursor), ConvertOutcome::kNoTake);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].first, kNoTakeText);
  RecordFourQuarters();
  // The take and the target are both usable here, so only the converter's -1 can stop the
  // conversion, and the staff has to stay as it was.
  EXPECT_EQ(window.Convert(document, &Refuse, cursor), ConvertOutcome::kRefused);
  EXPECT_EQ(StaffBytes(), before);
}

}  // namespace
}  // namespace melodar::forms
