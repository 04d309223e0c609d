// The print settings window loading, changing and storing the settings, and as a user sees it.
#include "forms/print_settings_window.h"

#include <gtest/gtest.h>

#include "core/doc/edit.h"

#include <filesystem>

#include "core/doc/header_blocks.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "tests/support/doc_builder.h"
#include "toolkit_fakes.h"

namespace melodar::forms {
namespace {

using melodar::testing::Bytes;
using W = PrintSettingsWindow;

// Opens the print settings window on a document with one settings block, works it with clicks and
// keys, and checks what is written back and when. FakeActions and the paint hook write to the same
// call list, so the tests see whether a button was shown pressed before its action ran. Values are
// loaded on opening, changed inside the window, and reach the block and the store only through
// Preview or Print. The fixture opens the window itself, so its tests start with an open form; the
// last test builds its own set to paint an image.
struct FakeActions final : PrintWindowActions {
  std::vector<std::string> calls;
  uint32_t settle_rest = 480;
  void MarkDeviceTime() override { calls.push_back("mark"); }
  uint32_t SettleRemainingMs() override {
    calls.push_back("settle");
    return settle_rest;
  }
  void ShowPreview(uint32_t first) override { calls.push_back("preview " + std::to_string(first)); }
  void PrintPages() override { calls.push_back("print"); }
};

// A block marking parts 2 and 3, title off, size 125 %, 6 measures, fixed 3 systems.
Bytes PrintBlock() {
  // The part flags start at offset 0, part n at n - 1, so parts 2 and 3 sit at 1 and 2. Offset
  // 0x14 holds the index of the size choice, here 4, and 0x15 the measures; the preview test reads
  // both back.
  Bytes b(30, 0);
  b[1] = b[2] = 1;
  b[0x10] = 1;
  b[0x14] = 4;
  b[0x15] = 6;
  b[0x19] = 1;
  b[0x1A] = 3;
  return b;
}

class PrintWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.log.clear();
    melodar::testing::DocBuilder()
        .HeaderBlocks(melodar::testing::HeaderBlocksBuilder().Add(doc::HB_PRINT_SETTINGS, PrintBlock()).bytes())
        .BuildInto(doc);
    auto& p = store.GetPrintSettings();
    std::fill_n(p.begin() + print::kPartFlags, 16, 1);  // the store's flags lose to the block's
    p[print::kFirstPage] = 2;
    p[print::kLastPage] = 5;
    // Opened last, because the window takes its values from the document and the store as they
    // stand now. The paint hook can only be set afterwards, since shell.last() needs a window, and
    // it belongs to this window alone: one opened later has no hook.
    window.OpenPrintWindow();
    // The screen at each paint: which push buttons it shows pressed.
    shell.last().on_paint_now = [this] {
      for (W::Control c : {W::kPreview, W::kPrint, W::kClose})
        if (window.ButtonPressed(c)) actions.calls.push_back("screen pressed " + std::to_string(c));
    };
  }
  platform::Point Centre(W::Control c) const {
    const auto& r = window.ControlAt(c);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  // Press and release go together, so a number field does not stay in its repeat. The left button
  // steps a number down, the right one up.
  void Click(W::Control c, bool right = false) {
    const auto p = Centre(c);
    kit.MousePress(p.x, p.y, right, false);
    kit.MouseRelease();
  }
  // Looks the block up anew and copies its 30 bytes, so a result taken before an action can be
  // compared with the state after it.
  Bytes Block() const {
    const auto b = doc::GetPrintSettingsBlock(doc);
    const auto image = doc.Image();
    return Bytes(image.begin() + b->data, image.begin() + b->data + 30);
  }

  doc::Document doc;
  SettingsStore store;
  FakeActions actions;
  ControlEngine engine;
  testing::FakeFormShell shell;
  FormToolkit kit{engine, shell};
  PrintSettingsWindow window{kit, store, doc, actions};
};

TEST_F(PrintWindowTest, OpensWithTheDocumentsPartsAndTheStoresPageRange) {
  ASSERT_TRUE(kit.IsOpen());
  EXPECT_EQ(shell.placed.back().width, 408);
  // The store marks all 16 parts, so finding only 2 and 3 set shows that the flags come from the
  // block. The page range below is the one put into the store.
  for (int part = 1; part <= 16; ++part) EXPECT_EQ(window.PartState(part), part == 2 || part == 3 ? 1u : 0u) << part;
  const std::vector<std::pair<W::Control, uint32_t>> numbers{
      {W::kMeasures, 6}, {W::kSystems, 3}, {W::kFirstPage, 2}, {W::kLastPage, 5}};
  for (const auto& [c, v] : numbers) EXPECT_EQ(window.NumberValue(c), v) << c;
  const std::vector<std::pair<W::Control, uint32_t>> choices{
      {W::kSystemsMode, 1}, {W::kTitle, 1}, {W::kPartNumbers, 0}, {W::kSize, 4}};
  for (const auto& [c, v] : choices) EXPECT_EQ(window.ChoiceIndex(c), v) << c;
  EXPECT_EQ(kit.Focused(), &window.ControlAt(W::kPart1));
}

TEST_F(PrintWindowTest, EnterTogglesAndMovesSpaceTogglesAndStays) {
  // Part 1 starts off and part 2 on, so the two keys cover both directions: Return turns 1 on and
  // moves to 2, and Space turns 2 off there.
  kit.KeyPress(vk::kReturn, false);
  EXPECT_EQ(window.PartState(1), 1u);
  EXPECT_EQ(kit.Focused(), &window.ControlAt(static_cast<W::Control>(W::kPart1 + 1)));
  kit.KeyPress(vk::kSpace, false);
  EXPECT_EQ(window.PartState(2), 0u);
  EXPECT_EQ(kit.Focused(), &window.ControlAt(static_cast<W::Control>(W::kPart1 + 1)));
}

TEST_F(PrintWindowTest, ClosingDropsTheChanges) {
  const Bytes before = Block();
  const auto stored = store.GetPrintSettings();
  Click(W::kSize);  // the item under the box centre
  kit.KeyPress(vk::kEscape, false);
  EXPECT_FALSE(kit.IsOpen());
  EXPECT_EQ(Block(), before);
  EXPECT_EQ(store.GetPrintSettings(), stored);
}

TEST_F(PrintWindowTest, CloseButtonClosesWithoutApplying) {
  const Bytes before = Block();
  Click(W::kClose);
  EXPECT_FALSE(kit.IsOpen());
  EXPECT_EQ(Block(), before);
  // The list is exact: the pressed look was painted, and none of the print actions was called.
  EXPECT_EQ(actions.calls, std::vector<std::string>{"screen pressed " + std::to_string(W::kClose)});
}

TEST_F(PrintWindowTest, PreviewAppliesInPlaceWithoutMarkingTheDocumentModified) {
  // Size 50 %: the first item of the size choice.
  const auto& items = window.Children(window.ControlAt(W::kSize).data);
  kit.MousePress(items[0].x + 2, items[0].y + 2, false, false);
  kit.MouseRelease();
  ASSERT_EQ(window.ChoiceIndex(W::kSize), 0u);
  Click(W::kMeasures, true);  // 6 -> 7
  actions.calls.clear();
  // The hold begins within this click. Its length is what SettleRemainingMs returns, here 480 ms,
  // so that question has to come after the preview is drawn, when the time it took is known.
  Click(W::kPreview);
  // Pressed on the screen before the action; pressed until the rest of the settle time passed.
  const std::string pressed = "screen pressed " + std::to_string(W::kPreview);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{pressed, "mark", "preview 2", "settle"}));
  EXPECT_TRUE(kit.IsOpen());
  EXPECT_TRUE(window.ButtonPressed(W::kPreview));
  EXPECT_EQ(shell.last().timers.back(), (std::pair<int, int>{kHoldTimer, 480}));
  kit.TimerTick(kHoldTimer);
  EXPECT_FALSE(window.ButtonPressed(W::kPreview));
  const Bytes block = Block();
  EXPECT_EQ(block[0x14], 0);
  EXPECT_EQ(block[0x15], 7);
  EXPECT_EQ(block[1], 1);
  EXPECT_FALSE(doc.IsModified());
  // Written in place without an undo record: undo has nothing to take back.
  EXPECT_FALSE(doc::Undo(doc).has_value());
  EXPECT_EQ(Block()[0x15], 7);
  const auto& p = store.GetPrintSettings();
  EXPECT_EQ(p[print::kSizeIndex], 0);
  EXPECT_EQ(p[print::kMeasuresPerSystem], 7);
  EXPECT_EQ(p[print::kFirstPage], 2);
  // The store began with every part marked, so the 0 for part 1 below shows that the window's
  // flags replaced the store's.
  EXPECT_EQ(p[print::kPartFlags + 1], 1);
  EXPECT_EQ(p[print::kPartFlags + 0], 0);
}

TEST_F(PrintWindowTest, NoPartChosenMakesPreviewAndPrintDoNothing) {
  Click(static_cast<W::Control>(W::kPart1 + 1));
  Click(static_cast<W::Control>(W::kPart1 + 2));
  ASSERT_FALSE(window.AnyPartChosen());
  const Bytes before = Block();
  actions.calls.clear();
  actions.settle_rest = 0;  // the action took the whole settle time: raised at once
  Click(W::kPreview);
  const std::string pressed = "screen pressed ";
  EXPECT_EQ(actions.calls, (std::vector<std::string>{pressed + std::to_string(W::kPreview), "mark", "settle"}));
  EXPECT_FALSE(window.ButtonPressed(W::kPreview));
  EXPECT_FALSE(kit.Holding());
  Click(W::kPrint);
  EXPECT_TRUE(kit.IsOpen());
  // Three calls come from Preview, and the fourth is the pressed look of Print. No print call
  // follows, and the window stays open.
  EXPECT_EQ(actions.calls.size(), 4u);
  EXPECT_EQ(actions.calls.back(), pressed + std::to_string(W::kPrint));
  EXPECT_FALSE(window.ButtonPressed(W::kPrint));
  EXPECT_EQ(Block(), before);
}

TEST_F(PrintWindowTest, PrintClosesAppliesAndPrints) {
  Click(W::kFirstPage);  // a left click steps 2 -> 1
  Click(W::kPrint);
  EXPECT_FALSE(kit.IsOpen());
  // Unlike Preview, Print calls neither mark nor settle: it closes the window instead of holding
  // the button.
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"screen pressed " + std::to_string(W::kPrint), "print"}));
  EXPECT_EQ(store.GetPrintSettings()[print::kFirstPage], 1);
}

TEST_F(PrintWindowTest, ButtonsThatClosedTheWindowAreRaisedAtTheNextOpening) {
  // Print closes the window only because the block marks two parts; with none chosen it would stay
  // open and the assertion below would fail.
  for (W::Control c : {W::kClose, W::kPrint}) {
    SCOPED_TRACE(c);
    Click(c);
    ASSERT_FALSE(kit.IsOpen());
    window.OpenPrintWindow();
    for (W::Control b : {W::kPreview, W::kPrint, W::kClose}) EXPECT_FALSE(window.ButtonPressed(b)) << b;
  }
  // A preview still held when another form takes the toolkit is raised with its close.
  Click(W::kPreview);
  ASSERT_TRUE(window.ButtonPressed(W::kPreview));
  // Opening again closes the form that is still held, and that close runs the raise without a
  // timer tick.
  window.OpenPrintWindow();
  EXPECT_FALSE(window.ButtonPressed(W::kPreview));
  EXPECT_FALSE(kit.Holding());
}

TEST_F(PrintWindowTest, TypedPageOutOfRangeIsNotTaken) {
  Click(W::kLastPage);  // 5 -> 4; focus on the field
  kit.KeyPress('0', false);
  // The 0 is refused and the field falls back to 4, the value before typing, not to the loaded 5.
  // The click that follows makes sure the focus is on the field for the next digits.
  kit.KeyPress(vk::kReturn, false);
  EXPECT_EQ(window.NumberValue(W::kLastPage), 4u);
  Click(W::kLastPage, true);  // 4 -> 5
  kit.KeyPress('9', false);
  kit.KeyPress('9', false);
  kit.KeyPress(vk::kTab, false);
  EXPECT_EQ(window.NumberValue(W::kLastPage), 99u);
  EXPECT_EQ(kit.Focused(), &window.ControlAt(W::kPreview));
}

TEST(PrintWindowImage, RendersThroughTheImageCanvas) {
  platform::FontLibrary fonts(MELODAR_BRAVURA_OTF);
  doc::Document doc;
  melodar::testing::DocBuilder()
      .HeaderBlocks(melodar::testing::HeaderBlocksBuilder().Add(doc::HB_PRINT_SETTINGS, PrintBlock()).bytes())
      .BuildInto(doc);
  SettingsStore store;
  FakeActions actions;
  ControlEngine engine;
  testing::FakeFormShell shell;
  FormToolkit kit{engine, shell};
  PrintSettingsWindow window{kit, store, doc, actions};
  window.OpenPrintWindow();
  platform::ImageCanvas canvas(kPrintWindowWidth, kPrintWindowHeight, fonts);
  canvas.FillRect({0, 0, kPrintWindowWidth, kPrintWindowHeight}, {212, 208, 200});
  // Paint is given this canvas instead of the fake window's recording one, so there are real
  // pixels to compare and an image to save.
  kit.Paint(canvas);
  const auto dir = std::filesystem::path(MELODAR_BINARY_DIR) / "forms_images";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(canvas.SavePng((dir / "print_settings.png").string()));
  // Part 2 is printed: its button is on fill 3 of the control palette, part 1 on fill 1.
  const auto& on = window.ControlAt(static_cast<W::Control>(W::kPart1 + 1));
  const auto& off = window.ControlAt(W::kPart1);
  // The two buttons are compared with each other, not with fixed colours, so a changed palette
  // does not break the test as long as the two fills differ.
  EXPECT_NE(canvas.image().pixel(on.x + 1, on.y + 1), canvas.image().pixel(off.x + 1, off.y + 1));
}

}  // namespace
}  // namespace melodar::forms
