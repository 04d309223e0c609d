/*
 * Holds the title window, painted wholly in code, the help window and the loading of Qt's own
 * Japanese texts. HelpWindow creates its browser on the first Show that finds a readable help file
 * and uses it again afterwards. The browser is a Qt child of the owner, so it is destroyed with
 * the owner if that goes first; without an owner, the destructor of HelpWindow frees it.
 */
#include "app/program_windows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QTranslator>
#include <QUrl>

namespace melodar::app {

TitleWindow::TitleWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(kTitleSize, kTitleSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect work = screen->availableGeometry();
    // The work area's origin is added because a panel at the left or top edge moves it away from
    // 0.
    move(work.x() + (work.width() - kTitleSize) / 2, work.y() + (work.height() - kTitleSize) / 2);
  }
}

void TitleWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kTitleSize);
  sky.setColorAt(0, QColor(24, 40, 96));
  sky.setColorAt(1, QColor(72, 120, 200));
  p.fillRect(rect(), sky);
  // Five staff lines with a few notes climbing over them.
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
  const int top = 62, gap = 10;
  for (int i = 0; i < 5; ++i) p.drawLine(20, top + i * gap, 180, top + i * gap);
  p.setBrush(QColor(255, 230, 120));
  p.setPen(QPen(QColor(255, 230, 120), 2));
  // Each pair is an x position and a staff line counted from the top: {52, 4} lies at y = 62 + 4 *
  // 10 = 102, the lowest line.
  const int notes[][2] = {{52, 4}, {84, 3}, {116, 2}, {148, 1}};
  for (const auto& n : notes) {
    const int y = top + n[1] * gap;
    // Only the head is tilted, around its own centre; restoring the painter first keeps the stem
    // upright.
    p.save();
    p.translate(n[0], y);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 6.5, 4.5);
    p.restore();
    p.drawLine(n[0] + 6, y - 1, n[0] + 6, y - 32);
  }
  p.setPen(Qt::white);
  QFont title = font();
  title.setPixelSize(24);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, 122, kTitleSize, 34), Qt::AlignCenter, QStringLiteral("Melodar View"));
  QFont small = font();
  small.setPixelSize(12);
  p.setFont(small);
  p.drawText(QRect(0, 156, kTitleSize, 20), Qt::AlignCenter, QStringLiteral("Korvane"));
  p.drawText(QRect(0, 174, kTitleSize, 20), Qt::AlignCenter, QString::fromUtf8("起動しています…"));
}

HelpWindow::HelpWindow(QWidget* owner) : owner_(owner) {}
HelpWindow::~HelpWindow() { delete browser_.data(); }

bool HelpWindow::Show(const std::string& folder) {
  // Folder and file name are joined with nothing between them, so the separator must already be in
  // one of them.
  const QString path = QString::fromStdString(folder + kHelpFileName);
  if (!QFileInfo(path).isReadable()) return false;
  if (!browser_) {
    // A window of its own that closes with the frame.
    browser_ = new QTextBrowser(owner_);
    browser_->setWindowFlag(Qt::Window);
    browser_->setWindowTitle(QString::fromUtf8("Melodar View ヘルプ"));
    browser_->setOpenExternalLinks(true);
    browser_->resize(760, 640);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), browser_.data());
    // Closing only hides the browser, as it is not set to delete itself on close, so the next Show
    // finds it with its size.
    QObject::connect(close, &QShortcut::activated, browser_.data(), &QWidget::close);
    // The offset is half of 760 by 640, which centres the window on its owner. This happens only
    // at creation, so a later Show does not move it back.
    if (owner_) browser_->move(owner_->geometry().center() - QPoint(380, 320));
  }
  // Set on every Show, so help opens at its start page again even after the user followed links.
  browser_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  browser_->show();
  browser_->raise();
  browser_->activateWindow();
  return true;
}

QWidget* HelpWindow::window() const { return browser_.data(); }

std::string HelpWindow::source() const {
  return browser_ ? browser_->source().toLocalFile().toStdString() : std::string();
}

// The application is the translator's parent because installTranslator does not take ownership,
// and the translator must live as long as it is installed. When the file does not load, the object
// is deleted and Qt's texts stay as they were.
bool InstallJapaneseTranslations(QCoreApplication& app) {
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* base = new QTranslator(&app);
  if (!base->load(QStringLiteral("qtbase_ja"), dir)) {
    delete base;
    return false;
  }
  app.installTranslator(base);
  return true;
}

}  // namespace melodar::app
