/*
 * Turns mouse movement into value changes over the many move steps of one drag. DragState carries
 * the drag from step to step: a routine compares the mouse with the anchor, changes the value and
 * moves the anchor by what it used, so the remainder counts in the next step. BeginDrag has to
 * come first, because RunPhasedStep relies on the phase it resets.
 */
#include "editing/drag_state.h"

#include <algorithm>

#include "core/doc/columns.h"

namespace melodar::editing {

namespace {
constexpr int32_t kValueStepPixels = 8;
}

void BeginDrag(DragState& state, uint32_t mode, doc::Pos event) {
  if (mode >= kDragModeCount) return;
  state.DraggedEvent = event;
  state.DragMode = mode;
  // The saved position may still be that of an earlier drag; phase 0 keeps RunPhasedStep from
  // restoring the anchor to it.
  state.modes[mode].phase = 0;
}

bool StepAxis(int32_t mouse, int32_t& anchor, const ValueStep& step) {
  bool changed = false;
  // The 64-bit difference cannot overflow at extreme coordinates. With anchor 100 and mouse 119,
  // two forward steps bring the anchor to 116 and 3 pixels wait; a refused step leaves its
  // movement waiting too.
  const int64_t q = (static_cast<int64_t>(mouse) - anchor) / kValueStepPixels;
  if (q < 0) {
    while (static_cast<int64_t>(anchor) - mouse >= kValueStepPixels) {
      if (!step(StepDir::kBack)) break;
      changed = true;
      anchor -= kValueStepPixels;
    }
  } else if (q > 0) {
    while (static_cast<int64_t>(mouse) - anchor >= kValueStepPixels) {
      if (!step(StepDir::kForward)) break;
      changed = true;
      anchor += kValueStepPixels;
    }
  }
  return changed;
}

bool PixelDrag(int32_t mouse, int32_t& anchor, int& current, int lo, int hi) {
  const int64_t v = static_cast<int64_t>(current) + mouse - anchor;
  if (v < lo) {
    if (current == lo) return false;
    anchor -= current - lo;
    current = lo;
    return true;
  }
  if (v >= hi) {
    if (current == hi) return false;
    // From value 5 with hi 10, anchor 100 and mouse 112, the anchor becomes 105, so the value
    // first falls to 9 at mouse 104.
    anchor += hi - current;
    current = hi;
    return true;
  }
  if (v == current) return false;
  current = static_cast<int>(v);
  anchor = mouse;
  return true;
}

std::optional<int> OrderedListStep(std::span<const uint16_t> allowed, int current, StepDir dir) {
  std::optional<int> best;
  for (const uint16_t a : allowed) {
    if (dir == StepDir::kForward ? (a > current && (!best || a < *best)) : (a < current && (!best || a > *best))) best = a;
  }
  return best;
}

std::optional<size_t> CycleListStep(size_t count, std::optional<size_t> current, StepDir dir) {
  if (!current || *current >= count) return std::nullopt;
  if (dir == StepDir::kForward) {
    if (*current + 1 >= count) return std::nullopt;
    return *current + 1;
  }
  if (*current == 0) return std::nullopt;
  return *current - 1;
}

std::optional<doc::Pos> FindModeEvent(const doc::StreamView& s, doc::Pos from,
                                      const std::function<bool(const doc::StreamView&, doc::Pos)>& match) {
  doc::Pos p = from;
  // A column is bounded by the stream; the cap only guards a walk that fails to advance.
  for (uint32_t guard = s.section().Size() + 1; guard > 0; --guard) {
    if (!s.Contains(p)) return std::nullopt;
    if (match(s, p)) return p;
    const doc::ColumnStep next = doc::StepTowardColumnEnd(s, p);
    if (next.column_end || next.pos <= p) return std::nullopt;
    p = next.pos;
  }
  return std::nullopt;
}

void RunPhasedStep(DragState& state, uint32_t mode, bool shift, const PhasedActions& actions) {
  if (mode >= kDragModeCount) return;
  DragModeState& m = state.modes[mode];
  state.DragChanged = false;
  if (shift) {
    // DragChanged is already cleared here, so a Shift step without an action reports no change.
    if (!actions.shift_action) return;
    if (actions.has_phase && m.phase == 1) state.DragAnchor = m.saved;
    actions.shift_action();
    if (actions.end) actions.end();
    m.saved = state.LastMousePos;
    m.phase = 2;
    return;
  }
  if (actions.has_phase && m.phase == 2) state.DragAnchor = m.saved;
  if (actions.plain_action) actions.plain_action();
  if (actions.end) actions.end();
  m.saved = state.LastMousePos;
  m.phase = 1;
}

}  // namespace melodar::editing
