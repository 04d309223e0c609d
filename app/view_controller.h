// The view's logic without its window: the document on screen (attach, reset, layout, scroll,
// cursor navigation), the command dispatch and the drop playlist and hand-over. The window
// (view_widget.h) feeds it events and paints what it says; tests drive it directly.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/document_files.h"
#include "app/player.h"
#include "core/doc/document.h"
#include "forms/settings_store.h"
#include "platform/settings/options_record.h"
#include "render/glyph_metrics.h"
#include "render/markers.h"
#include "render/page_view.h"
#include "render/view_state.h"

namespace melodar::app {

// What the controller asks of the windows.
struct ViewHooks {
  std::function<void()> invalidate;
  std::function<void()> update_scroll_bars;
  std::function<void(const std::string& title)> set_title;
  std::function<void(int id, bool checked)> check_item;
  std::function<void(int id, bool enabled)> enable_item;
  std::function<void()> exit_program;     // File > Exit, after the question
  std::function<void()> page_setup;       // the printer set-up dialog
  std::function<void()> open_print_window;  // command 1061: the print settings window
  std::function<void(int page)> open_settings_window;  // 1062-1069: page index to store, -1 none
  std::function<void()> open_tone_window;              // 1043: the part in the ToneChoice
  std::function<void()> open_recording_window;         // 1070
  std::function<void()> midi_settings;
  // The document's sound-module set-up, sent after every load.
  std::function<void()> send_document_setup;
  std::function<void()> help;
  std::function<void(bool accept)> accept_drops;
  // The stored channel set-up, sent when Home plays from the start.
  std::function<void()> send_channel_setup;
  // The view position changed (forwarded to the performance palette when it is open).
  std::function<void()> position_changed;
  // A playback started or stopped: the palette's transport buttons follow.
  std::function<void()> playback_started;
  std::function<void()> playback_stopped;
  // Commands 1092 and 1040: open or close the performance palette and the performance screen.
  std::function<void()> toggle_palette;
  std::function<void()> toggle_screen;
  // The audition of a clicked or moved note (the editing tools), and the self-closing message
  // popup (the recording window; texts in UTF-8).
  std::function<void(int channel, int key, uint8_t tag)> audition;
  std::function<void(const std::string& text)> show_message_popup;
  std::function<void(const std::string& text)> set_message_popup_text;
  std::function<void(int ms)> set_message_popup_timeout;
  std::function<void()> close_message_popup;
};

inline constexpr size_t kDropPlaylistSize = 20;

class EditingView;

class ViewController {
 public:
  ViewController(doc::Document& doc, forms::SettingsStore& store, platform::OptionsRecord& options,
                 DocumentFiles& files, Player& player, Dialogs& dialogs, ViewHooks hooks);

  // The editing tools' view side: lyrics mode, note entry after clicks, the paint overlays.
  void AttachEditing(EditingView* editing) { editing_ = editing; }

  render::ViewState& view() { return view_; }
  const render::ViewState& view() const { return view_; }
  render::PrinterCaps& printer() { return printer_; }
  int zoom_index() const { return zoom_index_; }
  int32_t vertical_spacing() const { return vertical_spacing_; }
  uint8_t display_flag() const { return display_flag_; }
  int32_t preview_scale() const { return preview_scale_; }
  const render::PageTurnCorner& corner() const { return corner_; }

  // The zoom of the options record at frame creation: an index outside 0-3 changes nothing.
  void ApplyStoredZoom();
  // The view's creation and every later load.
  void AttachDocument();
  void FinishDocumentLoad();

  void Resize(int32_t width, int32_t height);
  void RecalcLayout();
  // Scroll by half the client size in a direction (-1 or +1), or to a position.
  void ScrollHalf(int dx, int dy);
  void ScrollTo(int32_t x, int32_t y);
  // The scroll ranges: 0 when the document fits.
  int32_t MaxScrollX() const;
  int32_t MaxScrollY() const;

  // The commands of the menu and of the tool windows. False for ids nothing handles.
  bool Dispatch(int command);

  // Keys.
  enum class Key { Esc, Up, Down, Left, Right, Home, End, PageUp, PageDown };
  void KeyDown(Key key, bool shift, bool ctrl, bool repeat);
  // A click in client pixels: page turn in the corner (left button only), else locate.
  void Click(int32_t x, int32_t y, bool left);
  // The mouse as the window reports it: a button pressed (the editing tools keep the position,
  // then the click is handled), the pointer moved, a button released.
  void MouseDown(int32_t x, int32_t y, bool left);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp();

  // Navigation of the cursor.
  int GoToMeasure(int n);
  int MeasureAtCursor() const;
  void CursorToNextColumn();
  void CursorToPreviousColumn();
  void CursorToNextPart();
  void CursorToPreviousPart();
  // A click that did not turn a page: the staff band and column under it become the cursor.
  void ClickToLocate(int32_t x, int32_t y);
  // The playback follow's step: the cursor to the event playing, the view scrolled when it
  // left the client area, the playback bar moved with it.
  void FollowTo(doc::Pos event);
  // The cursor to an event of the current part, scrolling only when it left the client area;
  // true when the view moved. Scroll bars and painting are the caller's.
  bool MoveCursorAndFollow(doc::Pos event);
  // Sends the position-changed notice to the tool windows.
  void PositionChanged();
  void RepaintView() { Invalidate(); }
  void SyncScrollBars() { UpdateScrollBars(); }
  // Undo and Redo return to where the change was made.
  void UndoStep(bool redo);
  void ShowPrintTitlesDialog();

  // The playback follow places and shows the bar; the view's paint draws it while shown.
  render::PlaybackBar& playback_bar() { return playback_bar_; }
  void ShowPlaybackBar();
  void ErasePlaybackBar();
  bool playback_bar_shown() const { return playback_bar_shown_; }

  // Dropped files (only the first 20 are kept) and the handed-over file.
  void DropFiles(const std::vector<std::string>& names);
  void OpenHandedOverFile(const std::string& path);
  // The end of playback: the next file of the playlist.
  void PlaybackStopped();
  bool playlist_active() const { return playlist_active_; }
  void ClearPlaylist() { playlist_active_ = false; }
  size_t playlist_left() const { return playlist_.size() - playlist_next_; }

  void StartPlayback();
  void StopPlayback();

  // The print window's preview: page view, relayout, the page selected, a shown part current.
  void ShowPrintPreview(uint32_t first_page);
  // Prints the pages of the print settings into the target.
  render::PrintResult Print(render::PrintTarget& target, const render::TextDecoder& decode);

  // Paints the page view (or the plain view) into a canvas of the client size.
  void Paint(platform::Canvas& canvas, render::GlyphMetricTable& glyphs, const render::TextDecoder& decode);

 private:
  void KeyMove(Key key, bool shift, bool cursor_keys, bool repeat);
  // The keys the editing tools take: true when handled.
  bool EditingKey(Key key, bool shift, bool ctrl);
  void SetZoom(int index);
  void SetWidth(int command);
  void SetSpacing(int command);
  void SetDisplayFlag(int command);
  void ToggleCompactScreen();
  void ToggleLayoutMode();
  void TogglePageView();
  // The cursor of the current part at a system position, then revealed.
  void SetCursorAndReveal(int32_t system, int32_t x);
  void ResetViewForDocument();
  doc::Pos FindFirstShownPart() const;
  void SetCurrentPart(doc::Pos entry);
  void RevealCursor();
  void EnsureVisibleCurrentPart();
  void CheckOneOf(std::initializer_list<int> items, int checked);
  void KeepCursorOnScreen();
  void ComputeCursorPosition();
  void Invalidate();
  void UpdateScrollBars();
  void SetFileCommandsEnabled(bool enabled);
  bool OpenNextDroppedFile();
  void Exit();
  bool Valid() const { return files_.HasDocument(); }

  doc::Document& doc_;
  forms::SettingsStore& store_;
  forms::StoreViewSettings settings_;
  platform::OptionsRecord& options_;
  DocumentFiles& files_;
  Player& player_;
  Dialogs& dialogs_;
  ViewHooks hooks_;
  render::ViewState view_;
  render::PrinterCaps printer_;
  render::PageTurnCorner corner_;
  int zoom_index_ = 1;
  int32_t preview_scale_ = 1000;
  // The vertical spacing of commands 1031-1033, per mille.
  int32_t vertical_spacing_ = 1000;
  // The display flag of commands 1037 and 1038; nothing reads it.
  uint8_t display_flag_ = 1;
  std::vector<std::string> playlist_;
  size_t playlist_next_ = 0;
  bool playlist_active_ = false;
  bool opening_handed_over_ = false;
  render::PlaybackBar playback_bar_;
  bool playback_bar_shown_ = false;
  EditingView* editing_ = nullptr;
};

}  // namespace melodar::app
