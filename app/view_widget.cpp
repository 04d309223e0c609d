/*
 * Connects a Qt scroll area to a view controller and, once SetEditing has supplied one, to an
 * editing view. Input events become controller or editing calls, usually followed by a viewport
 * update, and the next paint has the controller draw the page off screen before it is copied to
 * the viewport. Scrolling runs both ways: bar movements go to the controller, and SyncScrollBars
 * copies the controller's state back under the syncing_ flag so that the copy does not echo. Each
 * paint ends by bringing the input method in line with the editing state.
 */
#include "app/view_widget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include "app/commands.h"
#include "platform/gfx/painter_canvas.h"

namespace melodar::app {

ViewWidget::ViewWidget(ViewController& controller, const platform::FontLibrary& fonts, QWidget* parent)
    : QAbstractScrollArea(parent), controller_(controller), fonts_(fonts), codec_(platform::LegacyEncoding::Cp932) {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Qt does not erase the viewport before a paint, so paintEvent has to cover every pixel itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports moves only while a button is held.
  viewport()->setMouseTracking(true);
  // Arrows and clicks beside the thumb move half the client area; the page step stays the
  // client size, which sizes the thumb.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    // actionTriggered arrives after Qt has moved the slider position but before value() changes,
    // so the position can still be replaced from the old value. With a client height of 600 and a
    // value of 100, Qt proposes 700 and this makes it 400. Arrows need no case here because
    // SyncScrollBars sets their single step to half.
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
      const bool horizontal = bar == horizontalScrollBar();
      const auto& v = controller_.view();
      const int half = std::max(1, (horizontal ? v.client_width : v.client_height) / 2);
      if (action == QAbstractSlider::SliderPageStepAdd) bar->setSliderPosition(bar->value() + half);
      else if (action == QAbstractSlider::SliderPageStepSub) bar->setSliderPosition(bar->value() - half);
    });
  }
}

void ViewWidget::SetEditing(EditingView* editing) {
  editing_ = editing;
  measurer_ = std::make_unique<platform::ImageCanvas>(1, 1, fonts_, platform::Rgb{255, 255, 255});
  // The editing view receives a bare pointer; the widget keeps ownership of the canvas.
  if (editing_) editing_->SetMeasurer(measurer_.get());
}

// The first start of an id creates its timer and connection; later starts reuse them and restart
// the countdown with the new interval. The timer repeats until KillViewTimer, and on_timer is
// looked up at each timeout, so it may be assigned afterwards.
void ViewWidget::StartViewTimer(int id, uint32_t ms) {
  auto& t = timers_[id];
  if (!t) {
    t = std::make_unique<QTimer>(this);
    connect(t.get(), &QTimer::timeout, this, [this, id] {
      if (on_timer) on_timer(id);
    });
  }
  t->start(static_cast<int>(ms));
}

void ViewWidget::KillViewTimer(int id) {
  // Stopping keeps the map entry for reuse; an id that was never started is ignored.
  if (auto it = timers_.find(id); it != timers_.end()) it->second->stop();
}

void ViewWidget::CaptureMouse(bool on) {
  if (on) viewport()->grabMouse();
  else if (QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
}

bool ViewWidget::PointerInView() const {
  // The window under the pointer, not the view's rectangle: a window lying over the view (the
  // palette) hides it there, and the scroll bars are the view's own.
  const QWidget* under = QApplication::widgetAt(QCursor::pos());
  // widgetAt gives null when the pointer is over no widget of this application. isAncestorOf takes
  // in the viewport and the bars, but not widgets in another window.
  return under != nullptr && (under == this || isAncestorOf(under));
}

void ViewWidget::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  controller_.MouseMove(p.x(), p.y());
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (ClickButton(e->button())) controller_.MouseUp();
}

// Typed text reaches the editors byte by byte, as the document stores it (a two-byte
// character in two messages).
void ViewWidget::TypeText(const QString& text) {
  if (!editing_ || text.isEmpty()) return;
  // U+3042, for example, is encoded as 0x82 0xA0 and so makes two calls, lead byte first.
  const std::string bytes = codec_.EncodeUtf16(text.toStdU16String()).bytes;
  for (const char c : bytes) {
    // Where char is signed, 0x82 would otherwise be passed on as a negative number.
    const auto b = static_cast<uint8_t>(c);
    if (editing_->lyrics_mode()) editing_->LyricsChar(b);
    else editing_->TextObjectChar(b, false);
  }
  viewport()->update();
}

void ViewWidget::inputMethodEvent(QInputMethodEvent* e) {
  // Only committed text is typed; the preedit string is not used.
  TypeText(e->commitString());
  e->accept();
}

QVariant ViewWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (!editing_) return QAbstractScrollArea::inputMethodQuery(query);
  const ImeState& ime = editing_->ime();
  switch (query) {
    case Qt::ImEnabled:
      return ime.open;
    case Qt::ImCursorRectangle: {
      const platform::Rect r = ime.cursor;
      // The caret rectangle is relative to the viewport, while Qt expects widget coordinates.
      // Empty sizes are raised to one pixel.
      return QRect(viewport()->mapTo(this, QPoint(r.x, r.y)), QSize(std::max(1, r.width), std::max(1, r.height)));
    }
    case Qt::ImFont: {
      QFont f = font();
      if (ime.font.height > 0) f.setPixelSize(ime.font.height);
      f.setBold(ime.font.weight >= 700);
      f.setItalic(ime.font.italic);
      return f;
    }
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// Returning false tells Qt that focus did not move, so the Tab press goes on to keyPressEvent and
// reaches the editor as 0x09.
bool ViewWidget::focusNextPrevChild(bool next) {
  // TAB types a syllable separator in lyrics mode.
  if (editing_ && editing_->lyrics_mode()) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

// After each paint: the input method opens at the caret the overlays placed, or is reset.
void ViewWidget::FollowInputMethod() {
  if (!editing_) return;
  const bool open = editing_->ime().open;
  setAttribute(Qt::WA_InputMethodEnabled, open);
  if (open) {
    QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImFont);
  } else if (ime_open_) {
    // ime_open_ still holds the state of the previous paint, so the reset happens once, on the
    // change from open to closed.
    QGuiApplication::inputMethod()->reset();
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
  }
  ime_open_ = open;
}

void ViewWidget::SyncScrollBars() {
  // Setting a range or value can call scrollContentsBy at once. Without the flag, a horizontal bar
  // clamped from 500 to 200 would send ScrollTo a vertical value not yet updated.
  syncing_ = true;
  const auto& v = controller_.view();
  horizontalScrollBar()->setRange(0, controller_.MaxScrollX());
  horizontalScrollBar()->setPageStep(std::max(1, v.client_width));
  horizontalScrollBar()->setSingleStep(std::max(1, v.client_width / 2));
  // The value follows the range because Qt clamps it: 800 set while the maximum was still 500
  // would end as 500.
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
  FollowInputMethod();
}

void ViewWidget::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The controller needs the new client size first, since SyncScrollBars reads the size and scroll
  // limits back from it.
  controller_.Resize(viewport()->width(), viewport()->height());
  SyncScrollBars();
}

void ViewWidget::scrollContentsBy(int, int) {
  if (syncing_) return;
  // The deltas are ignored; the controller is given absolute positions.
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
      // Navigation keys never get here, so the editors see only the remaining keys. A false result
      // passes the event to the base class.
      if (editing_ && EditingKeyPress(e)) return;
      QAbstractScrollArea::keyPressEvent(e);
      return;
  }
  controller_.KeyDown(key, e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier,
                      e->isAutoRepeat());
  viewport()->update();
}

// Only the left and right buttons click in the view; the others do nothing there.
bool ViewWidget::ClickButton(Qt::MouseButton b) { return b == Qt::LeftButton || b == Qt::RightButton; }

void ViewWidget::mousePressEvent(QMouseEvent* e) {
  if (!ClickButton(e->button())) return;
  setFocus();
  const QPoint p = e->position().toPoint();
  controller_.MouseDown(p.x(), p.y(), e->button() == Qt::LeftButton);
  viewport()->update();
}

bool ViewWidget::EditingKeyPress(QKeyEvent* e) {
  const bool shift_or_ctrl = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  const bool lyrics = editing_->lyrics_mode();
  switch (e->key()) {
    case Qt::Key_Delete:
      // Outside lyrics mode Delete and Insert do nothing, yet still count as handled.
      if (lyrics) editing_->LyricsDelete();
      break;
    case Qt::Key_Insert:
      if (lyrics) editing_->LyricsToggleInsert();
      break;
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const uint8_t code = e->key() == Qt::Key_Backspace ? 0x08 : e->key() == Qt::Key_Tab ? 0x09 : 0x0D;
      if (lyrics) editing_->LyricsChar(code);
      else editing_->TextObjectChar(code, shift_or_ctrl);
      break;
    }
    default:
      if (editing_->entry_tools() && e->key() == Qt::Key_F2) {
        controller_.Dispatch(CMD_TOGGLE_LYRICS_MODE);
        break;
      }
      // Keys without text and control characters, such as Ctrl+A giving U+0001, are left to the
      // base class.
      if (e->text().isEmpty() || e->text().at(0).unicode() < 0x20) return false;
      TypeText(e->text());
      return true;
  }
  viewport()->update();
  return true;
}

void ViewWidget::wheelEvent(QWheelEvent* e) {
  // The size of the turn does not matter: deltas of -120 and -30 both scroll one half step down.
  controller_.ScrollHalf(0, e->angleDelta().y() < 0 ? 1 : -1);
}

void ViewWidget::dragEnterEvent(QDragEnterEvent* e) {
  if (acceptDrops() && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void ViewWidget::dropEvent(QDropEvent* e) {
  std::vector<std::string> names;
  for (const QUrl& url : e->mimeData()->urls()) {
    // URLs that are not local files are skipped, so on_drop can receive an empty list.
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
  }
  e->acceptProposedAction();
  if (on_drop) on_drop(names);
}

}  // namespace melodar::app
