/*
 * Joins the MIDI stream to the view: a start takes over the current output and follow settings,
 * and ticks during playback move the view to the event reached. Screen work goes through
 * PlaybackHooks, any of which may be empty.
 */
#include "core/app/stream_playback.h"

#include "core/app/view_controller.h"

namespace melodar::app {
namespace {

// The lambdas keep a reference to the hooks, so the argument must outlive the result.
playback::FollowHooks MakeFollowHooks(const PlaybackHooks& hooks) {
  playback::FollowHooks f;
  f.on_start = [&hooks] {
    if (hooks.repaint) hooks.repaint();
    if (hooks.position_changed) hooks.position_changed();
    if (hooks.follow_timer) hooks.follow_timer(true);
  };
  f.on_stop = [&hooks] {
    if (hooks.follow_timer) hooks.follow_timer(false);
    if (hooks.repaint) hooks.repaint();
    if (hooks.screen_position) hooks.screen_position(0xFF);
  };
  return f;
}

}  // namespace

// The follow hooks refer to hooks_ and the stop report captures this, so the object must stay at
// its address.
StreamPlayback::StreamPlayback(playback::MidiSender& sender, const platform::OptionsRecord& options,
                               forms::SettingsStore& store, PlaybackHooks hooks)
    : sender_(sender),
      options_(options),
      store_(store),
      hooks_(std::move(hooks)),
      follow_(MakeFollowHooks(hooks_)),
      stream_(sender, options.MidiOutIndex()) {
  // The end of the music is reported on the stream's thread: only a queued call leaves it.
  stream_.SetStopReport([this] {
    if (hooks_.post && hooks_.stop_view) hooks_.post(hooks_.stop_view);
  });
}

bool StreamPlayback::Start() {
  stream_.SetOutputIndex(options_.MidiOutIndex());
  // A first entry of 1 passes false; any other value passes true.
  stream_.AttachFollow(&follow_, store_.GetFollowOffSetting()[0] != 1);
  return stream_.PlayStart();
}

void StreamPlayback::FollowTick(ViewController& view) {
  if (!stream_.IsPlaying() || !follow_.display()) return;
  const render::ViewState& v = view.view();
  const playback::FollowTickResult r =
      follow_.PlaybackFollowTick(stream_.buffers(), stream_.now_playing(), stream_.active_range(),
                                 sender_.document(), v.current_part_entry, v.cursor_event);
  // The view moves only when the tick reports a move, but screen_position is called either way.
  if (r.moved) view.FollowTo(r.event.position);
  if (hooks_.screen_position) hooks_.screen_position(0);
}

}  // namespace melodar::app
