#include "app/view_widget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include "platform/gfx/painter_canvas.h"

namespace melodar::app {

ViewWidget::ViewWidget(ViewController& controller, const platform::FontLibrary& fonts, QWidget* parent)
    : QAbstractScrollArea(parent), controller_(controller), fonts_(fonts), codec_(platform::LegacyEncoding::Cp932) {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Arrows and clicks beside the thumb move half the client area; the page step stays the
  // client size, which sizes the thumb.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
      const bool horizontal = bar == horizontalScrollBar();
      const auto& v = controller_.view();
      const int half = std::max(1, (horizontal ? v.client_width : v.client_height) / 2);
      if (action == QAbstractSlider::SliderPageStepAdd) bar->setSliderPosition(bar->value() + half);
      else if (action == QAbstractSlider::SliderPageStepSub) bar->setSliderPosition(bar->value() - half);
    });
  }
}

void ViewWidget::SyncScrollBars() {
  syncing_ = true;
  const auto& v = controller_.view();
  horizontalScrollBar()->setRange(0, controller_.MaxScrollX());
  horizontalScrollBar()->setPageStep(std::max(1, v.client_width));
  horizontalScrollBar()->setSingleStep(std::max(1, v.client_width / 2));
  horizontalScrollBar()->setValue(v.scroll_x);
  // The vertical bar stays, disabled, when nothing can scroll.
  verticalScrollBar()->setRange(0, controller_.MaxScrollY());
  verticalScrollBar()->setPageStep(std::max(1, v.client_height));
  verticalScrollBar()->setSingleStep(std::max(1, v.client_height / 2));
  verticalScrollBar()->setValue(v.scroll_y);
  verticalScrollBar()->setEnabled(controller_.MaxScrollY() > 0);
  syncing_ = false;
  viewport()->update();
}

void ViewWidget::paintEvent(QPaintEvent*) {
  const QSize size = viewport()->size();
  // The back buffer: the whole client area drawn off screen, then copied at once.
  platform::ImageCanvas canvas(std::max(1, size.width()), std::max(1, size.height()), fonts_, {128, 128, 128});
  controller_.Paint(canvas, glyphs_, [this](std::string_view b) { return codec_.DecodeToUtf16(b); });
  QPainter p(viewport());
  p.drawImage(0, 0, canvas.image());
}

void ViewWidget::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  controller_.Resize(viewport()->width(), viewport()->height());
  SyncScrollBars();
}

void ViewWidget::scrollContentsBy(int, int) {
  if (syncing_) return;
  controller_.ScrollTo(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ViewWidget::keyPressEvent(QKeyEvent* e) {
  using Key = ViewController::Key;
  Key key;
  switch (e->key()) {
    case Qt::Key_Escape: key = Key::Esc; break;
    case Qt::Key_Up: key = Key::Up; break;
    case Qt::Key_Down: key = Key::Down; break;
    case Qt::Key_Left: key = Key::Left; break;
    case Qt::Key_Right: key = Key::Right; break;
    case Qt::Key_Home: key = Key::Home; break;
    case Qt::Key_End: key = Key::End; break;
    case Qt::Key_PageUp: key = Key::PageUp; break;
    case Qt::Key_PageDown: key = Key::PageDown; break;
    default:
      QAbstractScrollArea::keyPressEvent(e);
      return;
  }
  controller_.KeyDown(key, e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier,
                      e->isAutoRepeat());
  viewport()->update();
}

void ViewWidget::mousePressEvent(QMouseEvent* e) {
  setFocus();
  const QPoint p = e->position().toPoint();
  controller_.Click(p.x(), p.y(), e->button() == Qt::LeftButton);
  viewport()->update();
}

void ViewWidget::wheelEvent(QWheelEvent* e) {
  controller_.ScrollHalf(0, e->angleDelta().y() < 0 ? 1 : -1);
}

void ViewWidget::dragEnterEvent(QDragEnterEvent* e) {
  if (acceptDrops() && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void ViewWidget::dropEvent(QDropEvent* e) {
  std::vector<std::string> names;
  for (const QUrl& url : e->mimeData()->urls()) {
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
  }
  e->acceptProposedAction();
  if (on_drop) on_drop(names);
}

}  // namespace melodar::app
