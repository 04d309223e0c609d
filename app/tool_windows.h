// The performance palette's and the performance screen's view of the program: the player and
// the MIDI output behind PlaybackControl, the view behind PaletteView, the document behind
// ScreenHost. Qt-free; the windows that host them are in tool_window_frames.h.
#pragma once

#include <functional>

#include "app/stream_playback.h"
#include "app/view_controller.h"
#include "forms/performance_palette.h"
#include "forms/performance_screen.h"
#include "playback/sound_module_setup.h"

namespace melodar::app {

class PlayerControl final : public forms::PlaybackControl {
 public:
  // `start_view` and `stop_view`: the view's MSG_START_PLAYBACK and MSG_STOP_PLAYBACK.
  PlayerControl(StreamPlayback& player, playback::MidiSender& sender, playback::SoundModuleSetup& setup,
                std::function<void()> start_view, std::function<void()> stop_view);

  bool IsPlaying() const override { return player_.IsPlaying(); }
  void Start(const forms::PlayRequest& request) override;
  void Stop() override;
  void SetBaseTempo(uint8_t tempo) override { player_.stream().SetBaseTempo(tempo); }
  void SetGlobalTranspose(int semitones) override { player_.stream().SetGlobalTranspose(semitones); }
  void SetMasterVolume(uint8_t volume) override { setup_.SetMasterVolume(volume); }
  void SendChannelSetup() override { setup_.SendChannelSetup(); }
  void SetChannelEnabled(const std::array<uint8_t, forms::kChannels>& enabled) override;
  void SendVolume(int channel_index, uint8_t volume) override { sender_.SendVolume(channel_index, volume); }
  void SendPan(int channel_index, uint8_t pan) override { sender_.SendPan(channel_index, pan); }
  uint32_t FollowBpm() const override;
  forms::FollowChannelValues TakeFollowChannel(int channel_index) override;

 private:
  StreamPlayback& player_;
  playback::MidiSender& sender_;
  playback::SoundModuleSetup& setup_;
  std::function<void()> start_view_, stop_view_;
};

class ControllerPaletteView final : public forms::PaletteView {
 public:
  ControllerPaletteView(const doc::Document& doc, ViewController& view) : doc_(doc), view_(view) {}
  int GoToMeasure(int measure) override;
  int MeasureAtCursor() const override { return view_.MeasureAtCursor(); }
  uint32_t CursorMeasureStartTick() const override;
  void UpdateScrollBars() override { view_.SyncScrollBars(); }
  void RepaintView() override { view_.RepaintView(); }
  void PositionChanged() override { view_.PositionChanged(); }
  void ClearPlaylist() override { view_.ClearPlaylist(); }

 private:
  const doc::Document& doc_;
  ViewController& view_;
};

class DocumentScreenHost final : public forms::ScreenHost {
 public:
  // `open_tone_window`: CMD_TONE_WINDOW to the frame.
  DocumentScreenHost(const doc::Document& doc, std::function<void()> open_tone_window)
      : doc_(doc), open_tone_window_(std::move(open_tone_window)) {}
  bool IsPercussionPart(int channel_index) const override;
  bool FirstStaffEmpty(int channel_index) const override;
  // The name the tone window of the document's sound module gives the tone.
  std::string ToneName(uint8_t sound_module, uint8_t program, uint8_t bank_msb, uint8_t bank_lsb,
                       bool drums) const override;
  void OpenToneWindow() override {
    if (open_tone_window_) open_tone_window_();
  }

 private:
  const doc::Document& doc_;
  std::function<void()> open_tone_window_;
};

}  // namespace melodar::app
