// The frame window "Korvane Melodar View": menu, status bar and the view; the window placement
// of the options record; closing (refused while a score plays); the desktop session's end
// (always refused).
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QSessionManager>
#include <map>

#include "app/view_controller.h"
#include "app/view_widget.h"
#include "platform/settings/options_record.h"

namespace melodar::app {

inline constexpr char kSessionEndText[] = "Melodar Viewを終了させてからWindowsを終了してください。\n";
inline constexpr char kSessionEndCaption[] = "Melodar View";

class FrameWindow final : public QMainWindow {
 public:
  FrameWindow(platform::OptionsRecord& options, Player& player);
  // Builds the menu; each item sends its id to `dispatch`.
  void BuildMenu(const std::function<void(int)>& dispatch);
  void SetView(ViewWidget* view);
  void CheckItem(int id, bool checked);
  void EnableItem(int id, bool enabled);
  QAction* Item(int id) const;

  // The stored placement, or a normal window when none is stored.
  void RestoreWindowPlacement();
  void StoreWindowPlacement();
  // Runs when the frame closes (not on File > Exit).
  std::function<void()> on_destroy;

  // The session manager's commit request at the end of the desktop session: refused, with the
  // message when the session lets the program ask the user.
  void RefuseSessionEnd(QSessionManager& manager);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  platform::OptionsRecord& options_;
  Player& player_;
  std::map<int, QAction*> items_;
  ViewWidget* view_ = nullptr;
};

}  // namespace melodar::app
