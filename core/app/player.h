// What the view needs of the score player: start, stop and whether a score plays. The stream
// player plugs in here; until then IdlePlayer stands in and never plays.
#pragma once

namespace melodar::app {

class Player {
 public:
  virtual ~Player() = default;
  virtual bool IsPlaying() const = 0;
  // From the view position (the play request); false when nothing started.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
};

class IdlePlayer final : public Player {
 public:
  bool IsPlaying() const override { return false; }
  bool Start() override { return false; }
  void Stop() override {}
};

}  // namespace melodar::app
