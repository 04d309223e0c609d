// The print settings window drawn with the real fonts: its colours and its text cells.
#include <gtest/gtest.h>

#include <QImage>

#include "forms/print_settings_window.h"
#include "tests/forms_windows/form_probe.h"
#include "tests/support/doc_builder.h"

namespace melodar::forms {
namespace {

struct NoActions final : PrintWindowActions {
  void MarkDeviceTime() override {}
  uint32_t SettleRemainingMs() override { return 0; }
  void ShowPreview(uint32_t) override {}
  void PrintPages() override {}
};

platform::Rgb PixelAt(const std::string& path, int x, int y) {
  QImage image(QString::fromStdString(path));
  const QRgb p = image.pixel(x, y);
  return {static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p))};
}

TEST(PrintWindowForm, ChoiceColoursFocusFrameAndTextCells) {
  probe::FormRig rig;
  SettingsStore store;
  doc::Document doc;
  testing::DocBuilder().BuildInto(doc);
  NoActions actions;
  PrintSettingsWindow window(rig.toolkit, store, doc, actions);
  window.OpenPrintWindow();
  ASSERT_TRUE(rig.toolkit.IsOpen());
  EXPECT_EQ(probe::TextFaults(rig), std::vector<std::string>{});
  // Move the focus on twice: the frame left behind is erased in the face colour, not red.
  rig.Key(vk::kTab);
  rig.Key(vk::kTab);
  const std::string path = rig.Screenshot("print_settings");
  const platform::Rgb face = kDefaultSystemColours[2], window_colour = kDefaultSystemColours[7];
  const ControlRecord& first = window.ControlAt(PrintSettingsWindow::kPart1);
  EXPECT_EQ(PixelAt(path, first.x - 1, first.y + first.height / 2), face);
  // An unselected choice item ("指定" of the systems mode) is window text on the window colour.
  const ControlRecord& mode = window.ControlAt(PrintSettingsWindow::kSystemsMode);
  std::span<ControlRecord> items = window.Children(mode.data);
  ASSERT_GE(items.size(), 2u);
  const ControlRecord& off = items[window.ChoiceIndex(PrintSettingsWindow::kSystemsMode) == 0 ? 1 : 0];
  EXPECT_EQ(PixelAt(path, off.x + off.width - 1, off.y + off.height - 1), window_colour);
}

}  // namespace
}  // namespace melodar::forms
