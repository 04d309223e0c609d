// MelodarView: one instance per user; a second start hands its file to the first and ends.
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/audition_timers.h"
#include "app/commands.h"
#include "app/editing_view.h"
#include "app/document_files.h"
#include "app/file_names.h"
#include "app/frame_window.h"
#include "app/audition.h"
#include "app/message_popup.h"
#include "app/midi_session.h"
#include "app/program_windows.h"
#include "app/qt_dialogs.h"
#include "app/stream_playback.h"
#include "app/tool_window_frames.h"
#include "app/function_windows.h"
#include "app/print_window_actions.h"
#include "app/tool_windows.h"
#include "app/view_controller.h"
#include "app/view_widget.h"
#include "core/doc/document.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/instance/instance_channel.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/midi_worker.h"
#include "platform/settings/settings_file.h"
#include "platform/text/text_codec.h"
#include "playback/midi_devices.h"
#include "playback/midi_output.h"
#include "playback/sound_module_setup.h"
#include "render/qt/print_targets.h"

using namespace melodar;

namespace {

// SIGTERM and SIGHUP (the session ending) close the frame the normal way, so the options are
// written. The handler only writes a byte that the event loop picks up, keeping errno for the
// code it interrupted; a full pipe drops the byte rather than blocking.
int g_signal_pipe[2] = {-1, -1};

void OnTerminate(int) {
  const int saved = errno;
  const char b = 1;
  (void)!write(g_signal_pipe[1], &b, 1);
  errno = saved;
}

// The ending signals are blocked from the first line, so every thread started before the handler
// is in place (Qt's, the MIDI thread and what it starts) keeps them blocked and only the interface
// thread takes them; one that arrives meanwhile waits for the handler.
void SetEndSignalsBlocked(bool blocked) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  SetEndSignalsBlocked(true);
  // A file-size limit makes a save fail with its message instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication qt(argc, argv);
  // The standard dialogs speak Japanese like the menus.
  app::InstallJapaneseTranslations(qt);
  const auto argument = app::StartupArgument(argc, argv);

  const auto socket_path = platform::InstanceSocketPath();
  if (socket_path) {
    const std::string path = argument ? app::AbsolutePath(*argument) : std::string();
    if (platform::HandOverToRunningInstance(*socket_path, path.size() <= app::kMaxNameLength ? path : std::string()) !=
        platform::HandOverResult::NoInstance)
      return 0;
  }

  // The title picture stays up while the devices open and the document loads.
  auto title = std::make_unique<app::TitleWindow>();
  title->show();
  qt.processEvents();

  platform::SettingsFile settings_file;
  platform::OptionsRecord options = platform::LoadOptionsRecord(settings_file);
  const std::string folder = app::ProgramFolder();
  app::VexilLibrary vexil;
  if (!vexil.Load(folder + "libvexil.so")) std::fprintf(stderr, "MelodarView: %s\n", vexil.error().c_str());
  platform::FontLibrary fonts;
  if (!fonts.MusicFontAvailable()) std::fprintf(stderr, "MelodarView: %s\n", fonts.MusicFontError().c_str());

  doc::Document document;
  // The MIDI devices: the stored names pick the indexes, then output and input are opened.
  platform::SteadyClock clock;
  const auto midi = platform::CreateMidiSystem(clock, {});
  platform::ResolveMidiDevices(options, midi->OutputNames(), midi->InputNames());
  playback::MidiDevices devices(*midi);
  // Device work (the SoundFont load, the paced set-up) runs on the MIDI thread, so the window
  // shows at once; the devices get everything in the order it was sent.
  platform::MidiWorker midi_thread;
  devices.AttachWorker(&midi_thread);
  app::OpenMidiDevicesInOrder(devices, options);
  playback::MidiSender sender(devices, document);
  forms::SettingsStore store;
  app::QtDialogs dialogs;
  app::ViewController* controller_ptr = nullptr;
  std::unique_ptr<app::ToolWindows> tools;
  QTimer follow_timer;

  // The player reports the end of the music on the stream's thread; the view stops on its own
  // thread through a queued call, like a posted message.
  app::PlaybackHooks playback_hooks;
  app::ViewWidget* view = nullptr;
  playback_hooks.stop_view = [&] {
    if (controller_ptr) controller_ptr->StopPlayback();
  };
  playback_hooks.follow_timer = [&](bool on) {
    if (on) follow_timer.start(static_cast<int>(playback::kFollowPeriodMs));
    else follow_timer.stop();
  };
  playback_hooks.screen_position = [&](uint32_t what) {
    if (tools) tools->ScreenPosition(what);
  };
  app::StreamPlayback player(sender, options, store, playback_hooks);
  playback::SoundModuleSetup setup(sender, player.stream().MakeSetupHooks([&] {
    if (tools) tools->RefreshScreenTones();
  }));
  app::DocumentFiles files(document, dialogs, vexil);
  app::FrameWindow frame(options, player);
  dialogs.SetParent(&frame);
  player.hooks().post = [&frame](std::function<void()> call) {
    QMetaObject::invokeMethod(&frame, std::move(call), Qt::QueuedConnection);
  };
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  const render::TextDecoder decode = [&codec](std::string_view b) { return codec.DecodeToUtf16(b); };

  app::ViewHooks hooks;
  hooks.invalidate = [&] {
    if (view) view->viewport()->update();
  };
  hooks.update_scroll_bars = [&] {
    if (view) view->SyncScrollBars();
  };
  hooks.set_title = [&](const std::string& t) { frame.setWindowTitle(QString::fromStdString(t)); };
  hooks.check_item = [&](int id, bool on) { frame.CheckItem(id, on); };
  hooks.enable_item = [&](int id, bool on) { frame.EnableItem(id, on); };
  hooks.accept_drops = [&](bool on) {
    if (view) view->setAcceptDrops(on);
  };
  // Once the program begins to end it takes no hand-over: a later start finds no instance and
  // becomes the program rather than handing its file to one that will not open it.
  platform::InstanceServer* hand_over_server = nullptr;
  const auto begin_ending = [&] {
    if (hand_over_server) hand_over_server->Close();
  };
  hooks.exit_program = [&] {
    begin_ending();
    qt.exit(0);
  };
  // The program's printer record: page set-up edits it, printing and the page view use it.
  render::qt::PrinterSetup printer_setup;
  hooks.page_setup = [&] {
    if (printer_setup.RunPageSetupDialog(&frame)) controller_ptr->printer() = printer_setup.Caps();
  };
  std::unique_ptr<app::FunctionWindows> function_windows;
  hooks.open_print_window = [&] {
    if (function_windows) function_windows->OpenPrintWindow();
  };
  hooks.open_settings_window = [&](int page) {
    if (function_windows) function_windows->OpenSettingsWindow(page);
  };
  hooks.open_tone_window = [&] {
    if (function_windows) function_windows->OpenToneWindow();
  };
  hooks.open_recording_window = [&] {
    if (function_windows) function_windows->OpenRecordingWindow();
  };
  const auto print = [&] {
    render::qt::DefaultPrinterTarget target(
        fonts,
        [&]() -> std::optional<std::string> {
          const QString name = QFileDialog::getSaveFileName(&frame, QString::fromUtf8("楽譜印刷"), QString(),
                                                            "PDF (*.pdf)");
          if (name.isEmpty()) return std::nullopt;
          return name.toStdString();
        },
        &printer_setup);
    const auto result = controller_ptr->Print(target, decode);
    if (!result.ok && !result.error.empty())
      QMessageBox::warning(&frame, QString::fromUtf8("楽譜印刷"), QString::fromStdString(result.error));
  };
  hooks.send_document_setup = [&] {
    if (function_windows) function_windows->DocumentReplaced();
    app::SendDocumentSetupAsBatch(&midi_thread, setup);
    if (tools) tools->RefreshScreen();
  };
  hooks.send_channel_setup = [&] { setup.SendChannelSetup(); };
  hooks.position_changed = [&] {
    if (tools) tools->PositionChanged();
  };
  hooks.playback_started = [&] {
    if (tools) tools->PlaybackStarted();
    if (function_windows) function_windows->PlaybackStarted();
  };
  hooks.playback_stopped = [&] {
    if (tools) tools->PlaybackStopped();
    if (function_windows) function_windows->PlaybackStopped();
  };
  hooks.toggle_palette = [&] {
    if (tools) tools->TogglePalette();
  };
  hooks.toggle_screen = [&] {
    if (tools) tools->ToggleScreen();
  };
  hooks.midi_settings = [&] {
    app::ShowMidiSettingsDialog(dialogs, *midi, devices, options, player,
                                [&] { app::SendDocumentSetupAsBatch(&midi_thread, setup); });
  };
  app::HelpWindow help(&frame);
  hooks.help = [&] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    help.Show(folder);
    QApplication::restoreOverrideCursor();
  };
  // Audition of clicked notes, its note-offs on one-second timers, and the message popup that
  // the recording window shows.
  app::QtAuditionTimers audition_timers;
  app::Audition audition(sender, document, options, audition_timers.Bind([&audition](int id) { audition.AuditionNoteOff(id); }));
  app::MessagePopup popup;
  hooks.audition = [&](int channel, int key, uint8_t tag) { audition.AuditionNote(channel, key, tag); };
  hooks.show_message_popup = [&](const std::string& text) { popup.Show(text); };
  hooks.set_message_popup_text = [&](const std::string& text) { popup.SetText(text); };
  hooks.set_message_popup_timeout = [&](int ms) { popup.SetTimeout(ms); };
  hooks.close_message_popup = [&] { popup.Close(); };

  app::ViewController controller(document, store, options, files, player, dialogs, hooks);
  controller_ptr = &controller;
  player.AttachView(&controller);
  QObject::connect(&follow_timer, &QTimer::timeout, &frame, [&] {
    player.FollowTick();
    if (function_windows) function_windows->FollowTick();
  });
  app::PlayerControl control(player, sender, setup, [&] { controller.StartPlayback(); },
                             [&] { controller.StopPlayback(); });
  app::ViewPrintActions print_actions(controller, devices, print);
  function_windows = std::make_unique<app::FunctionWindows>(fonts, &frame, store, document, print_actions);
  function_windows->AttachProgram({controller, player, devices, sender, setup, *midi, options, audition,
                                   folder + "libvexil.so",
                                   [&] { return tools.get(); }});
  app::ControllerPaletteView palette_view(document, controller);
  app::DocumentScreenHost screen_host(document, [&] { controller.Dispatch(app::CMD_TONE_WINDOW); });
  frame.BuildMenu([&](int id) { controller.Dispatch(id); });
  controller.ApplyStoredZoom();

  // Hand-overs arrive on the event loop and are opened after the current event, like a posted
  // message; the end of the program is posted behind them, so an acknowledged file is opened.
  platform::InstanceServer server([&](const std::string& path) {
    QMetaObject::invokeMethod(&frame, [&controller, path] { controller.OpenHandedOverFile(path); },
                              Qt::QueuedConnection);
  });
  if (socket_path && !server.Listen(*socket_path))
    std::fprintf(stderr, "MelodarView: cannot listen on %s\n", socket_path->c_str());
  hand_over_server = &server;

  files.LoadStartupDocument(argument, folder);
  frame.setWindowTitle(QString::fromStdString(files.TitleText()));
  view = new app::ViewWidget(controller, fonts, &frame);
  view->on_drop = [&](const std::vector<std::string>& names) { controller.DropFiles(names); };
  // The editing tools' view side; MELODAR_EDITING_TOOLS=1 also wires the hover marker, note
  // entry and drags to the mouse and F2 to the lyrics mode, which nothing else reaches.
  app::EditingHooks editing_hooks;
  editing_hooks.invalidate = hooks.invalidate;
  editing_hooks.position_changed = [&] { controller.PositionChanged(); };
  editing_hooks.update_scroll_bars = [&] { view->SyncScrollBars(); };
  editing_hooks.reveal_cursor = [&] {
    controller.MoveCursorAndFollow(controller.view().cursor_event);
    view->SyncScrollBars();
  };
  editing_hooks.capture_mouse = [&](bool on) { view->CaptureMouse(on); };
  editing_hooks.start_timer = [&](int id, uint32_t ms) { view->StartViewTimer(id, ms); };
  editing_hooks.kill_timer = [&](int id) { view->KillViewTimer(id); };
  editing_hooks.audition = [&](int channel, int key) { audition.AuditionNote(channel, key, 0); };
  editing_hooks.playing = [&] { return player.IsPlaying(); };
  editing_hooks.modifiers = [] {
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    return editing::DragModifiers{(m & Qt::ShiftModifier) != 0, (m & Qt::ControlModifier) != 0};
  };
  app::EditingView editing_view(document, controller.view(), store, options, editing_hooks);
  const char* tools_switch = std::getenv("MELODAR_EDITING_TOOLS");
  editing_view.SetEntryTools(tools_switch && std::string(tools_switch) == "1");
  view->SetEditing(&editing_view);
  controller.AttachEditing(&editing_view);
  view->on_timer = [&](int id) {
    // The view's only timer; the audition's note-offs run on their own.
    if (id == app::kTimerHover) editing_view.HoverTimer(QWidget::mouseGrabber() != nullptr, view->PointerInView());
  };
  frame.SetView(view);
  tools = std::make_unique<app::ToolWindows>(fonts, document, control, palette_view, screen_host, store, &frame);
  tools->SetCheckItem([&](int id, bool on) { frame.CheckItem(id, on); });
  if (printer_setup.HasPrinter()) controller.printer() = printer_setup.Caps();
  controller.AttachDocument();
  tools->RefreshScreen();
  frame.RestoreWindowPlacement();
  controller.Resize(view->viewport()->width(), view->viewport()->height());
  view->SyncScrollBars();
  title.reset();
  frame.activateWindow();
  view->setFocus();
  // The palette opens with the view, once the frame has its place on the screen.
  QTimer::singleShot(0, &frame, [&] { tools->OpenPalette(*view->viewport()); });

  frame.on_destroy = [&] {
    begin_ending();
    store.GetScreenViewSettings();
    options.SetU32(platform::opt::kLayoutMode, store.ScreenLayoutMode());
    options.SetU32(platform::opt::kMeasuresPerSystem, store.ScreenMeasuresPerSystem());
    platform::StoreMidiDeviceNames(options, midi->OutputNames(), midi->InputNames());
    platform::SaveOptionsRecord(settings_file, options);
  };
  std::unique_ptr<QSocketNotifier> terminate;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) == 0) {
    fcntl(g_signal_pipe[1], F_SETFL, O_NONBLOCK);
    terminate = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(terminate.get(), &QSocketNotifier::activated, &frame, [&] {
      char b[16];
      (void)!read(g_signal_pipe[0], b, sizeof b);
      begin_ending();
      QMetaObject::invokeMethod(&frame, [&] {
        player.Stop();
        frame.close();
      }, Qt::QueuedConnection);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
  }
  SetEndSignalsBlocked(false);
  const int rc = qt.exec();
  begin_ending();
  // A playback still running ends while the view and the windows it reports to exist; the tool
  // windows are children of the frame and go while it still exists. A set-up still queued is
  // dropped; the stop's messages go out before the devices close.
  midi_thread.DropBatches();
  player.Stop();
  devices.Drain();
  devices.AttachWorker(nullptr);
  player.AttachView(nullptr);
  controller.AttachEditing(nullptr);
  view->SetEditing(nullptr);
  controller_ptr = nullptr;
  tools.reset();
  function_windows.reset();
  return rc;
}
