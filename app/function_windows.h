// The function windows of the program: the form toolkit with its shell, which hosts the one open
// form in a FormWidget over the frame, and the print settings window on it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "forms/control_engine.h"
#include "forms/form_toolkit.h"
#include "forms/print_settings_window.h"
#include "forms/qt/form_widget.h"

namespace melodar::app {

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

class FunctionWindows {
 public:
  FunctionWindows(const platform::FontLibrary& fonts, QWidget* frame, forms::SettingsStore& store, doc::Document& doc,
                  forms::PrintWindowActions& print_actions);

  // Command 1061.
  void OpenPrintWindow() { print_.OpenPrintWindow(); }

  forms::FormToolkit& toolkit() { return toolkit_; }
  FormWindowShell& shell() { return shell_; }
  forms::PrintSettingsWindow& print_window() { return print_; }

 private:
  forms::ControlEngine engine_;
  FormWindowShell shell_;
  forms::FormToolkit toolkit_{engine_, shell_};
  forms::PrintSettingsWindow print_;
};

}  // namespace melodar::app
