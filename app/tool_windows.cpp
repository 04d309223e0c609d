/*
 * Adapts the player, the view and the document to the interfaces the palette and the performance
 * screen work with. Starting and stopping go through the view's callbacks, while tempo, volume and
 * channel switches go straight to the player or the MIDI side. The objects hold references only,
 * so what they are given must outlive them.
 */
#include "app/tool_windows.h"

#include <utility>

#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/measures.h"
#include "forms/tones/tone_window.h"
#include "playback/rules/playback_order.h"

namespace melodar::app {

PlayerControl::PlayerControl(StreamPlayback& player, playback::MidiSender& sender, playback::SoundModuleSetup& setup,
                             std::function<void()> start_view, std::function<void()> stop_view)
    : player_(player),
      sender_(sender),
      setup_(setup),
      start_view_(std::move(start_view)),
      stop_view_(std::move(stop_view)) {}

void PlayerControl::Start(const forms::PlayRequest& request) {
  // The request must be in the player before the view is told to start, as the callback carries no
  // range of its own.
  player_.SetPlayRequest({request.pre_roll, request.start_tick, request.end_tick, request.metronome});
  if (start_view_) start_view_();
}

void PlayerControl::Stop() {
  if (stop_view_) stop_view_();
}

void PlayerControl::SetChannelEnabled(const std::array<uint8_t, forms::kChannels>& enabled) {
  for (int ch = 0; ch < forms::kChannels; ++ch) player_.stream().SetChannelEnabled(ch, enabled[static_cast<size_t>(ch)]);
}

uint32_t PlayerControl::FollowBpm() const { return player_.follow().state().follow_bpm; }

// Hands over each value once: reading puts kNotSeen in its place. A volume of 100 is returned by
// one call, and the next gives kNotSeen unless the follow has stored another. A channel out of
// range gives a default result and clears nothing.
forms::FollowChannelValues PlayerControl::TakeFollowChannel(int channel_index) {
  if (channel_index < 0 || channel_index >= forms::kChannels) return {};
  const auto ch = static_cast<size_t>(channel_index);
  playback::FollowChannelState& s = player_.follow().state();
  const auto take = [ch](playback::FollowChannelState::Table& t) { return std::exchange(t[ch], playback::kNotSeen); };
  forms::FollowChannelValues v;
  v.velocity = take(s.velocity);
  v.bank_msb = take(s.bank_msb);
  v.bank_lsb = take(s.bank_lsb);
  v.program = take(s.program);
  v.pan = take(s.pan);
  v.volume = take(s.volume);
  return v;
}

int ControllerPaletteView::GoToMeasure(int measure) {
  const int reached = view_.GoToMeasure(measure);
  // The cursor event is read after the jump, so the view follows the new place and not the old
  // one.
  view_.MoveCursorAndFollow(view_.view().cursor_event);
  return reached;
}

uint32_t ControllerPaletteView::CursorMeasureStartTick() const {
  const doc::Pos entry = view_.view().current_part_entry;
  // Finds the start of the cursor's measure in the current part's stream, then turns that place
  // into a tick.
  const doc::MeasureSeek seek = doc::FindMeasureStart(doc::EntryStream(doc_, entry), view_.MeasureAtCursor());
  return playback::PlaybackTickOfEvent(doc_, entry, seek.pos);
}

bool DocumentScreenHost::IsPercussionPart(int channel_index) const {
  if (channel_index < 0 || channel_index >= forms::kChannels) return false;
  // Row 0 is not looked at, and one percussion row is enough. Channels count from 0 and parts from
  // 1, so channel 9 looks in part 10.
  for (int row = 1; row < static_cast<int>(doc::kPartGroupSize / doc::kRowSize); ++row) {
    if (doc::IsPercussionType(doc::EntryType(doc_, doc::DirEntryAddress(channel_index + 1, row, 0)))) return true;
  }
  return false;
}

bool DocumentScreenHost::FirstStaffEmpty(int channel_index) const {
  // A channel out of range counts as empty.
  if (channel_index < 0 || channel_index >= forms::kChannels) return true;
  return !doc::IsNonEmptyStaffEntry(doc_, doc::GetPartEntry(channel_index + 1));
}

std::string DocumentScreenHost::ToneName(uint8_t sound_module, uint8_t program, uint8_t bank_msb, uint8_t bank_lsb,
                                         bool drums) const {
  const auto name = forms::ToneNameFor(sound_module, drums, {program, bank_msb, bank_lsb});
  // A tone without a name gives an empty string.
  if (!name) return {};
  return std::string(forms::NameView(*name));
}

}  // namespace melodar::app
