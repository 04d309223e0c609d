/*
 * Joins the Qt main window to the options record and the player. BuildMenu turns the menu table
 * into actions and files them by id, and CheckItem and EnableItem work through that map, so they
 * have no effect before it has run. The placement is read from the options at the start and put
 * back when the frame closes, before on_destroy runs.
 */
#include "app/frame_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>

#include "app/commands.h"
#include "app/file_names.h"

namespace melodar::app {
namespace {

constexpr int kMinSize = 300;
// A stored rectangle beyond these is not one this program wrote.
constexpr int kMaxCoordinate = 32000;

}  // namespace

FrameWindow::FrameWindow(platform::OptionsRecord& options, Player& player) : options_(options), player_(player) {
  setWindowTitle(kProgramTitle);
  setMinimumSize(kMinSize, kMinSize);
  setAcceptDrops(true);
  statusBar()->showMessage(QString::fromUtf8("Korvane Melodar View — 楽譜を表示します"));
  // The manager waits for the answer inside the emission, so it is given at once.
  connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &FrameWindow::RefuseSessionEnd, Qt::DirectConnection);
}

void FrameWindow::RefuseSessionEnd(QSessionManager& manager) {
  // A session manager that doesn't allow interaction gets the refusal alone, without a message
  // box.
  if (manager.allowsInteraction()) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kSessionEndCaption), QString::fromUtf8(kSessionEndText),
                    QMessageBox::Ok, this);
    box.exec();
  }
  // Ends the interaction too: the manager hears the cancel with it.
  manager.cancel();
}

void FrameWindow::BuildMenu(const std::function<void(int)>& dispatch) {
  QMenuBar* bar = menuBar();
  for (const MenuPopup& popup : MainMenu()) {
    if (popup.right_aligned) {
      // The last popup stands at the right end of the bar.
      auto* spacer = new QMenuBar(bar);
      bar->setCornerWidget(spacer, Qt::TopRightCorner);
      // Only this popup goes to the second bar; the end of the loop body returns to the main one.
      bar = spacer;
    }
    QMenu* menu = bar->addMenu(QString::fromUtf8(popup.title));
    for (const MenuItem& item : popup.items) {
      if (item.id == 0) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(QString::fromUtf8(item.text));
      const bool checkable = IsCheckedItem(item.id);
      action->setCheckable(checkable);
      action->setChecked(item.checked);
      const int id = item.id;
      // Qt has already flipped a checkable action when triggered arrives, so flipping it back
      // leaves the mark to CheckItem. setChecked doesn't emit triggered, so the command is sent
      // once.
      connect(action, &QAction::triggered, this, [dispatch, id, action, checkable] {
        // The check marks follow the commands, not the clicks.
        if (checkable) action->setChecked(!action->isChecked());
        dispatch(id);
      });
      items_[id] = action;
    }
    bar = menuBar();
  }
}

void FrameWindow::SetView(ViewWidget* view) {
  view_ = view;
  setCentralWidget(view);
}

QAction* FrameWindow::Item(int id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

void FrameWindow::CheckItem(int id, bool checked) {
  if (QAction* a = Item(id)) a->setChecked(checked);
}

void FrameWindow::EnableItem(int id, bool enabled) {
  if (QAction* a = Item(id)) a->setEnabled(enabled);
}

void FrameWindow::RestoreWindowPlacement() {
  const platform::WindowPlacement p = options_.Placement();
  const int w = p.right - p.left, h = p.bottom - p.top;
  // The left and top may be negative, as on a screen left of the main one. A width of 250, from
  // 100 to 350, is under the minimum and gives the default window.
  const bool sane = p.length != 0 && std::abs(p.left) < kMaxCoordinate && std::abs(p.top) < kMaxCoordinate &&
                    w >= kMinSize && h >= kMinSize && w < kMaxCoordinate && h < kMaxCoordinate;
  if (!sane) {
    resize(960, 720);
    show();
    return;
  }
  // Set before maximising, so the frame has this size to return to.
  setGeometry(p.left, p.top, w, h);
  if (p.show_cmd == platform::kShowMaximized) showMaximized();
  else show();
}

void FrameWindow::StoreWindowPlacement() {
  platform::WindowPlacement p;
  p.length = platform::opt::kPlacementSize;
  p.show_cmd = isMaximized() ? platform::kShowMaximized : platform::kShowNormal;
  const QRect r = isMaximized() ? normalGeometry() : geometry();
  p.left = r.left();
  p.top = r.top();
  // QRect::right() is one less than left plus width, so the edge is computed: left 100 and width
  // 960 store 1060, and the restore gets 960 back.
  p.right = r.left() + r.width();
  p.bottom = r.top() + r.height();
  // A minimised frame stores nothing, so the next start opens normally.
  if (isMinimized()) p.length = 0;
  options_.SetPlacement(p);
}

// The placement must be in the options before on_destroy runs, because that hook may write them
// out. While a score plays, neither step happens.
void FrameWindow::closeEvent(QCloseEvent* e) {
  if (player_.IsPlaying()) {
    e->ignore();
    return;
  }
  StoreWindowPlacement();
  if (on_destroy) on_destroy();
  e->accept();
}

void FrameWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Gives the keyboard back to the view whenever the frame becomes active; there is no view before
  // SetView.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && view_) view_->setFocus();
}

}  // namespace melodar::app
