// What the view needs of the score player: the play request, start, stop and whether a score
// plays. StreamPlayback (stream_playback.h) is the program's; IdlePlayer never plays.
#pragma once

#include <cstdint>

#include "playback/play_request.h"

namespace melodar::app {

class Player {
 public:
  virtual ~Player() = default;
  virtual bool IsPlaying() const = 0;
  // What the next start plays.
  virtual void SetPlayRequest(const playback::PlayRequest& request) = 0;
  // From the view position (the play request); false when nothing started.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // The channel enables of the next start (a document load enables all 16).
  virtual void SetChannelEnabled(int /*channel*/, uint8_t /*value*/) {}
};

class IdlePlayer final : public Player {
 public:
  bool IsPlaying() const override { return false; }
  void SetPlayRequest(const playback::PlayRequest&) override {}
  bool Start() override { return false; }
  void Stop() override {}
};

}  // namespace melodar::app
