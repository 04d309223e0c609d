/*
 * Checks how mouse movement becomes value changes. An anchor marks the point up to which movement
 * has been spent: a step routine compares the mouse with it, changes the value and moves the
 * anchor by the pixels used, so the rest stays pending for the next call. The phased tests run
 * this through a drag state, where plain and Shift steps measure from different saved places.
 * Stepping through value lists and finding an event in a column are checked on their own.
 */
#include "editing/drag_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/doc/format.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using testing::Bytes;
using testing::StreamBuilder;

// A list position that can take `forward_left` more steps forward and `back_left` back.
struct Budget {
  // Passed to StepAxis through std::ref so that the counts can be read after the call; a copy
  // would take the steps and be lost.
  int forward_left;
  int back_left;
  int taken = 0;
  bool operator()(StepDir d) {
    const bool forward = d == StepDir::kForward;
    int& left = forward ? forward_left : back_left;
    // A false return means the step was not taken, and its pixels stay unspent: 40 pixels ask for
    // five steps, but with two left the anchor stops at 100 + 2 * 8 = 116.
    if (left == 0) return false;
    --left;
    // A step one way opens one the other way: Budget{2, 10} can go 12 back after two forward
    // steps.
    ++(forward ? back_left : forward_left);
    taken += forward ? 1 : -1;
    return true;
  }
};

TEST(StepAxis, EightPixelsPerValue) {
  struct Case {
    std::string name;
    int32_t mouse;
    int forward_left;
    int back_left;
    int taken;
    int32_t anchor_after;
  };
  const Case cases[] = {
      {"7 pixels change nothing", 107, 10, 10, 0, 100},
      {"8 pixels change one step", 108, 10, 10, 1, 108},
      {"23 pixels: two steps, 7 pending", 123, 10, 10, 2, 116},
      {"40 pixels with two values left", 140, 2, 10, 2, 116},
      {"left by 8 steps back", 92, 10, 10, -1, 92},
      {"left 17: two back, 1 pending", 83, 10, 10, -2, 84},
      {"-7 truncates toward zero", 93, 10, 10, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Budget b{c.forward_left, c.back_left};
    int32_t anchor = 100;
    // The result says whether a value changed, not whether the mouse moved, so 7 pixels give
    // false.
    EXPECT_EQ(StepAxis(c.mouse, anchor, std::ref(b)), c.taken != 0);
    EXPECT_EQ(b.taken, c.taken);
    EXPECT_EQ(anchor, c.anchor_after);
  }
}

TEST(StepAxis, UnusedMovementMustBeCoveredFirst) {
  Budget b{2, 10};
  int32_t anchor = 100;
  EXPECT_TRUE(StepAxis(140, anchor, std::ref(b)));  // two values, mouse 24 right of the anchor
  EXPECT_EQ(anchor, 116);
  EXPECT_FALSE(StepAxis(124, anchor, std::ref(b)));  // back 16: still 8 right of the anchor
  EXPECT_EQ(b.taken, 2);
  EXPECT_TRUE(StepAxis(108, anchor, std::ref(b)));  // 8 left of the anchor
  EXPECT_EQ(b.taken, 1);
  EXPECT_EQ(anchor, 108);
}

// One pixel is one value here. Movement beyond a bound is not spent, so the mouse has to return to
// the anchor before the value leaves the bound.
TEST(PixelDrag, BoundsKeepTheMovementPending) {
  int value = 10;
  int32_t anchor = 200;
  EXPECT_TRUE(PixelDrag(170, anchor, value, 0, 127));  // 30 left of a byte at 10
  EXPECT_EQ(value, 0);
  EXPECT_EQ(anchor, 190);  // only 10 consumed
  EXPECT_FALSE(PixelDrag(180, anchor, value, 0, 127));
  EXPECT_FALSE(PixelDrag(190, anchor, value, 0, 127));  // back the 20 pixels: still 0
  EXPECT_TRUE(PixelDrag(193, anchor, value, 0, 127));
  EXPECT_EQ(value, 3);
  EXPECT_EQ(anchor, 193);
  // The mouse is 207 right of the anchor, but only 124 values remain up to 127, so the anchor
  // moves by 124.
  EXPECT_TRUE(PixelDrag(400, anchor, value, 0, 127));
  EXPECT_EQ(value, 127);
  EXPECT_EQ(anchor, 193 + 124);
  EXPECT_FALSE(PixelDrag(500, anchor, value, 0, 127));
}

TEST(ValueLists, OrderedAndCycle) {
  constexpr std::array<uint16_t, 5> kList = {64, 48, 32, 16, 8};
  // 40 is not in the list and lies between 48 and 32. Forward means the larger value, although the
  // list runs downward.
  EXPECT_EQ(OrderedListStep(kList, 40, StepDir::kBack), 32);
  EXPECT_EQ(OrderedListStep(kList, 40, StepDir::kForward), 48);
  EXPECT_EQ(OrderedListStep(kList, 32, StepDir::kForward), 48);
  EXPECT_EQ(OrderedListStep(kList, 64, StepDir::kForward), std::nullopt);
  EXPECT_EQ(OrderedListStep(kList, 8, StepDir::kBack), std::nullopt);
  EXPECT_EQ(OrderedListStep(kList, 2, StepDir::kForward), 8);
  EXPECT_EQ(CycleListStep(4, 0, StepDir::kForward), 1u);
  // The ends do not wrap round, and a missing or out-of-range index gives no step either.
  EXPECT_EQ(CycleListStep(4, 3, StepDir::kForward), std::nullopt);
  EXPECT_EQ(CycleListStep(4, 0, StepDir::kBack), std::nullopt);
  EXPECT_EQ(CycleListStep(4, std::nullopt, StepDir::kForward), std::nullopt);
  EXPECT_EQ(CycleListStep(4, 7, StepDir::kBack), std::nullopt);
}

TEST(FindModeEvent, FirstMatchOfTheColumnOnly) {
  // Offsets used below: the dynamics at 0 and 4, the note at 8, its step at 12, the articulation
  // at 17. The step closes the first column.
  const Bytes b = StreamBuilder()
                      .Raw({doc::EV_DYNAMIC, 3, 0x40, 0x40})
                      .Raw({doc::EV_DYNAMIC, 5, 0x40, 0x40})
                      .N(30, 32)
                      .Raw({doc::EV_ARTICULATION, 1, 0x40, 0x40})
                      .R(32)
                      .End();
  const doc::StreamView s = testing::ViewOf(b);
  const auto is = [](uint8_t code) {
    return [code](const doc::StreamView& v, doc::Pos p) { return v.At(p) == code; };
  };
  EXPECT_EQ(FindModeEvent(s, 0, is(doc::EV_DYNAMIC)), 0u);
  EXPECT_EQ(FindModeEvent(s, 4, is(doc::EV_DYNAMIC)), 4u);
  EXPECT_EQ(FindModeEvent(s, 0, is(doc::EV_STEP)), 12u);
  // The articulation stands in the next column.
  EXPECT_EQ(FindModeEvent(s, 0, is(doc::EV_ARTICULATION)), std::nullopt);
  EXPECT_EQ(FindModeEvent(s, 17, is(doc::EV_ARTICULATION)), 17u);
  EXPECT_EQ(FindModeEvent(s, 500, is(doc::EV_END)), std::nullopt);
}

// A toy mode: the plain action steps x, the Shift action steps y, counting the values taken.
struct ToyMode {
  DragState state;
  int x_steps = 0;
  int y_steps = 0;
  PhasedActions Actions(bool with_shift) {
    // The actions capture this, so they must not outlive the ToyMode they came from. Without
    // with_shift the shift_action stays empty, which is the case of a mode that has no Shift
    // behaviour.
    PhasedActions a;
    a.plain_action = [this] {
      if (StepAxis(state.LastMousePos.x, state.DragAnchor.x, [this](StepDir d) {
            x_steps += d == StepDir::kForward ? 1 : -1;
            return true;
          }))
        state.DragChanged = true;
    };
    if (with_shift) {
      a.shift_action = [this] {
        if (StepAxis(state.LastMousePos.y, state.DragAnchor.y, [this](StepDir d) {
              y_steps += d == StepDir::kForward ? 1 : -1;
              return true;
            }))
          state.DragChanged = true;
      };
    }
    return a;
  }
  void Move(int32_t x, int32_t y, bool shift, bool with_shift = true) {
    // The position has to be stored first, because the actions read it from the state and not from
    // an argument.
    state.LastMousePos = {x, y};
    RunPhasedStep(state, 9, shift, Actions(with_shift));
  }
};

TEST(PhasedStep, ShiftMeasuresFromTheEndOfTheLastPlainStep) {
  ToyMode m;
  BeginDrag(m.state, 9, 0);
  m.state.DragAnchor = {0, 0};
  m.Move(20, 0, false);  // two x steps, anchor x 16
  EXPECT_EQ(m.x_steps, 2);
  m.Move(20, 0, false);  // saved position (20, 0)
  m.Move(20, 12, true);  // measured from (20, 0): one y step
  EXPECT_EQ(m.y_steps, 1);
  EXPECT_EQ(m.state.modes[9].phase, 2);
  // Back to plain: the anchor returns to the end of the last Shift step, so the y movement and
  // the x pending there count for nothing.
  m.Move(27, 12, false);
  // 27 is 7 pixels from the saved x of 20, so nothing steps; from the old anchor at 16 it would
  // have been 11 and one step.
  EXPECT_EQ(m.x_steps, 2);
  m.Move(28, 12, false);
  EXPECT_EQ(m.x_steps, 3);
}

TEST(PhasedStep, ShiftWithoutActionChangesNothingAndKeepsTheAnchor) {
  ToyMode m;
  BeginDrag(m.state, 9, 0);
  m.state.DragAnchor = {0, 0};
  m.Move(4, 0, false, false);
  EXPECT_EQ(m.state.modes[9].phase, 1);
  m.Move(40, 40, true, false);
  EXPECT_FALSE(m.state.DragChanged);
  EXPECT_EQ(m.state.modes[9].phase, 1);
  EXPECT_EQ(m.state.modes[9].saved, (MousePoint{4, 0}));
  m.Move(8, 0, false, false);  // resumes with the anchor where it was
  // 8 pixels from the anchor at 0 make one step; measured from the saved x of 4 there would be
  // only 4 and none.
  EXPECT_EQ(m.x_steps, 1);
  EXPECT_TRUE(m.state.DragChanged);
}

// Phases are kept per mode, so starting mode 9 must leave the phase of mode 5 at 2.
TEST(BeginDrag, SetsModeEventAndResetsOnlyThatPhase) {
  DragState st;
  st.modes[5].phase = 2;
  st.modes[9].phase = 1;
  BeginDrag(st, 9, 0x1234);
  EXPECT_EQ(st.DragMode, 9u);
  EXPECT_EQ(st.DraggedEvent, 0x1234u);
  EXPECT_EQ(st.modes[9].phase, 0);
  EXPECT_EQ(st.modes[5].phase, 2);
  BeginDrag(st, 99, 1);  // not a mode: ignored
  EXPECT_EQ(st.DragMode, 9u);
}

}  // namespace
}  // namespace melodar::editing
