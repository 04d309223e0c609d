// The stream player: merges the performance lists into stream buffers at 96 ticks per quarter
// (start marker, MIDI clock, metronome, tempo, system-exclusive and channel messages), replays
// what lies before a later start, queues every buffer before the music starts and plays them on
// a stream of the output device.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/doc/document.h"
#include "playback/follow.h"
#include "playback/midi_output.h"
#include "playback/perf_context.h"
#include "playback/play_request.h"
#include "playback/sound_module_setup.h"

namespace melodar::playback {

// The note bookkeeping of one playback: notes the stream has started and not ended, and the
// note-offs still to be swallowed because their note-on was turned into a note-off.
class NoteBookkeeping {
 public:
  static constexpr size_t kSlots = 64;
  struct Slot {
    uint8_t channel = 0xFF;
    uint8_t key = 0xFF;
    bool operator==(const Slot&) const = default;
  };

  NoteBookkeeping() { ClearSoundingNotes(), ClearSwallowedNoteOffs(); }

  void AddSoundingNote(uint8_t channel, uint8_t key) { Add(sounding_, channel, key); }
  void RemoveSoundingNote(uint8_t channel, uint8_t key) { Remove(sounding_, channel, key); }
  int CountSoundingNote(uint8_t channel, uint8_t key) const;
  void ClearSoundingNotes() { sounding_.fill(Slot{}); }
  void AddSwallowedNoteOff(uint8_t channel, uint8_t key) { Add(swallowed_, channel, key); }
  bool TakeSwallowedNoteOff(uint8_t channel, uint8_t key) { return Remove(swallowed_, channel, key); }
  void ClearSwallowedNoteOffs() { swallowed_.fill(Slot{}); }
  void ForgetChannelNotes(uint8_t channel);

  const std::array<Slot, kSlots>& sounding() const { return sounding_; }

 private:
  static void Add(std::array<Slot, kSlots>& slots, uint8_t channel, uint8_t key);
  static bool Remove(std::array<Slot, kSlots>& slots, uint8_t channel, uint8_t key);
  std::array<Slot, kSlots> sounding_;
  std::array<Slot, kSlots> swallowed_;
};

// Microseconds per quarter of a tempo factor (1024 = the base tempo), kept inside the event's
// 24 bits.
uint32_t StreamTempoOfFactor(uint32_t factor, BaseTempo base);

struct StreamBuildInput {
  const doc::Document& doc;
  const Performance& perf;
  ActivePlayRange range;
  uint32_t metronome_interval = 0;
  PlayControls controls;
  bool output_open = true;  // the replay before the start goes only to an open output
  size_t max_buffers = MAX_STREAM_BUFFERS;
};

struct StreamBuild {
  StreamBufferSet set;
  uint32_t initial_tempo_us = 500000;  // the stream's tempo before its first tempo event
};

// All buffers of one playback. `notes` starts empty and holds the notes sounding at the end.
StreamBuild BuildStreamBuffers(const StreamBuildInput& input, NoteBookkeeping& notes);

class StreamPlayer {
 public:
  // `output_index`: the output device of the options. The sender's key shift is bound to this
  // player's transposition.
  StreamPlayer(MidiSender& sender, uint32_t output_index);
  ~StreamPlayer();
  StreamPlayer(const StreamPlayer&) = delete;
  StreamPlayer& operator=(const StreamPlayer&) = delete;

  PlayRequest& request() { return request_; }
  void SetOutputIndex(uint32_t index) { output_index_ = index; }
  // Runs on the stream's thread after the last buffer has played; it must only hand the stop
  // over to the interface thread (the view's MSG_STOP_PLAYBACK), never stop from there.
  void SetStopReport(std::function<void()> report) { stop_report_ = std::move(report); }
  // The follow started with each playback unless `enabled` is false (the follow-off setting).
  void AttachFollow(PlaybackFollow* follow, bool enabled = true) { follow_ = follow, follow_enabled_ = enabled; }

  // False when a playback is already running or the stream could not be opened.
  bool PlayStart();
  void PlayStop();
  bool IsPlaying() const { return playing_.IsSet(); }

  void SetBaseTempo(int bpm);             // 1-255
  void SetGlobalTranspose(int semitones); // forgets the sounding notes
  void SetChannelEnabled(int channel, uint8_t value);
  const PlayControls& controls() const { return controls_; }
  // The set-up sender's hooks bound to the setters above.
  SetupHooks MakeSetupHooks(std::function<void()> refresh_perf_screen_tones = {});

  // Valid from PlayStart until PlayStop.
  const StreamBufferSet& buffers() const { return build_->set; }
  uint32_t stream_tempo() const { return build_->initial_tempo_us; }
  const Performance& performance() const { return perf_; }
  const ActivePlayRange& active_range() const { return range_; }
  StreamEventRef now_playing() const { return now_playing_.Load(); }
  uint32_t play_start_time() const { return play_start_ms_; }
  NoteBookkeeping& notes() { return notes_; }

 private:
  void SendSongPosition(uint32_t start_tick);
  void OnBufferDone(uint32_t id);

  MidiSender& sender_;
  MidiDevices& devices_;
  uint32_t output_index_;
  PlayRequest request_;
  ActivePlayRange range_;
  PlayingFlag playing_;
  PlayControls controls_;
  NoteBookkeeping notes_;
  Performance perf_;
  // Shared with the device work of the start, which may run later on the MIDI thread.
  std::shared_ptr<const StreamBuild> build_ = std::make_shared<const StreamBuild>();
  NowPlayingEvent now_playing_;
  std::atomic<uint32_t> last_buffer_{0};
  NowPlayingEvent last_event_;            // the last event of the last buffer
  std::atomic<uint32_t> generation_{0};   // counts the starts
  std::atomic<uint32_t> play_start_ms_{0};
  std::function<void()> stop_report_;
  PlaybackFollow* follow_ = nullptr;
  bool follow_enabled_ = true;
  bool follow_active_ = false;
};

}  // namespace melodar::playback
