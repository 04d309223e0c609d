/*
 * Turns commands, keys, clicks, dropped files and playback steps into changes of the view state
 * view_, then asks the window to update through optional hooks, each tested before it is called. A
 * change of view usually runs in one order: RecalcLayout sizes the document, ComputeCursorPosition
 * places the cursor in that layout, the scroll position is clamped to the new size, and Invalidate
 * requests a repaint. The cursor is a current part entry, that part's stream start and an event
 * position, which must belong together. Playback and the playlist form a loop: a stop leads to
 * PlaybackStopped, which opens and starts the next dropped file while the list is active.
 */
#include "app/view_controller.h"

#include <algorithm>

#include "app/click_locate.h"
#include "app/commands.h"
#include "app/editing_view.h"
#include "app/print_titles.h"
#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/measures.h"
#include "core/doc/score_stream.h"
#include "render/markers.h"
#include "render/pagination.h"
#include "render/view_geometry.h"

namespace melodar::app {
namespace {

// The order matters: SetZoom receives the command minus CMD_ZOOM_50 and ticks the item at that
// index.
constexpr int kZoomItems[] = {CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200, CMD_ZOOM_MAX, CMD_ZOOM_MAX + 1};
// End asks for this measure; in a shorter score the seek stops at the end of the stream, which is
// where the cursor should go.
constexpr int kLastMeasure = 1000;
// Justification factors in thousandths, picked by the command's distance from CMD_WIDTH_50, so
// they must stay in the order of the commands.
constexpr int32_t kWidths[] = {500, 1000, 2000};
constexpr int32_t kSpacings[] = {750, 1000, 1250};

}  // namespace

// The history observer captures this, so the controller has to stay at its address, and alive, for
// as long as the document can report undo changes.
ViewController::ViewController(doc::Document& doc, forms::SettingsStore& store, platform::OptionsRecord& options,
                               DocumentFiles& files, Player& player, Dialogs& dialogs, ViewHooks hooks)
    : doc_(doc),
      store_(store),
      settings_(store),
      options_(options),
      files_(files),
      player_(player),
      dialogs_(dialogs),
      hooks_(std::move(hooks)) {
  // Copies the saved layout mode and measures per system into the store, because layout takes its
  // settings from there and not from the options record.
  store_.LoadScreenLayoutFromOptions(options_.LayoutMode(), options_.MeasuresPerSystem());
  view_.page_view = 1;
  // Undo and Redo are greyed and enabled by the log.
  doc_.History().SetMenuObserver([this](int id, bool enabled) {
    if (hooks_.enable_item) hooks_.enable_item(id, enabled);
  });
}

void ViewController::Invalidate() {
  if (hooks_.invalidate) hooks_.invalidate();
}

// Clamps before telling the window, since a new layout or client size may have shrunk the range. A
// document 3000 wide in a client of 800 scrolls to 2200 at most, so an old position of 2500
// becomes 2200.
void ViewController::UpdateScrollBars() {
  view_.scroll_x = std::clamp(view_.scroll_x, 0, MaxScrollX());
  view_.scroll_y = std::clamp(view_.scroll_y, 0, MaxScrollY());
  if (hooks_.update_scroll_bars) hooks_.update_scroll_bars();
}

int32_t ViewController::MaxScrollX() const { return std::max(0, view_.document_width - view_.client_width); }
int32_t ViewController::MaxScrollY() const { return std::max(0, view_.document_height - view_.client_height); }

void ViewController::ApplyStoredZoom() {
  const uint32_t index = options_.ZoomIndex();
  // Leaves before anything is changed, so the zoom index keeps its initial 1. A valid index takes
  // effect at the next RecalcLayout, which is not called here.
  if (index > 3) return;
  zoom_index_ = static_cast<int>(index);
  for (int i = 0; i < 4; ++i) {
    if (hooks_.check_item) hooks_.check_item(kZoomItems[i], i == zoom_index_);
  }
}

// Only computes sizes and the preview scale. Clamping the scroll position, placing the cursor and
// repainting are left to the callers. Without a document the extents become 0, which makes both
// scroll ranges 0 as well.
void ViewController::RecalcLayout() {
  if (!Valid()) {
    view_.document_width = view_.document_height = 0;
    return;
  }
  render::LayoutInputs in{doc_, settings_, printer_, render::PageZoomForIndex(zoom_index_),
                          render::ScreenSizeForIndex(zoom_index_), nullptr};
  preview_scale_ = render::RecalcLayout(view_, in).preview_scale;
}

void ViewController::Resize(int32_t width, int32_t height) {
  view_.client_width = std::max(0, width);
  view_.client_height = std::max(0, height);
  // The layout comes first because it sets the document extents from which UpdateScrollBars
  // derives its limits.
  RecalcLayout();
  UpdateScrollBars();
}

void ViewController::ScrollTo(int32_t x, int32_t y) {
  view_.scroll_x = std::clamp(x, 0, MaxScrollX());
  view_.scroll_y = std::clamp(y, 0, MaxScrollY());
  if (hooks_.update_scroll_bars) hooks_.update_scroll_bars();
  Invalidate();
}

// Integer halves: a client 801 wide moves by 400. ScrollTo clamps the result, so a step past an
// edge stops at it.
void ViewController::ScrollHalf(int dx, int dy) {
  ScrollTo(view_.scroll_x + dx * (view_.client_width / 2), view_.scroll_y + dy * (view_.client_height / 2));
}

// Picks the part that becomes current after a load. Page view goes by the print layout's part
// flags, the plain view by the screen layout's, and parts with no content are passed over. If no
// part qualifies, part 1 is returned, so the caller gets an entry in every case.
doc::Pos ViewController::FindFirstShownPart() const {
  for (int part = 1; part <= static_cast<int>(doc::kPartCount); ++part) {
    const doc::Pos entry = doc::GetPartEntry(part);
    if (!doc::IsNonEmptyStaffEntry(doc_, entry)) continue;
    bool shown;
    if (view_.page_view) {
      shown = store_.PrintLayout().part_flags[static_cast<size_t>(part - 1)] != 0;
    } else {
      const auto screen = store_.ScreenLayout();
      // With screen visibility switched off the flags are ignored and every non-empty part counts
      // as shown.
      shown = !screen.visibility_on || screen.part_flags[static_cast<size_t>(part - 1)] != 0;
    }
    if (shown) return entry;
  }
  return doc::GetPartEntry(1);
}

// Changes the three fields together, because an event position means nothing in another part's
// stream. The cursor lands on the stream start, so callers that want another place set
// cursor_event afterwards, and those that want to keep the screen position must measure it
// beforehand.
void ViewController::SetCurrentPart(doc::Pos entry) {
  view_.current_part_entry = entry;
  view_.current_stream_start = doc::DirEntryStream(doc_, entry);
  view_.cursor_event = view_.current_stream_start;
}

void ViewController::AttachDocument() {
  view_.scroll_x = view_.scroll_y = 0;
  view_.header_entry = doc::kDirOffset;
  // A fixed starting entry, so the part and cursor are set even without a document; with one,
  // ResetViewForDocument replaces it by the first shown part.
  SetCurrentPart(doc::DirEntryAddress(1, 0, 1));
  ResetViewForDocument();
  RecalcLayout();
  // Told last, when the part, the cursor and the layout already belong to the new document.
  if (editing_) editing_->DocumentOpened();
}

void ViewController::ResetViewForDocument() {
  // Has to run before FindFirstShownPart, which reads the part flags from the store.
  if (Valid()) store_.ApplyDocumentOpen(doc_);
  view_.current_page = 1;
  view_.scroll_x = view_.scroll_y = 0;
  if (Valid()) SetCurrentPart(FindFirstShownPart());
  if (Valid() && hooks_.send_document_setup) hooks_.send_document_setup();
  // Mutes of the last document do not carry over.
  for (int channel = 0; channel < 16; ++channel) player_.SetChannelEnabled(channel, 1);
  // The undo log starts afresh, so Undo cannot apply steps of the previous document to this one.
  doc::ResetUndo(doc_);
}

void ViewController::FinishDocumentLoad() {
  files_.UpdateTitleText();
  if (hooks_.set_title) hooks_.set_title(files_.TitleText());
  AttachDocument();
  UpdateScrollBars();
  // Follows the attach, so a modified mark set while attaching does not make a freshly loaded file
  // ask to be saved.
  doc_.ClearModified();
  Invalidate();
  PositionChanged();
}

void ViewController::PositionChanged() {
  if (hooks_.position_changed) hooks_.position_changed();
}

// Each axis is tested separately against a half-open range: with scroll_x 0 and a client width of
// 800, a cursor at 799 is visible, while one at 800 sets scroll_x to 800. The new position is not
// clamped here; FollowTo leaves that to UpdateScrollBars. A page change counts as a move too.
bool ViewController::MoveCursorAndFollow(doc::Pos event) {
  if (!Valid()) return false;
  const int32_t page = view_.current_page;
  view_.cursor_event = event;
  ComputeCursorPosition();
  bool moved = view_.current_page != page;
  if (view_.cursor_view_x < view_.scroll_x || view_.cursor_view_x >= view_.scroll_x + view_.client_width) {
    view_.scroll_x = view_.cursor_view_x;
    moved = true;
  }
  if (view_.cursor_view_y < view_.scroll_y || view_.cursor_view_y >= view_.scroll_y + view_.client_height) {
    // Backs up by the current part's staff offset, so the view is aligned by the system and not by
    // the one staff the cursor is on.
    view_.scroll_y = view_.cursor_view_y - render::StaffYOffset(doc_, view_, view_.current_part_entry);
    moved = true;
  }
  return moved;
}

void ViewController::FollowTo(doc::Pos event) {
  if (!Valid()) return;
  if (MoveCursorAndFollow(event)) UpdateScrollBars();
  // Runs even when the view did not scroll, because the bar has to follow each event; it also
  // requests the repaint.
  ShowPlaybackBar();
  PositionChanged();
}

// Fills two sets of coordinates: cursor_x and cursor_y under the stored justification, and
// cursor_view_x and cursor_view_y where the cursor appears on screen. It also makes the cursor's
// page the current one. Run it after any change of layout, part or event, before the coordinates
// are used.
void ViewController::ComputeCursorPosition() {
  if (!Valid()) return;
  const auto xy = render::EventToScreenXY(doc_, view_, view_.current_part_entry, view_.cursor_event);
  view_.cursor_x = xy.x;
  view_.cursor_y = xy.y;
  view_.cursor_view_x = xy.x;
  view_.cursor_view_y = xy.y;
  view_.cursor_system = xy.system;
  // The view position as drawn: with the justification of the cursor's system.
  const int32_t factor = render::SystemJustifyFactor(doc_, view_, view_.current_part_entry, xy.system);
  // A factor of 0 or one equal to the current setting needs no second lookup.
  if (factor > 0 && factor != view_.system_justification) {
    // EventToScreenXY reads the justification from view_, so the system's factor is put in for one
    // call and the user's width setting is restored straight after. Only x is taken from that
    // call.
    const int32_t saved_measure = view_.measure_justification, saved_system = view_.system_justification;
    view_.measure_justification = view_.system_justification = factor;
    view_.cursor_view_x = render::EventToScreenXY(doc_, view_, view_.current_part_entry, view_.cursor_event).x;
    view_.measure_justification = saved_measure;
    view_.system_justification = saved_system;
  }
  if (xy.page != view_.current_page) render::SelectPage(doc_, view_, xy.page);
}

// Centres the cursor on an axis only if it lies outside the client on that axis. With scroll_x 0,
// a client width of 800 and the cursor at 1000, x becomes 600. It ends in ScrollTo in either case,
// so it also clamps, updates the bars and repaints.
void ViewController::RevealCursor() {
  ComputeCursorPosition();
  int32_t x = view_.scroll_x, y = view_.scroll_y;
  if (view_.cursor_view_x < x || view_.cursor_view_x >= x + view_.client_width)
    x = view_.cursor_view_x - view_.client_width / 2;
  if (view_.cursor_view_y < y || view_.cursor_view_y >= y + view_.client_height)
    y = view_.cursor_view_y - view_.client_height / 2;
  ScrollTo(x, y);
}

// Holds the cursor at the same spot in the window across a new layout. The old distances must be
// read before ComputeCursorPosition overwrites the coordinates: a cursor at 500 with scroll 300
// sits 200 pixels in, and if it moves to 1000 the scroll becomes 800. RevealCursor then handles
// the upper limit.
void ViewController::KeepCursorOnScreen() {
  const int32_t old_dx = view_.cursor_view_x - view_.scroll_x;
  const int32_t old_dy = view_.cursor_view_y - view_.scroll_y;
  ComputeCursorPosition();
  view_.scroll_x = std::max(0, view_.cursor_view_x - old_dx);
  view_.scroll_y = std::max(0, view_.cursor_view_y - old_dy);
  RevealCursor();
}

// Makes a group of menu items act as a choice of one: the given item is ticked and the others are
// cleared.
void ViewController::CheckOneOf(std::initializer_list<int> items, int checked) {
  if (!hooks_.check_item) return;
  for (int id : items) hooks_.check_item(id, id == checked);
}

void ViewController::SetWidth(int command) {
  const int32_t w = kWidths[command - CMD_WIDTH_50];
  view_.measure_justification = view_.system_justification = w;
  CheckOneOf({CMD_WIDTH_50, CMD_WIDTH_100, CMD_WIDTH_200}, command);
  // The cursor goes to the start of its measure, which stays put whatever the width.
  if (Valid()) GoToMeasure(MeasureAtCursor());
  RecalcLayout();
  ComputeCursorPosition();
  UpdateScrollBars();
  Invalidate();
}

void ViewController::SetSpacing(int command) {
  const int32_t v = kSpacings[command - CMD_SPACING_750];
  // Scales the position by new over old spacing, so it needs the old vertical_spacing_, which is
  // replaced only on the next line. Going from 1000 to 1250 turns 600 into 750. The product is
  // formed in 64 bits, so it cannot overflow.
  view_.scroll_y = static_cast<int32_t>(int64_t{view_.scroll_y} * v / vertical_spacing_);
  vertical_spacing_ = v;
  CheckOneOf({CMD_SPACING_750, CMD_SPACING_1000, CMD_SPACING_1250}, command);
  RecalcLayout();
  UpdateScrollBars();
  Invalidate();
}

void ViewController::SetDisplayFlag(int command) {
  display_flag_ = command == CMD_DISPLAY_FLAG_ON ? 1 : 0;
  CheckOneOf({CMD_DISPLAY_FLAG_OFF, CMD_DISPLAY_FLAG_ON}, command);
  Invalidate();
}

void ViewController::SetCursorAndReveal(int32_t system, int32_t x) {
  view_.cursor_event = render::FindEventAtSystemPos(doc_, view_, view_.current_part_entry, system, x).event;
  RevealCursor();
}

void ViewController::ToggleCompactScreen() {
  view_.compact_screen = view_.compact_screen ? 0 : 1;
  if (view_.compact_screen) {
    if (hooks_.check_item) hooks_.check_item(CMD_TOGGLE_1082, true);
    return;
  }
  if (Valid()) {
    // The overlay staff that may be current goes; the row's first staff takes its place.
    const auto at = render::LocateEvent(doc_, view_, view_.current_part_entry, view_.cursor_event);
    // SetCurrentPart sends the cursor to the stream start, which is why the system and x were
    // taken beforehand; SetCursorAndReveal uses them to find the matching event in the new staff.
    // Entries in group 0 are left as they are.
    if (const auto pos = doc::DirEntryPosition(view_.current_part_entry); pos && pos->group >= 1)
      SetCurrentPart(doc::DirEntryAddress(pos->group, pos->row, 0));
    RecalcLayout();
    SetCursorAndReveal(at.system, at.x);
    PositionChanged();
  }
  if (hooks_.check_item) hooks_.check_item(CMD_TOGGLE_1082, false);
}

void ViewController::ToggleLayoutMode() {
  auto& screen = store_.GetScreenViewSettings();
  // The reference writes into the store itself. A value of 0 becomes 1 and any other value becomes
  // 0.
  screen[forms::screen::kLayoutMode] = screen[forms::screen::kLayoutMode] == 0 ? 1 : 0;
  RecalcLayout();
  if (Valid()) render::RecomputeDocumentExtent(doc_, view_);
  if (Valid()) KeepCursorOnScreen();
  else Invalidate();
}

void ViewController::TogglePageView() {
  view_.page_view = view_.page_view ? 0 : 1;
  RecalcLayout();
  if (!Valid()) {
    Invalidate();
    return;
  }
  // The two views choose their parts by different flags, so the part that was current may not be
  // shown after the switch.
  EnsureVisibleCurrentPart();
  render::RecomputeDocumentExtent(doc_, view_);
  KeepCursorOnScreen();
}

void ViewController::SetZoom(int index) {
  zoom_index_ = index;
  // Saved in the options record, where ApplyStoredZoom reads it back.
  options_.SetZoomIndex(static_cast<uint32_t>(index));
  for (int i = 0; i < 5; ++i) {
    if (hooks_.check_item) hooks_.check_item(kZoomItems[i], i == index);
  }
  RecalcLayout();
  KeepCursorOnScreen();
  PositionChanged();
}

// Moves only the event position and returns the measure actually reached, which is below n when
// the stream is shorter. Values under 1 are taken as 1. Computing coordinates and scrolling is up
// to the caller.
int ViewController::GoToMeasure(int n) {
  if (!Valid()) return 1;
  const doc::StreamView s = doc::EntryStream(doc_, view_.current_part_entry);
  // A stream shorter than n measures leaves the cursor at its end.
  const doc::MeasureSeek seek = doc::SkipToMeasure(s, s.begin(), std::max(1, n));
  view_.cursor_event = seek.pos;
  return seek.measure;
}

int ViewController::MeasureAtCursor() const {
  if (!Valid()) return 1;
  return doc::GetMeasureNumberAt(doc::EntryStream(doc_, view_.current_part_entry), view_.cursor_event);
}

void ViewController::CursorToNextColumn() {
  if (!Valid()) return;
  const auto walk = doc::NextColumn(doc::EntryStream(doc_, view_.current_part_entry), view_.cursor_event);
  view_.cursor_event = walk.pos;
  RevealCursor();
}

void ViewController::CursorToPreviousColumn() {
  if (!Valid()) return;
  const auto walk = doc::PrevColumn(doc::EntryStream(doc_, view_.current_part_entry), view_.current_stream_start,
                                    view_.cursor_event);
  view_.cursor_event = walk.pos;
  RevealCursor();
}

namespace {

// Decides where the part keys may stop. Overlay staves count only on the compact screen outside
// page layout, and part numbers outside 1 to 16 are not subject to the visibility flags.
bool NavigableStaff(const doc::Document& doc, const render::ViewState& view, doc::Pos entry) {
  const uint16_t type = doc::EntryType(doc, entry);
  if (!doc::IsStaffType(type)) return false;
  if (doc::IsOverlayType(type) && !(view.compact_screen && !view.PageLayout())) return false;
  const int part = doc::EntryToPartNumber(entry);
  if (view.part_visibility_on && part >= 1 && part <= 16 && !view.part_visible[static_cast<size_t>(part - 1)])
    return false;
  return true;
}

}  // namespace

void ViewController::CursorToNextPart() {
  if (!Valid()) return;
  // Taken before SetCurrentPart resets the cursor, so the new staff can be entered at the same x.
  const auto at = render::LocateEvent(doc_, view_, view_.current_part_entry, view_.cursor_event);
  int32_t system = at.system;
  doc::Pos e = view_.current_part_entry + doc::kDirEntrySize;
  // One pass to the end entry, then (once) from the start on the next system.
  for (int pass = 0; pass < 2; ++pass) {
    for (; e < doc::kEndEntry; e += doc::kDirEntrySize) {
      if (doc::DirEntryGroup(e) >= 1 && NavigableStaff(doc_, view_, e)) {
        SetCurrentPart(e);
        view_.cursor_event = render::FindEventAtSystemPos(doc_, view_, e, system, at.x).event;
        RevealCursor();
        return;
      }
    }
    // On the last system the cursor stays where it is. Otherwise the search restarts at the first
    // staff one system down: from the last staff of system 2 it goes to the first navigable staff
    // of system 3.
    if (system + 1 >= view_.system_count) return;
    ++system;
    e = doc::DirEntryAddress(1, 0, 0);
  }
}

void ViewController::CursorToPreviousPart() {
  if (!Valid()) return;
  const auto at = render::LocateEvent(doc_, view_, view_.current_part_entry, view_.cursor_event);
  int32_t system = at.system;
  const doc::Pos first = doc::DirEntryAddress(1, 0, 0);
  // A signed 64-bit value, so stepping below the first entry gives a smaller number that ends the
  // loop and does not wrap around.
  int64_t e = int64_t{view_.current_part_entry} - doc::kDirEntrySize;
  for (int pass = 0; pass < 2; ++pass) {
    for (; e >= first; e -= doc::kDirEntrySize) {
      const auto entry = static_cast<doc::Pos>(e);
      if (NavigableStaff(doc_, view_, entry)) {
        SetCurrentPart(entry);
        view_.cursor_event = render::FindEventAtSystemPos(doc_, view_, entry, system, at.x).event;
        RevealCursor();
        return;
      }
    }
    if (system == 0) return;
    --system;
    // Starts at the last entry before the end entry, so moving up from the top staff arrives at
    // the bottom staff of the system above.
    e = doc::kEndEntry - doc::kDirEntrySize;
  }
}

// The editing tools get a key first, except Esc, which has to stop playback in every mode. What
// they decline moves the cursor or the view, the tool windows are told, and a first press of Home
// then starts playback.
void ViewController::KeyDown(Key key, bool shift, bool ctrl, bool repeat) {
  if (editing_ && key != Key::Esc && EditingKey(key, shift, ctrl)) return;
  // Arrows move the cursor when the cursor is the input item; Ctrl gives them that role for any
  // other item.
  const bool cursor_keys = options_.InputItemCode() == platform::kInputItemCursor || ctrl;
  switch (key) {
    case Key::Esc:
      // Cleared first, because StopPlayback ends in PlaybackStopped, which would otherwise open
      // and play the next dropped file.
      playlist_active_ = false;
      StopPlayback();
      return;
    default:
      break;
  }
  KeyMove(key, shift, cursor_keys, repeat);
  if (key != Key::Home || !repeat) PositionChanged();
  if (key == Key::Home && !repeat) StartPlayback();
}

bool ViewController::EditingKey(Key key, bool shift, bool ctrl) {
  const bool arrow = key == Key::Up || key == Key::Down || key == Key::Left || key == Key::Right;
  if (editing_->lyrics_mode()) {
    if (arrow && ctrl) {
      ScrollHalf(key == Key::Left ? -1 : key == Key::Right ? 1 : 0, key == Key::Up ? -1 : key == Key::Down ? 1 : 0);
    } else if (key == Key::Left) {
      editing_->LyricsCaretLeft();
    } else if (key == Key::Right) {
      editing_->LyricsCaretRight();
    }
    // Lyrics mode takes every key that gets here, even those it does nothing with, so Home or End
    // cannot move the staff cursor behind the caret.
    return true;
  }
  // The arrows type into the free text unless the input item is the cursor.
  if (!arrow || ctrl || options_.InputItemCode() == platform::kInputItemCursor) return false;
  (void)shift;
  switch (key) {
    case Key::Up: editing_->TextObjectCaretUp(); break;
    case Key::Down: editing_->TextObjectCaretDown(); break;
    case Key::Left: editing_->TextObjectCaretLeft(); break;
    default: editing_->TextObjectCaretRight(); break;
  }
  return true;
}

void ViewController::KeyMove(Key key, bool shift, bool cursor_keys, bool repeat) {
  switch (key) {
    case Key::Esc:
      return;
    case Key::Up:
      if (!cursor_keys) return;
      if (shift) ScrollHalf(0, -1);
      else CursorToPreviousPart();
      return;
    case Key::Down:
      if (!cursor_keys) return;
      if (shift) ScrollHalf(0, 1);
      else CursorToNextPart();
      return;
    case Key::Left:
      if (!cursor_keys) return;
      if (shift) ScrollHalf(-1, 0);
      else CursorToPreviousColumn();
      return;
    case Key::Right:
      if (!cursor_keys) return;
      if (shift) ScrollHalf(1, 0);
      else CursorToNextColumn();
      return;
    case Key::Home:
      if (repeat) return;
      // Everything playback needs is prepared here: the cursor at measure 1, the channel set-up
      // and an empty play request. KeyDown starts the player only after this returns.
      GoToMeasure(1);
      if (hooks_.send_channel_setup) hooks_.send_channel_setup();
      RevealCursor();
      // Home plays from the beginning.
      player_.SetPlayRequest({});
      return;
    case Key::End:
      if (repeat) return;
      GoToMeasure(kLastMeasure);
      RevealCursor();
      return;
    case Key::PageUp:
      // PageUp goes forward and PageDown goes back: from measure 5 they lead to 6 and 4.
      GoToMeasure(MeasureAtCursor() + 1);
      RevealCursor();
      return;
    case Key::PageDown:
      // In measure 1 this stays at 1, and the cursor still returns to the start of the measure.
      GoToMeasure(std::max(1, MeasureAtCursor() - 1));
      RevealCursor();
      return;
  }
}

void ViewController::Click(int32_t x, int32_t y, bool left) {
  if (!Valid()) return;
  const bool lyrics = editing_ && editing_->lyrics_mode();
  if (lyrics && !left) return;
  // Tried before anything else, so pages can be turned in lyrics mode too. A click that turns the
  // page does not move the cursor.
  if (left && view_.page_view && render::HandlePageTurnClick(doc_, view_, corner_, x, y)) {
    Invalidate();
    return;
  }
  if (lyrics) {
    editing_->LyricsClick(x, y);
    Invalidate();
    return;
  }
  ClickToLocate(x, y);
  if (editing_) editing_->ClickLocated();
}

void ViewController::MouseDown(int32_t x, int32_t y, bool left) {
  if (editing_) editing_->ButtonDown(x, y, left ? kButtonLeft : kButtonRight);
  Click(x, y, left);
}

void ViewController::MouseMove(int32_t x, int32_t y) {
  if (editing_) editing_->MouseMove(x, y);
}

void ViewController::MouseUp() {
  if (editing_) editing_->ButtonUp();
}

void ViewController::ClickToLocate(int32_t x, int32_t y) {
  if (!Valid()) return;
  // Comes before the staff lookup, so a click that hits no staff begins a step as well.
  doc::BeginUndoStep(doc_);
  const auto hit = FindClickedStaff(doc_, view_, y);
  if (!hit) {
    Invalidate();
    PositionChanged();
    return;
  }
  if (hit->entry != view_.current_part_entry) SetCurrentPart(hit->entry);
  const int32_t saved_measure = view_.measure_justification, saved_system = view_.system_justification;
  const int32_t factor = render::SystemJustifyFactor(doc_, view_, hit->entry, hit->system);
  // The system is drawn with its own factor, so the clicked x must be looked up with the same one,
  // or it would match a different column. The user's setting comes back right after the lookup.
  if (factor > 0) view_.measure_justification = view_.system_justification = factor;
  const doc::Pos event = FindEventAtX(doc_, view_, hit->entry, x, hit->system);
  view_.measure_justification = saved_measure;
  view_.system_justification = saved_system;
  // The event is converted to a system position and back under the restored setting, so a click
  // settles on the event that the same lookup yields for the other cursor moves.
  const auto at = render::LocateEvent(doc_, view_, hit->entry, event);
  view_.cursor_event = render::FindEventAtSystemPos(doc_, view_, hit->entry, at.system, at.x).event;
  view_.current_stream_start = doc::DirEntryStream(doc_, hit->entry);
  ComputeCursorPosition();
  Invalidate();
  PositionChanged();
}

namespace {

// Whether `event` is the code byte of an event of the entry's stream.
bool IsEventOf(const doc::Document& doc, doc::Pos entry, doc::Pos event) {
  const doc::StreamView s = doc::EntryStream(doc, entry);
  // Walks event by event from the start, since a position alone does not show whether it falls
  // inside an event. With events at 10, 13 and 17, position 13 is found, while 15 is rejected once
  // the walk reaches 17.
  for (doc::Pos p = s.begin();; p = doc::SkipEvent(s, p)) {
    // Tested before the end conditions, so the end mark itself is a valid cursor place.
    if (p == event) return true;
    if (p > event || !s.Contains(p) || s.At(p) == doc::EV_END) return false;
  }
}

}  // namespace

void ViewController::UndoStep(bool redo) {
  if (!Valid()) return;
  // Measured before the log changes the document, because afterwards the old event position may no
  // longer fit the stream.
  const auto at = render::LocateEvent(doc_, view_, view_.current_part_entry, view_.cursor_event);
  const auto back = redo ? doc::Redo(doc_) : doc::Undo(doc_);
  if (!back) return;
  // The position lookups below work from the layout, so it has to match the changed document
  // first.
  RecalcLayout();
  // A change in a lyric line is handed to the editing tools, which receive the log's place and the
  // old screen position; the staff cursor code below is skipped.
  if (editing_ && doc::IsLyricLineEntry(doc_, back->part_entry)) {
    editing_->ReturnToLyricsEditing(*back, at);
    UpdateScrollBars();
    return;
  }
  const doc::Pos entry = back->part_entry;
  // The log's place is used only when it still names an event of a staff; a lyric line (no
  // lyrics editing here) or a stale place keeps the cursor at its place on screen.
  if (doc::IsStaffType(doc::EntryType(doc_, entry)) && doc::DirEntryGroup(entry) >= 1 &&
      IsEventOf(doc_, entry, back->cursor)) {
    SetCurrentPart(entry);
    view_.cursor_event = back->cursor;
  } else {
    // The step may have moved the stream, so its start is read again from the directory.
    view_.current_stream_start = doc::DirEntryStream(doc_, view_.current_part_entry);
    view_.cursor_event =
        render::FindEventAtSystemPos(doc_, view_, view_.current_part_entry, at.system, at.x).event;
  }
  UpdateScrollBars();
  RevealCursor();
  PositionChanged();
}

void ViewController::ShowPrintTitlesDialog() {
  if (!Valid()) return;
  PrintTitlesForm form = LoadPrintTitles(doc_);
  // The dialog works on a local form, so a refusal leaves the document as it was.
  if (!dialogs_.EditPrintTitles(form)) return;
  StorePrintTitles(doc_, {view_.current_part_entry, view_.cursor_event}, form);
  Invalidate();
}

void ViewController::ShowPlaybackBar() {
  // The bar is placed from the cursor coordinates in view_, so they must be current before Place
  // reads them.
  ComputeCursorPosition();
  playback_bar_.Place(doc_, view_);
  playback_bar_shown_ = true;
  Invalidate();
}

void ViewController::ErasePlaybackBar() {
  if (!playback_bar_shown_) return;
  playback_bar_shown_ = false;
  Invalidate();
}

void ViewController::SetFileCommandsEnabled(bool enabled) {
  for (int id : kFileCommandsGreyedWhilePlaying) {
    if (hooks_.enable_item) hooks_.enable_item(id, enabled);
  }
  if (hooks_.accept_drops) hooks_.accept_drops(enabled);
}

void ViewController::StartPlayback() {
  if (player_.IsPlaying() || !Valid()) return;
  // Greyed before the player starts, and given back if it fails, so the menu and file drops match
  // the player's state either way.
  SetFileCommandsEnabled(false);
  if (!player_.Start()) {
    SetFileCommandsEnabled(true);
    return;
  }
  if (hooks_.playback_started) hooks_.playback_started();
}

void ViewController::StopPlayback() {
  // Without this test a stop while idle would still reach PlaybackStopped and advance the
  // playlist.
  if (!player_.IsPlaying()) return;
  player_.Stop();
  if (hooks_.playback_stopped) hooks_.playback_stopped();
  PlaybackStopped();
}

void ViewController::PlaybackStopped() {
  // Enabled before the next file starts, which greys them again.
  SetFileCommandsEnabled(true);
  OpenNextDroppedFile();
}

bool ViewController::OpenNextDroppedFile() {
  while (playlist_active_ && playlist_next_ < playlist_.size()) {
    // A copy, so the name remains valid even if the list is replaced while the file opens. The
    // index moves on before the attempt, so a file that fails to open is skipped and the loop
    // tries the next.
    const std::string name = playlist_[playlist_next_++];
    if (files_.OpenFile(name)) {
      FinishDocumentLoad();
      StartPlayback();
      return true;
    }
    Invalidate();
  }
  playlist_active_ = false;
  return false;
}

void ViewController::DropFiles(const std::vector<std::string>& names) {
  if (player_.IsPlaying()) return;  // drops are refused while a score plays
  if (!files_.ConfirmSaveChanges() || names.empty()) return;
  // Names past the limit are dropped: of 25 files the first 20 are kept.
  playlist_.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), kDropPlaylistSize)));
  playlist_next_ = 0;
  // A single file is opened without being played. With three, the first starts below and
  // PlaybackStopped brings on the second and then the third.
  playlist_active_ = playlist_.size() > 1;
  const std::string first = playlist_[playlist_next_++];
  if (files_.OpenFile(first)) {
    FinishDocumentLoad();
    if (playlist_active_) StartPlayback();
  } else {
    Invalidate();
  }
}

void ViewController::OpenHandedOverFile(const std::string& path) {
  // The question about unsaved changes can keep this call waiting, and a second hand-over arriving
  // meanwhile is ignored.
  if (opening_handed_over_) return;
  opening_handed_over_ = true;
  // Must precede StopPlayback, or the stop would go on to the next dropped file and not to the one
  // handed over.
  playlist_active_ = false;
  StopPlayback();
  if (files_.ConfirmSaveChanges() && files_.OpenFile(path)) {
    FinishDocumentLoad();
    StartPlayback();
  } else {
    Invalidate();
  }
  opening_handed_over_ = false;
}

void ViewController::Exit() {
  if (doc_.IsModified()) {
    switch (dialogs_.AskYesNoCancel(kUnsavedText, kExitCaption)) {
      case Answer::Cancel:
        return;
      case Answer::No:
        break;
      case Answer::Yes:
        // Giving up the name, or a failed write on the next line, cancels the exit, so the changes
        // stay in memory.
        if (files_.CurrentFileName().empty() && !files_.AskSaveFileName()) return;
        if (!files_.WriteDocumentFile()) return;
        break;
    }
  }
  // Calls the player directly, since StopPlayback would continue an active playlist while the
  // program is closing.
  player_.Stop();
  if (hooks_.exit_program) hooks_.exit_program();
}

// True means the command was recognised, even if it did nothing, such as Open during playback.
// Commands for a tool window return false when its hook is not set.
bool ViewController::Dispatch(int command) {
  switch (command) {
    case CMD_OPEN:
      if (player_.IsPlaying()) return true;
      if (files_.OpenCommand()) FinishDocumentLoad();
      else Invalidate();
      return true;
    case CMD_IMPORT:
      if (player_.IsPlaying()) return true;
      if (files_.ImportCommand()) FinishDocumentLoad();
      else Invalidate();
      return true;
    case CMD_SAVE:
      if (player_.IsPlaying()) return true;
      files_.SaveCommand();
      // Refreshed after saving, because the document may have received a new file name.
      if (hooks_.set_title) hooks_.set_title(files_.TitleText());
      Invalidate();
      return true;
    case CMD_EXIT:
      Exit();
      return true;
    case CMD_ZOOM_50:
    case CMD_ZOOM_100:
    case CMD_ZOOM_200:
    case CMD_ZOOM_MAX:
      SetZoom(command - CMD_ZOOM_50);
      return true;
    case CMD_PAGE_SETUP:
      if (hooks_.page_setup) hooks_.page_setup();
      // The layout takes the printer's properties as input, so it is computed again after the
      // set-up dialog.
      RecalcLayout();
      UpdateScrollBars();
      Invalidate();
      return true;
    case CMD_PRINT:
      if (Valid() && hooks_.open_print_window) hooks_.open_print_window();
      return true;
    case CMD_MIDI_SETTINGS:
      if (hooks_.midi_settings) hooks_.midi_settings();
      return true;
    case CMD_PRINT_TITLES:
      ShowPrintTitlesDialog();
      return true;
    case CMD_TOGGLE_LYRICS_MODE:
      if (Valid() && editing_) editing_->ToggleLyricsMode();
      Invalidate();
      return true;
    case CMD_UNDO:
    case CMD_REDO:
      UndoStep(command == CMD_REDO);
      return true;
    case CMD_HELP_CONTENTS:
      if (hooks_.help) hooks_.help();
      return true;
    case CMD_VERSION_INFO:
      dialogs_.ShowInfo(kVersionText, kVersionCaption);
      return true;
    case CMD_TOGGLE_PAGE_VIEW:
      TogglePageView();
      return true;
    case CMD_TOGGLE_LAYOUT_MODE:
      ToggleLayoutMode();
      return true;
    case CMD_TOGGLE_1082:
      ToggleCompactScreen();
      return true;
    case CMD_WIDTH_50:
    case CMD_WIDTH_100:
    case CMD_WIDTH_200:
      SetWidth(command);
      return true;
    case CMD_SPACING_750:
    case CMD_SPACING_1000:
    case CMD_SPACING_1250:
      SetSpacing(command);
      return true;
    case CMD_DISPLAY_FLAG_OFF:
    case CMD_DISPLAY_FLAG_ON:
      SetDisplayFlag(command);
      return true;

    case CMD_PERFORMANCE_PALETTE:
      if (!hooks_.toggle_palette) return false;
      hooks_.toggle_palette();
      return true;
    case CMD_PERFORMANCE_SCREEN:
      if (!hooks_.toggle_screen) return false;
      hooks_.toggle_screen();
      return true;
    case CMD_TONE_WINDOW:
      if (!hooks_.open_tone_window) return false;
      hooks_.open_tone_window();
      return true;
    case 1062: case 1063: case 1064: case 1065: case 1066: case 1067: case CMD_SOUND_MODULE: case 1069: {
      // The settings page index each command stores; the window has the one page.
      static constexpr int kPage[] = {-1, 0, 0, 1, 2, -1, 3, -1};
      if (!hooks_.open_settings_window) return false;
      // The table is indexed from 1062, so command 1065 reads element 3 and opens page 1.
      hooks_.open_settings_window(kPage[command - 1062]);
      return true;
    }
    case CMD_RECORDING:
      if (!hooks_.open_recording_window) return false;
      hooks_.open_recording_window();
      return true;
    default:
      if (command >= CMD_COMMAND_VALUE_FIRST && command <= CMD_COMMAND_VALUE_LAST) {
        // Stored as the offset from the first command of the range, so the first one stores 0.
        doc::StoreU32(store_.CommandValueSetting(), 0, static_cast<uint32_t>(command - CMD_COMMAND_VALUE_FIRST));
        return true;
      }
      return false;
  }
}

void ViewController::EnsureVisibleCurrentPart() {
  const int part = doc::EntryToPartNumber(view_.current_part_entry);
  // A part number outside the valid range also goes on to the search for a visible part.
  if (part >= 1 && part <= static_cast<int>(doc::kPartCount) && view_.part_visible[static_cast<size_t>(part - 1)] == 1)
    return;
  // Remains the choice when no part is visible, so there is still a current part.
  int first = 1;
  for (int p = 1; p <= static_cast<int>(doc::kPartCount); ++p)
    if (view_.part_visible[static_cast<size_t>(p - 1)] == 1) {
      first = p;
      break;
    }
  SetCurrentPart(doc::GetPartEntry(first));
  view_.cursor_x = 0;
  render::RecomputeDocumentExtent(doc_, view_);
}

void ViewController::ShowPrintPreview(uint32_t first_page) {
  if (!Valid()) return;
  view_.page_view = 1;
  RecalcLayout();
  // SelectPage takes a signed number, so larger values are capped: 3000000000 becomes 2147483647
  // and does not turn negative.
  render::SelectPage(doc_, view_, static_cast<int32_t>(std::min<uint32_t>(first_page, INT32_MAX)));
  EnsureVisibleCurrentPart();
  UpdateScrollBars();
  Invalidate();
}

render::PrintResult ViewController::Print(render::PrintTarget& target, const render::TextDecoder& decode) {
  if (!Valid()) return {};
  // Uses the preview scale of the last RecalcLayout, the same one Paint uses.
  render::PaintInputs in{doc_, settings_, printer_, preview_scale_, decode};
  return render::PrintPages(in, view_, target);
}

void ViewController::Paint(platform::Canvas& canvas, render::GlyphMetricTable& glyphs,
                           const render::TextDecoder& decode) {
  if (!Valid()) return;
  render::PaintInputs in{doc_, settings_, printer_, preview_scale_, decode};
  // The page painter is given the same corner_ that Click passes to the page-turn test, so both
  // work on one corner.
  if (view_.page_view) render::PaintPageView(in, view_, canvas, glyphs, corner_);
  else render::PaintPlainView(in, view_, canvas, glyphs);
  // Every paint starts from a clean picture, so the marker is drawn again: the playback bar
  // while the follow shows it, otherwise the cursor, which gives way to the lyric caret in
  // lyrics mode.
  if (playback_bar_shown_) playback_bar_.Draw(canvas);
  else if (store_.GetLyricsModeSetting()[0] != 1) render::DrawStaffCursor(doc_, view_, canvas);
  // Painted last, so the overlays lie on top of the score and the marker.
  if (editing_) editing_->PaintOverlays(canvas, playback_bar_shown_);
}

}  // namespace melodar::app
