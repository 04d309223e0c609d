#include "platform/midi/midi_worker.h"

namespace melodar::platform {

MidiWorker::MidiWorker() : thread_([this] { Loop(); }) {}

MidiWorker::~MidiWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void MidiWorker::Run(std::function<void()> job) {
  if (!job) return;
  if (OnWorkerThread()) {
    job();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void MidiWorker::Drain() {
  if (OnWorkerThread()) return;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

bool MidiWorker::Idle() {
  std::lock_guard lock(mutex_);
  return jobs_.empty() && !busy_;
}

void MidiWorker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) break;  // stopping, and everything has run
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    job();
    job = nullptr;  // what the job holds goes before the next one starts
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

}  // namespace melodar::platform
