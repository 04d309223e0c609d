/*
 * Builds the palette and the performance screen as windows of the frame and keeps them in step
 * with the program. Each widget passes its work to a form, which wraps the palette or screen
 * object; both objects share one control engine. An event filter on the windows reports showing
 * and hiding to the menu, turns the wheel into scrolling and refits the scroll bars after a
 * resize. Position news goes only to a window that is shown, so opening one first brings it up to
 * date.
 */
#include "app/tool_window_frames.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include "app/commands.h"

namespace melodar::app {

// Both windows are children of `frame` and also owned here by unique_ptr, so this object must be
// destroyed before the frame.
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
  // The palette needs its widget and the form needs the palette, so they are made in this order
  // and joined last by SetForm. The screen below follows the same pattern.
  palette_ = std::make_unique<forms::PerformancePalette>(doc, playback, palette_view, engine_, *palette_widget_);
  palette_form_ = std::make_unique<forms::PaletteForm>(*palette_);
  palette_widget_->SetForm(palette_form_.get());

  // The screen: a sizable window of the frame whose client is the canvas and its two scroll
  // bars; it grows no larger than the content with the bars beside it.
  screen_frame_ = std::make_unique<QWidget>(frame, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  screen_frame_->setWindowTitle(QString::fromUtf8("演奏画面"));
  auto* grid = new QGridLayout(screen_frame_.get());
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  screen_widget_ = new forms::FormWidget(fonts, screen_frame_.get());
  screen_widget_->setWindowTitle(QString::fromUtf8("おえかき画面"));
  screen_widget_->setMinimumSize(1, 1);
  screen_hbar_ = new QScrollBar(Qt::Horizontal, screen_frame_.get());
  screen_vbar_ = new QScrollBar(Qt::Vertical, screen_frame_.get());
  grid->addWidget(screen_widget_, 0, 0);
  grid->addWidget(screen_vbar_, 0, 1);
  grid->addWidget(screen_hbar_, 1, 0);
  const int bar_w = screen_vbar_->sizeHint().width(), bar_h = screen_hbar_->sizeHint().height();
  screen_frame_->setMaximumSize(forms::kScreenContentWidth + bar_w, forms::kScreenContentHeight + bar_h);
  screen_frame_->resize(kScreenClientWidth, kScreenClientHeight);
  screen_ = std::make_unique<forms::PerformanceScreen>(doc, playback, screen_host, settings, engine_, *screen_widget_);
  screen_form_ = std::make_unique<forms::ScreenForm>(*screen_);
  screen_widget_->SetForm(screen_form_.get());
  const auto scroll = [this](Qt::Orientation o) {
    return [this, o](int value) {
      // The bars count in steps while the screen keeps a position, and ScrollBy takes a difference
      // in steps. With the screen at step 3 and the bar moved to 5, it scrolls by 2.
      const int at = o == Qt::Horizontal ? screen_->scroll_x() / forms::kScrollStepX
                                         : screen_->scroll_y() / forms::kScrollStepY;
      if (o == Qt::Horizontal)
        screen_->ScrollBy(value - at, 0);
      else
        screen_->ScrollBy(0, value - at);
      screen_widget_->update();
    };
  };
  QObject::connect(screen_hbar_, &QScrollBar::valueChanged, screen_frame_.get(), scroll(Qt::Horizontal));
  QObject::connect(screen_vbar_, &QScrollBar::valueChanged, screen_frame_.get(), scroll(Qt::Vertical));
  // The filters come last because eventFilter uses the screen and its bars, which must exist by
  // then.
  palette_widget_->installEventFilter(this);
  screen_frame_->installEventFilter(this);
  screen_widget_->installEventFilter(this);
}

void ToolWindows::SyncScreenBars() {
  // Rounds up so that the last partial step can be reached: an overflow of 25 with steps of 10
  // gives (25 + 9) / 10 = 3. A client larger than the content gives 0.
  const auto steps = [](int content, int client, int step) { return (std::max(0, content - client) + step - 1) / step; };
  const int nx = steps(forms::kScreenContentWidth, screen_widget_->width(), forms::kScrollStepX);
  const int ny = steps(forms::kScreenContentHeight, screen_widget_->height(), forms::kScrollStepY);
  const auto set = [](QScrollBar* bar, int max, int value, int page) {
    // Without the blocker, setting the range or value would emit valueChanged and scroll the
    // screen again from here.
    const QSignalBlocker block(bar);
    bar->setRange(0, max);
    bar->setPageStep(std::max(1, page));
    bar->setValue(value);
  };
  // A position at the end of a range that is no whole number of steps shows as the last step.
  const int32_t max_x = std::max(0, forms::kScreenContentWidth - screen_widget_->width());
  // With an overflow of 25 and steps of 10, position 25 divides to 2 although the bar runs to 3,
  // so the end is tested separately.
  const int32_t max_y = std::max(0, forms::kScreenContentHeight - screen_widget_->height());
  set(screen_hbar_, nx, screen_->scroll_x() >= max_x && max_x > 0 ? nx : screen_->scroll_x() / forms::kScrollStepX,
      screen_widget_->width() / forms::kScrollStepX);
  set(screen_vbar_, ny, screen_->scroll_y() >= max_y && max_y > 0 ? ny : screen_->scroll_y() / forms::kScrollStepY,
      screen_widget_->height() / forms::kScrollStepY);
}

void ToolWindows::PlaceScreen() {
  if (screen_placed_) return;
  // Only the first opening centres the window; later ones leave it where the user put it.
  screen_placed_ = true;
  const QScreen* display = frame_ != nullptr ? frame_->screen() : QGuiApplication::primaryScreen();
  if (display == nullptr) return;
  // The client centred in the work area.
  const QRect work = display->availableGeometry();
  // In a work area of 1920 x 1040 at 0, 0 the client starts at x = (1920 - 640) / 2 = 640 and y =
  // (1040 - 347) / 2 = 346.
  screen_frame_->setGeometry(work.x() + (work.width() - kScreenClientWidth) / 2,
                             work.y() + (work.height() - kScreenClientHeight) / 2, kScreenClientWidth,
                             kScreenClientHeight);
}

bool ToolWindows::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == screen_widget_) {
    // The filter sees the resize before the widget does, so the bars are refitted from the event
    // loop afterwards. The timer is tied to the screen's window and lapses when that is destroyed.
    if (type == QEvent::Resize) QTimer::singleShot(0, screen_frame_.get(), [this] { SyncScreenBars(); });
    return false;
  }
  const bool palette = watched == palette_widget_.get();
  if (!palette && watched != screen_frame_.get()) return false;
  if ((type == QEvent::Show || type == QEvent::Hide) && check_item_)
    check_item_(palette ? CMD_PERFORMANCE_PALETTE : CMD_PERFORMANCE_SCREEN, type == QEvent::Show);
  if (!palette && type == QEvent::Wheel) {
    const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
    // Only the direction counts: a delta of 120 gives -1, a delta of -240 gives 1, and 0 leaves
    // that axis alone.
    const auto steps = [](int d) { return d > 0 ? -1 : d < 0 ? 1 : 0; };
    screen_->ScrollBy(steps(delta.x()), steps(delta.y()));
    SyncScreenBars();
    screen_widget_->update();
    return true;
  }
  return false;
}

ToolWindows::~ToolWindows() {
  // The filters go first, so that events sent while the windows are torn down no longer reach
  // eventFilter.
  palette_widget_->removeEventFilter(this);
  screen_frame_->removeEventFilter(this);
  screen_widget_->removeEventFilter(this);
  // The widgets go before the forms they call.
  palette_widget_->SetForm(nullptr);
  screen_widget_->SetForm(nullptr);
  // Deletes the canvas and the bars with it. Left to the member order, the window would outlive
  // the screen object and its form.
  screen_frame_.reset();
}

void ToolWindows::PlacePalette() {
  // Before the first OpenPalette there is no client to align with, and the palette stays where it
  // is. The client is kept by pointer, so it must live as long as the palette can be opened.
  if (palette_client_ == nullptr) return;
  const QPoint top_right = palette_client_->mapToGlobal(QPoint(palette_client_->width(), 0));
  palette_widget_->move(top_right.x() - forms::kPaletteWidth, top_right.y());
}

void ToolWindows::OpenPalette(const QWidget& client) {
  palette_client_ = &client;
  PlacePalette();
  // A hidden palette is sent no position changes, so it catches up before it shows.
  palette_->PositionChanged();
  palette_widget_->show();
}

void ToolWindows::TogglePalette() {
  if (palette_widget_->isVisible()) {
    palette_widget_->close();
    return;
  }
  // Every opening puts it back at the client's corner, wherever it was dragged.
  PlacePalette();
  palette_->PositionChanged();
  palette_widget_->show();
}

void ToolWindows::ToggleScreen() {
  if (screen_frame_->isVisible()) {
    screen_frame_->close();
    return;
  }
  // Positions are dropped while the window is closed, so the contents are refreshed before it
  // shows.
  screen_->RefreshPerformanceScreen();
  PlaceScreen();
  screen_frame_->show();
  // Comes after show(), when the layout has given the canvas the size the ranges are worked out
  // from.
  SyncScreenBars();
}

void ToolWindows::PositionChanged() {
  if (palette_widget_->isVisible()) palette_->PositionChanged();
}

// Not tied to visibility, unlike PositionChanged: the transport look is kept up while the palette
// is hidden, so it is right at the next opening.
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
  if (screen_frame_->isVisible()) screen_->PlaybackPosition(what);
}

void ToolWindows::RefreshScreen() { screen_->RefreshPerformanceScreen(); }
void ToolWindows::RefreshScreenTones() { screen_->RefreshPerfScreenTones(); }

}  // namespace melodar::app
