// The palette and the performance screen as windows of the program: each a FormWidget over its
// form, owned here with the control engine they share. The palette opens with the view, at its
// top right, and never keeps the activation from the frame.
#pragma once

#include <QObject>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <memory>

#include "forms/hosted_form.h"
#include "forms/performance_palette.h"
#include "forms/performance_screen.h"
#include "forms/qt/form_widget.h"

namespace melodar::app {

// The performance screen's client when it opens.
inline constexpr int kScreenClientWidth = 640, kScreenClientHeight = 347;

class ToolWindows final : public QObject {
 public:
  ToolWindows(const platform::FontLibrary& fonts, doc::Document& doc, forms::PlaybackControl& playback,
              forms::PaletteView& palette_view, forms::ScreenHost& screen_host, forms::SettingsStore& settings,
              QWidget* frame);
  ~ToolWindows() override;

  // The menu items 1092 and 1040 are checked while their window is shown.
  void SetCheckItem(std::function<void(int id, bool checked)> check) { check_item_ = std::move(check); }

  // Shows the palette with its top right corner at the top right of `client`, the view's
  // client area inside its scroll bars; later openings put it back there.
  void OpenPalette(const QWidget& client);
  void TogglePalette();
  void ToggleScreen();
  bool palette_open() const { return palette_widget_->isVisible(); }
  bool screen_open() const { return screen_frame_->isVisible(); }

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
  // The screen's window; its canvas fills the client beside the two scroll bars.
  QWidget& screen_widget() { return *screen_frame_; }
  QWidget& screen_canvas() { return *screen_widget_; }
  QScrollBar& screen_scroll_bar(Qt::Orientation o) { return o == Qt::Horizontal ? *screen_hbar_ : *screen_vbar_; }

 protected:
  // Showing and hiding (also by the close box) check the menu items; the wheel scrolls the
  // screen's strips.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(int, bool)> check_item_;
  QWidget* frame_;
  forms::PaletteBitmaps bitmaps_;
  forms::ControlEngine engine_{&bitmaps_};
  // Scroll ranges in steps, from the canvas size; the bars follow the screen's position.
  void SyncScreenBars();
  void PlaceScreen();
  void PlacePalette();

  std::unique_ptr<forms::FormWidget> palette_widget_;
  std::unique_ptr<QWidget> screen_frame_;
  forms::FormWidget* screen_widget_ = nullptr;  // child of the frame
  QScrollBar* screen_hbar_ = nullptr;
  QScrollBar* screen_vbar_ = nullptr;
  bool screen_placed_ = false;
  std::unique_ptr<forms::PerformancePalette> palette_;
  std::unique_ptr<forms::PerformanceScreen> screen_;
  std::unique_ptr<forms::PaletteForm> palette_form_;
  std::unique_ptr<forms::ScreenForm> screen_form_;
  const QWidget* palette_client_ = nullptr;
};

}  // namespace melodar::app
