/*
 * Supplies real time from the steady clock and a virtual time held in a counter. All virtual state
 * sits behind the clock's own mutex, and each change of the time notifies sleepers so that they
 * compare their deadline again. Waits on a caller's condition variable promise no more than a
 * return; the caller loops and checks the time itself.
 */
#include "platform/midi/clock.h"

#include <chrono>
#include <thread>

namespace melodar::platform {

namespace {
using Steady = std::chrono::steady_clock;

Steady::time_point ToTimePoint(int64_t us) {
  return Steady::time_point(std::chrono::duration_cast<Steady::duration>(std::chrono::microseconds(us)));
}
}  // namespace

int64_t SteadyClock::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count();
}

void SteadyClock::SleepUntilUs(int64_t deadline_us) { std::this_thread::sleep_until(ToTimePoint(deadline_us)); }

void SteadyClock::WaitUntilUs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                              int64_t deadline_us) {
  // No predicate is given, so a notification or a spurious wake-up returns before the deadline.
  cv.wait_until(lock, ToTimePoint(deadline_us));
}

VirtualClock::VirtualClock(bool auto_advance, int64_t start_us) : auto_advance_(auto_advance), now_us_(start_us) {}

int64_t VirtualClock::NowUs() {
  std::lock_guard lock(mutex_);
  return now_us_;
}

void VirtualClock::SleepUntilUs(int64_t deadline_us) {
  std::unique_lock lock(mutex_);
  if (deadline_us <= now_us_) return;
  // Only sleeps with time left are counted: at 1000 with a deadline of 3500 this adds 2500 and one
  // sleep.
  slept_us_ += deadline_us - now_us_;
  ++sleep_count_;
  if (auto_advance_) {
    now_us_ = deadline_us;
    changed_.notify_all();
    return;
  }
  // The predicate is tested after every change, so setting the time backwards just prolongs the
  // sleep.
  changed_.wait(lock, [&] { return now_us_ >= deadline_us; });
}

void VirtualClock::WaitUntilUs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                               int64_t deadline_us) {
  // The caller's lock stays held throughout this branch, and the jump is not added to the sleep
  // statistics.
  if (auto_advance_) {
    std::lock_guard own(mutex_);
    // A deadline already past must not turn the time back.
    if (deadline_us > now_us_) now_us_ = deadline_us;
    changed_.notify_all();
    return;
  }
  // The caller's cv is not ours: poll briefly so Advance() is noticed without a wake-up link.
  cv.wait_for(lock, std::chrono::milliseconds(1));
}

void VirtualClock::SetUs(int64_t now_us) {
  std::lock_guard lock(mutex_);
  now_us_ = now_us;
  changed_.notify_all();
}

void VirtualClock::AdvanceUs(int64_t delta_us) {
  std::lock_guard lock(mutex_);
  now_us_ += delta_us;
  changed_.notify_all();
}

int64_t VirtualClock::SleptUs() {
  std::lock_guard lock(mutex_);
  return slept_us_;
}

int VirtualClock::SleepCount() {
  std::lock_guard lock(mutex_);
  return sleep_count_;
}

}  // namespace melodar::platform
