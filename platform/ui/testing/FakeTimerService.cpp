#include "ui/testing/FakeTimerService.h"

#include <algorithm>

namespace ui {

int FakeTimerService::Start(int ms, std::function<void()> fire) {
  const int handle = ++next_;
  // A zero period would fire forever within one advance.
  const int period = std::max(1, ms);
  timers_[handle] = Timer{period, now_ + period, std::move(fire)};
  return handle;
}

void FakeTimerService::Stop(int handle) { timers_.erase(handle); }

void FakeTimerService::Advance(int ms) {
  const int end = now_ + std::max(0, ms);
  for (;;) {
    // The earliest due timer (by handle among equals).
    int handle = 0, due = end + 1;
    for (const auto& [h, t] : timers_) {
      if (t.due < due) {
        due = t.due;
        handle = h;
      }
    }
    if (handle == 0) break;
    now_ = due;
    Timer& t = timers_[handle];
    t.due += t.period;
    const std::function<void()> fire = t.fire;  // the callback may stop it
    FireTimer(fire);
  }
  now_ = end;
}

}  // namespace ui
