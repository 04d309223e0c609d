// The performance screen: one strip per MIDI channel with its label, mute and solo buttons,
// tone name and level meter, pan and volume sliders, on a canvas that scrolls under a fixed
// header row and label column. Changes go into the song header's channel set-up and out to
// the player; none is an undo step or marks the document modified.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/doc/document.h"
#include "forms/control_engine.h"
#include "forms/playback_control.h"
#include "forms/settings_store.h"
#include "forms/window_host.h"

namespace melodar::forms {

// What the screen asks of the program beside the player.
class ScreenHost {
 public:
  virtual ~ScreenHost() = default;
  // Whether the part's group holds a percussion staff.
  virtual bool IsPercussionPart(int channel_index) const = 0;
  virtual bool FirstStaffEmpty(int channel_index) const = 0;
  // The tone name (CP932) of the sound module's tables; empty for no match.
  virtual std::string ToneName(uint8_t sound_module, uint8_t program, uint8_t bank_msb, uint8_t bank_lsb,
                               bool drums) const = 0;
  // CMD_TONE_WINDOW to the frame window; the clicked channel is in the ToneChoice.
  virtual void OpenToneWindow() = 0;
};

inline constexpr int kScreenContentWidth = 640;
inline constexpr int kScreenContentHeight = 400;
inline constexpr int kScreenHeaderHeight = 27;
inline constexpr int kScreenLabelWidth = 64;
inline constexpr int kStripHeight = 20;
inline constexpr int kScrollStepX = 48, kScrollStepY = 20;
inline constexpr uint8_t kMeterIdle = 0xFF;
inline constexpr int kMeterMaxPixels = 254;
inline constexpr int kDrumChannelIndex = 9;

// Records of one strip, in drawing order.
enum StripRecord : size_t {
  SR_MUTE, SR_MUTE_TEXT, SR_SOLO, SR_SOLO_TEXT, SR_NAME, SR_NAME_TEXT,
  SR_PAN, SR_PAN_GROOVE, SR_PAN_KNOB, SR_VOLUME, SR_VOLUME_GROOVE, SR_VOLUME_KNOB, SR_COUNT,
};

class PerformanceScreen final : public ControlContent {
 public:
  PerformanceScreen(doc::Document& doc, PlaybackControl& playback, ScreenHost& host, SettingsStore& settings,
                    ControlEngine& engine, WindowHost& window);

  // Canvas events, in client pixels of the canvas.
  void Paint(platform::Canvas& canvas);
  void Resize(int32_t client_width, int32_t client_height);
  void LeftButtonDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y, bool button_held);
  void LeftButtonUp();
  // Scroll by steps (negative left or up); the position stays inside the ranges.
  void ScrollBy(int steps_x, int steps_y);
  // MSG_PLAYBACK_POSITION: 0 = positions sounded, 0xFF = playback stopped.
  void PlaybackPosition(uint32_t what);

  void RefreshPerformanceScreen();
  void RefreshPerfScreenTones();
  // Take the tone chosen in a tone window (the settings' ToneChoice) into its strip.
  void SetPerfChannelTone();
  void SetPerfChannelDrumSet();
  void ClearMeters();

  // What the strips show.
  bool plays(int ch) const { return play_[Ix(ch)] != 0; }
  bool soloed(int ch) const { return solo_[Ix(ch)] != 0; }
  bool solo_mode() const { return solo_mode_; }
  bool name_dimmed(int ch) const { return name_dim_[Ix(ch)]; }
  const std::array<uint8_t, kChannels>& applied() const { return applied_; }
  uint8_t level(int ch) const { return level_[Ix(ch)]; }
  uint8_t pan(int ch) const { return pan_[Ix(ch)]; }
  uint8_t volume(int ch) const { return volume_[Ix(ch)]; }
  uint8_t program(int ch) const { return program_[Ix(ch)]; }
  const std::string& tone_name(int ch) const { return names_[Ix(ch)]; }
  const ControlRecord& strip(int ch, StripRecord r) const { return body_[Ix(ch) * SR_COUNT + r]; }
  int32_t scroll_x() const { return scroll_x_; }
  int32_t scroll_y() const { return scroll_y_; }
  // The meter line of a channel as last drawn (its length in pixels), for the follow.
  static int MeterPixels(uint8_t level) { return level == kMeterIdle ? 0 : std::min(8 * level, kMeterMaxPixels); }

  // ControlContent
  std::string_view Text(uint32_t data) const override;

 private:
  static size_t Ix(int ch) { return static_cast<size_t>(ch < 0 ? 0 : ch > 15 ? 15 : ch); }
  ControlRecord& Rec(size_t ch, StripRecord r) { return body_[ch * SR_COUNT + r]; }
  void ApplyEnabled();
  void ShowStrip(size_t ch);
  void LookUpNames();
  void PlaceKnobs(size_t ch);
  void DragSlider(int32_t x);
  void DrawMeter(platform::Canvas& canvas, size_t ch);
  void DrawBody(platform::Canvas& canvas, std::initializer_list<StripRecord> records, size_t ch);
  void TakeTone(bool drums);
  bool Drums(size_t ch) const;
  std::span<uint8_t> ChannelSetup(size_t ch);
  platform::Rect BodyClip() const;

  doc::Document& doc_;
  PlaybackControl& playback_;
  ScreenHost& host_;
  SettingsStore& settings_;
  ControlEngine& engine_;
  WindowHost& window_;
  std::array<ControlRecord, 8> header_{};
  std::array<ControlRecord, kChannels + 1> labels_{};
  std::array<ControlRecord, kChannels * SR_COUNT + 1> body_{};
  std::array<uint8_t, kChannels> play_{}, solo_{}, applied_{}, bank_msb_{}, bank_lsb_{}, program_{}, pan_{},
      volume_{}, level_{};
  std::array<bool, kChannels> name_dim_{}, label_dim_{};
  std::array<std::string, kChannels> names_, label_texts_;
  bool solo_mode_ = false;
  int32_t client_width_ = kScreenContentWidth, client_height_ = kScreenContentHeight;
  int32_t scroll_x_ = 0, scroll_y_ = 0;
  struct Drag {
    size_t channel;
    bool pan;
  };
  std::optional<Drag> drag_;
};

}  // namespace melodar::forms
