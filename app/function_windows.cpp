/*
 * Puts the toolkit's forms into Qt windows and connects them with the rest of the program. The
 * shell makes a window for a form and tells the toolkit when that window closes. Program answers
 * the questions and requests of the settings and recording windows by passing them to the view,
 * the player and the devices. AttachProgram builds Program first and then the windows that refer
 * to it; until then only the print window can open, and the other calls do nothing. While a take
 * is recorded, FollowTick turns the time played into ticks for its counter.
 */
#include "app/function_windows.h"

#include <dlfcn.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "app/audition.h"
#include "app/message_popup.h"
#include "app/midi_session.h"
#include "app/stream_playback.h"
#include "app/tool_window_frames.h"
#include "app/tool_windows.h"
#include "app/view_controller.h"
#include "core/doc/directory.h"
#include "core/doc/measures.h"
#include "core/doc/song_header.h"
#include "playback/follow.h"
#include "render/pagination.h"
#include "playback/midi_devices.h"
#include "playback/rules/playback_order.h"
#include "playback/sound_module_setup.h"

namespace melodar::app {

FormWindowShell::~FormWindowShell() {
  // The toolkit goes with us: a window closing later must not reach it.
  if (window_) {
    // The owner declares the toolkit after the shell, so it is already destroyed when this runs.
    // The hook would call into it.
    window_->SetOnClosed({});
    delete window_.data();
  }
}

forms::WindowHost* FormWindowShell::CreateFormWindow(std::string_view title, const platform::Rect& client,
                                                     forms::HostedForm& form) {
  auto* w = new forms::FormWidget(fonts_, frame_, Qt::Tool);
  // Qt deletes the widget after it closes, and window_, a QPointer, then becomes null by itself.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  // A client rectangle of zero or negative size still gives a window of one pixel.
  w->setFixedSize(std::max(1, client.width), std::max(1, client.height));
  // The toolkit placed the client; the window system adds the caption around it.
  w->setGeometry(client.x, client.y, std::max(1, client.width), std::max(1, client.height));
  w->SetForm(&form);
  w->SetBringFrameToFront([this] { BringFrameToFront(); });
  w->SetOnClosed([this, w] {
    // The form is detached first, so a widget still waiting for its deletion holds no pointer to
    // it.
    w->SetForm(nullptr);
    // A newer form's window may already have taken the place, and then it must stay.
    if (window_ == w) window_ = nullptr;
    // Closed by the toolkit, the toolkit no longer knows the window and this does nothing.
    if (toolkit_) toolkit_->FormWindowDestroyed();
  });
  window_ = w;
  w->show();
  w->activateWindow();
  w->setFocus();
  return w;
}

platform::Rect FormWindowShell::WorkArea() const {
  const QScreen* screen = frame_ != nullptr ? frame_->screen() : QGuiApplication::primaryScreen();
  // With no screen at all, forms still get an area to be placed in.
  if (screen == nullptr) return {0, 0, 640, 480};
  const QRect r = screen->availableGeometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

void FormWindowShell::BringFrameToFront() {
  if (frame_ != nullptr) frame_->activateWindow();
}

// What the settings and recording windows ask of the program.
class FunctionWindows::Program final : public forms::SettingsActions, public forms::RecordingHost {
 public:
  // The parts are copied, but most of them are references, so what they refer to must outlive this
  // object.
  Program(const ProgramParts& parts, doc::Document& doc, QWidget* frame)
      : parts_(parts),
        doc_(doc),
        frame_(frame) {
    // The recording conversion is the library's; without it "変換" reports the settings.
    handle_ = parts.vexil_path.empty() ? nullptr : dlopen(parts.vexil_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlsym gives null when the library lacks the function, so the converter is then null just as
    // without the library.
    if (handle_ != nullptr) converter_ = reinterpret_cast<forms::RecordingConverter>(dlsym(handle_, "VEXIL_MPU_to_vorna"));
  }
  ~Program() override {
    // The converter points into the library. The recording form that keeps it is declared after
    // program_ and so is destroyed before this runs.
    if (handle_ != nullptr) dlclose(handle_);
  }

  forms::RecordingConverter converter() const { return converter_; }
  // Asked anew at each use, since the tool windows may be made after this object; callers must
  // expect null.
  ToolWindows* tools() const { return parts_.tools ? parts_.tools() : nullptr; }
  ViewController& view() { return parts_.view; }
  StreamPlayback& player() { return parts_.player; }
  MessagePopup& popup() { return popup_; }
  void Audition(int channel, int key) { parts_.audition.AuditionNote(channel, key, 0); }

  // SettingsActions
  void MarkDeviceTime() override { parts_.devices.MarkDeviceTime(); }
  uint32_t SettleRemainingMs() override { return parts_.devices.SettleRemainingMs(); }
  // A batch like every document set-up: a newer document's set-up or the program's end drops it.
  void SendDocumentSetup() override { SendDocumentSetupAsBatch(parts_.devices.worker(), parts_.setup); }
  void PositionChanged() override { parts_.view.PositionChanged(); }
  void RefreshPerformanceScreen() override {
    if (ToolWindows* t = tools()) t->RefreshScreen();
  }
  void SetReverbType(int type) override { parts_.setup.SetReverbType(type); }
  void SetChorusType(int type) override { parts_.setup.SetChorusType(type); }
  void SetMasterTune(int hz) override { parts_.setup.SetMasterTune(hz); }
  void AuditionNote(int channel_index, int key) override { Audition(channel_index, key); }

  // RecordingHost
  uint32_t FirstMeasureTick(uint32_t measure) override {
    // The measure is looked up in the stream of the part the cursor is in, and the position found
    // there is turned into a tick of the playback.
    const doc::Pos entry = parts_.view.view().current_part_entry;
    const doc::MeasureSeek seek = doc::FindMeasureStart(doc::EntryStream(doc_, entry), static_cast<int>(measure));
    return playback::PlaybackTickOfEvent(doc_, entry, seek.pos);
  }
  void StartPlayback(const playback::PlayRequest& request) override {
    // The request has to be with the player before the view starts it.
    parts_.player.SetPlayRequest(request);
    parts_.view.StartPlayback();
  }
  void StopPlayback() override {
    parts_.view.ClearPlaylist();
    parts_.view.StopPlayback();
  }
  void SetBaseTempo(int bpm) override { parts_.player.stream().SetBaseTempo(bpm); }
  int SongTempo() override { return doc::SongHeader(doc_).Tempo(); }
  uint32_t PlaybackStartTime() override { return parts_.player.stream().play_start_time(); }
  uint32_t InputIndex() override { return parts_.options.MidiInIndex(); }
  void MessageBox(std::string_view text, bool error) override {
    // The text is a view that need not end in a terminator, so its length is passed along. The
    // call returns once the user has closed the box.
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, QString::fromUtf8("録音"),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok, frame_);
    box.exec();
  }
  uint32_t NowMs() { return parts_.devices.clock().NowMs(); }

  // The cursor's place on screen before an edit, and the event there again after it: the edit
  // may have moved every address after its place.
  void NoteCursor() {
    // Keeps the system and the x position instead of the event's address. Each RestoreCursor
    // relies on a call of this made before the edit.
    render::ViewState& v = parts_.view.view();
    noted_ = render::LocateEvent(doc_, v, v.current_part_entry, v.cursor_event);
  }
  void RestoreCursor() {
    ViewController& view = parts_.view;
    render::ViewState& v = view.view();
    // The lookup below goes by system and x, so the layout must first match the edited document.
    view.RecalcLayout();
    v.current_stream_start = doc::DirEntryStream(doc_, v.current_part_entry);
    // The old address may now point anywhere, so the cursor stands at the start of the part until
    // the event at the noted place is found.
    v.cursor_event = v.current_stream_start;
    const doc::Pos event = render::FindEventAtSystemPos(doc_, v, v.current_part_entry, noted_.system, noted_.x).event;
    view.MoveCursorAndFollow(event);
    view.SyncScrollBars();
    view.RepaintView();
  }

 private:
  ProgramParts parts_;
  doc::Document& doc_;
  QWidget* frame_;
  MessagePopup popup_;
  render::SystemPos noted_{};
  void* handle_ = nullptr;
  forms::RecordingConverter converter_ = nullptr;
};

FunctionWindows::FunctionWindows(const platform::FontLibrary& fonts, QWidget* frame, forms::SettingsStore& store,
                                 doc::Document& doc, forms::PrintWindowActions& print_actions)
    : frame_(frame), shell_(fonts, frame), store_(store), doc_(doc), print_(toolkit_, store, doc, print_actions) {
  // The toolkit is built with the shell, so the shell can only learn of the toolkit afterwards.
  shell_.SetToolkit(&toolkit_);
}

FunctionWindows::~FunctionWindows() {
  // The forms' close hooks reach the windows below: close while they all exist.
  if (toolkit_.IsOpen()) toolkit_.CloseForm();
}

void FunctionWindows::AttachProgram(const ProgramParts& parts) {
  program_ = std::make_unique<Program>(parts, doc_, frame_);
  settings_ = std::make_unique<forms::SettingsWindow>(toolkit_, store_, doc_, *program_);
  recording_ = std::make_unique<forms::RecordingWindow>(store_, parts.devices, parts.midi, *program_);
  // The hooks below keep this plain pointer. It stays valid for them because the windows holding
  // them are declared after program_ and are destroyed first.
  Program* program = program_.get();
  forms::RecordingFormServices services;
  services.mark_device_time = [program] { program->MarkDeviceTime(); };
  services.settle_remaining_ms = [program] { return program->SettleRemainingMs(); };
  services.converter = program->converter();
  // Read at each call, so it gives the part and event the cursor is at then.
  services.undo_cursor = [program] {
    const render::ViewState& v = program->view().view();
    return doc::UndoCursor{v.current_part_entry, v.cursor_event};
  };
  // Runs before the notes are written and must be paired with converted below: Qt stacks override
  // cursors, and the noted place is used there.
  services.converting = [program] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    program->popup().Show("音符変換中です");
    program->NoteCursor();
  };
  services.converted = [program] {
    // The cursor is put back on its event before the popup reports the end, which then stays for
    // 1000 ms.
    program->RestoreCursor();
    QApplication::restoreOverrideCursor();
    program->popup().SetText("音符変換しました");
    program->popup().SetTimeout(1000);
  };
  recording_form_ = std::make_unique<forms::RecordingForm>(toolkit_, *recording_, doc_, std::move(services));
  forms::ToneWindowServices tone_services;
  tone_services.audition = [program](int channel, uint8_t key) { program->Audition(channel, key); };
  tone_services.undo_cursor = services.undo_cursor;
  tone_services.note_cursor = [program] { program->NoteCursor(); };
  tone_services.restore_cursor = [program] { program->RestoreCursor(); };
  // The screen is told of the change without the choice itself, and only if the tool windows
  // exist.
  tone_services.set_perf_channel_tone = [program](const forms::ToneChoiceRecord&) {
    if (ToolWindows* t = program->tools()) t->screen().SetPerfChannelTone();
  };
  tone_services.set_perf_channel_drum_set = [program](const forms::ToneChoiceRecord&) {
    if (ToolWindows* t = program->tools()) t->screen().SetPerfChannelDrumSet();
  };
  tones_ = std::make_unique<forms::ToneWindows>(doc_, parts.sender, store_, std::move(tone_services));
  tone_forms_ = std::make_unique<forms::ToneForms>(toolkit_, *tones_);
}

void FunctionWindows::OpenSettingsWindow(int page) {
  if (!settings_) return;
  if (page >= 0) {
    auto& index = store_.GetSettingsPageIndex();
    // The page goes in the first byte and the rest are cleared: page 3 stores 3, 0, 0, 0. This has
    // to happen before the window opens. A negative page leaves the stored one.
    index = {static_cast<uint8_t>(page), 0, 0, 0};
  }
  settings_->OpenSettingsWindow();
}

void FunctionWindows::OpenToneWindow() {
  if (tone_forms_) tone_forms_->OpenToneSelectionWindow();
}

void FunctionWindows::OpenRecordingWindow() {
  if (recording_form_) recording_form_->OpenRecordingWindow();
}

void FunctionWindows::PlaybackStarted() {
  if (recording_form_) recording_form_->OnPlayStarted();
}

void FunctionWindows::PlaybackStopped() {
  if (recording_form_) recording_form_->OnPlayStopped();
}

void FunctionWindows::FollowTick() {
  // recording_ needs no test of its own, because it is made before recording_form_.
  if (!recording_form_ || !recording_->recording_active() || !program_) return;
  // The ticks walked since the stream started, at the take's tempo.
  const uint64_t elapsed = program_->NowMs() - program_->player().stream().play_start_time();
  // At tempo 120, 2000 ms are 2000 * 96 * 120 / 60000 = 384 ticks, 96 for each of four beats.
  // Multiplying first keeps the fractions of a beat, and needs 64 bits: at this tempo the product
  // passes 32 bits after about six minutes.
  const uint64_t ticks = elapsed * 96 * recording_->Shown(forms::rec::kTempo) / 60000;
  // Capped, so a huge count stays at the maximum instead of wrapping to a small one.
  recording_form_->CounterTick(static_cast<uint32_t>(std::min<uint64_t>(ticks, UINT32_MAX)));
}

}  // namespace melodar::app
