// The settings, recording and tone windows opened by their commands in their FormWidgets, on
// the program's player and the test device: "実行" sends the set-up, a take becomes one staff's
// notes as one undo step, and a tone entered in a tone window lands in the performance screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <atomic>
#include <thread>

#include "app/audition_timers.h"
#include "app/function_windows.h"
#include "app/print_window_actions.h"
#include "app/tool_window_frames.h"
#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/measures.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "core/doc/undo_log.h"
#include "platform/fonts/font_library.h"
#include "platform/text/text_codec.h"
#include "playback/sound_module_setup.h"
#include "tests/app/playback_rig.h"

namespace melodar::app {
namespace {

std::string Utf8Of(std::string_view cp932) {
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  return codec.DecodeToUtf8(cp932);
}

class FunctionWindowsTest : public rig::PlaybackRig {
 protected:
  void SetUp() override {
    rig::PlaybackRig::SetUp();
    ViewHooks hooks;
    hooks.enable_item = [this](int id, bool on) { enabled_[id] = on; };
    hooks.playback_started = [this] {
      ++started_;
      windows_->PlaybackStarted();
    };
    hooks.playback_stopped = [this] {
      ++stopped_;
      windows_->PlaybackStopped();
    };
    hooks.open_settings_window = [this](int page) { windows_->OpenSettingsWindow(page); };
    hooks.open_tone_window = [this] { windows_->OpenToneWindow(); };
    hooks.open_recording_window = [this] { windows_->OpenRecordingWindow(); };
    // The rig's view, again with the windows' hooks.
    player_.AttachView(nullptr);
    controller_ = std::make_unique<ViewController>(doc_, store_, options_, files_, player_, dialogs_, hooks);
    player_.AttachView(controller_.get());
    ASSERT_TRUE(files_.OpenFile(dir_ + "/score.mdf"));
    controller_->Resize(800, 600);
    controller_->FinishDocumentLoad();
    actions_.emplace(*controller_, devices_, [] {});
    windows_.emplace(fonts_, nullptr, store_, doc_, *actions_);
    palette_view_.emplace(doc_, *controller_);
    tools_ = std::make_unique<ToolWindows>(fonts_, doc_, control_, *palette_view_, screen_host_, store_, nullptr);
    tools_->RefreshScreen();
    windows_->AttachProgram({*controller_, player_, devices_, sender_, setup_, system_, options_, audition_, VEXIL_SO_PATH,
                             [this] { return tools_.get(); }});
    device_.ClearMessages();
  }
  void TearDown() override {
    player_.Stop();
    windows_.reset();
    tools_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rig::PlaybackRig::TearDown();
  }
  forms::FormWidget* Window() { return windows_->shell().window(); }
  void Key(int qt_key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ASSERT_NE(Window(), nullptr);
    QKeyEvent press(QEvent::KeyPress, qt_key, mods);
    QApplication::sendEvent(Window(), &press);
  }
  void Click(const forms::ControlRecord& r, int dx = -1) {
    ASSERT_NE(Window(), nullptr);
    const QPointF at(r.x + (dx < 0 ? r.width / 2 : dx), r.y + r.height / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &press);
    if (Window() == nullptr) return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &release);
  }
  void SetRecording(int index, uint32_t v) {
    auto& r = store_.GetRecordingSettings();
    for (int b = 0; b < 4; ++b) r[static_cast<size_t>(index * 4 + b)] = static_cast<uint8_t>(v >> (8 * b));
  }
  // The bytes of measure n of the part's first staff.
  std::vector<uint8_t> MeasureBytes(int part, int n) {
    const doc::StreamView s = doc::EntryStream(doc_, doc::DirEntryAddress(part, 1, 0));
    const doc::MeasureSeek a = doc::FindMeasureStart(s, n), b = doc::FindMeasureStart(s, n + 1);
    const auto image = doc_.Image();
    if (!a.found) return {};
    return {image.begin() + a.pos, image.begin() + (b.found ? b.pos : s.end())};
  }
  std::vector<uint8_t> StaffBytes(int part) {
    const doc::StreamView s = doc::EntryStream(doc_, doc::DirEntryAddress(part, 1, 0));
    const auto image = doc_.Image();
    return {image.begin() + s.begin(), image.begin() + s.end()};
  }
  // Runs an action that waits on the device clock (the settle, the pauses between set-up
  // messages) while another thread moves the clock on.
  void WithClockRunning(const std::function<void()>& action) {
    std::atomic<bool> done{false};
    std::thread ticker([&] {
      while (!done) {
        clock_.AdvanceMs(10);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    action();
    done = true;
    ticker.join();
  }
  bool SentSysex() {
    for (const auto& m : device_.Messages())
      if (!m.bytes.empty() && m.bytes[0] == 0xF0) return true;
    return false;
  }

  platform::FontLibrary fonts_;
  playback::SoundModuleSetup setup_{sender_, player_.stream().MakeSetupHooks()};
  PlayerControl control_{player_, sender_, setup_, [this] { controller_->StartPlayback(); },
                         [this] { controller_->StopPlayback(); }};
  // The program's audition, its note-offs on the event loop as in the program.
  QtAuditionTimers audition_timers_;
  Audition audition_{sender_, doc_, options_, audition_timers_.Bind([this](int id) { audition_.AuditionNoteOff(id); })};
  std::optional<ViewPrintActions> actions_;
  std::optional<FunctionWindows> windows_;
  std::optional<ControllerPaletteView> palette_view_;
  DocumentScreenHost screen_host_{doc_, [this] { controller_->Dispatch(CMD_TONE_WINDOW); }};
  std::unique_ptr<ToolWindows> tools_;
};

TEST_F(FunctionWindowsTest, TheSettingsCommandsOpenTheWindowAndRunSendsTheSetUp) {
  // Each command opens the same window; 1068 stores page 3, 1063 page 0, 1062 nothing new.
  const std::pair<int, uint8_t> cases[] = {{CMD_SOUND_MODULE, 3}, {1063, 0}, {1066, 2}, {1062, 2}, {1069, 2}};
  for (const auto& [command, page] : cases) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(controller_->Dispatch(command));
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->windowTitle(), QString::fromUtf8("使用音源"));
    EXPECT_EQ(Window()->size(), QSize(504, 274));
    EXPECT_EQ(store_.GetSettingsPageIndex()[0], page);
    EXPECT_EQ(windows_->toolkit().Focused(), &windows_->settings_window()->Record(forms::SettingsWindow::kTab));
  }
  // Tab to the choice, Down from GS to XG, Tab to "実行", Enter.
  Key(Qt::Key_Tab);
  Key(Qt::Key_Down);
  Key(Qt::Key_Tab);
  device_.ClearMessages();
  WithClockRunning([this] { Key(Qt::Key_Return); });
  const doc::SongHeader song(doc_);
  for (uint32_t ch = 0; ch < 16; ++ch) EXPECT_EQ(song.Byte(doc::sh::kSoundModule + ch), doc::SOUND_MODULE_XG);
  EXPECT_FALSE(doc_.IsModified());
  // The XG reset and the document's set-up reached the device.
  EXPECT_TRUE(SentSysex());
  EXPECT_NE(Window(), nullptr);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(FunctionWindowsTest, ThePagesOfTheFrameApplyToTheDocumentAndTheDevice) {
  // A GS document: reverb, chorus and master tune go out as data sets; gates and sync do not.
  struct Case {
    forms::SettingsPageId page;
    size_t apply;          // the apply button's index in the page's controls
    int address;           // the GS data set address sent (high, mid, low), -1 none
  };
  const Case cases[] = {
      {forms::SettingsPageId::kReverbChorus, 2, 0x400130},
      {forms::SettingsPageId::kMasterTune, 2, 0x400000},
      {forms::SettingsPageId::kNoteLength, 16, -1},
      {forms::SettingsPageId::kSync, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.page));
    windows_->settings_window()->OpenOnPage(c.page);
    ASSERT_NE(Window(), nullptr);
    device_.ClearMessages();
    const forms::ControlRecord& apply = windows_->settings_window()->PageControls()[c.apply];
    WithClockRunning([&] { Click(apply); });
    bool found = false;
    for (const auto& m : device_.Messages()) {
      if (m.bytes.size() < 8 || m.bytes[0] != 0xF0) continue;
      found = found || (m.bytes[5] == (c.address >> 16) && m.bytes[6] == ((c.address >> 8) & 0xFF) &&
                        m.bytes[7] == (c.address & 0xFF));
    }
    if (c.address >= 0)
      EXPECT_TRUE(found);
    else
      EXPECT_TRUE(device_.Messages().empty());
    EXPECT_FALSE(doc_.IsModified());
  }
}

TEST_F(FunctionWindowsTest, ATakeOnTheTestDeviceBecomesTheStaffsNotesAsOneUndoStep) {
  options_.SetU32(platform::opt::kMidiInIndex, 0);
  SetRecording(forms::rec::kFirstMeasure, 2);
  SetRecording(forms::rec::kLastMeasure, 2);
  SetRecording(forms::rec::kDenominator, 4);
  SetRecording(forms::rec::kNumerator, 4);
  SetRecording(forms::rec::kTempo, 120);
  SetRecording(forms::rec::kPositionAdjust, 0);
  SetRecording(forms::rec::kPart, 2);
  ASSERT_TRUE(controller_->Dispatch(CMD_RECORDING));
  ASSERT_NE(Window(), nullptr);
  forms::RecordingForm& form = *windows_->recording_form();
  EXPECT_EQ(windows_->toolkit().Focused(), &form.ControlAt(forms::RecordingForm::kFirst));
  const std::vector<uint8_t> before = StaffBytes(2);
  const std::vector<uint8_t> m1 = MeasureBytes(2, 1), m2 = MeasureBytes(2, 2), m3 = MeasureBytes(2, 3);

  Click(form.ControlAt(forms::RecordingForm::kRecord));
  ASSERT_TRUE(player_.IsPlaying());
  EXPECT_TRUE(form.Down(forms::RecordingForm::kRecord));
  EXPECT_TRUE(form.Down(forms::RecordingForm::kPlay));
  EXPECT_TRUE(windows_->recording()->recording_active());
  // The counter: the first count-in measure on its first beat, then, 4.1 s in (96 ticks of
  // lead-in, then 96 ticks a beat at 120), the second count-in measure on its fourth beat.
  Advance(100);
  windows_->FollowTick();
  EXPECT_EQ(Utf8Of(form.CounterBytes()), "　－００２　■□□□□□□□□□□□");
  Advance(4000);
  windows_->FollowTick();
  EXPECT_EQ(Utf8Of(form.CounterBytes()), "　－００１　■■■■□□□□□□□□");
  // Four quarters from the first downbeat at 4.5 s, one every 500 ms; the first comes early
  // and lands on the downbeat.
  Advance(400);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(device_.Inject(0x644890));
    Advance(490);
    ASSERT_TRUE(device_.Inject(0x004880));
    Advance(10);
  }
  ASSERT_TRUE(PlayUntilStopReport());
  posted_.RunAll();
  EXPECT_FALSE(player_.IsPlaying());
  ASSERT_TRUE(windows_->recording()->take_recorded());
  EXPECT_FALSE(form.Down(forms::RecordingForm::kPlay));

  // The cursor on the third measure goes back to its place on screen: an event of the staff
  // again, though the bytes before it moved.
  ASSERT_EQ(controller_->view().current_part_entry, doc::GetPartEntry(2));
  ASSERT_EQ(controller_->GoToMeasure(3), 3);
  WithClockRunning([&] { Click(form.ControlAt(forms::RecordingForm::kConvert)); });
  const doc::StreamView staff = doc::EntryStream(doc_, doc::DirEntryAddress(2, 1, 0));
  bool on_event = false;
  for (doc::Pos p = staff.begin(); staff.Contains(p) && p <= controller_->view().cursor_event; p = doc::SkipEvent(staff, p)) {
    on_event = on_event || p == controller_->view().cursor_event;
    if (staff.At(p) == doc::EV_END) break;
  }
  EXPECT_TRUE(on_event);
  EXPECT_GE(controller_->MeasureAtCursor(), 2);
  // Only the recorded measure changed: it now holds the take's four notes.
  EXPECT_EQ(MeasureBytes(2, 1), m1);
  EXPECT_EQ(MeasureBytes(2, 3), m3);
  const std::vector<uint8_t> converted = MeasureBytes(2, 2);
  EXPECT_NE(converted, m2);
  // The take played one key four times: four note records with one pitch byte, where the
  // score had four different pitches.
  std::vector<uint8_t> pitches;
  for (size_t i = 0; i + 1 < converted.size(); ++i)
    if (converted[i] == doc::EV_NOTE) pitches.push_back(converted[i + 1]);
  ASSERT_EQ(pitches.size(), 4u) << ::testing::PrintToString(converted);
  EXPECT_TRUE(std::all_of(pitches.begin(), pitches.end(), [&](uint8_t p) { return p == pitches[0]; }));
  std::vector<uint8_t> old;
  for (size_t i = 0; i + 1 < m2.size(); ++i)
    if (m2[i] == doc::EV_NOTE) old.push_back(m2[i + 1]);
  EXPECT_NE(old, pitches);
  ASSERT_TRUE(doc::Undo(doc_));
  EXPECT_EQ(StaffBytes(2), before);
}

TEST_F(FunctionWindowsTest, AToneEnteredInTheToneWindowLandsInThePerformanceScreen) {
  forms::ToneChoiceRecord choice;
  choice.channel = 1;
  store_.SetToneChoice(choice.Bytes());
  ASSERT_TRUE(controller_->Dispatch(CMD_TONE_WINDOW));
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->windowTitle(), QString::fromUtf8("音色を指定してください。"));
  forms::ToneForms& tones = *windows_->tone_forms();
  // The family selector has the focus; Tab to the list, Down twice, then "入力".
  EXPECT_EQ(windows_->toolkit().Focused(), tones.ControlOf(forms::ToneForms::kFamily));
  Key(Qt::Key_Tab);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  const forms::Tone chosen = *windows_->tones()->list()->SelectedTone();
  device_.ClearMessages();
  WithClockRunning([&] { Click(*tones.ControlOf(forms::ToneForms::kEnter)); });
  const doc::SongHeader song(doc_);
  EXPECT_EQ(song.Setup(2, doc::kSetupProgram), chosen.program);
  EXPECT_EQ(song.Setup(2, doc::kSetupBankMsb), chosen.bank_msb);
  // The tone was sent on the part's channel and its name is the screen's now.
  bool sent = false;
  for (const auto& m : device_.Messages()) sent = sent || (m.bytes.size() == 2 && m.bytes[0] == 0xC1 && m.bytes[1] == chosen.program);
  EXPECT_TRUE(sent);
  const forms::ToneName name = forms::FindToneEntry(forms::GsToneTable(), chosen).name;
  EXPECT_EQ(tools_->screen().tone_name(1), screen_host_.ToneName(doc::SOUND_MODULE_GS, chosen.program, chosen.bank_msb, chosen.bank_lsb, false));
  EXPECT_EQ(forms::NameView(forms::ToneChoiceRecord::From(std::span<const uint8_t, forms::kToneChoiceSize>(store_.GetToneChoice().data(), forms::kToneChoiceSize)).name), forms::NameView(name));
}

TEST_F(FunctionWindowsTest, ThePerformanceScreenIsSizedWithBothScrollBarsAndItsToneNamesOpenTheToneWindow) {
  tools_->ToggleScreen();
  QWidget& screen = tools_->screen_widget();
  ASSERT_TRUE(screen.isVisible());
  EXPECT_EQ(screen.size(), QSize(kScreenClientWidth, kScreenClientHeight));
  // The client centred in the work area.
  const QRect work = screen.screen()->availableGeometry();
  EXPECT_EQ(screen.geometry().topLeft(), QPoint(work.x() + (work.width() - kScreenClientWidth) / 2,
                                                work.y() + (work.height() - kScreenClientHeight) / 2));
  QScrollBar& h = tools_->screen_scroll_bar(Qt::Horizontal);
  QScrollBar& v = tools_->screen_scroll_bar(Qt::Vertical);
  EXPECT_TRUE(h.isVisible());
  EXPECT_TRUE(v.isVisible());
  // No larger than the content beside the two bars.
  EXPECT_EQ(screen.maximumSize(), QSize(forms::kScreenContentWidth + v.sizeHint().width(),
                                        forms::kScreenContentHeight + h.sizeHint().height()));
  QCoreApplication::processEvents();
  // The canvas is the client less the bars: the body scrolls down by rows of 20 pixels.
  const QSize canvas = tools_->screen_canvas().size();
  EXPECT_EQ(canvas, QSize(kScreenClientWidth - v.sizeHint().width(), kScreenClientHeight - h.sizeHint().height()));
  EXPECT_EQ(v.maximum(), (forms::kScreenContentHeight - canvas.height() + forms::kScrollStepY - 1) / forms::kScrollStepY);
  v.setValue(2);
  EXPECT_EQ(tools_->screen().scroll_y(), 2 * forms::kScrollStepY);
  v.setValue(0);
  const auto click_tone_name = [this](int channel_index) {
    const QPointF at(200, forms::kScreenHeaderHeight + 20 * channel_index + 8);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tools_->screen_canvas(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&tools_->screen_canvas(), &release);
  };
  // A click on channel 2's tone name opens the tone window for part 2.
  click_tone_name(1);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(windows_->tones()->channel_index(), 1);
  EXPECT_EQ(Utf8Of(windows_->tone_forms()->PartLabel()).substr(0, 15), "パート　２");
  // With it open, channel 3's tone name: the window closes for part 2 and opens for part 3.
  device_.ClearMessages();
  click_tone_name(2);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(windows_->tones()->channel_index(), 2);
  EXPECT_EQ(Utf8Of(windows_->tone_forms()->PartLabel()).substr(0, 15), "パート　３");
  const auto& sent = device_.Messages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().bytes[0] & 0x0F, 1);  // part 2's start tone, sent by its close
  EXPECT_EQ(sent.back().bytes[0] & 0x0F, 2);   // part 3's tone, shown and sent
}

}  // namespace
}  // namespace melodar::app
