// The windows around the view: help beside the program, the title picture, Qt's Japanese
// dialogs, and the page set-up record feeding the page view.
#include "app/program_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/commands.h"
#include "render/qt/print_targets.h"
#include "tests/app/playback_rig.h"

namespace melodar::app {
namespace {

namespace fs = std::filesystem;

TEST(HelpWindow, ShowsTheGuideBesideTheProgramAndNothingWhenItIsMissing) {
  const std::string dir = TempDir("help_window") + "/";
  HelpWindow help(nullptr);
  EXPECT_FALSE(help.Show(dir));
  EXPECT_EQ(help.window(), nullptr);
  std::ofstream(dir + kHelpFileName) << "<html><body><h1>使い方</h1><img src=\"qx/a.png\"></body></html>";
  ASSERT_TRUE(help.Show(dir));
  ASSERT_NE(help.window(), nullptr);
  EXPECT_TRUE(help.window()->isVisible());
  EXPECT_EQ(fs::path(help.source()), fs::absolute(dir + kHelpFileName));
  // A second request brings back the same window.
  QWidget* first = help.window();
  help.window()->hide();
  EXPECT_TRUE(help.Show(dir));
  EXPECT_EQ(help.window(), first);
  EXPECT_TRUE(first->isVisible());
  fs::remove_all(dir);
}

// The guide installed beside the built program holds its pictures too.
TEST(HelpWindow, TheInstalledGuideAndItsPicturesAreBesideTheProgram) {
  const fs::path folder = HELP_DIR;
  ASSERT_TRUE(fs::exists(folder / kHelpFileName));
  std::ifstream in(folder / kHelpFileName);
  const std::string html{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(html.find("lang=\"ja\""), std::string::npos);
  size_t pictures = 0;
  for (size_t at = html.find("src=\""); at != std::string::npos; at = html.find("src=\"", at + 1)) {
    const size_t end = html.find('"', at + 5);
    const std::string src = html.substr(at + 5, end - at - 5);
    EXPECT_TRUE(fs::exists(folder / src)) << src;
    ++pictures;
  }
  EXPECT_GE(pictures, 2u);
}

TEST(TitleWindow, IsASquareTopMostPictureThatTakesNoFocus) {
  TitleWindow title;
  title.show();
  EXPECT_EQ(title.size(), QSize(kTitleSize, kTitleSize));
  EXPECT_TRUE(title.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(title.windowFlags() & Qt::WindowStaysOnTopHint);
  // Painted: not one flat colour.
  const QImage shot = title.grab().toImage();
  EXPECT_NE(shot.pixel(100, 75), shot.pixel(5, 5));
}

TEST(JapaneseDialogs, QtsOwnTextsAreTranslated) {
  ASSERT_TRUE(InstallJapaneseTranslations(*QCoreApplication::instance()));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("キャンセル"));
  QDialogButtonBox box(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), QString::fromUtf8("キャンセル"));
}

class PageSetupTest : public rig::PlaybackRig {};

double Aspect(const render::ViewState& v) {
  return static_cast<double>(v.page.printable_width) / std::max(1, v.page.printable_height);
}

// The page set-up dialog over the record; confirmed with `sheet` and `landscape` chosen.
bool ChooseInDialog(render::qt::PrinterSetup& setup, QPageSize::PageSizeId sheet, bool landscape, bool* seen) {
  QTimer::singleShot(100, [=] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    *seen = true;
    if (auto* combo = dialog->findChild<QComboBox*>("sheet")) combo->setCurrentIndex(combo->findData(int(sheet)));
    if (auto* r = dialog->findChild<QRadioButton*>(landscape ? "landscape" : "portrait")) r->setChecked(true);
    dialog->accept();
  });
  return setup.RunPageSetupDialog(nullptr);
}

// Landscape Letter chosen in the dialog reaches the printer caps and re-lays the page view:
// its printable part turns from tall to wide.
TEST_F(PageSetupTest, TheChosenPaperFeedsThePrinterCapsAndRelaysThePages) {
  render::qt::PrinterSetup setup;
  if (setup.HasPrinter()) GTEST_SKIP() << "a real printer answers with its own dialog";
  const render::PrinterCaps portrait = setup.Caps();
  // Without a printer the record is the page view's A4 sheet.
  const render::PrinterCaps defaults;
  EXPECT_NEAR(portrait.physical_width, defaults.physical_width, 2);
  EXPECT_NEAR(portrait.physical_height, defaults.physical_height, 2);
  EXPECT_NEAR(portrait.horz_res, defaults.horz_res, 4);  // margins rounded to whole pixels each side
  EXPECT_EQ(portrait.log_pixels_y, defaults.log_pixels_y);
  controller_->printer() = portrait;
  controller_->Dispatch(CMD_PAGE_SETUP);
  const double tall = Aspect(controller_->view());
  EXPECT_LT(tall, 1.0);

  bool seen = false;
  ASSERT_TRUE(ChooseInDialog(setup, QPageSize::Letter, true, &seen));
  EXPECT_TRUE(seen);
  const render::PrinterCaps letter = setup.Caps();
  EXPECT_EQ(letter.physical_width, 11 * letter.log_pixels_y);
  EXPECT_EQ(letter.physical_height, 85 * letter.log_pixels_y / 10);
  controller_->printer() = letter;
  controller_->Dispatch(CMD_PAGE_SETUP);
  EXPECT_GT(Aspect(controller_->view()), 1.0);
}

TEST(PageSetupDialog, CancelledKeepsTheRecord) {
  render::qt::PrinterSetup setup;
  const render::PrinterCaps before = setup.Caps();
  QTimer::singleShot(100, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  EXPECT_FALSE(setup.RunPageSetupDialog(nullptr));
  const render::PrinterCaps after = setup.Caps();
  EXPECT_EQ(after.physical_width, before.physical_width);
  EXPECT_EQ(after.physical_height, before.physical_height);
}

}  // namespace
}  // namespace melodar::app
