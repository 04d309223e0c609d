// The recording window as a form: its fields loaded from the recording settings, the focus
// walk, the denominator rule through keys, the transport looks and the counter.
#include <gtest/gtest.h>

#include "forms/recording_form.h"
#include "platform/midi/clock.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/test_midi_device.h"
#include "playback/midi_devices.h"
#include "tests/forms_windows/form_probe.h"
#include "tests/support/doc_builder.h"

namespace melodar::forms {
namespace {

// Stands in for the window's host: it records play requests and message texts, counts stops and
// returns fixed answers. It never calls back into the form, so a test has to report play start and
// stop itself.
class Host final : public RecordingHost {
 public:
  // Measures count from 1 and are 384 ticks each: measure 1 starts at 0, measure 3 at 768. Measure
  // 0 would wrap around, since the arithmetic is unsigned.
  uint32_t FirstMeasureTick(uint32_t measure) override { return (measure - 1) * 384; }
  void StartPlayback(const playback::PlayRequest& r) override { requests.push_back(r); }
  void StopPlayback() override { ++stops; }
  void SetBaseTempo(int) override {}
  int SongTempo() override { return 120; }
  uint32_t PlaybackStartTime() override { return 0; }
  uint32_t InputIndex() override { return 0; }
  void MessageBox(std::string_view text, bool) override { boxes.emplace_back(text); }
  std::vector<playback::PlayRequest> requests;
  std::vector<std::string> boxes;
  int stops = 0;
};

class RecordingFormTest : public ::testing::Test {
 protected:
  // The device goes into the system as a unique_ptr; the fixture keeps only the reference that Add
  // gives back.
  RecordingFormTest() : device(system.Add(std::make_unique<platform::TestMidiDevice>(clock))) {
    EXPECT_TRUE(devices.OpenMidiOut(0));
    testing::DocBuilder().BuildInto(doc);
  }
  // Writes one setting as four little-endian bytes at offset index * 4, so 300 becomes 2C 01 00
  // 00. The tests call it before opening the window, which is when the fields take their values.
  void SetStored(int index, uint32_t v) {
    auto& r = store.GetRecordingSettings();
    for (int b = 0; b < 4; ++b) r[static_cast<size_t>(index * 4 + b)] = static_cast<uint8_t>(v >> (8 * b));
  }
  // Reverses SetStored. Each byte is widened to uint32_t before the shift, so a high byte cannot
  // run into the sign bit of an int.
  uint32_t Stored(int index) {
    auto& r = store.GetRecordingSettings();
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= uint32_t{r[static_cast<size_t>(index * 4 + b)]} << (8 * b);
    return v;
  }
  // The form holds its text in code page 932; decoding it lets the tests compare with UTF-8
  // literals, full-width padding included.
  std::string Shown(RecordingForm::Control c) {
    platform::TextCodec codec(platform::LegacyEncoding::Cp932);
    return codec.DecodeToUtf8(form.Text(form.ControlAt(c).data));
  }

  // Members are built in this order and destroyed in reverse. The clock must precede the system,
  // and the system must precede the device reference taken from it, so reordering them would use
  // unbuilt objects.
  platform::VirtualClock clock{true};
  platform::MidiSystem system{clock};
  platform::TestMidiDevice& device;
  playback::MidiDevices devices{system};
  SettingsStore store;
  doc::Document doc;
  Host host;
  RecordingWindow window{store, devices, system, host};
  probe::FormRig rig;
  RecordingForm form{rig.toolkit, window, doc, {}};
};

TEST_F(RecordingFormTest, OpensWithTheStoredValuesAndWalksItsControls) {
  SetStored(rec::kFirstMeasure, 3);
  SetStored(rec::kLastMeasure, 12);
  SetStored(rec::kDenominator, 8);
  SetStored(rec::kNumerator, 12);
  SetStored(rec::kTempo, 96);
  SetStored(rec::kPart, 4);
  SetStored(rec::kStaff, 1);
  form.OpenRecordingWindow();
  ASSERT_TRUE(rig.toolkit.IsOpen());
  EXPECT_EQ(rig.shell.titles.back(), "設定・録音後、パートを指定して音符変換してください。");
  EXPECT_EQ(rig.shell.placed.width, 408);
  EXPECT_EQ(rig.shell.placed.height, 290);
  EXPECT_EQ(Shown(RecordingForm::kFirst), "　　３");
  EXPECT_EQ(Shown(RecordingForm::kLast), "　１２");
  EXPECT_EQ(Shown(RecordingForm::kNumerator), "１２");
  EXPECT_EQ(form.ItemsOf(RecordingForm::kStaff)[1].FillColour(), 0);  // "２譜表" chosen
  rig.Screenshot("recording");
  EXPECT_EQ(probe::TextFaults(rig), std::vector<std::string>{});
  // Tab walks every control in order, ending on "閉じる".
  EXPECT_EQ(rig.toolkit.Focused(), &form.ControlAt(RecordingForm::kFirst));
  // Starts at the second control because opening has already focused the first; the enumerator
  // order is the expected Tab order.
  for (size_t c = RecordingForm::kLast; c < RecordingForm::kControlCount; ++c) {
    rig.Key(vk::kTab);
    EXPECT_EQ(rig.toolkit.Focused(), &form.ControlAt(static_cast<RecordingForm::Control>(c))) << c;
  }
  // One more Tab at the last control leaves the focus there instead of wrapping to the first.
  rig.Key(vk::kTab);
  EXPECT_EQ(rig.toolkit.Focused(), &form.ControlAt(RecordingForm::kClose));
  // Closing stores the values.
  rig.Key(vk::kEscape);
  EXPECT_FALSE(rig.toolkit.IsOpen());
  EXPECT_EQ(Stored(rec::kTempo), 96u);
}

TEST_F(RecordingFormTest, TheDenominatorLowersTheNumeratorAndTheValuesAreStored) {
  SetStored(rec::kDenominator, 8);
  SetStored(rec::kNumerator, 12);
  form.OpenRecordingWindow();
  // Two Tabs lead from the first measure past the last measure to the denominator.
  rig.Key(vk::kTab);
  rig.Key(vk::kTab);
  ASSERT_EQ(rig.toolkit.Focused(), &form.ControlAt(RecordingForm::kDenominator));
  rig.Key(vk::kDown);  // 8 -> 4: the numerator's maximum becomes 8
  EXPECT_EQ(Shown(RecordingForm::kDenominator), "　４");
  EXPECT_EQ(Shown(RecordingForm::kNumerator), "　８");
  rig.Key(vk::kTab);
  rig.Key(vk::kUp);  // at its maximum it stays
  EXPECT_EQ(Shown(RecordingForm::kNumerator), "　８");
  rig.Key(vk::kTab);
  // The typed digits replace the tempo, and Return moves on to the next control, so the Space that
  // follows acts on the count choice.
  rig.Type("150");
  rig.Key(vk::kReturn);  // tempo 150, focus on the count choice
  rig.Key(vk::kSpace);   // " しない"
  rig.ClickCentre(form.ControlAt(RecordingForm::kClose));
  EXPECT_EQ(Stored(rec::kDenominator), 4u);
  EXPECT_EQ(Stored(rec::kNumerator), 8u);
  EXPECT_EQ(Stored(rec::kTempo), 150u);
  EXPECT_EQ(Stored(rec::kCount), 1u);
}

TEST_F(RecordingFormTest, PlayShowsThePlayButtonDownAndConvertWithoutATakeSaysSo) {
  SetStored(rec::kFirstMeasure, 1);
  SetStored(rec::kLastMeasure, 2);
  SetStored(rec::kDenominator, 4);
  SetStored(rec::kNumerator, 4);
  form.OpenRecordingWindow();
  rig.ClickCentre(form.ControlAt(RecordingForm::kPlay));
  ASSERT_EQ(host.requests.size(), 1u);
  // The pre-roll is 768 ticks, as long as two of the fake host's measures.
  EXPECT_EQ(host.requests[0].pre_roll, 2u * 384);
  // The view reports the start: the play button goes down; a second play does nothing.
  form.OnPlayStarted();
  EXPECT_TRUE(form.Down(RecordingForm::kPlay));
  rig.ClickCentre(form.ControlAt(RecordingForm::kPlay));
  EXPECT_EQ(host.requests.size(), 1u);
  rig.Screenshot("recording_playing");
  // The fake host merely counts this stop, so the test delivers OnPlayStopped before checking that
  // both buttons are up.
  rig.ClickCentre(form.ControlAt(RecordingForm::kStop));
  EXPECT_EQ(host.stops, 1);
  form.OnPlayStopped();
  EXPECT_FALSE(form.Down(RecordingForm::kPlay));
  EXPECT_FALSE(form.Down(RecordingForm::kStop));
  rig.ClickCentre(form.ControlAt(RecordingForm::kConvert));
  // Comparing the whole list also proves that exactly one message appeared.
  EXPECT_EQ(host.boxes, std::vector<std::string>{std::string(kNoTakeText)});
  EXPECT_FALSE(form.Down(RecordingForm::kConvert));
}

}  // namespace
}  // namespace melodar::forms
