// The function windows of the program: the form toolkit with its shell, which hosts the one open
// form in a FormWidget over the frame, and the windows on it: print settings, the settings
// window with its pages, the recording window and the six tone windows.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "forms/control_engine.h"
#include "forms/form_toolkit.h"
#include "forms/print_settings_window.h"
#include "forms/qt/form_widget.h"
#include "forms/recording_form.h"
#include "forms/settings_pages_window.h"
#include "forms/tones/tone_forms.h"

namespace melodar::platform {
class MidiSystem;
class OptionsRecord;
}  // namespace melodar::platform
namespace melodar::playback {
class MidiDevices;
class MidiSender;
class SoundModuleSetup;
}  // namespace melodar::playback

namespace melodar::app {

class ViewController;
class StreamPlayback;
class ToolWindows;
class Audition;

class FormWindowShell final : public forms::FormShell {
 public:
  FormWindowShell(const platform::FontLibrary& fonts, QWidget* frame) : fonts_(fonts), frame_(frame) {}
  ~FormWindowShell() override;

  // The toolkit hears of windows closed from outside (the close box).
  void SetToolkit(forms::FormToolkit* toolkit) { toolkit_ = toolkit; }

  forms::WindowHost* CreateFormWindow(std::string_view title, const platform::Rect& client,
                                      forms::HostedForm& form) override;
  platform::Rect WorkArea() const override;
  void BringFrameToFront() override;

  // The window of the open form, or null.
  forms::FormWidget* window() const { return window_.data(); }

 private:
  const platform::FontLibrary& fonts_;
  QWidget* frame_;
  forms::FormToolkit* toolkit_ = nullptr;
  QPointer<forms::FormWidget> window_;
};

// The parts of the program the settings, recording and tone windows work with.
struct ProgramParts {
  ViewController& view;
  StreamPlayback& player;
  playback::MidiDevices& devices;
  playback::MidiSender& sender;
  playback::SoundModuleSetup& setup;
  platform::MidiSystem& midi;
  const platform::OptionsRecord& options;
  Audition& audition;                        // the program's one audition, shared with the view
  std::string vexil_path;                    // libvexil.so, for the recording conversion
  std::function<ToolWindows*()> tools;       // the palette and the performance screen, once made
};

class FunctionWindows {
 public:
  FunctionWindows(const platform::FontLibrary& fonts, QWidget* frame, forms::SettingsStore& store, doc::Document& doc,
                  forms::PrintWindowActions& print_actions);
  ~FunctionWindows();

  // The settings, recording and tone windows need the program's view, player and devices.
  void AttachProgram(const ProgramParts& parts);

  // Command 1061.
  void OpenPrintWindow() { print_.OpenPrintWindow(); }
  // Commands 1062-1069: `page` is the page index to store, or -1 to leave it.
  void OpenSettingsWindow(int page);
  // Command 1043, for the part in the ToneChoice.
  void OpenToneWindow();
  // Command 1070.
  void OpenRecordingWindow();
  // The view's start and stop of playback, and the follow timer.
  void PlaybackStarted();
  void PlaybackStopped();
  void FollowTick();
  // Every document load.
  void DocumentReplaced() {
    if (tone_forms_) tone_forms_->DocumentReplaced();
  }

  forms::FormToolkit& toolkit() { return toolkit_; }
  FormWindowShell& shell() { return shell_; }
  forms::PrintSettingsWindow& print_window() { return print_; }
  forms::SettingsWindow* settings_window() { return settings_.get(); }
  forms::RecordingForm* recording_form() { return recording_form_.get(); }
  forms::RecordingWindow* recording() { return recording_.get(); }
  forms::ToneForms* tone_forms() { return tone_forms_.get(); }
  forms::ToneWindows* tones() { return tones_.get(); }

 private:
  class Program;

  QWidget* frame_;
  forms::ControlEngine engine_;
  FormWindowShell shell_;
  forms::FormToolkit toolkit_{engine_, shell_};
  forms::SettingsStore& store_;
  doc::Document& doc_;
  forms::PrintSettingsWindow print_;
  std::unique_ptr<Program> program_;
  std::unique_ptr<forms::SettingsWindow> settings_;
  std::unique_ptr<forms::RecordingWindow> recording_;
  std::unique_ptr<forms::RecordingForm> recording_form_;
  std::unique_ptr<forms::ToneWindows> tones_;
  std::unique_ptr<forms::ToneForms> tone_forms_;
};

}  // namespace melodar::app
