// The program's player: the stream player on the output the options name, its playback follow,
// and the hand-over of the stream's end report to the interface thread.
#pragma once

#include <functional>

#include "app/player.h"
#include "forms/settings_store.h"
#include "platform/settings/options_record.h"
#include "playback/follow.h"
#include "playback/midi_output.h"
#include "playback/stream_player.h"

namespace melodar::app {

class ViewController;

// What the window layer does for the player.
struct PlaybackHooks {
  // Runs `call` later on the interface thread; called from the stream's thread, so it must
  // only queue (a queued Qt call in the program).
  std::function<void(std::function<void()> call)> post;
  // The view's stop (MSG_STOP_PLAYBACK), run by the posted call.
  std::function<void()> stop_view;
  // TIMER_PLAYBACK_FOLLOW on (every kFollowPeriodMs) or off.
  std::function<void(bool on)> follow_timer;
  // MSG_PLAYBACK_POSITION to the performance screen: 0 after each tick, 0xFF at the stop.
  std::function<void(uint32_t what)> screen_position;
};

class StreamPlayback final : public Player {
 public:
  StreamPlayback(playback::MidiSender& sender, const platform::OptionsRecord& options, forms::SettingsStore& store,
                 PlaybackHooks hooks);

  bool IsPlaying() const override { return stream_.IsPlaying(); }
  void SetPlayRequest(const playback::PlayRequest& request) override { stream_.request() = request; }
  // On the output of the options; the follow runs unless the follow-off setting is 1.
  bool Start() override;
  void Stop() override { stream_.PlayStop(); }
  void SetChannelEnabled(int channel, uint8_t value) override { stream_.SetChannelEnabled(channel, value); }

  // The view the follow moves: its playback bar shows while the follow runs.
  void AttachView(ViewController* view) { view_ = view; }
  // The follow timer's work: moves the view's cursor to the event playing and tells the screen.
  void FollowTick();

  // The window layer completes its hooks once its windows exist.
  PlaybackHooks& hooks() { return hooks_; }
  playback::StreamPlayer& stream() { return stream_; }
  playback::PlaybackFollow& follow() { return follow_; }

 private:
  playback::MidiSender& sender_;
  const platform::OptionsRecord& options_;
  forms::SettingsStore& store_;
  PlaybackHooks hooks_;
  ViewController* view_ = nullptr;
  playback::PlaybackFollow follow_;
  playback::StreamPlayer stream_;
};

}  // namespace melodar::app
