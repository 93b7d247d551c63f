#include "system/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <vector>

namespace {

// A queue of numbers the worker records in the order it runs them.
struct Recorder {
  sys::WorkerThread worker;
  std::deque<int> queued;  // under the worker's lock
  std::vector<int> ran;    // written by the worker only

  void Start() {
    worker.Start([this](bool) -> sys::WorkerThread::Work {
      if (queued.empty()) return {};
      const int n = queued.front();
      queued.pop_front();
      return [this, n] { worker.Publish([&] { ran.push_back(n); }); };
    });
  }
};

TEST(WorkerThread, RunsWorkInOrderAndFinishesWhatWasAskedBeforeAStop) {
  Recorder r;
  // Queued before the worker starts and while it runs: all of it, in order.
  r.worker.Post([&] { r.queued = {1, 2}; });
  r.Start();
  r.worker.Post([&] { r.queued.push_back(3); });
  ASSERT_TRUE(r.worker.WaitFor(std::chrono::seconds(10), [&] { return r.ran.size() >= 3; }));
  for (int n = 4; n <= 50; ++n) r.worker.Post([&] { r.queued.push_back(n); });
  r.worker.Stop();
  EXPECT_FALSE(r.worker.Running());
  ASSERT_EQ(r.ran.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(r.ran[size_t(i)], i + 1);
}

TEST(WorkerThread, AWaitGivesUpAfterItsTicksOnTheCallersClock) {
  sys::WorkerThread worker;
  std::atomic<uint32_t> now{1000};
  // Each look at the clock moves it on a tick: the wait ends after its
  // limit however long the real waits between looks were.
  auto ticks = [&] { return now.fetch_add(1); };
  EXPECT_FALSE(worker.WaitTicks(ticks, 10, std::chrono::milliseconds(1), [] { return false; }));
  EXPECT_GE(now.load(), 1010u);
  EXPECT_LE(now.load(), 1013u);
  // Ready from the start: no wait at all, and the clock wrapping round does
  // not matter.
  now = 0xFFFFFFFEu;
  EXPECT_TRUE(worker.WaitTicks(ticks, 10, std::chrono::hours(1), [] { return true; }));
}

}  // namespace
