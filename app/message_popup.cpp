/*
 * Puts a short text into a frameless window in the middle of the primary screen. Show replaces any
 * popup that is up and connects the timer without starting it, so the popup stays until SetTimeout
 * starts the count or Close is called. SetTimeout and SetText do nothing while no popup is up.
 * Close gives up the window at once, so IsShown is false before the widget is really deleted.
 */
#include "app/message_popup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

namespace melodar::app {

class MessagePopup::Window final : public QWidget {
 public:
  explicit Window(const std::string& text)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName("MelodarViewMessage");
    SetText(text);
  }
  void SetText(const std::string& text) {
    text_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The width counts UTF-8 bytes, not characters: ten ASCII letters give 7 * 10 + 100 = 170
    // pixels, and so do ten bytes of Japanese text, which is only three or four characters.
    setFixedSize(PopupWidth(text.size()), kPopupHeight);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, width(), height()), kPopupCorner / 2.0, kPopupCorner / 2.0);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // A new text of the same byte length leaves the size unchanged, so no resize would bring a
    // repaint.
    update();
  }
  QTimer timer;

 protected:
  void paintEvent(QPaintEvent*) override {
    // No picture of its own: the text on the window's default background.
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (text_.isEmpty()) return;
    QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 0));
    const int h = p.fontMetrics().height();
    p.drawText(QRect(0, (height() - h) / 2 - 3, width(), h), Qt::AlignHCenter | Qt::AlignTop, text_);
  }

 private:
  QString text_;
};

MessagePopup::MessagePopup() = default;
MessagePopup::~MessagePopup() = default;

QWidget* MessagePopup::window() const { return window_.get(); }

void MessagePopup::Show(const std::string& text) {
  Close();
  window_ = std::make_unique<Window>(text);
  window_->timer.setSingleShot(true);
  QObject::connect(&window_->timer, &QTimer::timeout, [this] { Close(); });
  window_->show();
}

void MessagePopup::SetTimeout(int ms) {
  if (window_) window_->timer.start(ms);
}

void MessagePopup::SetText(const std::string& text) {
  if (window_) window_->SetText(text);
}

void MessagePopup::Close() {
  // Deleted later: the timer that asks for the close belongs to the window.
  if (window_) window_.release()->deleteLater();
}

}  // namespace melodar::app
