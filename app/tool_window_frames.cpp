#include "app/tool_window_frames.h"

#include <QEvent>
#include <QWheelEvent>

#include "app/commands.h"

namespace melodar::app {

ToolWindows::ToolWindows(const platform::FontLibrary& fonts, doc::Document& doc, forms::PlaybackControl& playback,
                         forms::PaletteView& palette_view, forms::ScreenHost& screen_host,
                         forms::SettingsStore& settings, QWidget* frame)
    : frame_(frame) {
  // A tool window of the frame without a title bar: it floats over the frame and a click in it
  // leaves the keyboard with the view.
  palette_widget_ = std::make_unique<forms::FormWidget>(
      fonts, frame, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  palette_widget_->setAttribute(Qt::WA_ShowWithoutActivating);
  palette_widget_->setFixedSize(forms::kPaletteWidth, forms::kPaletteHeight);
  palette_widget_->setWindowTitle(QString::fromLatin1(forms::kPaletteWindowText));
  palette_widget_->SetBringFrameToFront([this] {
    if (frame_) frame_->activateWindow();
  });
  palette_ = std::make_unique<forms::PerformancePalette>(doc, playback, palette_view, engine_, *palette_widget_);
  palette_form_ = std::make_unique<forms::PaletteForm>(*palette_);
  palette_widget_->SetForm(palette_form_.get());

  screen_widget_ = std::make_unique<forms::FormWidget>(fonts, frame, Qt::Window);
  screen_widget_->setWindowTitle(QString::fromUtf8("演奏画面"));
  screen_widget_->resize(forms::kScreenContentWidth, forms::kScreenContentHeight);
  screen_ = std::make_unique<forms::PerformanceScreen>(doc, playback, screen_host, settings, engine_, *screen_widget_);
  screen_form_ = std::make_unique<forms::ScreenForm>(*screen_);
  screen_widget_->SetForm(screen_form_.get());
  palette_widget_->installEventFilter(this);
  screen_widget_->installEventFilter(this);
}

bool ToolWindows::eventFilter(QObject* watched, QEvent* event) {
  const bool palette = watched == palette_widget_.get();
  if (!palette && watched != screen_widget_.get()) return false;
  const QEvent::Type type = event->type();
  if ((type == QEvent::Show || type == QEvent::Hide) && check_item_)
    check_item_(palette ? CMD_PERFORMANCE_PALETTE : CMD_PERFORMANCE_SCREEN, type == QEvent::Show);
  if (!palette && type == QEvent::Wheel) {
    const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
    const auto steps = [](int d) { return d > 0 ? -1 : d < 0 ? 1 : 0; };
    screen_->ScrollBy(steps(delta.x()), steps(delta.y()));
    screen_widget_->update();
    return true;
  }
  return false;
}

ToolWindows::~ToolWindows() {
  palette_widget_->removeEventFilter(this);
  screen_widget_->removeEventFilter(this);
  // The widgets go before the forms they call.
  palette_widget_->SetForm(nullptr);
  screen_widget_->SetForm(nullptr);
}

void ToolWindows::OpenPalette(const QWidget& view) {
  if (!palette_placed_) {
    const QPoint top_right = view.mapToGlobal(QPoint(view.width(), 0));
    palette_widget_->move(top_right.x() - forms::kPaletteWidth - 4, top_right.y() + 4);
    palette_placed_ = true;
  }
  palette_->PositionChanged();
  palette_widget_->show();
}

void ToolWindows::TogglePalette() {
  if (palette_widget_->isVisible()) {
    palette_widget_->close();
    return;
  }
  palette_->PositionChanged();
  palette_widget_->show();
}

void ToolWindows::ToggleScreen() {
  if (screen_widget_->isVisible()) {
    screen_widget_->close();
    return;
  }
  screen_->RefreshPerformanceScreen();
  screen_widget_->show();
}

void ToolWindows::PositionChanged() {
  if (palette_widget_->isVisible()) palette_->PositionChanged();
}

void ToolWindows::PlaybackStarted() {
  palette_->PaletteShowPlayPressed();
  palette_->PaletteLightPlayIcon();
  palette_widget_->update();
}

void ToolWindows::PlaybackStopped() {
  palette_->PaletteResetTransport();
  palette_widget_->update();
}

void ToolWindows::ScreenPosition(uint32_t what) {
  if (screen_widget_->isVisible()) screen_->PlaybackPosition(what);
}

void ToolWindows::RefreshScreen() { screen_->RefreshPerformanceScreen(); }
void ToolWindows::RefreshScreenTones() { screen_->RefreshPerfScreenTones(); }

}  // namespace melodar::app
