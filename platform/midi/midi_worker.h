#pragma once
// The MIDI layer's own thread. Device work (opening devices, which may load a SoundFont, and
// sending paced system-exclusive messages) runs here one job after another in the order it was
// handed over, so the interface thread never waits for a pause and nothing overtakes anything.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace melodar::platform {

class MidiWorker {
 public:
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
  bool OnWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Loop();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace melodar::platform
