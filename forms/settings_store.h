// The working settings of the program: fixed-width records with built-in defaults, each with a
// setter that copies the whole record in and a getter that hands it out. Nothing is saved
// except the layout mode and measures per system, which travel through the options record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "core/doc/document.h"
#include "render/view_settings.h"

namespace melodar::forms {

// Record widths in bytes, as windows and the options record exchange them.
inline constexpr size_t kCommandValueSize = 4;
inline constexpr size_t kScreenViewSize = 22;
inline constexpr size_t kViewHeaderSize = 5;
inline constexpr size_t kDragEditSize = 3;
inline constexpr size_t kLyricsModeSize = 3;
inline constexpr size_t kFollowOffSize = 1;
inline constexpr size_t kPrintSettingsSize = 54;
inline constexpr size_t kSettingsPageIndexSize = 4;
inline constexpr size_t kRhythmPageSize = 9;
inline constexpr size_t kSyncSize = 1;
inline constexpr size_t kRecordingSize = 80;
inline constexpr size_t kViewInputSize = 20;
inline constexpr size_t kToneChoiceSize = 35;
inline constexpr size_t kResetOnOpenSize = 33;

// Field offsets of the print settings record.
namespace print {
inline constexpr size_t kPartFlags = 2;
inline constexpr size_t kFirstPage = 22;
inline constexpr size_t kLastPage = 23;
inline constexpr size_t kTitleSwitch = 24;
inline constexpr size_t kPartNumberSwitch = 25;
inline constexpr size_t kPageNumberSwitch = 26;
inline constexpr size_t kMeasureNumberSwitch = 27;
inline constexpr size_t kSizeIndex = 28;
inline constexpr size_t kMeasuresPerSystem = 45;
inline constexpr size_t kSystemsMode = 49;
inline constexpr size_t kSystemsPerPage = 50;
}  // namespace print

// Field offsets of the screen view settings record.
namespace screen {
inline constexpr size_t kVisibilityOn = 0;
inline constexpr size_t kPartFlags = 1;
inline constexpr size_t kLayoutMode = 17;
inline constexpr size_t kMeasuresPerSystem = 18;
}  // namespace screen

template <size_t N>
using Record = std::array<uint8_t, N>;

// What the setters of the view records run after their copy; the view installs them.
struct SettingsHooks {
  std::function<void()> after_screen_view;  // relayout, current part, scroll bars, position message
  std::function<void()> after_view_header;
  std::function<void(bool enter)> lyrics_mode;
  std::function<void()> invalidate_view;
};

class SettingsStore {
 public:
  SettingsStore();

  void SetHooks(SettingsHooks hooks) { hooks_ = std::move(hooks); }

  // Setters copy exactly the record's width; a shorter source is refused (false).
  bool SetScreenViewSettings(std::span<const uint8_t> src);
  bool SetViewHeaderSettings(std::span<const uint8_t> src);
  bool SetLyricsModeSetting(std::span<const uint8_t> src);
  bool SetPrintSettings(std::span<const uint8_t> src);
  bool SetRecordingSettings(std::span<const uint8_t> src);
  bool SetToneChoice(std::span<const uint8_t> src);
  bool SetRhythmNotationPageSettings(std::span<const uint8_t> src);
  bool SetSyncSetting(std::span<const uint8_t> src);

  // Getters hand out the record; writes through them skip the follow-up actions.
  Record<kCommandValueSize>& CommandValueSetting() { return command_value_; }
  Record<kScreenViewSize>& GetScreenViewSettings() { return screen_view_; }
  Record<kViewHeaderSize>& GetViewHeaderSettings() { return view_header_; }
  Record<kDragEditSize>& GetDragEditOptions() { return drag_edit_; }
  Record<kLyricsModeSize>& GetLyricsModeSetting() { return lyrics_mode_; }
  Record<kFollowOffSize>& GetFollowOffSetting() { return follow_off_; }
  Record<kPrintSettingsSize>& GetPrintSettings() { return print_; }
  Record<kSettingsPageIndexSize>& GetSettingsPageIndex() { return settings_page_; }
  Record<kRhythmPageSize>& GetRhythmNotationPageSettings() { return rhythm_page_; }
  Record<kSyncSize>& GetSyncSetting() { return sync_; }
  Record<kRecordingSize>& GetRecordingSettings() { return recording_; }
  Record<kViewInputSize>& GetViewInputSettings() { return view_input_; }
  Record<kToneChoiceSize>& GetToneChoice() { return tone_choice_; }
  Record<kResetOnOpenSize>& GetResetOnOpenRecord() { return reset_on_open_; }
  const Record<kScreenViewSize>& GetScreenViewSettings() const { return screen_view_; }
  const Record<kViewHeaderSize>& GetViewHeaderSettings() const { return view_header_; }
  const Record<kPrintSettingsSize>& GetPrintSettings() const { return print_; }

  // The layout mode and measures per system that the options record keeps.
  void LoadScreenLayoutFromOptions(uint8_t layout_mode, uint32_t measures_per_system);
  uint8_t ScreenLayoutMode() const { return screen_view_[screen::kLayoutMode]; }
  uint32_t ScreenMeasuresPerSystem() const;

  // What opening a document rewrites: the part visibility (applied through the setter), the
  // print settings' mirrors of the document's print block, the click lock, the reset record.
  void ApplyDocumentOpen(const doc::Document& doc);

  // Typed views for the renderer.
  render::PrintLayoutSettings PrintLayout() const;
  render::ScreenLayoutSettings ScreenLayout() const;
  render::HeaderSwitches HeaderSwitches() const;

 private:
  SettingsHooks hooks_;
  Record<kCommandValueSize> command_value_{};
  Record<kScreenViewSize> screen_view_{};
  Record<kViewHeaderSize> view_header_{};
  Record<kDragEditSize> drag_edit_{};
  Record<kLyricsModeSize> lyrics_mode_{};
  Record<kFollowOffSize> follow_off_{};
  Record<kPrintSettingsSize> print_{};
  Record<kSettingsPageIndexSize> settings_page_{};
  Record<kRhythmPageSize> rhythm_page_{};
  Record<kSyncSize> sync_{};
  Record<kRecordingSize> recording_{};
  Record<kViewInputSize> view_input_{};
  Record<kToneChoiceSize> tone_choice_{};
  Record<kResetOnOpenSize> reset_on_open_{};
};

// The renderer's view of the store.
class StoreViewSettings final : public render::ViewSettingsSource {
 public:
  explicit StoreViewSettings(const SettingsStore& store) : store_(store) {}
  render::PrintLayoutSettings Print() const override { return store_.PrintLayout(); }
  render::ScreenLayoutSettings Screen() const override { return store_.ScreenLayout(); }
  render::HeaderSwitches Header() const override { return store_.HeaderSwitches(); }

 private:
  const SettingsStore& store_;
};

}  // namespace melodar::forms
