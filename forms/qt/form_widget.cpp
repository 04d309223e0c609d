#include "forms/qt/form_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace melodar::forms {

FormWidget::FormWidget(const platform::FontLibrary& fonts, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), fonts_(fonts) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
}

FormWidget::~FormWidget() = default;

void FormWidget::SetTimer(int id, int milliseconds) {
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] {
      if (form_) form_->TimerTick(id);
    });
  }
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
  if (QWindow* w = window()->windowHandle()) w->startSystemMove();
}

void FormWidget::resizeEvent(QResizeEvent*) {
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
  form_->MouseMove(at.x(), at.y(), (event->buttons() & (Qt::LeftButton | Qt::RightButton)) != 0);
}

}  // namespace melodar::forms
