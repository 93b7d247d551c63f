/*
 * Runs queued work on one thread: Loop sleeps until take hands out a piece, then runs it with the
 * lock released, so that work may call Publish.
 */
#include "system/WorkerThread.h"

namespace sys {

void WorkerThread::Start(Take take) {
  Stop();
  stopping_ = false;
  thread_ = std::thread([this, take = std::move(take)] { Loop(take); });
}

void WorkerThread::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void WorkerThread::Loop(const Take& take) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Work work;
    // The predicate fetches the work itself and runs before the first sleep, so work posted
    // earlier is not missed.
    wake_.wait(lock, [&] {
      work = take(stopping_);
      return work || stopping_;
    });
    if (!work) return;
    lock.unlock();
    work();
    lock.lock();
  }
}

bool WorkerThread::WaitFor(std::chrono::milliseconds limit, const std::function<bool()>& ready) {
  std::unique_lock<std::mutex> lock(mutex_);
  return done_.wait_for(lock, limit, ready);
}

bool WorkerThread::WaitTicks(const Ticks& ticks, uint32_t limit, std::chrono::milliseconds poll,
                             const std::function<bool()>& ready) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Unsigned subtraction survives a clock wrap: from 0xFFFFFFF0 to 0x10 counts 32 ticks.
  const uint32_t start = ticks();
  while (!ready() && ticks() - start < limit) done_.wait_for(lock, poll);
  return ready();
}

}  // namespace sys
