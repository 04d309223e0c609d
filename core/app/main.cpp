// MelodarView: one instance per user; a second start hands its file to the first and ends.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "core/app/document_files.h"
#include "core/app/file_names.h"
#include "core/app/frame_window.h"
#include "core/app/midi_session.h"
#include "core/app/player.h"
#include "core/app/qt_dialogs.h"
#include "core/app/view_controller.h"
#include "core/app/view_widget.h"
#include "core/doc/document.h"
#include "forms/settings_store.h"
#include "platform/fonts/font_library.h"
#include "platform/instance/instance_channel.h"
#include "platform/midi/midi_system.h"
#include "platform/settings/settings_file.h"
#include "platform/text/text_codec.h"
#include "playback/midi_devices.h"
#include "playback/midi_output.h"
#include "playback/sound_module_setup.h"
#include "render/qt/print_targets.h"

using namespace melodar;

namespace {

// SIGTERM and SIGHUP (the session ending) close the frame the normal way, so the options are
// written; the handler only writes a byte that the event loop picks up.
int g_signal_pipe[2] = {-1, -1};

// Runs in signal context, where write is among the few calls allowed; closing the frame here could
// corrupt Qt's state. The result is discarded because the handler has no way to act on it.
void OnTerminate(int) {
  const char b = 1;
  (void)!write(g_signal_pipe[1], &b, 1);
}

}  // namespace

// Builds the objects in dependency order, wires them together through hooks, then runs the event
// loop. Most hooks capture these locals by reference, so they work only while main's frame is
// alive, which covers the whole of qt.exec().
int main(int argc, char** argv) {
  // Comes before the arguments are examined because QApplication removes the options it recognises
  // from argc and argv.
  QApplication qt(argc, argv);
  const auto argument = app::StartupArgument(argc, argv);

  const auto socket_path = platform::InstanceSocketPath();
  if (socket_path) {
    // The path is made absolute because the running instance may have another working directory. A
    // path longer than kMaxNameLength is handed over as an empty string. Any result except
    // NoInstance ends this process with 0.
    const std::string path = argument ? app::AbsolutePath(*argument) : std::string();
    if (platform::HandOverToRunningInstance(*socket_path, path.size() <= app::kMaxNameLength ? path : std::string()) !=
        platform::HandOverResult::NoInstance)
      return 0;
  }

  platform::SettingsFile settings_file;
  // This one record is shared by the device set-up, the frame and the controller, and is written
  // back in on_destroy.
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
  app::OpenMidiDevices(devices, options);
  playback::MidiSender sender(devices, document);
  playback::SoundModuleSetup setup(sender);
  forms::SettingsStore store;
  app::QtDialogs dialogs;
  app::IdlePlayer player;
  app::DocumentFiles files(document, dialogs, vexil);
  app::FrameWindow frame(options, player);
  dialogs.SetParent(&frame);
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  const render::TextDecoder decode = [&codec](std::string_view b) { return codec.DecodeToUtf16(b); };

  // Stays null until the widget is made further down. Hooks that touch it test it first, so a call
  // made before then does nothing.
  app::ViewWidget* view = nullptr;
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
  hooks.exit_program = [&] { qt.exit(0); };
  // The controller takes the hooks in its constructor, so they reach it through this pointer,
  // which is set right afterwards. The page_setup and print hooks don't test it and must not run
  // during construction.
  app::ViewController* controller_ptr = nullptr;
  hooks.page_setup = [&] {
    // Without default printer capabilities the controller keeps the printer values it has.
    if (auto caps = render::qt::LoadDefaultPrinterCaps()) controller_ptr->printer() = *caps;
  };
  hooks.print = [&] {
    // The callback supplies the PDF's file name; a cancelled dialog gives nullopt instead of an
    // empty name.
    render::qt::DefaultPrinterTarget target(fonts, [&]() -> std::optional<std::string> {
      const QString name = QFileDialog::getSaveFileName(&frame, QString::fromUtf8("楽譜印刷"), QString(),
                                                        "PDF (*.pdf)");
      if (name.isEmpty()) return std::nullopt;
      return name.toStdString();
    });
    const auto result = controller_ptr->Print(target, decode);
    // A failure that carries no error text ends without a message box.
    if (!result.ok && !result.error.empty())
      QMessageBox::warning(&frame, QString::fromUtf8("楽譜印刷"), QString::fromStdString(result.error));
  };
  hooks.send_document_setup = [&] { setup.SendDocumentSetup(); };
  hooks.midi_settings = [&] {
    app::ShowMidiSettingsDialog(dialogs, *midi, devices, options, player, [&] { setup.SendDocumentSetup(); });
  };
  hooks.help = [&] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder + "qx.chm"))); };

  app::ViewController controller(document, store, options, files, player, dialogs, hooks);
  controller_ptr = &controller;
  frame.BuildMenu([&](int id) { controller.Dispatch(id); });
  controller.ApplyStoredZoom();

  // Hand-overs arrive on the event loop and are opened after the current event, like a posted
  // message.
  platform::InstanceServer server([&](const std::string& path) {
    // The path is captured by value because the reference may be gone when the timer fires. With
    // the frame as context, Qt drops the call if the frame is destroyed first.
    QTimer::singleShot(0, &frame, [&controller, path] { controller.OpenHandedOverFile(path); });
  });
  if (socket_path && !server.Listen(*socket_path))
    std::fprintf(stderr, "MelodarView: cannot listen on %s\n", socket_path->c_str());

  files.LoadStartupDocument(argument, folder);
  frame.setWindowTitle(QString::fromStdString(files.TitleText()));
  view = new app::ViewWidget(controller, fonts, &frame);
  view->on_drop = [&](const std::vector<std::string>& names) { controller.DropFiles(names); };
  frame.SetView(view);
  controller.AttachDocument();
  frame.RestoreWindowPlacement();
  // Follows the restored window placement, which can change the viewport's size; the scroll bars
  // are then synchronised after the controller has that size.
  controller.Resize(view->viewport()->width(), view->viewport()->height());
  view->SyncScrollBars();
  view->setFocus();

  // The screen layout is copied from the store into the options before saving, otherwise changes
  // to it would be lost. Device names are stored too, because the next start resolves the indexes
  // from names: a device at index 1 today may be at 0 once another is unplugged.
  frame.on_destroy = [&] {
    store.GetScreenViewSettings();
    options.SetU32(platform::opt::kLayoutMode, store.ScreenLayoutMode());
    options.SetU32(platform::opt::kMeasuresPerSystem, store.ScreenMeasuresPerSystem());
    platform::StoreMidiDeviceNames(options, midi->OutputNames(), midi->InputNames());
    platform::SaveOptionsRecord(settings_file, options);
  };
  std::unique_ptr<QSocketNotifier> terminate;
  // End 1 is written by the signal handler and end 0 is watched by the event loop. If the pair
  // can't be made, no handlers are installed and the signals keep their previous action.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) == 0) {
    terminate = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(terminate.get(), &QSocketNotifier::activated, &frame, [&] {
      char b;
      (void)!read(g_signal_pipe[0], &b, 1);
      // Playback is stopped before the frame closes and on_destroy saves the options.
      player.Stop();
      frame.close();
    });
    // Installed last, so that the handler finds a valid descriptor and a notifier already
    // listening.
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGHUP, OnTerminate);
  }
  return qt.exec();
}
