#pragma once
// Time for the MIDI layer: a monotonic clock that tests replace by a virtual one.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace melodar::platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic time in microseconds from an arbitrary origin.
  virtual int64_t NowUs() = 0;
  virtual void SleepUntilUs(int64_t deadline_us) = 0;
  // Waits on cv (lock held by the caller) until the deadline or a notification. May return
  // early; callers re-check their condition and the time.
  virtual void WaitUntilUs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           int64_t deadline_us) = 0;

  // Tick count in milliseconds; wraps like a 32-bit tick counter.
  uint32_t NowMs() { return static_cast<uint32_t>(NowUs() / 1000); }
  void SleepMs(uint32_t ms) { SleepUntilUs(NowUs() + static_cast<int64_t>(ms) * 1000); }
};

// std::chrono::steady_clock.
class SteadyClock final : public Clock {
 public:
  int64_t NowUs() override;
  void SleepUntilUs(int64_t deadline_us) override;
  void WaitUntilUs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   int64_t deadline_us) override;
};

// Time that moves only when told. In auto-advance mode a sleep or wait jumps the time to its
// deadline at once, so a stream plays instantly with exact times. In manual mode sleepers block
// until Advance/Set reaches their deadline.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(bool auto_advance = true, int64_t start_us = 0);

  int64_t NowUs() override;
  void SleepUntilUs(int64_t deadline_us) override;
  void WaitUntilUs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   int64_t deadline_us) override;

  void SetUs(int64_t now_us);  // may go backwards
  void SetMs(uint32_t now_ms) { SetUs(static_cast<int64_t>(now_ms) * 1000); }
  void AdvanceUs(int64_t delta_us);
  void AdvanceMs(int64_t delta_ms) { AdvanceUs(delta_ms * 1000); }

  // Total time requested by SleepUntilUs calls that had to wait, and their number.
  int64_t SleptUs();
  int SleepCount();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool auto_advance_;
  int64_t now_us_;
  int64_t slept_us_ = 0;
  int sleep_count_ = 0;
};

}  // namespace melodar::platform
