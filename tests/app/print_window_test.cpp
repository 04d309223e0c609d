// The print settings window opened by the print command in its FormWidget: keys reach the
// form, preview shows the chosen page in the view, print goes down the print path.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QKeyEvent>
#include <QMouseEvent>
#include <optional>

#include "app/commands.h"
#include "app/function_windows.h"
#include "app/print_window_actions.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/recording_canvas.h"
#include "tests/app/playback_rig.h"

namespace melodar::app {
namespace {

using forms::PrintSettingsWindow;

// Pages counted into a recording canvas.
class CountingTarget final : public render::PrintTarget {
 public:
  render::PrinterCaps Caps() const override { return {}; }
  platform::Canvas* Begin(std::string*) override { return &canvas; }
  bool BeginPage() override {
    // Counted when a page begins; the total runs on over several prints in one test.
    ++pages;
    canvas.BeginPage();
    return true;
  }
  bool EndPage() override {
    canvas.EndPage();
    return true;
  }
  bool End(std::string*) override { return true; }
  platform::RecordingCanvas canvas{platform::DeviceCaps{2878, 4066, 360, 360, 2976, 4209, 49, 43, false, true}};
  int pages = 0;
};

// Adds the print window to the playback rig. The print command reaches on_open_print_window, which
// opens the form; the form's actions then drive the controller for a preview, or the print
// callback, which prints into the counting target.
class AppPrintWindowTest : public rig::PlaybackRig {
 protected:
  void SetUp() override {
    // The base set-up must come first, because the actions bind to the controller it creates.
    rig::PlaybackRig::SetUp();
    actions_.emplace(*controller_, settle_devices_, [this] {
      ++prints_;
      // Called before the pages are printed, so a test can look at the screen at the moment
      // printing starts.
      if (on_print_) on_print_();
      last_ = controller_->Print(target_, [](std::string_view b) {
        // Widens each byte to one UTF-16 unit without decoding multi-byte text.
        return std::u16string(b.begin(), b.end());
      });
    });
    // Built after actions_, which it is given by reference, and reset before it in TearDown.
    windows_.emplace(fonts_, nullptr, store_, doc_, *actions_);
    on_open_print_window = [this] { windows_->OpenPrintWindow(); };
  }
  void TearDown() override {
    windows_.reset();
    // Qt holds back deleteLater until such events are delivered; flushing them here destroys the
    // closed widgets while the objects they use are still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rig::PlaybackRig::TearDown();
  }
  // Null while no form is open, so callers check it before use.
  forms::FormWidget* Window() { return windows_->shell().window(); }
  void Key(int qt_key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_NE(Window(), nullptr);
    QKeyEvent press(QEvent::KeyPress, qt_key, mods);
    QApplication::sendEvent(Window(), &press);
  }
  // Presses and releases the left button at the centre of the control, in window coordinates taken
  // from the form's own record.
  void Click(PrintSettingsWindow::Control c) {
    ASSERT_NE(Window(), nullptr);
    const forms::ControlRecord& r = windows_->print_window().ControlAt(c);
    const QPointF at(r.x + r.width / 2, r.y + r.height / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &press);
    // The press alone may have closed the window, and then there is nothing left to receive the
    // release.
    if (Window() == nullptr) return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &release);
  }
  // The form window as the window system shows it now, not as it would paint anew.
  QImage OnScreen() {
    QWidget* w = Window();
    return w->screen()->grabWindow(w->winId()).toImage();
  }
  // Until a held pressed look is raised by its timer; the time it took.
  qint64 WaitForTheRaise() {
    QElapsedTimer waited;
    waited.start();
    // The raise comes from a timer, so events must be processed for it to happen. After 5 seconds
    // the loop gives up without failing, so a test that depends on the raise checks the button
    // itself.
    while (windows_->toolkit().Holding() && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return waited.elapsed();
  }
  // Part 1 chosen alone, the rest off.
  void ChooseOnlyPart1() {
    for (int part = 1; part <= 16; ++part) {
      // Skips a part that already has the wanted state, since a click toggles it. Part 1 is
      // clicked if it is off, the others if they are on; part 3 is the control kPart1 + 2.
      if ((windows_->print_window().PartState(part) == 1) == (part == 1)) continue;
      Click(static_cast<PrintSettingsWindow::Control>(PrintSettingsWindow::kPart1 + part - 1));
    }
  }

  platform::FontLibrary fonts_;
  // The device settle runs on its own clock, which moves by itself.
  platform::VirtualClock settle_clock_{true};
  // Kept apart from the rig's system, so waiting for the settle never moves the clock that
  // playback runs on.
  platform::MidiSystem settle_system_{settle_clock_};
  playback::MidiDevices settle_devices_{settle_system_};
  CountingTarget target_;
  std::optional<ViewPrintActions> actions_;
  std::optional<FunctionWindows> windows_;
  int prints_ = 0;
  std::function<void()> on_print_;
  render::PrintResult last_;
};

TEST_F(AppPrintWindowTest, ThePrintCommandOpensTheWindow) {
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(controller_->Dispatch(CMD_PRINT));
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(Window()->windowTitle(), QString::fromUtf8("印刷をします。形式を設定してください。"));
  EXPECT_EQ(Window()->size(), QSize(forms::kPrintWindowWidth, forms::kPrintWindowHeight));
  // Only one at a time: the command again replaces the window.
  QPointer<forms::FormWidget> first = Window();
  controller_->Dispatch(CMD_PRINT);
  // Delivers a pending delete of the first window; the QPointer then reads null. A window that is
  // merely hidden is accepted as well.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull() || !first->isVisible());
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(prints_, 0);
}

TEST_F(AppPrintWindowTest, KeyPressesReachTheForm) {
  controller_->Dispatch(CMD_PRINT);
  const uint32_t before = windows_->print_window().PartState(1);
  // The focus starts on part button 1: Space toggles it, Enter too.
  Key(Qt::Key_Space);
  // The XOR flips the lowest bit, 0 to 1 or 1 to 0, so the check holds whichever state the part
  // starts in.
  EXPECT_EQ(windows_->print_window().PartState(1), before ^ 1u);
  Key(Qt::Key_Return);
  EXPECT_EQ(windows_->print_window().PartState(1), before);
  // Escape closes the window; the toolkit knows it closed.
  Key(Qt::Key_Escape);
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(AppPrintWindowTest, TheCloseBoxClosesTheForm) {
  controller_->Dispatch(CMD_PRINT);
  Window()->close();
  EXPECT_EQ(Window(), nullptr);
  // The toolkit opens the window again afterwards.
  controller_->Dispatch(CMD_PRINT);
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->isVisible());
}

TEST_F(AppPrintWindowTest, PreviewShowsTheFirstPageOfTheRangeInThePageView) {
  controller_->Dispatch(CMD_PRINT);
  ChooseOnlyPart1();
  ASSERT_TRUE(windows_->print_window().AnyPartChosen());
  // Starts from the other view, so that page_view turning 1 can only come from the preview.
  if (controller_->view().page_view) controller_->Dispatch(CMD_TOGGLE_PAGE_VIEW);
  ASSERT_EQ(controller_->view().page_view, 0);
  QCoreApplication::processEvents();  // shown and painted once, as the user sees it
  QElapsedTimer since_click;
  // Started before the click, so the measured time includes the whole hold and cannot come out
  // shorter than it.
  since_click.start();
  Click(PrintSettingsWindow::kPreview);
  EXPECT_EQ(controller_->view().page_view, 1);
  EXPECT_EQ(controller_->view().current_page, 1);
  EXPECT_EQ(doc::EntryToPartNumber(controller_->view().current_part_entry), 1);
  // Nothing sleeps out the device settle: the button stays pressed on a timer of the event
  // loop until the 500 ms after the mark have passed.
  EXPECT_EQ(settle_clock_.SleptUs(), 0);
  EXPECT_TRUE(windows_->print_window().ButtonPressed(PrintSettingsWindow::kPreview));
  const forms::ControlRecord& preview = windows_->print_window().ControlAt(PrintSettingsWindow::kPreview);
  // This pixel near the button's corner tells the two looks apart: grey 128 when pressed, white
  // when raised.
  EXPECT_EQ(OnScreen().pixel(preview.x + 2, preview.y + 2), qRgb(128, 128, 128));
  WaitForTheRaise();
  EXPECT_GE(since_click.elapsed(), 500);
  EXPECT_FALSE(windows_->print_window().ButtonPressed(PrintSettingsWindow::kPreview));
  // Lets the repaint after the raise reach the screen before it is grabbed again.
  QCoreApplication::processEvents();
  EXPECT_EQ(OnScreen().pixel(preview.x + 2, preview.y + 2), qRgb(255, 255, 255));
  // The window stays open; nothing printed.
  EXPECT_NE(Window(), nullptr);
  EXPECT_EQ(prints_, 0);
}

TEST_F(AppPrintWindowTest, PrintIsPressedOnTheScreenWhileItPrints) {
  controller_->Dispatch(CMD_PRINT);
  ChooseOnlyPart1();
  QCoreApplication::processEvents();
  const forms::ControlRecord& print = windows_->print_window().ControlAt(PrintSettingsWindow::kPrint);
  // Worked out before the click and kept as a value, because the print callback needs it later.
  const QPoint corner(print.x + 2, print.y + 2);
  EXPECT_EQ(OnScreen().pixel(corner), qRgb(255, 255, 255));
  // Zero matches neither button colour, so the check below fails if the callback never ran.
  QRgb seen = 0;
  // OnScreen needs an open window, so this also relies on the form still being there when the
  // print callback runs; it is gone once the click returns.
  on_print_ = [&] { seen = OnScreen().pixel(corner); };
  Click(PrintSettingsWindow::kPrint);
  EXPECT_EQ(prints_, 1);
  EXPECT_EQ(seen, qRgb(128, 128, 128));
  EXPECT_EQ(Window(), nullptr);
  // Opened again, every button is raised.
  controller_->Dispatch(CMD_PRINT);
  QCoreApplication::processEvents();
  for (auto c : {PrintSettingsWindow::kPreview, PrintSettingsWindow::kPrint, PrintSettingsWindow::kClose}) {
    const forms::ControlRecord& r = windows_->print_window().ControlAt(c);
    EXPECT_EQ(OnScreen().pixel(r.x + 2, r.y + 2), qRgb(255, 255, 255)) << c;
  }
}

TEST_F(AppPrintWindowTest, PrintClosesTheWindowAndPrintsThePages) {
  controller_->Dispatch(CMD_PRINT);
  ChooseOnlyPart1();
  Click(PrintSettingsWindow::kPrint);
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(prints_, 1);
  EXPECT_TRUE(last_.ok) << last_.error;
  EXPECT_GE(target_.pages, 1);
  // The target's own count is compared with the reported one, so a page that was reported but
  // never begun would show up.
  EXPECT_EQ(target_.pages, last_.pages);
  EXPECT_EQ(last_.first_page, 1);
}

TEST_F(AppPrintWindowTest, NoPartChosenNeitherPreviewsNorPrints) {
  controller_->Dispatch(CMD_PRINT);
  for (int part = 1; part <= 16; ++part)
    if (windows_->print_window().PartState(part) == 1)
      Click(static_cast<PrintSettingsWindow::Control>(PrintSettingsWindow::kPart1 + part - 1));
  ASSERT_FALSE(windows_->print_window().AnyPartChosen());
  if (controller_->view().page_view) controller_->Dispatch(CMD_TOGGLE_PAGE_VIEW);
  Click(PrintSettingsWindow::kPreview);
  // Waits out any held look left by the preview click, so the print click is tried on a form that
  // is no longer holding.
  WaitForTheRaise();
  Click(PrintSettingsWindow::kPrint);
  EXPECT_EQ(controller_->view().page_view, 0);
  EXPECT_EQ(prints_, 0);
  EXPECT_NE(Window(), nullptr);
}

// The modifiers matter as well as the key: 7 on the main row gives 0x37 but 0x67 on the keypad,
// and Shift+Tab, which Qt reports as Backtab, comes out as plain Tab. Keys without a mapping, such
// as F1 or Shift alone, give no value.
TEST(VirtualKeyFor, MapsTheKeysTheFormsRead) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    std::optional<uint16_t> vk;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, forms::vk::kReturn},
      {Qt::Key_Enter, Qt::KeypadModifier, forms::vk::kReturn},
      {Qt::Key_Tab, Qt::NoModifier, forms::vk::kTab},
      {Qt::Key_Backtab, Qt::ShiftModifier, forms::vk::kTab},
      {Qt::Key_Escape, Qt::NoModifier, forms::vk::kEscape},
      {Qt::Key_Backspace, Qt::NoModifier, forms::vk::kBack},
      {Qt::Key_Down, Qt::NoModifier, forms::vk::kDown},
      {Qt::Key_Left, Qt::NoModifier, forms::vk::kLeft},
      {Qt::Key_7, Qt::NoModifier, uint16_t{0x37}},
      {Qt::Key_7, Qt::KeypadModifier, uint16_t{0x67}},
      {Qt::Key_0, Qt::KeypadModifier, forms::vk::kNumpad0},
      {Qt::Key_Q, Qt::NoModifier, uint16_t{'Q'}},
      {Qt::Key_F1, Qt::NoModifier, std::nullopt},
      {Qt::Key_Shift, Qt::ShiftModifier, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(forms::VirtualKeyFor(c.key, c.mods), c.vk) << c.key;
}

}  // namespace
}  // namespace melodar::app
