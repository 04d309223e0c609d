#include "app/function_windows.h"

#include <QGuiApplication>
#include <QScreen>

namespace melodar::app {

FormWindowShell::~FormWindowShell() {
  // The toolkit goes with us: a window closing later must not reach it.
  if (window_) {
    window_->SetOnClosed({});
    delete window_.data();
  }
}

forms::WindowHost* FormWindowShell::CreateFormWindow(std::string_view title, const platform::Rect& client,
                                                     forms::HostedForm& form) {
  auto* w = new forms::FormWidget(fonts_, frame_, Qt::Tool);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  w->setFixedSize(std::max(1, client.width), std::max(1, client.height));
  w->move(client.x, client.y);
  w->SetForm(&form);
  w->SetBringFrameToFront([this] { BringFrameToFront(); });
  w->SetOnClosed([this, w] {
    w->SetForm(nullptr);
    if (window_ == w) window_ = nullptr;
    // Closed by the toolkit, the toolkit no longer knows the window and this does nothing.
    if (toolkit_) toolkit_->FormWindowDestroyed();
  });
  window_ = w;
  w->show();
  w->activateWindow();
  w->setFocus();
  return w;
}

platform::Rect FormWindowShell::WorkArea() const {
  const QScreen* screen = frame_ != nullptr ? frame_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0, 640, 480};
  const QRect r = screen->availableGeometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

void FormWindowShell::BringFrameToFront() {
  if (frame_ != nullptr) frame_->activateWindow();
}

FunctionWindows::FunctionWindows(const platform::FontLibrary& fonts, QWidget* frame, forms::SettingsStore& store,
                                 doc::Document& doc, forms::PrintWindowActions& print_actions)
    : shell_(fonts, frame), print_(toolkit_, store, doc, print_actions) {
  shell_.SetToolkit(&toolkit_);
}

}  // namespace melodar::app
