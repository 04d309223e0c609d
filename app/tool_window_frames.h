// The palette and the performance screen as windows of the program: each a FormWidget over its
// form, owned here with the control engine they share. The palette opens with the view, at its
// top right, and never keeps the activation from the frame.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

#include "forms/hosted_form.h"
#include "forms/performance_palette.h"
#include "forms/performance_screen.h"
#include "forms/qt/form_widget.h"

namespace melodar::app {

class ToolWindows final : public QObject {
 public:
  ToolWindows(const platform::FontLibrary& fonts, doc::Document& doc, forms::PlaybackControl& playback,
              forms::PaletteView& palette_view, forms::ScreenHost& screen_host, forms::SettingsStore& settings,
              QWidget* frame);
  ~ToolWindows() override;

  // The menu items 1092 and 1040 are checked while their window is shown.
  void SetCheckItem(std::function<void(int id, bool checked)> check) { check_item_ = std::move(check); }

  // Shows the palette at the top right of `view`.
  void OpenPalette(const QWidget& view);
  void TogglePalette();
  void ToggleScreen();
  bool palette_open() const { return palette_widget_->isVisible(); }
  bool screen_open() const { return screen_widget_->isVisible(); }

  // MSG_POSITION_CHANGED forwarded to an open palette.
  void PositionChanged();
  // The view's start and stop of playback: the palette's transport look.
  void PlaybackStarted();
  void PlaybackStopped();
  // MSG_PLAYBACK_POSITION to an open screen.
  void ScreenPosition(uint32_t what);
  // After every load and sound-module change.
  void RefreshScreen();
  void RefreshScreenTones();

  forms::PerformancePalette& palette() { return *palette_; }
  forms::PerformanceScreen& screen() { return *screen_; }
  QWidget& palette_widget() { return *palette_widget_; }
  QWidget& screen_widget() { return *screen_widget_; }

 protected:
  // Showing and hiding (also by the close box) check the menu items; the wheel scrolls the
  // screen's strips.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(int, bool)> check_item_;
  QWidget* frame_;
  forms::PaletteBitmaps bitmaps_;
  forms::ControlEngine engine_{&bitmaps_};
  std::unique_ptr<forms::FormWidget> palette_widget_, screen_widget_;
  std::unique_ptr<forms::PerformancePalette> palette_;
  std::unique_ptr<forms::PerformanceScreen> screen_;
  std::unique_ptr<forms::PaletteForm> palette_form_;
  std::unique_ptr<forms::ScreenForm> screen_form_;
  bool palette_placed_ = false;
};

}  // namespace melodar::app
