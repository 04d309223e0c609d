#pragma once
// The MIDI layer's own thread. Device work (opening devices, which may load a SoundFont, and
// sending paced system-exclusive messages) runs here one job after another in the order it was
// handed over, so the interface thread never waits for a pause and nothing overtakes anything.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace melodar::platform {

class MidiWorker {
 public:
  // Work that newer work of its kind makes pointless (a document's paced sound-module set-up,
  // once another document replaced it). The jobs the opening thread queues while a Batch lives
  // belong to it; opening one drops what is still queued of the batches before it, so a burst
  // of documents leaves only the last one's set-up to wait for. Other work keeps its place.
  class Batch {
   public:
    explicit Batch(MidiWorker* worker);  // nullptr (no MIDI thread): nothing to supersede
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    MidiWorker* worker_;
  };

  MidiWorker();
  // Runs what is still queued, then ends the thread.
  ~MidiWorker();
  MidiWorker(const MidiWorker&) = delete;
  MidiWorker& operator=(const MidiWorker&) = delete;

  // Queues the job behind everything handed over before; on the worker thread itself the job
  // runs at once, so a job that sends keeps its place in the order.
  void Run(std::function<void()> job);
  // Returns when everything handed over before has run. Does nothing on the worker thread.
  void Drain();
  // Nothing queued and nothing running.
  bool Idle();
  // Drops the queued jobs of every batch (the program is ending); the job running goes on.
  void DropBatches();
  bool OnWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  struct Job {
    std::function<void()> run;
    uint64_t batch = 0;  // 0: not in a batch
  };
  void Loop();
  void DropBatchesLocked();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  uint64_t open_batch_ = 0;
  uint64_t last_batch_ = 0;
  std::thread::id batch_thread_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace melodar::platform
