#pragma once
// One worker thread and the lock and two signals between it and its owner:
// "wake" tells the worker there is work (or that it is to stop), "done"
// tells those waiting that a piece of work has ended. The owner keeps its
// own queue of work, guarded by this lock; the worker asks for the next
// piece under the lock and runs it without.
//
// Threading: Start, Stop and the destructor belong to the owner's thread;
// Post, Locked, WaitFor and WaitTicks may be called from any thread but the
// worker; the work calls Publish when it has a result.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace sys {

class WorkerThread {
 public:
  using Work = std::function<void()>;
  // Under the lock: the next piece of work, or an empty one when there is
  // none. `stopping` tells that Stop was called; a worker that is to finish
  // what was asked for still hands it out, one that is to quit does not.
  using Take = std::function<Work(bool stopping)>;
  using Ticks = std::function<uint32_t()>;  // 1/60 s

  WorkerThread() = default;
  ~WorkerThread() { Stop(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the worker; one that runs is stopped first.
  void Start(Take take);
  // Wakes the worker with the stop flag and waits until it has gone: it
  // ends when take hands out no more work.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // Runs f under the lock, then wakes the worker (f queued work).
  template <class F>
  decltype(auto) Post(F&& f) {
    std::lock_guard<std::mutex> hold(mutex_);
    struct Wake {
      std::condition_variable& cv;
      ~Wake() { cv.notify_all(); }
    } wake{wake_};
    return f();
  }
  // Runs f under the lock, then tells the waiters (f recorded a result).
  template <class F>
  decltype(auto) Publish(F&& f) {
    std::lock_guard<std::mutex> hold(mutex_);
    struct Tell {
      std::condition_variable& cv;
      ~Tell() { cv.notify_all(); }
    } tell{done_};
    return f();
  }
  // Runs f under the lock.
  template <class F>
  decltype(auto) Locked(F&& f) {
    std::lock_guard<std::mutex> hold(mutex_);
    return f();
  }

  // Waits until ready() holds (checked under the lock) or the time is up;
  // answers ready().
  bool WaitFor(std::chrono::milliseconds limit, const std::function<bool()>& ready);
  // The same with the time counted on the caller's tick clock (a clock that
  // tests drive), looking again every `poll`.
  bool WaitTicks(const Ticks& ticks, uint32_t limit, std::chrono::milliseconds poll,
                 const std::function<bool()>& ready);

 private:
  void Loop(const Take& take);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace sys
