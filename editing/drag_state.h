// The drag editors: one parameter of one score event follows the mouse while a button is held.
// The view sets the anchor and the mouse position, calls a mode's begin step on button down and
// its move step on every mouse move, and clears DragMode on button up (releasing its capture).
// Each move step is complete in itself: the document is consistent after every one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/doc/document.h"
#include "core/doc/section.h"

namespace melodar::editing {

struct MousePoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const MousePoint&) const = default;
};

inline constexpr uint32_t kDragModeCount = 34;  // 0 = no drag, 1-33

// Per-mode private state: the phase (0 after begin, 1 after a plain step, 2 after a Shift step)
// and the mouse position saved at the end of the last step, and the working copy of the event
// bytes the mode edits (byte 0 = the code byte).
inline constexpr size_t kDragWorkCopySize = 16;
struct DragModeState {
  uint8_t phase = 0;
  MousePoint saved;
  std::array<uint8_t, kDragWorkCopySize> work{};
};

// One drag at a time; owned by the view.
struct DragState {
  uint32_t DragMode = 0;
  doc::Pos DraggedEvent = 0;  // the dragged note (modes 1, 2, 4, 21), else 0
  bool DragChanged = false;   // set by any change of the current move step
  MousePoint DragAnchor;      // the button-down position, moved as steps consume movement
  MousePoint LastMousePos;    // the latest mouse position, written by the view
  std::array<DragModeState, kDragModeCount> modes{};
};

// The modifier keys at the moment of the step.
struct DragModifiers {
  bool shift = false;
  bool ctrl = false;
};

// A begin step: the mode, its event, and a fresh phase. Capturing the mouse is the view's.
void BeginDrag(DragState& state, uint32_t mode, doc::Pos event);

// Direction of one value step: left or up, right or down.
enum class StepDir { kBack, kForward };

// Takes the neighbouring value in that direction; false when there is none (or it was refused).
using ValueStep = std::function<bool(StepDir)>;

// The 8-pixel stepping on one axis: every value taken moves the anchor exactly 8 pixels toward
// the mouse; movement the values did not use stays between mouse and anchor. True on a change.
bool StepAxis(int32_t mouse, int32_t& anchor, const ValueStep& step);

// The pixel drag of a ranged value lo..hi, one unit per pixel; a bound keeps the movement beyond
// it pending in the anchor. True on a change.
bool PixelDrag(int32_t mouse, int32_t& anchor, int& current, int lo, int hi);

// Ordered list: forward gives the smallest allowed value above the current, back the largest
// below it; nothing when there is none.
std::optional<int> OrderedListStep(std::span<const uint16_t> allowed, int current, StepDir dir);

// Cycle list: the neighbouring index of the current one in list order (forward = next); nothing
// at either end or when the value is not in the list.
std::optional<size_t> CycleListStep(size_t count, std::optional<size_t> current, StepDir dir);

// The first event from `from` in its column that matches; the column end is tested too.
std::optional<doc::Pos> FindModeEvent(const doc::StreamView& s, doc::Pos from,
                                      const std::function<bool(const doc::StreamView&, doc::Pos)>& match);

// The move step shared by the modes with a phase (5-33): restores the anchor when the modifier
// changed since the last step, so movement made under the other modifier counts for nothing,
// runs the Shift action or the plain x and y steps, then the end, and saves the position. A
// mode without a Shift action (empty) changes nothing while Shift is held and keeps its phase.
struct PhasedActions {
  std::function<void()> shift_action;  // empty: the mode has none
  std::function<void()> plain_action;
  std::function<void()> end;
  bool has_phase = true;  // modes 17, 18, 19 never restore the anchor
};
void RunPhasedStep(DragState& state, uint32_t mode, bool shift, const PhasedActions& actions);

}  // namespace melodar::editing
