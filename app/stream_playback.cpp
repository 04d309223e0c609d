/*
 * Joins the stream player, the follow and the view. Start hands the stream its output and the
 * follow; while music plays, the window layer's timer calls FollowTick, which moves the view. At
 * the end of the music the stop goes through the post hook.
 */
#include "app/stream_playback.h"

#include "app/view_controller.h"

namespace melodar::app {

StreamPlayback::StreamPlayback(playback::MidiSender& sender, const platform::OptionsRecord& options,
                               forms::SettingsStore& store, PlaybackHooks hooks)
    : sender_(sender),
      options_(options),
      store_(store),
      hooks_(std::move(hooks)),
      follow_({[this] {
                 // The view and the hooks may still be unset, so each is tested when it is used.
                 if (view_) view_->ShowPlaybackBar(), view_->PositionChanged();
                 if (hooks_.follow_timer) hooks_.follow_timer(true);
               },
               [this] {
                 if (hooks_.follow_timer) hooks_.follow_timer(false);
                 if (view_) view_->ErasePlaybackBar();
                 if (hooks_.screen_position) hooks_.screen_position(0xFF);
               }}),
      stream_(sender, options.MidiOutIndex()) {
  // The end of the music is reported on the stream's thread: only a queued call leaves it.
  stream_.SetStopReport([this] {
    if (hooks_.post && hooks_.stop_view) hooks_.post(hooks_.stop_view);
  });
}

bool StreamPlayback::Start() {
  // Read at every start, so a changed output option counts from the next start.
  stream_.SetOutputIndex(options_.MidiOutIndex());
  stream_.AttachFollow(&follow_, store_.GetFollowOffSetting()[0] != 1);
  return stream_.PlayStart();
}

void StreamPlayback::FollowTick() {
  if (view_ == nullptr || !stream_.IsPlaying() || !follow_.display()) return;
  const render::ViewState& v = view_->view();
  const playback::FollowTickResult r =
      follow_.PlaybackFollowTick(stream_.buffers(), stream_.now_playing(), stream_.active_range(),
                                 sender_.document(), v.current_part_entry, v.cursor_event);
  // The view moves only when the tick found a new event, but the screen is told on every tick that
  // gets this far.
  if (r.moved) view_->FollowTo(r.event.position);
  if (hooks_.screen_position) hooks_.screen_position(0);
}

}  // namespace melodar::app
