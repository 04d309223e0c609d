/*
 * Qt events turn into calls on the hosted form, and the form's requests come back through the
 * window-host overrides. Drawing takes two steps: the form paints into an image the size of the
 * widget, then paintEvent copies that image to the screen. Presses, releases and translated keys
 * schedule a repaint, while mouse moves leave that to the form. The form may be unset, so each
 * path that calls it checks the pointer first.
 */
#include "forms/qt/form_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include "forms/form_template.h"

namespace melodar::forms {

std::optional<uint16_t> VirtualKeyFor(int qt_key, Qt::KeyboardModifiers modifiers) {
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) {
    const auto digit = static_cast<uint16_t>(qt_key - Qt::Key_0);
    // The digit is an offset from the chosen base: 7 on the keypad gives kNumpad0 + 7, on the main
    // row kDigit0 + 7.
    return static_cast<uint16_t>(((modifiers & Qt::KeypadModifier) ? vk::kNumpad0 : vk::kDigit0) + digit);
  }
  // Letter keys are their capital's code.
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return static_cast<uint16_t>(qt_key);
  switch (qt_key) {
    case Qt::Key_Backspace: return vk::kBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vk::kTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::kReturn;
    case Qt::Key_Escape: return vk::kEscape;
    case Qt::Key_Space: return vk::kSpace;
    case Qt::Key_Left: return vk::kLeft;
    case Qt::Key_Up: return vk::kUp;
    case Qt::Key_Right: return vk::kRight;
    case Qt::Key_Down: return vk::kDown;
    default: return std::nullopt;
  }
}

FormWidget::FormWidget(const platform::FontLibrary& fonts, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), fonts_(fonts) {
  // Qt then skips erasing the background, so paintEvent has to cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves arrive only while a button is held.
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
}

FormWidget::~FormWidget() = default;

void FormWidget::SetTimer(int id, int milliseconds) {
  // A new id yields a null entry, and the reference lets the assignment below store the timer in
  // the map.
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    // Never early: a pressed look is held for at least its time.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id] {
      if (form_) form_->TimerTick(id);
    });
  }
  // Starting a running timer restarts its interval. It repeats until KillTimer stops it, and the
  // stopped object is reused for the same id.
  timer->start(milliseconds);
}

void FormWidget::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second->stop();
}

void FormWidget::CaptureMouse(bool capture) {
  if (capture) grabMouse();
  else releaseMouse();
}

void FormWidget::DragWindow() {
  // The handle is null until the native window exists.
  if (QWindow* w = window()->windowHandle()) w->startSystemMove();
}

void FormWidget::resizeEvent(QResizeEvent*) {
  // A zero width or height still gets a one-pixel canvas. The old picture is dropped, so the form
  // must paint in full again.
  buffer_ = std::make_unique<platform::ImageCanvas>(std::max(1, width()), std::max(1, height()), fonts_);
  if (form_) form_->Resized(width(), height());
}

void FormWidget::paintEvent(QPaintEvent*) {
  if (!buffer_) buffer_ = std::make_unique<platform::ImageCanvas>(std::max(1, width()), std::max(1, height()), fonts_);
  if (form_) form_->Paint(*buffer_);
  QPainter p(this);
  p.drawImage(0, 0, buffer_->image());
}

void FormWidget::Press(QMouseEvent* event, bool double_click) {
  if (form_ == nullptr) return;
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
    form_->MousePress(at.x(), at.y(), event->button() == Qt::RightButton, double_click);
  update();
}

void FormWidget::mousePressEvent(QMouseEvent* event) { Press(event, false); }
void FormWidget::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, true); }

void FormWidget::mouseReleaseEvent(QMouseEvent*) {
  if (form_) form_->MouseRelease();
  update();
}

void FormWidget::mouseMoveEvent(QMouseEvent* event) {
  if (form_ == nullptr) return;
  const QPoint at = event->position().toPoint();
  // A move event carries no single button, so the held set is tested.
  form_->MouseMove(at.x(), at.y(), (event->buttons() & (Qt::LeftButton | Qt::RightButton)) != 0);
}

}  // namespace melodar::forms

namespace melodar::forms {

void FormWidget::keyPressEvent(QKeyEvent* event) {
  const auto key = VirtualKeyFor(event->key(), event->modifiers());
  if (form_ == nullptr || !key) {
    // The base class gets untranslated keys, so Qt can pass them on to the parent.
    QWidget::keyPressEvent(event);
    return;
  }
  form_->KeyPress(*key, (event->modifiers() & Qt::ShiftModifier) != 0 || event->key() == Qt::Key_Backtab);
  update();
}

void FormWidget::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (on_closed_) on_closed_();
}

}  // namespace melodar::forms
