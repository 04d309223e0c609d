// The MIDI thread: jobs run in the order handed over, a job that hands over more keeps its
// place, Drain waits, and the destruction runs what is still queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi/midi_worker.h"

namespace melodar::platform {
namespace {

TEST(MidiWorker, RunsJobsInOrderOnItsOwnThreadAndNestedJobsInPlace) {
  std::mutex m;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  auto note = [&](int v) {
    std::lock_guard lock(m);
    order.push_back(v);
    threads.push_back(std::this_thread::get_id());
  };
  {
    MidiWorker worker;
    for (int i = 0; i < 50; ++i) {
      worker.Run([&, i] {
        note(i * 10);
        // Handed over from a job: runs at once, before the jobs queued behind this one.
        worker.Run([&, i] { note(i * 10 + 1); });
      });
    }
    worker.Drain();
    EXPECT_TRUE(worker.Idle());
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(order[static_cast<size_t>(2 * i)], i * 10);
    EXPECT_EQ(order[static_cast<size_t>(2 * i + 1)], i * 10 + 1);
  }
  for (const auto& t : threads) {
    EXPECT_NE(t, std::this_thread::get_id());
    EXPECT_EQ(t, threads.front());
  }
}

TEST(MidiWorker, RunReturnsWhileAJobIsBusyAndDrainWaitsForIt) {
  MidiWorker worker;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> done{0};
  worker.Run([released, &done] {
    released.wait();
    ++done;
  });
  worker.Run([&done] { ++done; });  // queued behind the busy job; the caller goes on
  EXPECT_FALSE(worker.Idle());
  EXPECT_EQ(done.load(), 0);
  auto drained = std::async(std::launch::async, [&] { worker.Drain(); });
  EXPECT_EQ(drained.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  drained.get();
  EXPECT_EQ(done.load(), 2);
  EXPECT_TRUE(worker.Idle());
}

TEST(MidiWorker, DestructionRunsWhatIsStillQueued) {
  std::atomic<int> done{0};
  {
    MidiWorker worker;
    worker.Run([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    for (int i = 0; i < 10; ++i) worker.Run([&done] { ++done; });
  }
  EXPECT_EQ(done.load(), 10);
}

// A newer batch drops what is still queued of the earlier ones (their work is pointless now),
// while work outside the batches, and work other threads queue meanwhile, keeps its place; the
// end drops the last batch too.
TEST(MidiWorker, ABatchSupersedesTheQueuedBatchesBeforeIt) {
  MidiWorker worker;
  std::mutex m;
  std::vector<int> ran;
  auto job = [&](int v) {
    return [&, v] {
      std::lock_guard lock(m);
      ran.push_back(v);
    };
  };
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  worker.Run([released] { released.wait(); });  // holds everything below in the queue
  for (int document = 1; document <= 3; ++document) {
    worker.Run(job(document * 100));  // a stop: outside the batch
    MidiWorker::Batch batch(&worker);
    for (int i = 1; i <= 3; ++i) worker.Run(job(document * 100 + i));
    // Another thread's work during the batch is not the batch's.
    std::thread([&] { worker.Run(job(document * 100 + 50)); }).join();
  }
  worker.Run(job(900));
  {
    MidiWorker::Batch last(&worker);
    worker.Run(job(901));
  }
  worker.DropBatches();
  worker.Run(job(999));
  release.set_value();
  worker.Drain();
  EXPECT_EQ(ran, (std::vector<int>{100, 150, 200, 250, 300, 350, 900, 999}));
  EXPECT_TRUE(worker.Idle());
}

// A Drain waits only for what was not dropped.
TEST(MidiWorker, ADrainDoesNotWaitForDroppedBatches) {
  MidiWorker worker;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  worker.Run([released] { released.wait(); });
  {
    MidiWorker::Batch batch(&worker);
    for (int i = 0; i < 5; ++i) worker.Run([] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
  }
  auto drained = std::async(std::launch::async, [&] { worker.Drain(); });
  worker.DropBatches();
  release.set_value();
  EXPECT_EQ(drained.wait_for(std::chrono::seconds(4)), std::future_status::ready);
}

}  // namespace
}  // namespace melodar::platform
