// What the palette and the performance screen ask of the player, the MIDI output and the
// playback follow. The window layer wires it to the stream player.
#pragma once

#include <array>
#include <cstdint>

namespace melodar::forms {

inline constexpr int kChannels = 16;
inline constexpr uint8_t kNoFollowValue = 0xFF;

struct PlayRequest {
  uint32_t pre_roll = 0;
  uint32_t start_tick = 0;
  uint32_t end_tick = 0xFFFFFFFF;
  uint32_t metronome = 0;
  friend constexpr bool operator==(const PlayRequest&, const PlayRequest&) = default;
};

// What the follow has seen on a channel since it was last taken; kNoFollowValue = nothing.
struct FollowChannelValues {
  uint8_t velocity = kNoFollowValue;
  uint8_t bank_msb = kNoFollowValue;
  uint8_t bank_lsb = kNoFollowValue;
  uint8_t program = kNoFollowValue;
  uint8_t pan = kNoFollowValue;
  uint8_t volume = kNoFollowValue;
};

class PlaybackControl {
 public:
  virtual ~PlaybackControl() = default;
  virtual bool IsPlaying() const = 0;
  // Sets the play request and asks the view to start.
  virtual void Start(const PlayRequest& request) = 0;
  // Asks the view to stop (also while playing).
  virtual void Stop() = 0;
  virtual void SetBaseTempo(uint8_t tempo) = 0;
  virtual void SetGlobalTranspose(int semitones) = 0;  // -12..12
  virtual void SetMasterVolume(uint8_t volume) = 0;    // 0..100
  virtual void SendChannelSetup() = 0;
  // 1 = the channel plays.
  virtual void SetChannelEnabled(const std::array<uint8_t, kChannels>& enabled) = 0;
  virtual void SendVolume(int channel_index, uint8_t volume) = 0;  // 0..127
  virtual void SendPan(int channel_index, uint8_t pan) = 0;        // 0..127
  // The tempo the follow shows while playing.
  virtual uint32_t FollowBpm() const = 0;
  // The values seen on a channel (0-15) since the last call; the follow forgets them.
  virtual FollowChannelValues TakeFollowChannel(int channel_index) = 0;
};

}  // namespace melodar::forms
