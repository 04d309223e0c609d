/*
 * Turns mouse and key input on the score view into note entry, drags, lyric editing and
 * text-object editing, and draws the markers and carets on top of the picture. A press is only
 * recorded; ClickLocated enters the note at the view's cursor, which may start a drag that
 * MouseMove carries on and ButtonUp ends. Lyrics mode replaces the note tools: its caret is an
 * offset into one lyric line, and entering, leaving and syncing translate between that offset and
 * the note cursor. After a successful edit the extent is recomputed and a repaint requested.
 */
#include "app/editing_view.h"

#include <algorithm>
#include <vector>

#include "app/click_locate.h"
#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/header_blocks.h"
#include "core/doc/lyric_walk.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "editing/drag_note.h"
#include "editing/entry_rows.h"
#include "render/lyric_locate.h"
#include "render/staff_records.h"
#include "render/units.h"

namespace melodar::app {

using doc::Pos;
using platform::FontCharset;

namespace {

constexpr uint8_t kPercussionChannel = 9;  // channel 10
constexpr uint32_t kPercKeyRowSize = 0x80;
constexpr uint8_t kLyricsModeOn = 1;
constexpr size_t kLyricDisplayRoom = 512;
constexpr int32_t kMarkerSize = 7000;
constexpr int32_t kTextCaretWidth = 1000;
constexpr size_t kTextFaceRoom = 32;

// The view's justification set to one system's for the length of a scope.
class SystemJustification {
 public:
  SystemJustification(const doc::Document& doc, render::ViewState& view, Pos entry, int32_t system)
      : view_(view), measure_(view.measure_justification), system_(view.system_justification) {
    // A factor of zero or less leaves the view's own values in force; the destructor puts the
    // saved ones back in either case.
    const int32_t f = render::SystemJustifyFactor(doc, view, entry, system);
    if (f > 0) view.measure_justification = view.system_justification = f;
  }
  ~SystemJustification() {
    view_.measure_justification = measure_;
    view_.system_justification = system_;
  }

 private:
  render::ViewState& view_;
  int32_t measure_, system_;
};

bool IsFiveLine(uint16_t type) { return (type & 0x0F) == 5 && !doc::IsTabStaffType(type); }
bool IsOneLine(uint16_t type) { return (type & doc::kTypeKindMask) == doc::SEC_STAFF_PERC_ONE_LINE; }
// Returns 0 for a staff that is no tab staff or has fewer than 3 or more than 6 strings, so the
// result also serves as a yes-or-no test.
int TabStrings(uint16_t type) {
  const int n = type & 0x0F;
  return doc::IsTabStaffType(type) && n >= 3 && n <= 6 ? n : 0;
}

}  // namespace

EditingView::EditingView(doc::Document& doc, render::ViewState& view, forms::SettingsStore& store,
                         const platform::OptionsRecord& options, EditingHooks hooks)
    : doc_(doc), view_(view), store_(store), options_(options), hooks_(std::move(hooks)) {}

int32_t EditingView::Px(int32_t units) const { return render::UnitsToPixels(view_, units); }

// Locates the cursor twice. The justification factor belongs to a system, so the first pass finds
// the system, page and y, and the second measures x again with that system's factor in force.
render::ScreenXY EditingView::CursorScreenXY() {
  render::ScreenXY xy = render::EventToScreenXY(doc_, view_, view_.current_part_entry, view_.cursor_event);
  const SystemJustification j(doc_, view_, view_.current_part_entry, xy.system);
  xy.x = render::EventToScreenXY(doc_, view_, view_.current_part_entry, view_.cursor_event).x;
  return xy;
}

// Moves a staff y to the partner staff when the partner mode points there: code 1 is the directory
// row before the current one, code 2 the row after. With staff_y 300 and offsets of 200 for this
// staff and 120 for the partner, the result is 220.
int32_t EditingView::RowStaffY(int32_t staff_y) const {
  const Pos entry = view_.current_part_entry;
  const doc::PartnerResult partner = doc::GetPartnerStaff(doc_, entry, input_.partner_mode);
  if (!partner.ok || (partner.code != 1 && partner.code != 2)) return staff_y;
  const Pos other = partner.code == 1 ? entry - doc::kRowSize : entry + doc::kRowSize;
  return render::Wrap32(int64_t{staff_y} + render::StaffYOffset(doc_, view_, other) -
                        render::StaffYOffset(doc_, view_, entry));
}

// --- mouse ---------------------------------------------------------------------------------

void EditingView::MouseMove(int32_t x, int32_t y) {
  // Kept even while the tools are off, as the drag steps and the hover marker read the pointer
  // from here.
  drag_.LastMousePos = {x, y};
  if (!tools_) return;
  if (drag_.DragMode != 0) {
    DragStep();
    return;
  }
  TrackHoverMarker(y);
}

// Enters nothing yet. The point and button are stored for ClickLocated, and the drag anchor is set
// to where the button went down.
void EditingView::ButtonDown(int32_t x, int32_t y, uint8_t button) {
  click_x_ = x;
  click_y_ = y;
  click_button_ = button;
  drag_.DragAnchor = {x, y};
  drag_.LastMousePos = {x, y};
}

void EditingView::ClickLocated() {
  if (!tools_ || lyrics_mode()) return;
  // The marker goes before the note is entered, because the edit may change the place it was drawn
  // for.
  RemoveHoverMarker();
  NoteEntryClick();
}

void EditingView::ButtonUp() {
  drag_.DragMode = 0;
  drag_.DraggedEvent = 0;
  if (hooks_.capture_mouse) hooks_.capture_mouse(false);
}

// Gives the staff row under the recorded press, not under the present pointer. The second value is
// the partner code on a five-line staff and 0 on the other kinds; a staff of no known kind gives
// nothing.
std::optional<doc::NoteStep> EditingView::StaffRowAtMouse() {
  const uint16_t type = doc::EntryType(doc_, view_.current_part_entry);
  const render::ScreenXY xy = CursorScreenXY();
  const int32_t staff_y = RowStaffY(xy.y);
  const int32_t y = render::Wrap32(int64_t{click_y_} + view_.scroll_y);
  const editing::UnitsToPixels px = [this](int32_t u) { return Px(u); };
  if (const int strings = TabStrings(type)) return doc::NoteStep{editing::TabStringFromMouseY(staff_y, y, strings, px), 0};
  if (IsOneLine(type)) return doc::NoteStep{editing::OneLineStaffRowFromMouseY(staff_y, y, px), 0};
  if (IsFiveLine(type)) {
    const doc::PartnerResult partner = doc::GetPartnerStaff(doc_, view_.current_part_entry, input_.partner_mode);
    return doc::NoteStep{editing::FiveLineStaffRowFromMouseY(staff_y, y, px),
                         static_cast<uint8_t>(partner.ok ? partner.code : 0)};
  }
  return std::nullopt;
}

editing::EntryResult EditingView::NoteEntryClick() {
  const Pos entry = view_.current_part_entry;
  const uint16_t type = doc::EntryType(doc_, entry);
  if (!doc::IsStaffType(type)) return {};
  const render::ScreenXY xy = CursorScreenXY();
  editing::EntryClick click;
  click.cursor = Cursor();
  click.button = click_button_;
  click.staff_y = RowStaffY(xy.y);
  // The press is in client pixels, while the staff y is in page pixels; adding the scroll position
  // brings both to the same origin.
  click.click_y = render::Wrap32(int64_t{click_y_} + view_.scroll_y);
  click.lyrics_mode = lyrics_mode();
  const editing::UnitsToPixels px = [this](int32_t u) { return Px(u); };
  const doc::UndoCursor at{entry, view_.cursor_event};
  editing::EntryResult r;
  // The order matters: the last branch takes whatever staff is left, so one-line and tab staves
  // have to be picked out before it.
  if (IsOneLine(type)) r = editing::EnterNoteOneLine(doc_, at, input_, click, px);
  else if (doc::IsTabStaffType(type)) r = editing::EnterNoteTab(doc_, at, input_, click, type & 0x0F, px);
  else r = editing::EnterNoteFiveLine(doc_, at, input_, click, px);
  if (r.outcome == doc::EditOutcome::kDone) {
    render::RecomputeDocumentExtent(doc_, view_);
    if (hooks_.invalidate) hooks_.invalidate();
  }
  // Runs whatever the outcome, since the result itself says whether a drag follows; kNone returns
  // at once.
  BeginEntryDrag(r);
  return r;
}

void EditingView::BeginEntryDrag(const editing::EntryResult& r) {
  switch (r.drag) {
    case editing::EntryDrag::kNone:
      return;
    case editing::EntryDrag::kTabNote:
      editing::BeginTabNoteDrag(drag_, r.note.value_or(0));
      break;
    case editing::EntryDrag::kNote:
      editing::BeginNoteDrag(drag_, r.note.value_or(0));
      break;
    case editing::EntryDrag::kRightButton:
      editing::BeginLengthDrag(drag_, view_.cursor_event);
      break;
  }
  // Capturing the mouse keeps moves and the release coming when the pointer leaves the view.
  // ButtonUp gives the capture back.
  if (hooks_.capture_mouse) hooks_.capture_mouse(true);
  if (r.audition && r.note) {
    editing::NoteCursor cursor = Cursor();
    // Sounding the new note involves no movement, so the modifiers and the staff geometry are left
    // empty, unlike in DragStep.
    editing::DragContext ctx{doc_, drag_, cursor, {}, {}, hooks_.audition, input_.partner_mode};
    editing::AuditionDraggedNote(ctx);
  }
}

void EditingView::DragStep() {
  if (lyrics_mode() || (hooks_.playing && hooks_.playing())) return;
  // The step works on a local cursor. Its event is copied back afterwards, before the extent is
  // recomputed and the hooks run, so that they see the view at the event the step ended on.
  editing::NoteCursor cursor = Cursor();
  const render::ScreenXY xy = CursorScreenXY();
  editing::DragContext ctx{doc_,
                           drag_,
                           cursor,
                           hooks_.modifiers ? hooks_.modifiers() : editing::DragModifiers{},
                           {RowStaffY(xy.y), view_.scroll_y, [this](int32_t u) { return Px(u); }},
                           hooks_.audition,
                           input_.partner_mode};
  bool changed = false;
  switch (drag_.DragMode) {
    case editing::kDragTabNote: changed = editing::TabNoteDragStep(ctx); break;
    case editing::kDragNote: changed = editing::NoteDragStep(ctx); break;
    case editing::kDragStepLength: changed = editing::LengthDragStep(ctx); break;
    default: break;
  }
  view_.cursor_event = cursor.event;
  EndDragStep(changed);
}

void EditingView::EndDragStep(bool changed) {
  // A move that changes nothing costs no layout and no repaint, which matters because each mouse
  // move during a drag comes through here.
  if (!changed) return;
  render::RecomputeDocumentExtent(doc_, view_);
  if (hooks_.invalidate) hooks_.invalidate();
  if (hooks_.position_changed) hooks_.position_changed();
}

// Sounds a key as the current part would play it. Percussion staves translate the key first,
// through the song header's map or the part's drum map, and use the percussion channel; other
// staves play it unchanged on the channel of their group.
void EditingView::AuditionKeyForPart(int key) {
  if (!hooks_.audition || key < 0 || key > 127) return;
  const Pos entry = view_.current_part_entry;
  const uint16_t type = doc::EntryType(doc_, entry);
  const int group = doc::DirEntryGroup(entry);
  if ((type & doc::kTypeKindMask) == doc::SEC_STAFF_PERC_FIVE_LINE) {
    // A plain note uses row 0 of the key map, other kinds use row head + 1 up to 3. Head 1 gives
    // row 2, which starts at 2 * 0x80 = 0x100. A mapped key of 0 sounds nothing.
    const uint32_t row = input_.note_kind == doc::EV_NOTE ? 0 : std::min<uint32_t>(input_.head + 1u, 3);
    const uint8_t mapped =
        doc::SongHeader(doc_).Byte(doc::sh::kPercussionKeyMap + row * kPercKeyRowSize + static_cast<uint32_t>(key));
    if (mapped != 0) hooks_.audition(kPercussionChannel, mapped);
    return;
  }
  if (IsOneLine(type)) {
    static constexpr int kKeys[] = {57, 59, 60, 62, 64};
    const auto it = std::find(std::begin(kKeys), std::end(kKeys), key);
    if (it == std::end(kKeys) || group < 1) return;
    // The five staff keys select slots 0 to 4 for plain notes and 5 to 9 for other kinds: key 60
    // is slot 2 or slot 7.
    const size_t slot = static_cast<size_t>(it - std::begin(kKeys)) + (input_.note_kind == doc::EV_NOTE ? 0 : 5);
    hooks_.audition(kPercussionChannel, doc::GetDrumMap(doc_, group)[slot]);
    return;
  }
  // Groups count from 1 and channels from 0, so group 1 sounds on channel 0. Group 0 has no
  // channel and stays silent.
  if (group >= 1) hooks_.audition(group - 1, key);
}

// --- hover marker --------------------------------------------------------------------------

void EditingView::TrackHoverMarker(int32_t y) {
  if ((hooks_.playing && hooks_.playing()) || lyrics_mode() || y < 0) {
    RemoveHoverMarker();
    return;
  }
  const Pos entry = view_.current_part_entry;
  const uint16_t type = doc::EntryType(doc_, entry);
  const auto band = CurrentStaffBand(type);
  if (!doc::IsStaffType(type) || !band) {
    RemoveHoverMarker();
    return;
  }
  const render::ScreenXY xy = CursorScreenXY();
  const int32_t staff_y = RowStaffY(xy.y);
  const int64_t at = int64_t{y} + view_.scroll_y;
  Pos under = 0;
  {
    // FindEventAtX uses the view's justification as it stands, so the system's own factor must be
    // in force while the column is looked up. The scope ends at once to give the view its values
    // back.
    const SystemJustification j(doc_, view_, entry, xy.system);
    under = FindEventAtX(doc_, view_, entry, drag_.LastMousePos.x, xy.system);
  }
  if (xy.page != view_.current_page || at < int64_t{staff_y} + Px(band->top) ||
      at >= int64_t{staff_y} + Px(band->bottom) || under != view_.cursor_event) {
    RemoveHoverMarker();
    return;
  }
  hover_.event = view_.cursor_event;
  hover_.system = xy.system;
  PlaceHoverMarker(static_cast<int32_t>(at), staff_y, xy.x, type);
}

// Snaps the pointer to the nearest allowed row. Rows are tried from the lowest upward, and the
// first whose upper edge is not below the pointer wins. On a five-line staff, a pointer 10000
// units below the staff y misses row 12000, whose edge is at 10250, and takes row 9000, whose edge
// is at 7250. A pointer above every row keeps the topmost.
void EditingView::PlaceHoverMarker(int32_t y, int32_t staff_y, int32_t x, uint16_t type) {
  int32_t first = 0, last = 0, step = 3000, reach = 1750;
  if (IsFiveLine(type)) {
    first = 54000;
    last = -30000;
  } else if ((type & 0x0F) == 1 && !doc::IsTabStaffType(type)) {
    first = 6000;
    last = -6000;
  } else if (const int strings = TabStrings(type)) {
    // One row for each string, 8000 units apart: six strings run from 40000 up to 0.
    first = 8000 * (strings - 1);
    last = 0;
    step = 8000;
    reach = 4250;
  } else {
    RemoveHoverMarker();
    return;
  }
  int32_t v = last;
  for (int32_t t = first; t >= last; t -= step) {
    if (int64_t{y} >= int64_t{staff_y} + Px(t) - Px(reach)) {
      v = t;
      break;
    }
  }
  HoverMarker m = hover_;
  m.x = x;
  // Puts the marker's top 2750 units above the row, so its 7000 units reach 4250 below it.
  m.y = render::Wrap32(int64_t{staff_y} + Px(v - 3000) + Px(250));
  m.width = Px(kMarkerSize);
  m.height = Px(kMarkerSize);
  // A pointer that moves within the same row needs no new marker; returning here avoids a repaint
  // for each move.
  if (hover_.shown && m.x == hover_.x && m.y == hover_.y && m.width == hover_.width) return;
  ShowHoverMarker(m);
}

void EditingView::ShowHoverMarker(const HoverMarker& at) {
  RemoveHoverMarker();
  // Read after the removal, which may have killed the timer, and written over the flag that came
  // with the copy. That flag dates from before the removal and would stop a new timer from being
  // started.
  const bool running = hover_.timer_running;
  hover_ = at;
  hover_.timer_running = running;
  if (!hover_.timer_running) {
    if (hooks_.start_timer) hooks_.start_timer(kTimerHover, kHoverMs);
    hover_.timer_running = true;
  }
  hover_.shown = true;
  // The screen is drawn by the view's paint, which draws the marker over the fresh picture.
  if (hooks_.invalidate) hooks_.invalidate();
}

void EditingView::RemoveHoverMarker() {
  if (!hover_.shown) return;
  hover_.shown = false;
  if (hooks_.invalidate) hooks_.invalidate();
  if (hover_.timer_running && hooks_.kill_timer) hooks_.kill_timer(kTimerHover);
  hover_.timer_running = false;
}

// Unlike RemoveHoverMarker, this kills the timer even when no marker is shown.
void EditingView::HideHoverMarker() {
  RemoveHoverMarker();
  if (hooks_.kill_timer) hooks_.kill_timer(kTimerHover);
  hover_.timer_running = false;
}

void EditingView::RedrawHoverMarker(platform::Canvas& canvas) const {
  if (!hover_.shown) return;
  const platform::Pen pen = canvas.GetPen();
  const platform::Brush brush = canvas.GetBrush();
  const platform::RasterMode mode = canvas.GetRasterMode();
  // XOR with white inverts the pixels beneath, so the outline shows on light and dark parts alike.
  // If the canvas refuses the mode, the ellipse is left out rather than painted solid white. Pen,
  // brush and mode are put back for the drawing that follows.
  canvas.SetPen({{255, 255, 255}, 1, true, platform::PenStyle::Solid});
  canvas.SetBrush({{255, 255, 255}, false});
  if (canvas.SetRasterMode(platform::RasterMode::Xor))
    canvas.DrawEllipse({hover_.x - view_.scroll_x, hover_.y - view_.scroll_y, hover_.width, hover_.height});
  canvas.SetRasterMode(mode);
  canvas.SetBrush(brush);
  canvas.SetPen(pen);
}

void EditingView::HoverTimer(bool mouse_captured, bool pointer_in_view) {
  // During a drag the capture counts as being in the view, so the marker is hidden only when the
  // pointer is really gone.
  if (!mouse_captured && !pointer_in_view) HideHoverMarker();
}

// --- lyrics --------------------------------------------------------------------------------

bool EditingView::lyrics_mode() const { return store_.GetLyricsModeSetting()[0] == kLyricsModeOn; }

void EditingView::SetLyricsMode(bool on) { store_.GetLyricsModeSetting()[0] = on ? kLyricsModeOn : 0; }

void EditingView::ToggleLyricsMode() {
  if (!lyrics_mode()) {
    // The mode is set only once a lyric line was found, so that the lyric methods can count on
    // lyrics_.line while it is on.
    if (EnterLyricsMode()) SetLyricsMode(true);
  } else {
    SetLyricsMode(false);
    LeaveLyricsMode();
  }
  if (hooks_.invalidate) hooks_.invalidate();
}

void EditingView::DocumentOpened() {
  // The mode lives in the settings and survives a change of document. It is entered anew for the
  // new document's lyric line, or switched off when there is none.
  if (lyrics_mode() && !EnterLyricsMode()) SetLyricsMode(false);
}

EditingView::LyricFont EditingView::MakeLyricFont() const {
  const doc::FontRecord r = doc::GetLyricsFont(doc_);
  LyricFont f;
  // The zoom is in thousandths: a height of 20 at zoom 1500 gives 30 pixels.
  f.spec.height = render::MulDiv(r.height, view_.zoom, 1000);
  f.spec.weight = r.Weight();
  f.spec.italic = r.italic != 0;
  f.spec.underline = r.underline != 0;
  f.spec.strike_out = r.strike_out != 0;
  const auto face = r.FaceBytes();
  const std::string_view bytes(reinterpret_cast<const char*>(face.data()), face.size());
  // The face name decides the character set of the lyric text. The name itself is decoded as
  // Shift-JIS whatever that set is.
  f.charset = render::FaceCharset(bytes);
  auto& codecs = const_cast<render::MarkTextCodecs&>(codecs_);
  f.spec.face = platform::Utf16ToUtf8(codecs.Decode(bytes, FontCharset::ShiftJis));
  return f;
}

int32_t EditingView::MeasureDisplay(const LyricFont& f, std::string_view bytes) {
  if (!measurer_ || bytes.empty()) return 0;
  // The measurer's font is saved and put back, so a measurement leaves no trace for its next user.
  const platform::FontSpec saved = measurer_->GetFont();
  measurer_->SetFont(f.spec);
  const int32_t w = measurer_->MeasureText(codecs_.Decode(bytes, f.charset)).width;
  measurer_->SetFont(saved);
  return w;
}

int32_t EditingView::LyricWidth(std::string_view item) {
  const LyricFont f = MakeLyricFont();
  return MeasureDisplay(f, render::MakeLyricDisplayText(item, f.charset));
}

int32_t EditingView::LyricTextHeight() {
  const LyricFont f = MakeLyricFont();
  if (!measurer_) return f.spec.height;
  const platform::FontSpec saved = measurer_->GetFont();
  measurer_->SetFont(f.spec);
  const int32_t h = measurer_->GetTextMetrics().height;
  measurer_->SetFont(saved);
  return h;
}

// Notes where the note cursor stands as a system and an x, not as a stream position, because a
// lyric edit may shift the positions. RestoreCursor turns the place back into an event, so the two
// belong around the edit.
void EditingView::RememberCursor() {
  cursor_at_ = render::LocateEvent(doc_, view_, view_.current_part_entry, view_.cursor_event);
}

void EditingView::RestoreCursor() {
  view_.current_stream_start = doc::DirEntryStream(doc_, view_.current_part_entry);
  view_.cursor_event =
      render::FindEventAtSystemPos(doc_, view_, view_.current_part_entry, cursor_at_.system, cursor_at_.x).event;
  render::RecomputeDocumentExtent(doc_, view_);
}

bool EditingView::EnterLyricsMode() {
  const auto line = editing::FindLyricLineFrom(doc_, view_.current_part_entry);
  if (!line) return false;
  const auto b = editing::GetLyricBounds(doc_, *line);
  if (!b) return false;
  lyrics_.line = *line;
  lyrics_.pending_lead = 0;
  const render::SystemPos at = render::LocateEvent(doc_, view_, view_.current_part_entry, view_.cursor_event);
  const auto width = [this](std::string_view item) { return LyricWidth(item); };
  // The caret starts at the syllable drawn under the note cursor, stored as an offset from the
  // start of the line's text.
  const render::LyricSyllableAt syl = render::FindLyricSyllableAt(doc_, view_, *line, at.x, at.system, width);
  lyrics_.caret = syl.start - b->start;
  last_click_system_ = at.system;
  UpdateLyricsCaret();
  RememberCursor();
  return true;
}

void EditingView::LeaveLyricsMode() {
  const auto b = Bounds();
  if (!b) return;
  const doc::StreamView text = doc::EntryStream(doc_, lyrics_.line);
  const Pos p = b->start + lyrics_.caret;
  int index = 0;
  // Past the end of the text each byte stands for one more slot: with a last index of 5 and the
  // caret 2 bytes beyond the end, the index is 7. SyncLyricsCaretToCursor counts the same way in
  // the other direction.
  if (p > b->end) {
    const auto last = doc::GetSyllableIndex(text, b->start, b->end);
    index = (last ? last->index : 0) + static_cast<int>(p - b->end);
  } else if (const auto ref = doc::GetSyllableIndex(text, b->start, p)) {
    index = ref->index;
  }
  const Pos owner = render::LyricOwnerEntry(lyrics_.line);
  // The note cursor is left alone when the line's owner is no staff.
  if (!doc::IsStaffEntry(doc_, owner)) return;
  const doc::StreamView s = doc::EntryStream(doc_, owner);
  view_.current_part_entry = owner;
  view_.current_stream_start = s.begin();
  view_.cursor_event = doc::SkipSyllableSlots(s, s.begin(), index).pos;
  if (hooks_.reveal_cursor) hooks_.reveal_cursor();
  if (hooks_.position_changed) hooks_.position_changed();
}

bool EditingView::LyricsClick(int32_t x, int32_t y) {
  const int64_t at_y = int64_t{y} + view_.scroll_y;
  const int32_t band = render::MulDiv(doc::GetLyricsFont(doc_).height, view_.zoom, 1000);
  for (Pos e = render::SkipHiddenParts(view_, doc::DirEntryAddress(1, 0, 0)); e < doc::kEndEntry;
       e = render::NextVisibleEntry(view_, e)) {
    if (!doc::IsLyricLineEntry(doc_, e)) continue;
    for (int32_t system = view_.first_system; system < std::min(view_.end_system, view_.system_count); ++system) {
      const int64_t line_y = int64_t{render::SystemToPageY(view_, system).y} + render::StaffYOffset(doc_, view_, e);
      // A line is hit from its y up to one font height above it: with y 300 and a height of 20,
      // page rows 280 to 299 count.
      if (at_y < line_y - band || at_y >= line_y) continue;
      const auto b = editing::GetLyricBounds(doc_, e);
      if (!b) return false;
      // The line has to be set before the caret is worked out, because LyricsCharOffsetAtX takes
      // its text from lyrics_.line.
      lyrics_.line = e;
      last_click_system_ = system;
      lyrics_.caret = LyricCaretAtX(e, *b, render::Wrap32(int64_t{x} + view_.scroll_x), system);
      UpdateLyricsCaret();
      return true;
    }
  }
  return false;
}

// Finds the character under dx by measuring ever longer beginnings of the syllable, which respects
// how the font spaces its characters. With characters 10 wide, dx 15 passes the first and stops at
// the second. A dx beyond the text gives the start of the last character.
uint32_t EditingView::LyricsCharOffsetAtX(int32_t dx, Pos syllable, uint32_t length) {
  const auto b = Bounds();
  if (!b || length == 0) return 0;
  const LyricFont f = MakeLyricFont();
  const doc::StreamView text = doc::EntryStream(doc_, lyrics_.line);
  std::string shown;
  uint32_t start = 0, last = 0;
  for (uint32_t i = 0; i < length && shown.size() < kLyricDisplayRoom;) {
    const Pos p = syllable + i;
    uint32_t n = 1;
    // Bytes at or past the end of the text are measured as spaces, one byte to a character, as
    // UpdateLyricsCaret does.
    if (p >= b->end) {
      shown.push_back(' ');
    } else {
      const uint8_t c = text.At(p);
      // Advancing by at least one byte keeps the loop going even if the next character is reported
      // at the same position.
      n = std::max<uint32_t>(1, doc::NextLyricChar(text, p) - p);
      if (n == 2) {
        const bool sjis = f.charset == FontCharset::ShiftJis;
        // A two-byte character is measured as what is shown for it: itself in Shift-JIS, a
        // placeholder in other sets. An escape pair is one byte wide on screen, the placeholder in
        // Shift-JIS and its second byte elsewhere.
        if (c == platform::kDocTextEscape) shown.push_back(static_cast<char>(sjis ? platform::kUnshownChar : text.At(p + 1)));
        else if (sjis) shown.append({static_cast<char>(c), static_cast<char>(text.At(p + 1))});
        else shown.push_back(static_cast<char>(platform::kUnshownChar));
      } else {
        shown.push_back(static_cast<char>(c));
      }
    }
    start = i;
    if (MeasureDisplay(f, shown) > dx) return start;
    last = start;
    i += n;
  }
  return last;
}

void EditingView::UpdateLyricsCaret() {
  const auto b = Bounds();
  if (!b) return;
  const Pos p = b->start + lyrics_.caret;
  const auto width = [this](std::string_view item) { return LyricWidth(item); };
  // The first call finds the system; the second repeats the search with that system's
  // justification, since the slot's x depends on it.
  render::LyricSyllablePlace place = render::LocateLyricSyllable(doc_, view_, lyrics_.line, p, width);
  {
    const SystemJustification j(doc_, view_, render::LyricOwnerEntry(lyrics_.line), place.system);
    place = render::LocateLyricSyllable(doc_, view_, lyrics_.line, p, width);
  }
  // The caret's part of its syllable: the text before it, spaces where it lies beyond the end.
  const Pos item = p - place.inside;
  std::string part;
  const doc::StreamView text = doc::EntryStream(doc_, lyrics_.line);
  const LyricFont f = MakeLyricFont();
  if (item < b->end) {
    std::string raw;
    for (Pos q = item; q < std::min(p, b->end); ++q) raw.push_back(static_cast<char>(text.At(q)));
    part = render::MakeLyricDisplayText(raw, f.charset);
  }
  // Adds a space for each caret position beyond the text. With the end at 40, the item at 38 and
  // the caret at 43, 3 spaces follow the text; an item at 41 has no text and gets 2.
  if (p > std::max(item, b->end)) part.append(p - std::max(item, b->end), ' ');
  caret_.x = render::Wrap32(int64_t{place.slot_x} + place.offset + MeasureDisplay(f, part));
  const render::PageY py = render::SystemToPageY(view_, place.system);
  caret_.page = py.page;
  caret_.y = render::Wrap32(int64_t{py.y} + render::StaffYOffset(doc_, view_, lyrics_.line));
}

// Another page is selected as a whole. On the same page the view scrolls only if the caret lies
// outside it, and then centres it without going below zero: a caret at x 1000 in a view 800 wide
// scrolls to 600.
void EditingView::ScrollLyricsCaretIntoView() {
  if (caret_.page != view_.current_page) {
    render::SelectPage(doc_, view_, caret_.page);
  } else if (caret_.x < view_.scroll_x || caret_.x >= view_.scroll_x + view_.client_width ||
             caret_.y < view_.scroll_y || caret_.y >= view_.scroll_y + view_.client_height) {
    view_.scroll_x = std::max(0, caret_.x - view_.client_width / 2);
    view_.scroll_y = std::max(0, caret_.y - view_.client_height / 2);
    if (hooks_.update_scroll_bars) hooks_.update_scroll_bars();
  }
  if (hooks_.invalidate) hooks_.invalidate();
}

void EditingView::DrawLyricsCaret(platform::Canvas& canvas) {
  const auto b = Bounds();
  if (!b || caret_.page != view_.current_page) return;
  const Pos p = b->start + lyrics_.caret;
  const LyricFont f = MakeLyricFont();
  // Beyond the text, or when the character gives no bytes, the caret is as wide as a space.
  std::string ch = " ";
  if (p < b->end) {
    const doc::StreamView text = doc::EntryStream(doc_, lyrics_.line);
    std::string raw;
    for (Pos q = p; q < doc::NextLyricChar(text, p); ++q) raw.push_back(static_cast<char>(text.At(q)));
    ch = raw.empty() ? " " : render::MakeLyricDisplayText(raw, f.charset);
  }
  UpdateLyricsCaret();
  const int32_t full = LyricTextHeight();
  // Insert mode shows as a caret of half height, standing on the same bottom edge as the full one.
  const int32_t height = lyrics_.insert_mode ? full / 2 : full;
  const int32_t x = caret_.x - view_.scroll_x, bottom = caret_.y - view_.scroll_y;
  canvas.InvertRect({x, bottom - height, std::max(1, MeasureDisplay(f, ch)), height});
  ime_.open = true;
  // The input method gets the full line height even in insert mode, so its window keeps its place
  // when the mode changes.
  ime_.cursor = {x, bottom - full, 1, full};
  ime_.font = f.spec;
}

void EditingView::MoveLyricsCaretToLine(Pos line) {
  const auto b = editing::GetLyricBounds(doc_, line);
  if (!b) return;
  lyrics_.line = line;
  // Keeps the caret's page x and the system last clicked, so moving between lines goes straight up
  // or down.
  lyrics_.caret = LyricCaretAtX(line, *b, caret_.x, last_click_system_);
  UpdateLyricsCaret();
}

// The caret offset in the line for a page x on a system: the syllable under x, then the
// character within it, measured as the line is drawn (with the system's justification).
uint32_t EditingView::LyricCaretAtX(Pos line, const editing::LyricBounds& b, int32_t x, int32_t system) {
  const auto width = [this](std::string_view item) { return LyricWidth(item); };
  render::LyricSyllableAt syl;
  {
    const SystemJustification j(doc_, view_, render::LyricOwnerEntry(line), system);
    syl = render::FindLyricSyllableAt(doc_, view_, line, x, system, width);
  }
  const doc::StreamView text = doc::EntryStream(doc_, line);
  const uint32_t length = syl.start < b.end ? doc::GetSyllableLength(text, syl.start) : 0;
  // An x left of the syllable counts as its first character, and a syllable beyond the text has
  // length 0, so the offset then stays at the syllable's start.
  return syl.start - b.start +
         LyricsCharOffsetAtX(std::max<int32_t>(0, render::Wrap32(int64_t{x} - syl.x)), syl.start, length);
}

void EditingView::SyncLyricsCaretToCursor() {
  const auto line = editing::FindLyricLineFrom(doc_, view_.current_part_entry);
  if (!line) return;
  const auto b = editing::GetLyricBounds(doc_, *line);
  if (!b) return;
  const int n = doc::CountSyllableSlots(doc::EntryStream(doc_, view_.current_part_entry), view_.cursor_event);
  lyrics_.line = *line;
  const doc::StreamView text = doc::EntryStream(doc_, *line);
  if (const auto syl = doc::FindSyllable(text, b->start, n)) {
    lyrics_.caret = syl->start - b->start;
  } else {
    // Beyond the last syllable: one byte a slot past the terminator.
    const auto last = doc::GetSyllableIndex(text, b->start, b->end);
    // With the text end at offset 30, a last index of 5 and n 7, the caret goes to 32.
    lyrics_.caret = b->end - b->start + static_cast<uint32_t>(std::max(0, n - (last ? last->index : 0)));
  }
  UpdateLyricsCaret();
}

void EditingView::LyricsChar(uint8_t code) {
  if (!lyrics_mode() || !Bounds()) return;
  // Has to happen before the edit, while the cursor's stream position still matches the layout.
  RememberCursor();
  editing::LyricsEditor ed(doc_, lyrics_, {lyrics_.line, lyrics_.caret});
  const doc::EditOutcome out = ed.Char(code, MakeLyricFont().charset);
  if (out == doc::EditOutcome::kDone) RestoreCursor();
  UpdateLyricsCaret();
  ScrollLyricsCaretIntoView();
}

void EditingView::LyricsDelete() {
  if (!lyrics_mode() || !Bounds()) return;
  RememberCursor();
  // Opened before the editor touches the text, so the deletion belongs to a step of its own.
  doc::BeginUndoStep(doc_);
  editing::LyricsEditor ed(doc_, lyrics_, {lyrics_.line, lyrics_.caret});
  if (ed.Delete() == doc::EditOutcome::kDone) RestoreCursor();
  UpdateLyricsCaret();
  ScrollLyricsCaretIntoView();
}

void EditingView::LyricsToggleInsert() {
  if (!lyrics_mode()) return;
  lyrics_.insert_mode = !lyrics_.insert_mode;
  ScrollLyricsCaretIntoView();
}

void EditingView::LyricsCaretLeft() {
  if (!lyrics_mode()) return;
  editing::LyricsEditor(doc_, lyrics_, {}).CaretLeft();
  UpdateLyricsCaret();
  ScrollLyricsCaretIntoView();
}

void EditingView::LyricsCaretRight() {
  if (!lyrics_mode()) return;
  editing::LyricsEditor(doc_, lyrics_, {}).CaretRight();
  UpdateLyricsCaret();
  ScrollLyricsCaretIntoView();
}

// Takes the cursor pair that LyricsChar and LyricsDelete hand to the editor: a lyric line and a
// caret offset in it. If the entry has no lyric bounds, the mode and caret stay as they are and
// only the note cursor is put back.
void EditingView::ReturnToLyricsEditing(const doc::UndoCursor& back, render::SystemPos cursor_at) {
  const auto b = editing::GetLyricBounds(doc_, back.part_entry);
  if (b) {
    lyrics_.line = back.part_entry;
    lyrics_.caret = back.cursor;
    lyrics_.pending_lead = 0;
    SetLyricsMode(true);
    UpdateLyricsCaret();
  }
  cursor_at_ = cursor_at;
  RestoreCursor();
  if (hooks_.invalidate) hooks_.invalidate();
  if (hooks_.position_changed) hooks_.position_changed();
}

// --- free-text editor ----------------------------------------------------------------------

std::optional<EditingView::TextObjectFont> EditingView::LoadTextObjectFont() const {
  const auto t = editing::FindTextObject(doc_, Cursor());
  if (!t) return std::nullopt;
  const auto img = doc_.Bytes();
  const Pos e = t->event;
  TextObjectFont f;
  // The height is split over two bytes, low four bits first: 0x04 followed by 0x02 gives 0x24, or
  // 36.
  const int32_t height = (img[e + 11] & 0x0F) << 4 | (img[e + 10] & 0x0F);
  f.spec.height = render::NudgeToPixels(view_, height);
  f.spec.weight = img[e + 12] == 1 ? 700 : 400;
  f.spec.italic = img[e + 13] != 0;
  f.spec.underline = img[e + 14] != 0;
  f.spec.strike_out = img[e + 15] != 0;
  std::string face;
  // Face characters use the same split, so 0x01 and 0x04 make 0x41, the letter A. A zero character
  // or the start of the text ends the name, and characters past the 32nd are dropped.
  for (Pos p = e + 16; p + 1 < t->text_start; p += 2) {
    const char c = static_cast<char>((img[p] & 0x0F) | (img[p + 1] & 0x0F) << 4);
    if (c == 0) break;
    if (face.size() < kTextFaceRoom) face.push_back(c);
  }
  f.charset = render::FaceCharset(face);
  auto& codecs = const_cast<render::MarkTextCodecs&>(codecs_);
  f.spec.face = platform::Utf16ToUtf8(codecs.Decode(face, FontCharset::ShiftJis));
  return f;
}

namespace {

// The display form of free text: as the lyrics show theirs.
std::string TextDisplay(std::span<const uint8_t> text, FontCharset charset) {
  return render::MakeLyricDisplayText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), charset);
}

}  // namespace

void EditingView::TextObjectChar(uint8_t code, bool shift_or_ctrl) {
  // Typed characters reach the text object only while text is the chosen input item.
  if (options_.InputItemCode() != kInputItemText) return;
  const auto font = LoadTextObjectFont();
  editing::TextObjectEditor ed(doc_, text_, {view_.current_part_entry, view_.cursor_event}, Cursor());
  const doc::EditOutcome out = ed.Char(code, font ? font->charset : FontCharset::Other, shift_or_ctrl);
  if (out == doc::EditOutcome::kDone) {
    render::RecomputeDocumentExtent(doc_, view_);
    if (hooks_.invalidate) hooks_.invalidate();
  }
}

void EditingView::TextObjectCaretLeft() {
  if (editing::TextObjectEditor(doc_, text_, {}, Cursor()).CaretLeft() && hooks_.invalidate) hooks_.invalidate();
}

void EditingView::TextObjectCaretRight() {
  if (editing::TextObjectEditor(doc_, text_, {}, Cursor()).CaretRight() && hooks_.invalidate) hooks_.invalidate();
}

void EditingView::TextObjectCaretUp() { MoveTextObjectCaretLine(true); }

void EditingView::TextObjectCaretDown() { MoveTextObjectCaretLine(false); }

// Up and down find the nearest character of the next line by the widths the text is drawn with.
void EditingView::MoveTextObjectCaretLine(bool up) {
  const auto font = LoadTextObjectFont();
  if (!font || !measurer_) return;
  const platform::FontSpec saved = measurer_->GetFont();
  measurer_->SetFont(font->spec);
  // Measures a run with the text object's font, which stays set on the measurer until the caret
  // has moved.
  const editing::TextRunWidth width = [&](std::span<const uint8_t> run) {
    return measurer_->MeasureText(codecs_.Decode(TextDisplay(run, font->charset), font->charset)).width;
  };
  editing::TextObjectEditor editor(doc_, text_, {}, Cursor());
  const bool moved = up ? editor.CaretUp(width) : editor.CaretDown(width);
  measurer_->SetFont(saved);
  if (moved && hooks_.invalidate) hooks_.invalidate();
}

// Gives the page point the text hangs from: the cursor's place, plus a distance above or below the
// staff that depends on the staff kind, plus the object's own shift.
std::optional<platform::Point> EditingView::TextObjectOrigin() {
  const auto t = editing::FindTextObject(doc_, Cursor());
  if (!t) return std::nullopt;
  const render::ScreenXY xy = CursorScreenXY();
  const uint16_t type = doc::EntryType(doc_, view_.current_part_entry);
  const auto img = doc_.Bytes();
  const bool below = img[t->event + 1] == 1;
  int32_t units = 0;
  if (!below) {
    units = IsOneLine(type) ? -18000 : -12000;
  } else if (IsOneLine(type)) {
    units = 32000;
  } else {
    switch (TabStrings(type)) {
      // Tab staves of five and six strings need more room below; those with three or four share
      // the distance of the five-line staff.
      case 5: units = 58000; break;
      case 6: units = 66000; break;
      default: units = 50000; break;
    }
  }
  // The shift is stored as an unsigned byte with a bias, so taking the bias off allows movement to
  // either side.
  const int32_t x = render::Wrap32(int64_t{xy.x} + render::NudgeToPixels(view_, img[t->event + 2] - doc::NUDGE_BIAS));
  const int32_t y = render::Wrap32(int64_t{xy.y} + Px(units) + render::NudgeToPixels(view_, img[t->event + 3] - doc::NUDGE_BIAS));
  return platform::Point{x, y};
}

void EditingView::ResetIme() {
  // The composition font follows the lyric font; the window goes back to where the input
  // method puts it.
  ime_.open = false;
  ime_.font = MakeLyricFont().spec;
}

void EditingView::PaintTextObjectCaret(platform::Canvas& canvas) {
  const auto t = editing::FindTextObject(doc_, Cursor());
  if (options_.InputItemCode() != kInputItemText || !t) {
    ResetIme();
    return;
  }
  if (CursorScreenXY().page != view_.current_page) return;
  const auto font = LoadTextObjectFont();
  const auto origin = TextObjectOrigin();
  if (!font || !origin) return;
  const platform::FontSpec saved = canvas.GetFont();
  canvas.SetFont(font->spec);
  const editing::TextRunWidth width = [&](std::span<const uint8_t> run) {
    return canvas.MeasureText(codecs_.Decode(TextDisplay(run, font->charset), font->charset)).width;
  };
  const editing::TextObjectCaretLine line = editing::MeasureTextObjectCaretLine(doc_, *t, text_.caret, width);
  canvas.SetFont(saved);
  const int32_t height = font->spec.height;
  const int32_t bar_x = render::Wrap32(int64_t{origin->x} + line.width) - view_.scroll_x;
  // The origin is the bottom of the first line: with y 200, height 16 and line index 2, the bar's
  // top is 200 - 16 + 32 = 216 before scrolling.
  const int32_t bar_top =
      render::Wrap32(int64_t{origin->y} - height + int64_t{line.index} * height) - view_.scroll_y;
  const int32_t bar_width = std::max(1, Px(kTextCaretWidth));
  // A bar wholly left of the view is not drawn, but the input method still gets its position
  // below.
  if (bar_x + bar_width > 0) canvas.InvertRect({bar_x, bar_top, bar_width, height});
  ime_.open = true;
  ime_.cursor = {bar_x, bar_top, bar_width, height};
  ime_.font = font->spec;
}

void EditingView::PaintOverlays(platform::Canvas& canvas, bool playback_bar_shown) {
  RedrawHoverMarker(canvas);
  // The caret is left out while the playback bar is shown; the hover marker has its own checks and
  // is drawn before this.
  if (playback_bar_shown) return;
  if (lyrics_mode()) DrawLyricsCaret(canvas);
  else PaintTextObjectCaret(canvas);
}

}  // namespace melodar::app
