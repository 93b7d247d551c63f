#pragma once
// Timers on a clock the test advances: Advance(ms) fires every timer that
// falls due, in time order, as often as it falls due.
#include <functional>
#include <map>

#include "ui/Timers.h"

namespace ui {

class FakeTimerService final : public TimerService {
 public:
  int Start(int ms, std::function<void()> fire) override;
  void Stop(int handle) override;
  void Advance(int ms);
  int Now() const { return now_; }
  size_t Running() const { return timers_.size(); }
  void Clear() { timers_.clear(); }

 private:
  struct Timer {
    int period = 0;
    int due = 0;
    std::function<void()> fire;
  };
  std::map<int, Timer> timers_;
  int next_ = 0;
  int now_ = 0;
};

}  // namespace ui
