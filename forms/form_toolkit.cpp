/*
 * Runs a single form window: opens and closes it, paints its control table, and turns keys,
 * presses and timer ticks into calls on the handlers of individual records. Input state such as
 * the key, button and press point is stored in members first, and the value-control functions,
 * which handlers reach through FormCall, read it from there. A path of table levels tracks the
 * focused record through nested groups. A held button look queues input until its timer ends, and
 * a close request waits until the key or press that is running has been handled.
 */
#include "forms/form_toolkit.h"

#include <algorithm>
#include <utility>

#include "core/doc/number_text.h"

namespace melodar::forms {

namespace {

// A table ends at its end record or at the end of the span, whichever comes first, so a table
// without an end record is still bounded.
bool AtEnd(std::span<const ControlRecord> table, size_t index) {
  return index >= table.size() || table[index].IsEnd();
}

size_t LiveCount(std::span<const ControlRecord> table) {
  size_t n = 0;
  while (!AtEnd(table, n)) ++n;
  return n;
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// Returns at once if the stock font measures exactly 12 or cannot be measured. Otherwise ems 9 to
// 16 are tried and the widest result not above 12 wins: a stock width of 14 gives way to the first
// em that fits, while a stock width of 10 gives way only to 11 or 12.
platform::FontSpec SelectFormFont(platform::Canvas& canvas) {
  // The form cells assume a face whose full-width characters are 12 pixels wide at this
  // height; a substituted face with a taller cell comes out narrower, so its em is chosen by
  // measuring instead.
  platform::FontSpec font = kFormFont;
  if (!canvas.SetFont(font)) return font;
  constexpr int32_t kCell = 12;
  const auto measure = [&canvas] { return canvas.MeasureText(u"\u3000").width; };
  int32_t width = measure();
  if (width == kCell || width <= 0) return font;
  platform::FontSpec best = font;
  int32_t best_width = width;
  for (int32_t em = 9; em <= 16; ++em) {
    platform::FontSpec f = kFormFont;
    f.height = -em;
    if (!canvas.SetFont(f)) continue;
    width = measure();
    if (width <= kCell && (best_width > kCell || width > best_width)) {
      best = f;
      best_width = width;
    }
    if (width == kCell) break;
  }
  // The loop leaves the last tried font on the canvas, so the winner has to be selected again.
  canvas.SetFont(best);
  return best;
}

// During Paint the canvas being painted wins, so handlers and the focus frame draw into the same
// picture; at other times the window's own drawing canvas is used, and null means there is nowhere
// to draw.
platform::Canvas* FormToolkit::Drawing() const {
  if (painting_ != nullptr) return painting_;
  return window_ != nullptr ? window_->DrawingCanvas() : nullptr;
}

void FormToolkit::DrawControl(const ControlRecord& record) {
  platform::Canvas* canvas = Drawing();
  if (canvas == nullptr || form_.content == nullptr) return;
  SelectFormFont(*canvas);
  // A group draws its children, as the table walk would.
  if (record.kind >= KIND_GROUP)
    engine_.DrawControlTable(*canvas, *form_.content, std::span<const ControlRecord>(&record, 1), 1);
  else
    engine_.DrawControl(*canvas, *form_.content, record);
  if (window_ != nullptr) window_->Invalidate();
}

void FormToolkit::DrawControlList(std::span<const ControlRecord> table) {
  platform::Canvas* canvas = Drawing();
  if (canvas == nullptr || form_.content == nullptr) return;
  SelectFormFont(*canvas);
  engine_.DrawControlList(*canvas, *form_.content, table);
  if (window_ != nullptr) window_->Invalidate();
}

// Only the key and mouse operations of the value controls return something, the current selection
// or value; the rest give 0. That includes opening a form, so IsOpen has to be asked whether a
// window came up.
uint32_t FormToolkit::FormCall(uint8_t operation, const FormArgs& a) {
  switch (static_cast<FormOperation>(operation)) {
    case FormOperation::kOpenForm: OpenForm(a.title, a.form, a.dispatch, a.close_hook); return 0;
    case FormOperation::kRequestFormClose: RequestFormClose(); return 0;
    case FormOperation::kSetFocusFrameStyle: SetFocusFrameStyle(a.frame); return 0;
    case FormOperation::kFormNavigationKey: FormNavigationKey(); return 0;
    case FormOperation::kSetInitialFocus: SetInitialFocus(a.index); return 0;
    case FormOperation::kUpdateChoiceStyles: UpdateChoiceStyles(); return 0;
    case FormOperation::kChoiceKey: return ChoiceKey();
    case FormOperation::kChoiceMouse: return ChoiceMouse(a.x, a.y);
    case FormOperation::kBindChoice: BindChoice(a.choice); return 0;
    case FormOperation::kUpdateNumberFieldText: UpdateNumberFieldText(); return 0;
    case FormOperation::kNumberFieldKey: return NumberFieldKey();
    case FormOperation::kNumberFieldMouse: return NumberFieldMouse(a.button);
    case FormOperation::kBindNumberField: BindNumberField(a.number); return 0;
    case FormOperation::kUpdatePow2FieldText: UpdatePow2FieldText(); return 0;
    case FormOperation::kPow2FieldKey: return Pow2FieldKey();
    case FormOperation::kPow2FieldMouse: return Pow2FieldMouse(a.button);
    case FormOperation::kBindPow2Field: BindPow2Field(a.number); return 0;
    case FormOperation::kUpdateGridStyles: UpdateGridStyles(); return 0;
    case FormOperation::kGridChoiceKey: return GridChoiceKey();
    case FormOperation::kGridChoiceMouse: return GridChoiceMouse(a.x, a.y);
    case FormOperation::kBindGridChoice: BindGridChoice(a.choice); return 0;
  }
  return 0;
}

// --- window -------------------------------------------------------------------------------

void FormToolkit::OpenForm(std::string_view title, FormTemplate form, FormDispatch* dispatch,
                           std::function<void()> close_hook) {
  // Closing runs the old form's hook, so it has to happen before the members below are overwritten
  // with the new form's data.
  if (window_ != nullptr) CloseForm();
  title_ = std::string(title);
  form_ = form;
  dispatch_ = dispatch;
  close_hook_ = std::move(close_hook);
  focused_ = nullptr;
  // The focus search starts at the initial focus index, which therefore has to be set before the
  // form is opened. A form with no focusable record gets no window.
  if (form_.content == nullptr || AtEnd(form_.records, 0) || !FindFirstFocusable()) {
    initial_focus_ = 0;
    return;
  }
  close_requested_ = false;
  // A close hook that opened another form: that one goes, and this one does not open.
  if (window_ != nullptr) {
    CloseForm();
    return;
  }
  // Record 0 is the background: its size becomes the client size, and the focus walk starts after
  // it.
  const ControlRecord& bg = form_.records[0];
  const platform::Rect work = shell_.WorkArea();
  // Signed halves: a form larger than the work area overhangs both edges equally.
  const auto centre = [](int32_t origin, int32_t area, int32_t size) {
    // Example: an area of 1000 at origin 0 and a form of 1200 give -100, which leaves 100 pixels
    // over on each side. The 64-bit difference cannot overflow.
    return static_cast<int32_t>(origin + (int64_t{area} - size) / 2);
  };
  const platform::Rect client{centre(work.x, work.width, bg.width), centre(work.y, work.height, bg.height), bg.width,
                              bg.height};
  window_ = shell_.CreateFormWindow(title_, client, *this);
  if (window_ != nullptr) window_->Invalidate();
}

// The order matters: stopping the repeat and releasing the mouse need the window pointer, and
// waiting input is dropped before the hold ends so that it is not replayed into a closing form.
// The hook runs last, when IsOpen is already false.
void FormToolkit::CloseForm() {
  if (window_ == nullptr) return;
  FormStopRepeat();
  FormReleaseMouse();
  held_input_.clear();
  ReleaseHold();
  // A shell that reports the destroy back finds the form already closed.
  std::exchange(window_, nullptr)->Close();
  RunCloseHook();
}

// Here the window is already gone, so the flags are cleared directly instead of releasing capture
// and timers through it. After CloseForm the pointer is null and the call returns early, which
// keeps the close hook from running twice.
void FormToolkit::FormWindowDestroyed() {
  if (window_ == nullptr) return;
  repeating_ = dragging_ = false;
  window_ = nullptr;
  held_input_.clear();
  ReleaseHold();
  RunCloseHook();
}

void FormToolkit::RunCloseHook() {
  // The hook is moved out before it runs because it may open another form, which stores its own
  // hook in the same member.
  auto hook = std::exchange(close_hook_, nullptr);
  if (hook) hook();
  shell_.BringFrameToFront();
}

// Closing is put off to the end of KeyPress and MousePress, so a handler that requests it still
// finds the form open until it returns.
void FormToolkit::CloseIfRequested() {
  if (close_requested_ && window_ != nullptr) CloseForm();
}

// --- focus --------------------------------------------------------------------------------

void FormToolkit::SetFocusFrameStyle(const FocusFrameDescriptor& d) {
  // The offsets are kept apart from the frame record, since its rectangle is worked out anew from
  // the focused record at each drawing.
  frame_offsets_ = d;
  frame_.kind = d.kind;
  frame_.sub = d.sub;
  frame_.flags = d.flags;
  frame_.colours = d.colours;
  frame_.data = d.data;
  frame_.handlers = 0;
}

// Moves the path forward to the nearest record that is not a focus group, starting with the
// current position itself. Groups are entered at their first child; at the end of a nested table
// the walk returns to the parent and goes on after the group. False means the top table is
// exhausted, and the path is then no longer on a usable record.
bool FormToolkit::SettleForward(FocusPath& path) {
  for (;;) {
    FocusLevel& level = path.top();
    if (AtEnd(level.table, level.index)) {
      if (path.depth == 0) return false;
      --path.depth;
      ++path.top().index;
      continue;
    }
    ControlRecord& r = level.table[level.index];
    if (!IsFocusGroup(r)) return true;
    if (path.depth == kMaxGroupDepth) {  // too deep (or cyclic): passed over
      ++level.index;
      continue;
    }
    ++path.depth;
    path.top() = {form_.content->Children(r.data), 0};
  }
}

bool FormToolkit::StepForward(FocusPath& path) {
  ++path.top().index;
  return SettleForward(path);
}

// Mirror of the forward walk. With the top table background, A, group (b, c), D, stepping back
// from D lands on the group, enters it with index 2, and the next pass lowers that to 1, which is
// c.
bool FormToolkit::StepBack(FocusPath& path) {
  for (;;) {
    FocusLevel& level = path.top();
    // At the top level the walk stops at the initial focus record, so stepping back cannot reach
    // the background or records before that start.
    const size_t floor = path.depth == 0 ? StartIndex() : 0;
    if (level.index <= floor) {
      if (path.depth == 0) return false;
      --path.depth;  // leave the group, then step before it
      continue;
    }
    --level.index;
    ControlRecord& r = level.table[level.index];
    if (!IsFocusGroup(r)) return true;
    if (path.depth == kMaxGroupDepth) continue;
    const auto children = form_.content->Children(r.data);
    ++path.depth;
    // The index is set one past the last child because the next pass decrements before it looks.
    // An empty group gives 0, and the walk leaves it at once to step before it.
    path.top() = {children, LiveCount(children)};
  }
}

bool FormToolkit::FindFirstFocusable() {
  FocusPath path;
  // A local path is used so that a failed search leaves the stored focus as it was.
  path.levels[0] = {form_.records, StartIndex()};
  if (!SettleForward(path)) return false;
  path_ = path;
  focused_ = &path_.record();
  return true;
}

void FormToolkit::PlaceFocusFrame() {
  if (focused_ == nullptr) return;
  // Example: a record at x 10 with width 50 and offsets dx -2 and dw 4 gets a frame at x 8 with
  // width 54.
  frame_.x = focused_->x + frame_offsets_.dx;
  frame_.y = focused_->y + frame_offsets_.dy;
  frame_.width = focused_->width + frame_offsets_.dw;
  frame_.height = focused_->height + frame_offsets_.dh;
}

void FormToolkit::ShowFocusFrame() {
  platform::Canvas* canvas = Drawing();
  if (canvas == nullptr || focused_ == nullptr) return;
  PlaceFocusFrame();
  engine_.DrawFrameTwoTone(*canvas, *form_.content, frame_);
  // Asking for a repaint from inside Paint would schedule another one each time, so only drawing
  // outside it invalidates.
  if (window_ != nullptr && painting_ == nullptr) window_->Invalidate();
}

void FormToolkit::HideFocusFrame() {
  platform::Canvas* canvas = Drawing();
  if (canvas == nullptr || focused_ == nullptr) return;
  PlaceFocusFrame();
  engine_.DrawFrameFlat(*canvas, *form_.content, frame_);
}

// The old frame has to be removed before the path changes, because its position is computed from
// the focused record. No focus_lost or focus_gained handler is called here; only a mouse press
// that moves the focus does that.
void FormToolkit::MoveFocus(const FocusPath& to) {
  HideFocusFrame();
  path_ = to;
  focused_ = &path_.record();
  ShowFocusFrame();
}

bool FormToolkit::FormFocusNext() {
  if (focused_ == nullptr) return false;
  // The step is made on a copy, so at the last record the focus stays where it is and does not
  // wrap around.
  FocusPath work = path_;
  if (!StepForward(work)) return false;
  MoveFocus(work);
  return true;
}

bool FormToolkit::FormFocusPrev() {
  if (focused_ == nullptr) return false;
  FocusPath work = path_;
  if (!StepBack(work)) return false;
  MoveFocus(work);
  return true;
}

void FormToolkit::FormNavigationKey() {
  if (key_ != vk::kReturn && key_ != vk::kTab) return;
  if (shift_)
    FormFocusPrev();
  else
    FormFocusNext();
}

// --- message routing ----------------------------------------------------------------------

void FormToolkit::CallSlot(ControlRecord& record, uint8_t ControlHandlerBlock::*slot) {
  if (dispatch_ == nullptr || form_.content == nullptr || record.handlers == 0) return;
  const ControlHandlerBlock* block = form_.content->Handlers(record.handlers);
  if (block == nullptr || block->*slot == 0) return;
  dispatch_->CallHandler(block->*slot, record);
}

void FormToolkit::Paint(platform::Canvas& canvas) {
  if (form_.content == nullptr) return;
  // Set for the whole of the painting so that Drawing gives this canvas, and cleared at the end so
  // that later drawing goes to the window's canvas again.
  painting_ = &canvas;
  // The window class's background: the menu colour, which the classic scheme gives the face.
  if (!form_.records.empty()) {
    const ControlRecord& client = form_.records.front();
    canvas.FillRect({client.x, client.y, client.width, client.height}, engine_.PaletteColour(ControlRecord{}, 2));
  }
  SelectFormFont(canvas);
  engine_.DrawControlList(canvas, *form_.content, form_.records);
  ShowFocusFrame();
  painting_ = nullptr;
}

// The key and shift state are stored because the key functions take no arguments and read them
// from the members.
void FormToolkit::KeyPress(uint16_t virtual_key, bool shift) {
  if (window_ == nullptr) return;
  if (holding_) {
    held_input_.push_back({HeldInput::kKey, virtual_key, shift});
    return;
  }
  key_ = virtual_key;
  shift_ = shift;
  // Escape only records the request; the focused control's key handler still receives the key
  // before the form closes.
  if (key_ == vk::kEscape && !shift_) RequestFormClose();
  if (focused_ != nullptr) CallSlot(*focused_, &ControlHandlerBlock::key);
  CloseIfRequested();
}

void FormToolkit::MousePress(int32_t x, int32_t y, bool right, bool double_click) {
  if (window_ == nullptr) return;
  if (holding_) {
    held_input_.push_back({HeldInput::kPress, 0, false, right, double_click, x, y});
    return;
  }
  // A second button pressed during a drag or repeat is ignored, since it would replace the button
  // and press point that the running action depends on.
  if (dragging_ || repeating_) return;
  button_ = right ? BUTTON_RIGHT : BUTTON_LEFT;
  press_point_ = {x, y};
  FormMouseDown();
  CloseIfRequested();
}

void FormToolkit::MouseMove(int32_t x, int32_t y, bool button_held) {
  if (!dragging_ || !button_held) return;
  // Only the drag point moves. The press point stays, so the control where the button went down
  // keeps receiving the calls even when the pointer has left it.
  drag_point_ = {x, y};
  FormMouseDown();
}

void FormToolkit::MouseRelease() {
  if (holding_) {
    // The release is queued as well, so that it stays behind its press when the input is replayed.
    held_input_.push_back({HeldInput::kRelease});
    return;
  }
  FormStopRepeat();
  FormReleaseMouse();
}

void FormToolkit::TimerTick(int id) {
  if (id == kHoldTimer && holding_) {
    // Releasing the hold also stops its timer, so it fires once; the waiting input follows only
    // after the raise has run.
    ReleaseHold();
    ReplayHeldInput();
    return;
  }
  if (id != kFormTimer || window_ == nullptr) return;
  // The first tick comes after 500 ms and later ones every 50 ms. The timer is set again before
  // the handler runs, so a handler that ends the repeat or closes the form can still stop it.
  window_->SetTimer(kFormTimer, kRepeatIntervalMs);
  FormMouseDown();
}

// Shared by the first press, drag moves and repeat ticks. The hit test uses the press point, so
// all three reach the same control.
void FormToolkit::FormMouseDown() {
  if (form_.content == nullptr) return;
  ControlRecord* hit = HitTestControlTable(press_point_.x, press_point_.y, form_.records, *form_.content);
  if (hit == nullptr) return;
  // The background gets its mouse call without taking the focus.
  if (hit == &form_.records[0]) {
    CallSlot(*hit, &ControlHandlerBlock::mouse);
    return;
  }
  if (hit != focused_) {
    // The losing control is told while it still has the focus, and the gaining one once the path
    // has moved; the mouse handler comes after both.
    if (focused_ != nullptr) CallSlot(*focused_, &ControlHandlerBlock::focus_lost);
    HideFocusFrame();
    // The focus needs its full path through the groups, which the hit test does not give, so the
    // walk is repeated from the start until it meets the record. If the walk never reaches it, the
    // focus stays where it was.
    FocusPath work;
    work.levels[0] = {form_.records, StartIndex()};
    bool found = SettleForward(work);
    while (found && &work.record() != hit) found = StepForward(work);
    if (found) {
      path_ = work;
      focused_ = &path_.record();
    }
    if (focused_ != nullptr) CallSlot(*focused_, &ControlHandlerBlock::focus_gained);
    ShowFocusFrame();
  }
  CallSlot(*hit, &ControlHandlerBlock::mouse);
}

// --- push buttons -------------------------------------------------------------------------

void FormToolkit::UpdateScreen() {
  // Not done while painting, as that would start a paint inside a paint.
  if (window_ != nullptr && painting_ == nullptr) window_->PaintNow();
}

void FormToolkit::HoldPressed(uint32_t ms, std::function<void()> raise) {
  // An earlier hold is ended first, so its raise runs before the new one is stored and is not
  // lost.
  ReleaseHold();
  if (window_ == nullptr || ms == 0) {
    if (raise) raise();
    return;
  }
  holding_ = true;
  raise_ = std::move(raise);
  // The timer takes a signed int, so longer times are cut to its largest value.
  window_->SetTimer(kHoldTimer, static_cast<int>(std::min<uint32_t>(ms, INT32_MAX)));
}

void FormToolkit::ReleaseHold() {
  if (!holding_) return;
  // The flag and the stored function are cleared before the call, so the raise itself may start a
  // new hold.
  holding_ = false;
  if (window_ != nullptr) window_->KillTimer(kHoldTimer);
  if (auto raise = std::exchange(raise_, nullptr)) raise();
}

void FormToolkit::ReplayHeldInput() {
  // Each may act again and hold anew, or close the form; what is left then waits or goes.
  while (!holding_ && window_ != nullptr && !held_input_.empty()) {
    const HeldInput in = held_input_.front();
    // Removed before it is handled, because handling it may close the form and clear the queue.
    held_input_.pop_front();
    switch (in.kind) {
      case HeldInput::kKey: KeyPress(in.key, in.shift); break;
      case HeldInput::kPress: MousePress(in.x, in.y, in.right, in.double_click); break;
      case HeldInput::kRelease: MouseRelease(); break;
    }
  }
}

// --- capture ------------------------------------------------------------------------------

void FormToolkit::FormCaptureRepeat() {
  // A repeating handler calls this again at every tick. Returning early keeps the 50 ms interval
  // from being set back to the 500 ms delay, and keeps drag and repeat from being active together.
  if (dragging_ || repeating_ || window_ == nullptr) return;
  repeating_ = true;
  window_->SetTimer(kFormTimer, kRepeatDelayMs);
  window_->CaptureMouse(true);
}

void FormToolkit::FormStopRepeat() {
  if (!repeating_) return;
  repeating_ = false;
  if (window_ == nullptr) return;
  window_->CaptureMouse(false);
  window_->KillTimer(kFormTimer);
}

void FormToolkit::FormCaptureMouse() {
  if (dragging_ || repeating_ || window_ == nullptr) return;
  dragging_ = true;
  window_->CaptureMouse(true);
}

void FormToolkit::FormReleaseMouse() {
  if (!dragging_) return;
  dragging_ = false;
  if (window_ != nullptr) window_->CaptureMouse(false);
}

// --- choices ------------------------------------------------------------------------------

void FormToolkit::UpdateStyles(ChoiceBinding& b) {
  // Restyling needs both styles and draws nothing; the records show the change at their next
  // drawing.
  if (b.unselected_style == nullptr || b.selected_style == nullptr) return;
  for (size_t i = 0; i < b.items.size(); ++i)
    ApplyStyle(b.items[i], i == b.selected ? *b.selected_style : *b.unselected_style);
}

void FormToolkit::MoveChoice(ChoiceBinding& b, uint32_t to) {
  if (to >= b.items.size()) return;
  // A selection outside the list counts as none, so there is no old item to put back.
  if (b.selected < b.items.size()) {
    if (b.unselected_style != nullptr) ApplyStyle(b.items[b.selected], *b.unselected_style);
    DrawControl(b.items[b.selected]);
  }
  b.selected = to;
  if (b.selected_style != nullptr) ApplyStyle(b.items[to], *b.selected_style);
  DrawControl(b.items[to]);
}

// Returns whether the key was used. The list must not be empty, since the step is taken modulo its
// size; both callers check that first.
bool FormToolkit::SpaceKey(ChoiceBinding& b) {
  const auto n = static_cast<uint32_t>(b.items.size());
  const uint32_t at = b.selected < n ? b.selected : 0;
  if (key_ != vk::kSpace) return false;
  MoveChoice(b, shift_ ? (at + n - 1) % n : (at + 1) % n);
  return true;
}

uint32_t FormToolkit::ChoiceKey() {
  FormNavigationKey();
  ChoiceBinding& b = choice_;
  const auto n = static_cast<uint32_t>(b.items.size());
  if (n == 0) return b.selected;
  const uint32_t at = b.selected < n ? b.selected : 0;
  // Adding n before subtracting keeps the unsigned step from passing below zero: with 4 items,
  // going back from 0 gives (0 + 4 - 1) % 4 = 3.
  if (key_ == vk::kUp || key_ == vk::kLeft)
    MoveChoice(b, (at + n - 1) % n);
  else if (key_ == vk::kDown || key_ == vk::kRight)
    MoveChoice(b, (at + 1) % n);
  else
    SpaceKey(b);
  return b.selected;
}

// Space cycles through the items and wraps, while arrows follow the layout and stop at the edge.
// Down and Right search later items and Up and Left earlier ones, and the first match in table
// order wins, not the nearest by distance.
uint32_t FormToolkit::GridChoiceKey() {
  FormNavigationKey();
  ChoiceBinding& b = grid_;
  const auto n = static_cast<uint32_t>(b.items.size());
  if (n == 0 || SpaceKey(b)) return b.selected;
  if (b.selected >= n) return b.selected;
  if (key_ != vk::kUp && key_ != vk::kDown && key_ != vk::kLeft && key_ != vk::kRight) return b.selected;
  ControlRecord& e = b.items[b.selected];
  if (b.unselected_style != nullptr) ApplyStyle(e, *b.unselected_style);
  DrawControl(e);
  // Unsigned comparisons, as the items' rectangles are laid out in positive coordinates.
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  // Edges that only touch do not overlap: an item at x 10 with width 20 and one at x 30 are in
  // different columns.
  const auto overlaps_x = [&](const ControlRecord& c) { return u(e.x) < u(c.x) + u(c.width) && u(c.x) < u(e.x) + u(e.width); };
  const auto overlaps_y = [&](const ControlRecord& c) { return u(e.y) < u(c.y) + u(c.height) && u(c.y) < u(e.y) + u(e.height); };
  uint32_t to = b.selected;
  if (key_ == vk::kDown || key_ == vk::kRight) {
    // In a grid of three columns, Down from item 1 rejects item 2 for lying in the same row and
    // item 3 for its column, then takes item 4.
    for (uint32_t i = b.selected + 1; i < n; ++i) {
      const ControlRecord& c = b.items[i];
      const bool ok = key_ == vk::kDown ? u(e.y) < u(c.y) && overlaps_x(c) : u(e.x) < u(c.x) && overlaps_y(c);
      if (ok) {
        to = i;
        break;
      }
    }
  } else {
    for (uint32_t i = b.selected; i-- > 0;) {
      const ControlRecord& c = b.items[i];
      const bool ok = key_ == vk::kUp ? u(c.y) < u(e.y) && overlaps_x(c) : u(c.x) < u(e.x) && overlaps_y(c);
      if (ok) {
        to = i;
        break;
      }
    }
  }
  // Without a match this is the old selection, which gets its selected style back and is drawn
  // again.
  b.selected = to;
  if (b.selected_style != nullptr) ApplyStyle(b.items[to], *b.selected_style);
  DrawControl(b.items[to]);
  return b.selected;
}

uint32_t FormToolkit::MouseChoice(ChoiceBinding& b, int32_t x, int32_t y) {
  if (form_.content == nullptr || b.items.empty()) return b.selected;
  ControlRecord* hit = HitTestControls(x, y, b.items, *form_.content, b.items.size());
  if (hit == nullptr) return b.selected;
  // The pointer difference is an index because the hit test ran over this same list.
  const auto index = static_cast<uint32_t>(hit - b.items.data());
  if (index != b.selected) MoveChoice(b, index);
  return b.selected;
}

// --- number fields ------------------------------------------------------------------------

void FormToolkit::WriteNumberText(NumberFieldBinding& b, uint32_t value) {
  // The five-place form of the number texts; fields never hold more than five digits.
  const auto v = static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF));
  // The text already in the field decides the form: a first byte of 0x80 or more means two bytes
  // per digit.
  const bool wide = !b.text.empty() && b.text[0] >= 0x80;
  const std::string text = wide ? doc::FormatUnsignedWide(v) : doc::FormatUnsigned(v);
  const size_t places = std::clamp<uint32_t>(b.digits, 1, 5);
  const size_t width = wide ? 2 : 1;
  const size_t bytes = std::min(places * width, text.size());
  // The last places are copied, so 12345 in a field of 3 digits shows 345. The copy never runs
  // past the field's buffer.
  std::copy_n(text.end() - static_cast<std::ptrdiff_t>(bytes), std::min(bytes, b.text.size()), b.text.begin());
}

void FormToolkit::ShowNumber(NumberFieldBinding& b, uint32_t value) {
  WriteNumberText(b, value);
  if (b.field != nullptr) DrawControl(*b.field);
}

void FormToolkit::ClearTyping() {
  typed_value_ = typed_count_ = 0;
  typing_ = false;
}

void FormToolkit::UpdateNumberFieldText() {
  ClearTyping();
  WriteNumberText(number_, number_.value);
}

void FormToolkit::RedrawNumber(NumberFieldBinding& b) {
  // Only the number field has a typing state; the power-of-two field shares this function and must
  // leave it alone.
  if (&b == &number_) ClearTyping();
  ShowNumber(b, b.value);
}

void FormToolkit::NumberEntryReset() { ClearTyping(); }

// A typed number outside the limits is dropped: with limits 1 to 127 and a value of 64, typing 300
// leaves 64, and the redraw replaces the typed digits on screen.
uint32_t FormToolkit::NumberEntryCommit() {
  NumberFieldBinding& b = number_;
  if (!typing_) return b.value;
  // Copied first because clearing the typing state also zeroes the typed value.
  const uint32_t typed = typed_value_;
  ClearTyping();
  if (b.minimum <= typed && typed <= b.maximum) b.value = typed;
  RedrawNumber(b);
  return b.value;
}

// Digits collect in a pending number that is shown at once but reaches the value only on Return,
// Tab or an explicit commit. An arrow that changes the value discards them.
uint32_t FormToolkit::NumberFieldKey() {
  FormNavigationKey();
  NumberFieldBinding& b = number_;
  const uint32_t places = std::clamp<uint32_t>(b.digits, 1, 5);
  if (key_ == vk::kUp) {
    if (b.value < b.maximum) {
      ++b.value;
      RedrawNumber(b);
    }
  } else if (key_ == vk::kDown) {
    if (b.minimum < b.value) {
      --b.value;
      RedrawNumber(b);
    }
  } else if (key_ == vk::kReturn || key_ == vk::kTab) {
    NumberEntryCommit();
  } else if (key_ == vk::kBack) {
    // Starts the entry over at 0 with typing still on, so a commit right after this tests 0
    // against the limits.
    typed_value_ = typed_count_ = 0;
    ShowNumber(b, 0);
    typing_ = true;
  } else if ((key_ >= vk::kDigit0 && key_ <= vk::kDigit0 + 9) || (key_ >= vk::kNumpad0 && key_ <= vk::kNumpad0 + 9)) {
    // The numpad codes lie above those of the digit row, so one comparison tells the two ranges
    // apart.
    const uint32_t digit = key_ >= vk::kNumpad0 ? key_ - vk::kNumpad0 : key_ - vk::kDigit0;
    if (typed_count_ < places) {
      typed_value_ = typed_value_ * 10 + digit;
      ShowNumber(b, typed_value_);
      ++typed_count_;
      // In a field of 3 digits, typing 0, 0, 7 leaves a count of 1, so two more digits still fit.
      if (typed_value_ == 0) typed_count_ = 0;  // leading zeros do not count
    }
    typing_ = true;
  }
  return b.value;
}

uint32_t FormToolkit::NumberFieldMouse(uint8_t button) {
  NumberFieldBinding& b = number_;
  if (button == BUTTON_RIGHT && b.value < b.maximum) {
    ++b.value;
    RedrawNumber(b);
  } else if (button == BUTTON_LEFT && b.minimum < b.value) {
    --b.value;
    RedrawNumber(b);
  }
  // Called even when the value is at its limit; the repeat then runs on without effect until the
  // button is released.
  FormCaptureRepeat();
  return b.value;
}

uint32_t FormToolkit::Pow2FieldKey() {
  FormNavigationKey();
  NumberFieldBinding& b = pow2_;
  if (key_ == vk::kUp) {
    if (b.value < b.maximum) {
      // From 0x80000000 upward doubling would wrap in 32 bits, so the value stays as it is.
      b.value = b.value > 0x7FFFFFFF ? b.value : b.value * 2;
      RedrawNumber(b);
    }
  } else if (key_ == vk::kDown) {
    if (b.minimum < b.value) {
      b.value /= 2;
      RedrawNumber(b);
    }
  } else if (key_ == vk::kBack || (key_ >= vk::kDigit0 && key_ <= vk::kDigit0 + 9) ||
             (key_ >= vk::kNumpad0 && key_ <= vk::kNumpad0 + 9)) {
    // Each digit key is a complete entry, so only 1, 2, 4 and 8 can be accepted this way, and only
    // within the limits.
    const uint32_t proposed =
        key_ == vk::kBack ? 0 : (key_ >= vk::kNumpad0 ? key_ - vk::kNumpad0 : key_ - vk::kDigit0);
    ShowNumber(b, proposed);
    if (b.minimum <= proposed && proposed <= b.maximum && IsPowerOfTwo(proposed)) b.value = proposed;
    // Shows the value that holds now, which puts the old number back when the proposal was
    // refused.
    RedrawNumber(b);
  }
  return b.value;
}

// One step per press: unlike the number field, this starts no repeat.
uint32_t FormToolkit::Pow2FieldMouse(uint8_t button) {
  NumberFieldBinding& b = pow2_;
  if (button == BUTTON_RIGHT && b.value < b.maximum) {
    b.value = b.value > 0x7FFFFFFF ? b.value : b.value * 2;
    RedrawNumber(b);
  } else if (button == BUTTON_LEFT && b.minimum < b.value) {
    b.value /= 2;
    RedrawNumber(b);
  }
  return b.value;
}

}  // namespace melodar::forms
