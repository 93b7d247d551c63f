#pragma once
// Timers and idle processing.
//
// Every framework timer goes through the current TimerService: window
// timers (OnTimer), callback timers and idle tickets. The real one runs on
// Qt timers; tests install a fake clock they advance by hand. Inside a
// NoReentryScope (long work that polls for abort keys) due timers wait and
// fire when the scope ends, so the work is never re-entered by them.
//
// Idle: once the input queue has drained after a burst of input or posted
// work, the application's OnIdle runs, pass 0, 1, ... until it answers
// false: one round per burst. An IdleTicket adds a pass 0 every 10 ms while
// it lives (drags, scrubbing and held step keys pace themselves on idle
// notices even while the pointer is still).
#include <functional>

#include "ui/UiTypes.h"

namespace ui {

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Calls `fire` every `ms` milliseconds until stopped; answers a handle
  // (never 0).
  virtual int Start(int ms, std::function<void()> fire) = 0;
  virtual void Stop(int handle) = 0;
};

// The service in force; SetTimerService(nullptr) restores the real one.
TimerService& CurrentTimerService();
void SetTimerService(TimerService* service);

class NoReentryScope {
 public:
  NoReentryScope();
  ~NoReentryScope();  // fires what fell due meanwhile
  NoReentryScope(const NoReentryScope&) = delete;
  NoReentryScope& operator=(const NoReentryScope&) = delete;
  static bool Active();
};

// Framework-internal: runs a timer's callback now, or after the current
// NoReentryScope ends.
void FireTimer(const std::function<void()>& fire);

class IdleTicket {
 public:
  IdleTicket();
  ~IdleTicket();
  IdleTicket(IdleTicket&& other) noexcept;
  IdleTicket& operator=(IdleTicket&& other) noexcept;
  IdleTicket(const IdleTicket&) = delete;
  IdleTicket& operator=(const IdleTicket&) = delete;
  bool IsActive() const { return handle_ != 0; }

 private:
  int handle_ = 0;
};

// Runs the idle passes now (what the drained queue triggers).
void RunIdle();
// Arms the idle round for when the queue drains (input and posted work do).
void ScheduleIdle();

}  // namespace ui
