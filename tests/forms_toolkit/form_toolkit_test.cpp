// Focus order, key and mouse routing, capture and the value logic of the standard controls.
#include "forms/form_toolkit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "toolkit_fakes.h"

namespace melodar::forms {
namespace {

using testing::FakeFormShell;

// Drives a FormToolkit with key presses, mouse presses and timer ticks, as the window system
// would, and checks what reaches the controls of one small form. TestForm is both the content and
// the dispatcher of that form: the toolkit asks it for children, texts and handler numbers, and
// each handler call is logged as control and slot and may run a bound action that calls back into
// the toolkit. FakeFormShell logs window events in a separate list. The fixture must give the form
// its toolkit pointer before a number, power-of-two, choice or grid handler runs.
constexpr StyleBytes kOff{0x27, 0x60, 0x71, 0}, kOn{0x23, 0xF0, 0x01, 0};

// The leading fields are filled by position and the handler index by name afterwards. That index
// is one-based; 0 leaves the record without a handler block.
ControlRecord Rec(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t handlers, uint8_t kind = 0x27,
                  uint8_t flags = 0, uint32_t data = 0) {
  ControlRecord r{x, y, w, h, kind, 0, flags, 0, data};
  r.handlers = handlers;
  return r;
}

// A form of every control kind: A, a focus group {B, C}, D, a number field N, a power-of-two
// field P, a choice E of three items and a grid F of two columns.
struct TestForm final : ControlContent, FormDispatch {
  // Positions in records, so they must follow its order. The initial focus counts from the record
  // after the background instead: Open(3) starts at records[4], which is kN.
  enum : size_t { kBg, kA, kGroup, kD, kN, kP, kE, kF };
  std::vector<ControlRecord> records{
      Rec(0, 0, 300, 400, 1, KIND_GROUP, GROUP_HAS_CHILDREN),
      Rec(10, 10, 20, 10, 2),
      Rec(0, 30, 300, 20, 0, KIND_GROUP, GROUP_HAS_CHILDREN | GROUP_ENTERED, 1),
      Rec(10, 60, 20, 10, 5),
      Rec(10, 80, 30, 12, 6, 0x27, 0, 2),
      Rec(60, 80, 30, 12, 7, 0x27, 0, 3),
      Rec(10, 110, 100, 14, 8),
      Rec(10, 140, 200, 200, 9),
      kEndRecord};
  std::vector<ControlRecord> group{Rec(10, 30, 20, 10, 3), Rec(40, 30, 20, 10, 4), kEndRecord};
  std::vector<ControlRecord> items, grid;
  std::array<ControlHandlerBlock, 9> blocks{};
  std::vector<std::string> log;
  std::map<std::pair<std::string, int>, std::function<void()>> actions;
  std::array<uint8_t, 3> number_text{};
  std::array<uint8_t, 1> pow2_text{};
  // Set by the fixture for its own form. A second form made inside a test leaves it null, so only
  // controls without an action, such as A or D, may be operated there.
  FormToolkit* kit = nullptr;
  // N has three places, the value 5 and the range 1 to 500; P has one place, the value 4 and the
  // range 2 to 8. The constructor fills in the field and the text buffer.
  NumberFieldBinding number{3, 5, 1, 500, nullptr, {}}, pow2{1, 4, 2, 8, nullptr, {}};
  ChoiceBinding choice, grid_choice;

  TestForm() {
    // Block i gets the numbers 4i+1 to 4i+4 in the order key, mouse, gained, lost. Number 6 thus
    // belongs to blocks[1], the block of A, and (6 - 1) % 4 = 1 gives the mouse slot, which is how
    // CallHandler decodes it.
    for (uint8_t i = 0; i < blocks.size(); ++i)
      blocks[i] = {static_cast<uint8_t>(i * 4 + 1), static_cast<uint8_t>(i * 4 + 2), static_cast<uint8_t>(i * 4 + 3),
                   static_cast<uint8_t>(i * 4 + 4)};
    for (int i = 0; i < 3; ++i) items.push_back(Rec(12 + 30 * i, 111, 24, 12, 0, 0x23, 0x01, 10));
    // Two columns: items 0-8 on the left, 9-16 on the right, the right rows offset by 6 px.
    for (int i = 0; i < 9; ++i) grid.push_back(Rec(10, 140 + 20 * i, 80, 12, 0, 0x23, 0x01, 10));
    for (int i = 0; i < 8; ++i) grid.push_back(Rec(100, 146 + 20 * i, 80, 12, 0, 0x23, 0x01, 10));
    // The bindings point into this object's own vectors and arrays, and the actions below capture
    // this. Copying the form, or growing one of these vectors later, would leave them pointing at
    // something other than the live form.
    number.field = &records[kN];
    number.text = number_text;
    pow2.field = &records[kP];
    pow2.text = pow2_text;
    choice = {items, 2, &kOff, &kOn};
    grid_choice = {grid, 3, &kOff, &kOn};
    // The calling pattern of bound controls: bind, operate, keep a changed value.
    actions[{"N", 0}] = [this] { Keep(number, (kit->BindNumberField(number), kit->NumberFieldKey())); };
    // The comma expression binds N first, so the toolkit call works on this field, and Keep stores
    // the returned value only after that call is done.
    actions[{"N", 1}] = [this] { Keep(number, (kit->BindNumberField(number), kit->NumberFieldMouse(kit->Button()))); };
    // Gaining the focus only resets the entry, so no value is stored. Losing it, slot 3, commits
    // the typed digits and stores the result.
    actions[{"N", 2}] = [this] { kit->BindNumberField(number), kit->NumberEntryReset(); };
    actions[{"N", 3}] = [this] { Keep(number, (kit->BindNumberField(number), kit->NumberEntryCommit())); };
    actions[{"P", 0}] = [this] { Keep(pow2, (kit->BindPow2Field(pow2), kit->Pow2FieldKey())); };
    actions[{"P", 1}] = [this] { Keep(pow2, (kit->BindPow2Field(pow2), kit->Pow2FieldMouse(kit->Button()))); };
    actions[{"E", 0}] = [this] { choice.selected = (kit->BindChoice(choice), kit->ChoiceKey()); };
    actions[{"E", 1}] = [this] {
      choice.selected = (kit->BindChoice(choice), kit->ChoiceMouse(kit->PressPoint().x, kit->PressPoint().y));
    };
    actions[{"F", 0}] = [this] { grid_choice.selected = (kit->BindGridChoice(grid_choice), kit->GridChoiceKey()); };
  }
  static void Keep(NumberFieldBinding& b, uint32_t v) { b.value = v; }

  std::string Name(const ControlRecord& r) const {
    static constexpr const char* kNames[] = {"bg", "A", "G", "D", "N", "P", "E", "F"};
    // Records are told apart by address, so this works only for references into these vectors. The
    // bound stops before the end record, which has no name.
    for (size_t i = 0; i + 1 < records.size(); ++i)
      if (&r == &records[i]) return kNames[i];
    if (&r == &group[0]) return "B";
    if (&r == &group[1]) return "C";
    return "?";
  }
  std::span<ControlRecord> Children(uint32_t data) override {
    return data == 1 ? std::span<ControlRecord>(group) : std::span<ControlRecord>{};
  }
  std::string_view Text(uint32_t data) const override {
    // The whole buffer is handed out without a terminating zero, so padding spaces are part of the
    // text.
    if (data == 2) return {reinterpret_cast<const char*>(number_text.data()), number_text.size()};
    if (data == 3) return {reinterpret_cast<const char*>(pow2_text.data()), pow2_text.size()};
    return data == 10 ? "x" : "";
  }
  const ControlHandlerBlock* Handlers(uint16_t index) const override {
    // 0 and indices past the last block yield null. The focus group carries 0 and so has no
    // handlers.
    return index >= 1 && index <= blocks.size() ? &blocks[index - 1] : nullptr;
  }
  uint32_t CallHandler(uint8_t handler, ControlRecord& record) override {
    const int slot = (handler - 1) % 4;
    static constexpr const char* kSlots[] = {"key", "mouse", "gained", "lost"};
    // Logged before the action runs, so entries made by an action, such as a raise, follow the
    // handler that caused them.
    log.push_back(Name(record) + " " + kSlots[slot]);
    if (auto it = actions.find({Name(record), slot}); it != actions.end()) it->second();
    return 0;
  }
  FormTemplate Template() { return {records, this}; }
  std::string NumberText() const { return {number_text.begin(), number_text.end()}; }
  std::string Pow2Text() const { return {pow2_text.begin(), pow2_text.end()}; }
};

struct Key {
  uint16_t code;
  bool shift = false;
};

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { form.kit = &kit; }
  // The initial focus has to be set before OpenForm, which starts from it. The last argument is
  // the close hook; its entry goes to the shell's log, not the form's, so its order among the
  // window events can be checked.
  void Open(uint32_t initial = 0) {
    kit.SetFocusFrameStyle({});
    kit.SetInitialFocus(initial);
    kit.OpenForm("form", form.Template(), &form, [this] { shell.log.push_back("hook"); });
  }
  void Press(const std::vector<Key>& keys) {
    for (const Key& k : keys) kit.KeyPress(k.code, k.shift);
  }
  std::string FocusName() const { return kit.Focused() ? form.Name(*kit.Focused()) : "none"; }

  ControlEngine engine;
  FakeFormShell shell;
  // Built from the engine and the shell, so it must be declared after both.
  FormToolkit kit{engine, shell};
  TestForm form;
};

TEST_F(ToolkitTest, OpensCentredWithTheFocusOnTheFirstStop) {
  Open();
  ASSERT_TRUE(kit.IsOpen());
  EXPECT_EQ(FocusName(), "A");
  // Half the spare room goes to each side: (800 - 300) / 2 = 250 and (600 - 400) / 2 = 100. With a
  // work height of 300 the same sum gives (300 - 400) / 2 = -50.
  EXPECT_EQ(shell.placed.back(), (platform::Rect{250, 100, 300, 400}));
  // Taller than the work area: equal overhang above and below.
  shell.work = {0, 0, 800, 300};
  Open();
  EXPECT_EQ(shell.placed.back(), (platform::Rect{250, -50, 300, 400}));
}

TEST_F(ToolkitTest, FocusWalksGroupsInOrderWithoutWrappingOrHandlers) {
  Open();
  // The group is no stop of its own; B and C take its place in the order. Return moves forward
  // like Tab, and the last step, back from A, stays on A.
  const std::vector<std::pair<Key, std::string>> steps{
      {{vk::kTab}, "B"}, {{vk::kReturn}, "C"}, {{vk::kTab}, "D"}, {{vk::kTab, true}, "C"},
      {{vk::kTab, true}, "B"}, {{vk::kTab, true}, "A"}, {{vk::kTab, true}, "A"}};
  for (const auto& [key, expected] : steps) {
    kit.KeyPress(key.code, key.shift);
    // KeyPress calls the key handlers of A to D, which have no action here, so the move has to be
    // made by this call.
    kit.FormNavigationKey();  // what every key handler begins with
    EXPECT_EQ(FocusName(), expected);
  }
  for (const auto& entry : form.log) EXPECT_EQ(entry.find("gained"), std::string::npos) << entry;
  // From the last control, forward stays.
  form.records[TestForm::kF + 1] = kEndRecord;
  // The walk above ended on A, and seven moves lead from there to F. The remaining calls must
  // leave the focus where it is.
  for (int i = 0; i < 10; ++i) kit.FormFocusNext();
  EXPECT_EQ(FocusName(), "F");
  EXPECT_FALSE(kit.FormFocusNext());
}

TEST_F(ToolkitTest, TheWalkNeverStepsBeforeTheStartRecord) {
  Open(1);  // starts at the group
  EXPECT_EQ(FocusName(), "B");
  EXPECT_FALSE(kit.FormFocusPrev());
  // A click on A, which the focus order does not reach: B keeps the focus, A's press still runs.
  form.log.clear();
  kit.MousePress(15, 15, false, false);
  EXPECT_EQ(FocusName(), "B");
  EXPECT_EQ(form.log, (std::vector<std::string>{"B lost", "B gained", "A mouse"}));
}

TEST_F(ToolkitTest, ClicksMoveTheFocusAndReachTheControl) {
  Open();
  struct Case {
    int32_t x, y;
    std::vector<std::string> log;
    std::string focus;
  };
  // The cases share one open form and build on each other: the second press finds C already
  // focused, so neither lost nor gained is called. The third hits the background alone, whose
  // handler runs without taking the focus.
  const std::vector<Case> cases{
      {45, 35, {"A lost", "C gained", "C mouse"}, "C"},
      {45, 35, {"C mouse"}, "C"},
      {250, 15, {"bg mouse"}, "C"},
      {-5, -5, {}, "C"},
  };
  for (const auto& c : cases) {
    form.log.clear();
    kit.MousePress(c.x, c.y, false, false);
    EXPECT_EQ(form.log, c.log) << c.x << "," << c.y;
    EXPECT_EQ(FocusName(), c.focus);
  }
}

TEST_F(ToolkitTest, EscapeClosesAfterTheKeyHandlerUnlessShiftIsHeld) {
  Open();
  form.log.clear();
  kit.KeyPress(vk::kEscape, true);
  EXPECT_TRUE(kit.IsOpen());
  EXPECT_EQ(form.log, std::vector<std::string>{"A key"});
  kit.KeyPress(vk::kEscape, false);
  EXPECT_FALSE(kit.IsOpen());
  EXPECT_EQ(form.log.back(), "A key");
  EXPECT_EQ(shell.log.back(), "front");
}

TEST_F(ToolkitTest, OpeningASecondFormClosesTheFirstFirst) {
  Open();
  shell.log.clear();
  TestForm second;
  kit.OpenForm("second", second.Template(), &second, {});
  EXPECT_EQ(shell.log, (std::vector<std::string>{"close window", "hook", "front", "create second"}));
  EXPECT_EQ(kit.Title(), "second");
}

TEST_F(ToolkitTest, AFormWithoutFocusStopsDoesNotOpen) {
  // The background's data is 0, for which Children returns nothing, so the walk finds no control
  // that can take the focus.
  std::vector<ControlRecord> only_background{form.records[0], kEndRecord};
  kit.SetInitialFocus(3);
  kit.OpenForm("empty", {only_background, &form}, &form, {});
  EXPECT_FALSE(kit.IsOpen());
  // The failed opening uses up the initial focus as well, so the 3 set above does not carry over
  // to a later form.
  EXPECT_EQ(kit.InitialFocus(), 0u);
  EXPECT_TRUE(shell.windows.empty());
}

TEST_F(ToolkitTest, HoldingTheButtonOnANumberFieldRepeats) {
  Open(3);
  // The right button steps up. The press itself takes 5 to 6 and starts a wait of 500 ms; each
  // tick then adds one and sets the next wait to 50 ms, which gives 8 after two ticks.
  kit.MousePress(15, 85, true, false);
  EXPECT_EQ(form.number.value, 6u);
  EXPECT_TRUE(kit.Repeating());
  kit.MousePress(15, 85, true, false);  // ignored while repeating
  EXPECT_EQ(form.number.value, 6u);
  kit.TimerTick(kFormTimer);
  kit.TimerTick(kFormTimer);
  EXPECT_EQ(form.number.value, 8u);
  EXPECT_EQ(shell.last().timers, (std::vector<std::pair<int, int>>{{1, 500}, {1, 50}, {1, 50}}));
  kit.MouseRelease();
  EXPECT_FALSE(kit.Repeating());
  EXPECT_EQ(shell.last().killed, std::vector<int>{1});
  EXPECT_EQ(shell.last().captured, 0);
}

TEST_F(ToolkitTest, APressedLookHoldsTheFormAndTheInputWaitsForTheRaise) {
  Open();
  // UpdateScreen comes before the hold, so the pressed look is on the screen while the 300 ms run.
  // The callback is the raise that ends the hold.
  form.actions[{"D", 1}] = [this] {
    kit.UpdateScreen();
    kit.HoldPressed(300, [this] { form.log.push_back("raise"); });
  };
  kit.MousePress(15, 65, false, false);
  ASSERT_TRUE(kit.Holding());
  EXPECT_EQ(shell.last().timers, (std::vector<std::pair<int, int>>{{kHoldTimer, 300}}));
  EXPECT_EQ(shell.log.back(), "paint now");
  // While held, nothing reaches the form, Escape included.
  form.log.clear();
  kit.MouseRelease();
  kit.KeyPress(vk::kTab, false);
  kit.MousePress(15, 15, false, false);
  kit.MouseRelease();
  kit.KeyPress(vk::kEscape, false);
  EXPECT_TRUE(form.log.empty());
  EXPECT_TRUE(kit.IsOpen());
  // The raise comes first, then the waiting input in its order.
  kit.TimerTick(kHoldTimer);
  // Tab shows only as a key call because D's handler makes no move. The waiting press on A then
  // moves the focus, so Escape arrives at A and closes the form.
  EXPECT_EQ(form.log, (std::vector<std::string>{"raise", "D key", "D lost", "A gained", "A mouse", "A key"}));
  EXPECT_FALSE(kit.Holding());
  EXPECT_FALSE(kit.IsOpen());
  EXPECT_EQ(shell.last().killed, std::vector<int>{kHoldTimer});
}

TEST_F(ToolkitTest, AHoldEndsWithTheFormAndAReplayedActionHoldsAgain) {
  form.actions[{"D", 1}] = [this] { kit.HoldPressed(200, [this] { form.log.push_back("raise"); }); };
  // Closed by the window system while held: the raise runs before the close hook, the input goes.
  Open();
  kit.MousePress(15, 65, false, false);
  kit.KeyPress(vk::kTab, false);
  form.log.clear();
  shell.log.clear();
  kit.FormWindowDestroyed();
  EXPECT_EQ(form.log, std::vector<std::string>{"raise"});
  // There is no "close window" entry because the window is already gone; only the rest of the
  // closing runs.
  EXPECT_EQ(shell.log, (std::vector<std::string>{"hook", "front"}));
  Open();
  EXPECT_FALSE(kit.Holding());
  kit.TimerTick(kHoldTimer);  // a tick of the old window's timer changes nothing
  EXPECT_EQ(form.log, std::vector<std::string>{"raise"});
  // Another form opening closes this one: the same.
  kit.MousePress(15, 65, false, false);
  form.log.clear();
  TestForm second;
  kit.OpenForm("second", second.Template(), &second, {});
  EXPECT_EQ(form.log, std::vector<std::string>{"raise"});
  EXPECT_FALSE(kit.Holding());
  // Two presses on D: the second acts after the first raise and holds anew; later input waits on.
  Open();
  kit.MousePress(15, 65, false, false);
  // The first press has already focused D, so the replay logs the mouse call alone. Its action
  // holds for another 200 ms, and Tab has to wait for the second tick.
  kit.MousePress(15, 65, false, false);
  kit.KeyPress(vk::kTab, false);
  form.log.clear();
  kit.TimerTick(kHoldTimer);
  EXPECT_EQ(form.log, (std::vector<std::string>{"raise", "D mouse"}));
  EXPECT_TRUE(kit.Holding());
  kit.TimerTick(kHoldTimer);
  EXPECT_EQ(form.log, (std::vector<std::string>{"raise", "D mouse", "raise", "D key"}));
  // No time left: raised at once, nothing held.
  form.actions[{"D", 1}] = [this] { kit.HoldPressed(0, [this] { form.log.push_back("raise"); }); };
  form.log.clear();
  kit.MousePress(15, 65, false, false);
  EXPECT_EQ(form.log, (std::vector<std::string>{"D mouse", "raise"}));
  EXPECT_FALSE(kit.Holding());
}

struct NumberCase {
  const char* name;
  uint32_t value;
  std::vector<Key> keys;
  uint32_t expected;
  std::string text;  // what the 3-place buffer shows afterwards
  bool typing;
};

// With three places and the range 1 to 500, typing 5, 0, 1 makes 501, which Return drops, and the
// buffer shows the old value again as two spaces and a 5. Backspace leaves a typed 0, so Return
// after it fails the minimum. Places are counted from the first digit that is not zero.
TEST_F(ToolkitTest, NumberFieldKeys) {
  const std::vector<NumberCase> cases{
      {"digits beyond the places are ignored", 5, {{'1'}, {'2'}, {'3'}, {'4'}}, 5, "123", true},
      {"enter takes the typed value", 5, {{'1'}, {'2'}, {'3'}, {vk::kReturn}}, 123, "123", false},
      {"leading zeros do not count", 5, {{'0'}, {'0'}, {'1'}, {'2'}, {'3'}, {vk::kReturn}}, 123, "123", false},
      {"keypad digits", 5, {{vk::kNumpad0 + 4}, {vk::kNumpad0 + 2}, {vk::kTab}}, 42, " 42", false},
      {"out of range is discarded", 5, {{'5'}, {'0'}, {'1'}, {vk::kReturn}}, 5, "  5", false},
      {"zero is below the minimum", 5, {{vk::kBack}, {vk::kReturn}}, 5, "  5", false},
      {"backspace starts over", 5, {{'9'}, {vk::kBack}, {'3'}, {vk::kReturn}}, 3, "  3", false},
      {"up while typing discards the digits", 5, {{'9'}, {vk::kUp}, {vk::kReturn}}, 6, "  6", false},
      {"up at the maximum stays", 500, {{vk::kUp}}, 500, "500", false},
      {"down at the minimum stays", 1, {{vk::kDown}, {vk::kDown}}, 1, "  1", false},
  };
  for (const auto& c : cases) {
    // The buffer outlives each case, so it is rewritten from the new value before the form opens,
    // and the text checked below does not depend on the case before.
    form.number.value = c.value;
    kit.BindNumberField(form.number);
    kit.UpdateNumberFieldText();
    Open(3);
    Press(c.keys);
    EXPECT_EQ(form.number.value, c.expected) << c.name;
    EXPECT_EQ(form.NumberText(), c.text) << c.name;
    EXPECT_EQ(kit.Typing(), c.typing) << c.name;
  }
}

TEST_F(ToolkitTest, EnterOnANumberFieldCommitsAndMovesOnce) {
  Open(3);
  Press({{'4'}, {'2'}, {vk::kReturn}});
  EXPECT_EQ(form.number.value, 42u);
  // P follows N directly, so a second move for the same key would show up as E.
  EXPECT_EQ(FocusName(), "P");
}

TEST_F(ToolkitTest, TypingThenClickingElsewhereCommitsBeforeTheOtherGainsFocus) {
  Open(3);
  Press({{'4'}, {'2'}});
  form.log.clear();
  kit.MousePress(15, 15, false, false);  // A is before the start record: N keeps the focus
  EXPECT_EQ(form.number.value, 42u);
  EXPECT_EQ(form.log.front(), "N lost");
  Open(2);  // starts at D
  kit.MousePress(15, 85, false, false);
  // Ends any repeat that the press on N began. A press during a repeat is ignored, and the click
  // on D below would then not commit the 7.
  kit.MouseRelease();
  Press({{'7'}});
  kit.MousePress(15, 65, false, false);
  EXPECT_EQ(form.number.value, 7u);
}

TEST_F(ToolkitTest, PowerOfTwoFieldKeysAndButtons) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    uint32_t expected;
  };
  const std::vector<Case> cases{
      {"up doubles", {{vk::kUp}}, 8}, {"up at the maximum stays", {{vk::kUp}, {vk::kUp}}, 8},
      {"down halves", {{vk::kDown}}, 2}, {"down at the minimum stays", {{vk::kDown}, {vk::kDown}}, 2},
      {"typing 8", {{'8'}}, 8}, {"typing 6 is not a power of two", {{'6'}}, 4},
      {"typing 1 is below the minimum", {{'1'}}, 4}, {"backspace proposes 0", {{vk::kBack}}, 4},
  };
  // With a single place a digit is taken or refused at once, without Return. Starting from 4, the
  // digit 8 passes, while 6, 1 and the 0 from Backspace leave 4. The text is checked after refused
  // keys too, as the buffer still holds the previous case's digit until a key rewrites it.
  for (const auto& c : cases) {
    form.pow2.value = 4;
    Open(4);
    Press(c.keys);
    EXPECT_EQ(form.pow2.value, c.expected) << c.name;
    EXPECT_EQ(form.Pow2Text(), std::to_string(c.expected)) << c.name;
    EXPECT_EQ(FocusName(), "P") << c.name;
  }
  form.pow2.value = 4;
  Open(4);
  kit.MousePress(65, 85, true, false);
  EXPECT_EQ(form.pow2.value, 8u);
  // Unlike on the number field, holding the button here does not repeat: one press is one step,
  // the right button doubling 4 to 8 and the left halving it back.
  EXPECT_FALSE(kit.Repeating());
  kit.MousePress(65, 85, false, false);
  EXPECT_EQ(form.pow2.value, 4u);
}

TEST_F(ToolkitTest, ChoiceKeysWrapAndRestyle) {
  struct Case {
    uint32_t from;
    Key key;
    uint32_t expected;
  };
  const std::vector<Case> cases{
      {2, {vk::kDown}, 0}, {2, {vk::kSpace}, 0}, {0, {vk::kUp}, 2}, {0, {vk::kSpace, true}, 2},
      {1, {vk::kRight}, 2}, {1, {vk::kLeft}, 0}, {1, {'A'}, 1}, {1, {vk::kTab}, 1},
  };
  for (const auto& c : cases) {
    form.choice.selected = c.from;
    // All items are built with the kind of kOn, so they are restyled first. The keys A and Tab
    // leave the selection alone, and the loop below still expects exactly one item to be on.
    kit.BindChoice(form.choice);
    kit.UpdateChoiceStyles();
    Open(5);
    Press({c.key});
    EXPECT_EQ(form.choice.selected, c.expected) << c.from << " key " << c.key.code;
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(form.items[i].kind, (i == c.expected ? kOn : kOff)[0]);
  }
}

TEST_F(ToolkitTest, ChoiceMouseSelectsTheItemHit) {
  form.choice.selected = 2;
  Open(5);
  kit.MousePress(45, 115, false, false);
  EXPECT_EQ(form.choice.selected, 1u);
  EXPECT_EQ(form.items[1].kind, kOn[0]);
  EXPECT_EQ(form.items[2].kind, kOff[0]);
  // The last item ends at x 96 and the box at x 110, so this press reaches the choice's handler
  // without hitting an item, and the selection stays.
  kit.MousePress(105, 122, false, false);  // inside the box, between items
  EXPECT_EQ(form.choice.selected, 1u);
}

TEST_F(ToolkitTest, GridArrowsMoveByPosition) {
  struct Case {
    uint32_t from;
    uint16_t key;
    uint32_t expected;
  };
  const std::vector<Case> cases{
      // Item 3 spans rows 200-212; of the right column 12 (206-218) is the first to overlap.
      {3, vk::kRight, 12}, {3, vk::kDown, 4},  {8, vk::kDown, 8},  {0, vk::kUp, 0},  {11, vk::kLeft, 2},
      {9, vk::kUp, 9},     {16, vk::kRight, 16}, {12, vk::kDown, 13},
  };
  for (const auto& c : cases) {
    form.grid_choice.selected = c.from;
    // Moves go by the items' boxes, not by index, and do not wrap. From 11, rows 186-198, left
    // finds item 2 at 180-192; from 9, the top of the right column, up stays instead of going to
    // 8.
    Open(6);
    Press({{c.key}});
    EXPECT_EQ(form.grid_choice.selected, c.expected) << c.from << " key " << c.key;
    EXPECT_EQ(form.grid[c.expected].kind, kOn[0]);
  }
}

TEST_F(ToolkitTest, UnknownOperationsDoNothing) {
  Open();
  // These numbers must return 0 and leave the form open, as the last check confirms. The call
  // after the loop shows that the same entry point does act on a known operation.
  for (uint8_t op : {0, 1, 2, 3, 7, 9, 0x10, 0x29, 0x3F, 0x40, 0xFF}) EXPECT_EQ(kit.FormCall(op), 0u);
  FormArgs args;
  args.index = 2;
  kit.FormCall(FormOperation::kSetInitialFocus, args);
  EXPECT_EQ(kit.InitialFocus(), 2u);
  EXPECT_TRUE(kit.IsOpen());
}

}  // namespace
}  // namespace melodar::forms
