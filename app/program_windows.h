// The program's small windows around the view: the title picture shown while it starts, the
// help window, and the Japanese translations of Qt's standard dialogs.
#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <QWidget>
#include <memory>
#include <string>

class QCoreApplication;
class QTranslator;

namespace melodar::app {

inline constexpr int kTitleSize = 200;
// The help beside the program.
inline constexpr const char* kHelpFileName = "qx.html";

// The 200 x 200 title picture, centred in the work area, top-most, never taking the focus.
class TitleWindow final : public QWidget {
 public:
  TitleWindow();

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The help window: the guide beside the program in a browser window of the owner (the frame),
// one for the whole run; it goes with its owner.
class HelpWindow {
 public:
  explicit HelpWindow(QWidget* owner);
  ~HelpWindow();
  // Shows `folder` + kHelpFileName; when the file is missing nothing is shown (false).
  bool Show(const std::string& folder);
  QWidget* window() const;
  // The page shown, empty before the first Show.
  std::string source() const;

 private:
  QWidget* owner_;
  QPointer<QTextBrowser> browser_;  // gone with the owner when the owner goes first
};

// Qt's own Japanese texts for its standard dialogs (file, print, page set-up, message boxes).
// True when the translations were found.
bool InstallJapaneseTranslations(QCoreApplication& app);

}  // namespace melodar::app
