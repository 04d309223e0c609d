/*
 * Runs jobs one by one on a single thread, which takes them from a queue guarded by one mutex. Run
 * fills the queue and wakes the thread; Drain and Idle check busy_ as well as the queue, because a
 * running job has already left it. A batch is just a number on a job, by which waiting jobs can be
 * erased.
 */
#include "platform/midi/midi_worker.h"

#include <algorithm>

namespace melodar::platform {

MidiWorker::Batch::Batch(MidiWorker* worker) : worker_(worker) {
  if (!worker_) return;
  std::lock_guard lock(worker_->mutex_);
  worker_->DropBatchesLocked();
  worker_->open_batch_ = ++worker_->last_batch_;
  worker_->batch_thread_ = std::this_thread::get_id();
}

MidiWorker::Batch::~Batch() {
  if (!worker_) return;
  std::lock_guard lock(worker_->mutex_);
  worker_->open_batch_ = 0;
}

// thread_ is the last member declared, so the mutex, queue and flags exist before Loop touches
// them.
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
    const bool in_batch = open_batch_ != 0 && std::this_thread::get_id() == batch_thread_;
    jobs_.push_back({std::move(job), in_batch ? open_batch_ : 0});
  }
  wake_.notify_one();
}

void MidiWorker::DropBatches() {
  std::lock_guard lock(mutex_);
  DropBatchesLocked();
}

void MidiWorker::DropBatchesLocked() {
  std::erase_if(jobs_, [](const Job& j) { return j.batch != 0; });
  // Erasing can empty the queue while no job runs, and then no pass of Loop would wake a waiting
  // Drain.
  if (jobs_.empty() && !busy_) idle_.notify_all();
}

void MidiWorker::Drain() {
  // A job that waited here would wait for itself, since busy_ stays true until it ends.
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
    std::function<void()> job = std::move(jobs_.front().run);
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
