// The view side of the editing tools: the hover marker that shows which staff row a click
// would hit, note entry after a click and the drags that follow it, lyrics mode with its caret,
// and the caret and input-method placement of the free-text editor. The overlays are drawn in
// inverting modes after every paint, so drawing one twice removes it. The window feeds mouse,
// key and timer events in; tests drive it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/doc/document.h"
#include "core/doc/note_fields.h"
#include "core/doc/undo_log.h"
#include "editing/drag_state.h"
#include "editing/entry_note.h"
#include "editing/lyrics_editor.h"
#include "editing/note_editing.h"
#include "editing/text_object_editor.h"
#include "forms/settings_store.h"
#include "platform/gfx/canvas.h"
#include "platform/settings/options_record.h"
#include "render/marks.h"
#include "render/pagination.h"
#include "render/view_state.h"

namespace melodar::app {

inline constexpr int kTimerHover = 0x66;
inline constexpr uint32_t kHoverMs = 100;
inline constexpr uint32_t kInputItemText = 0x88;
inline constexpr uint8_t kButtonLeft = editing::kEntryLeftButton;
inline constexpr uint8_t kButtonRight = editing::kEntryRightButton;

struct EditingHooks {
  std::function<void()> invalidate;
  std::function<void()> position_changed;  // MSG_POSITION_CHANGED
  std::function<void()> update_scroll_bars;
  // The cursor moved to another event: make it visible (the part and event are already set).
  std::function<void()> reveal_cursor;
  std::function<void(bool capture)> capture_mouse;
  std::function<void(int id, uint32_t ms)> start_timer;
  std::function<void(int id)> kill_timer;
  std::function<void(int channel, int key)> audition;  // AuditionNote
  std::function<bool()> playing;
  // Shift and Ctrl at the moment of a drag step.
  std::function<editing::DragModifiers()> modifiers;
};

struct HoverMarker {
  bool shown = false;
  bool timer_running = false;
  doc::Pos event = 0;
  int32_t system = 0;
  // Document pixels (the view's origin not subtracted).
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Where the lyrics caret stands: page and document pixels; y is the bottom of the lyric text.
struct LyricsCaret {
  int32_t page = 1;
  int32_t x = 0;
  int32_t y = 0;
};

// What the input method is told: open with its composition window at a point (client pixels)
// in a font, or closed with the window where the system puts it.
struct ImeState {
  bool open = false;
  platform::Rect cursor{};  // the composition point and the caret's height
  platform::FontSpec font{};
};

class EditingView {
 public:
  EditingView(doc::Document& doc, render::ViewState& view, forms::SettingsStore& store,
              const platform::OptionsRecord& options, EditingHooks hooks);

  // The canvas that measures lyric and free texts (fonts are set on it and restored).
  void SetMeasurer(platform::Canvas* measurer) { measurer_ = measurer; }
  // Off (as in this system) the view only keeps the mouse positions; on, mouse moves track the
  // hover marker and drive drags, and clicks run note entry.
  void SetEntryTools(bool on) { tools_ = on; }
  bool entry_tools() const { return tools_; }

  editing::NoteInputState& input() { return input_; }
  editing::DragState& drag() { return drag_; }
  const HoverMarker& hover() const { return hover_; }
  const ImeState& ime() const { return ime_; }

  // --- mouse ---------------------------------------------------------------------------
  void MouseMove(int32_t x, int32_t y);
  // Button down: the click position with its button code and the drag anchor.
  void ButtonDown(int32_t x, int32_t y, uint8_t button);
  // After click-to-locate placed the cursor (outside lyrics mode).
  void ClickLocated();
  // Button up: the drag ends and the capture is released.
  void ButtonUp();

  // Note entry of the current part's staff kind at the last click.
  editing::EntryResult NoteEntryClick();
  // The staff row and PartnerStaff at the last click; nothing on staves without rows.
  std::optional<doc::NoteStep> StaffRowAtMouse();
  void AuditionKeyForPart(int key);

  // --- hover marker --------------------------------------------------------------------
  void TrackHoverMarker(int32_t y);
  void PlaceHoverMarker(int32_t y, int32_t staff_y, int32_t x, uint16_t type);
  void ShowHoverMarker(const HoverMarker& at);
  void RemoveHoverMarker();
  void HideHoverMarker();
  void RedrawHoverMarker(platform::Canvas& canvas) const;
  // TIMER_HOVER: the marker goes when no window holds the mouse and the pointer left the view.
  void HoverTimer(bool mouse_captured, bool pointer_in_view);

  // --- lyrics mode ---------------------------------------------------------------------
  bool lyrics_mode() const;
  // Command 1075.
  void ToggleLyricsMode();
  // False when no lyric line stands at or after the current part: lyrics mode stays off.
  bool EnterLyricsMode();
  void LeaveLyricsMode();
  // A document was opened: lyrics mode starts again on it.
  void DocumentOpened();
  const editing::LyricsEditState& lyrics() const { return lyrics_; }
  const LyricsCaret& lyrics_caret() const { return caret_; }
  // A left click in lyrics mode (the page did not turn). True when it hit a lyric line.
  bool LyricsClick(int32_t x, int32_t y);
  // Bytes into the syllable at `syllable` (`length` bytes) of the character under dx pixels.
  uint32_t LyricsCharOffsetAtX(int32_t dx, doc::Pos syllable, uint32_t length);
  void UpdateLyricsCaret();
  void ScrollLyricsCaretIntoView();
  void DrawLyricsCaret(platform::Canvas& canvas);
  void MoveLyricsCaretToLine(doc::Pos line);
  void SyncLyricsCaretToCursor();
  // Typed characters and the lyrics keys; each keeps the caret visible.
  void LyricsChar(uint8_t code);
  void LyricsDelete();
  void LyricsToggleInsert();
  void LyricsCaretLeft();
  void LyricsCaretRight();
  // Undo or Redo gave back a lyric line: editing goes on there, the cursor stays where it was
  // on screen.
  void ReturnToLyricsEditing(const doc::UndoCursor& back, render::SystemPos cursor_at);

  // --- free-text editor ----------------------------------------------------------------
  void TextObjectChar(uint8_t code, bool shift_or_ctrl);
  void TextObjectCaretLeft();
  void TextObjectCaretRight();
  void TextObjectCaretUp();
  void TextObjectCaretDown();
  const editing::TextObjectEditState& text_object() const { return text_; }
  // The object's font: height from its layout steps, weight, styles and face name.
  struct TextObjectFont {
    platform::FontSpec spec;
    platform::FontCharset charset = platform::FontCharset::Other;
  };
  std::optional<TextObjectFont> LoadTextObjectFont() const;
  // The caret origin of the object at the cursor: document pixels, the line's baseline.
  std::optional<platform::Point> TextObjectOrigin();
  // The paint step: the caret bar and the input method, or the input method reset.
  void PaintTextObjectCaret(platform::Canvas& canvas);

  // After every paint: the hover marker, then the lyrics caret in lyrics mode or the free-text
  // step, unless the playback bar is shown.
  void PaintOverlays(platform::Canvas& canvas, bool playback_bar_shown);

 private:
  void MoveTextObjectCaretLine(bool up);
  uint32_t LyricCaretAtX(doc::Pos line, const editing::LyricBounds& b, int32_t x, int32_t system);
  int32_t Px(int32_t units) const;
  editing::NoteCursor Cursor() const { return {view_.current_part_entry, view_.cursor_event}; }
  // The cursor's screen place with its system's justification in force.
  render::ScreenXY CursorScreenXY();
  // The y the rows are measured from: the current staff's, or its partner's when the partner
  // option puts notes there.
  int32_t RowStaffY(int32_t staff_y) const;
  void DragStep();
  void EndDragStep(bool changed);
  void BeginEntryDrag(const editing::EntryResult& r);
  void ResetIme();

  // Lyric font and text measuring.
  struct LyricFont {
    platform::FontSpec spec;
    platform::FontCharset charset = platform::FontCharset::Other;
  };
  LyricFont MakeLyricFont() const;
  int32_t MeasureDisplay(const LyricFont& f, std::string_view bytes);
  int32_t LyricWidth(std::string_view item_bytes);
  int32_t LyricTextHeight();
  std::optional<editing::LyricBounds> Bounds() const { return editing::GetLyricBounds(doc_, lyrics_.line); }
  void RememberCursor();
  void RestoreCursor();
  void SetLyricsMode(bool on);

  doc::Document& doc_;
  render::ViewState& view_;
  forms::SettingsStore& store_;
  const platform::OptionsRecord& options_;
  EditingHooks hooks_;
  platform::Canvas* measurer_ = nullptr;
  render::MarkTextCodecs codecs_;
  bool tools_ = false;

  editing::NoteInputState input_;
  editing::DragState drag_;
  // The last click: its position in client pixels and its button code.
  int32_t click_x_ = 0, click_y_ = 0;
  uint8_t click_button_ = kButtonLeft;
  HoverMarker hover_;

  editing::LyricsEditState lyrics_;
  LyricsCaret caret_;
  render::SystemPos cursor_at_;   // the cursor's place while bytes move
  int32_t last_click_system_ = 0;

  editing::TextObjectEditState text_;
  ImeState ime_;
};

}  // namespace melodar::app
