#pragma once
// Program-wide time. Every tick count, delay, deadline and date in the
// program is read through the current Clock, so tests (and the simulated DV
// deck) can run on virtual time instead of the wall clock.
#include <atomic>
#include <cstdint>
#include <functional>

namespace sys {

class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds on a steady time line. Wraps after about 49.7 days, as the
  // old host's multimedia timer did; compare with unsigned differences.
  virtual uint32_t Milliseconds() = 0;
  // 1/60-second ticks on the same time line.
  virtual uint32_t Ticks() = 0;
  // Waits (or, on virtual time, jumps) the given number of milliseconds.
  virtual void Delay(uint32_t ms) = 0;

  // Wall-clock time: seconds since 1970-01-01 00:00:00 UTC, and the local
  // time zone's offset from UTC in seconds (east positive).
  virtual int64_t WallSeconds() = 0;
  virtual int32_t UtcOffsetSeconds() = 0;
};

// Ticks that have passed after `ms` milliseconds (60 per second).
constexpr uint64_t TicksFromMilliseconds(uint64_t ms) {
  return ms / 1000 * 60 + ms % 1000 * 60 / 1000;
}

// Real time from the monotonic clock, optionally running `speed` times faster
// (the simulated deck uses that to play tapes quicker than real time).
class SystemClock final : public Clock {
 public:
  explicit SystemClock(double speed = 1.0);

  // The speed given by MONTAQ_SIM_SPEED (a positive number), else 1.
  static double SpeedFromEnvironment();

  double Speed() const { return speed_; }
  // Scaled milliseconds, 64-bit.
  uint64_t Now() const;

  uint32_t Milliseconds() override;
  uint32_t Ticks() override;
  void Delay(uint32_t ms) override;
  int64_t WallSeconds() override;
  int32_t UtcOffsetSeconds() override;

 private:
  double speed_ = 1.0;
  uint64_t originMs_ = 0;  // monotonic milliseconds when the clock was made
};

// Virtual time. Every Milliseconds() or Ticks() read costs one quantum (it
// answers the time before that cost), so a busy-wait loop always makes progress; Delay jumps ahead
// at once; Advance moves time explicitly; Now() reads without advancing. A quantum of 0 means time
// moves only through Delay and Advance.
class SimClock final : public Clock {
 public:
  explicit SimClock(uint32_t quantumMs = 1) : quantum_(quantumMs) {}

  uint64_t Now() const { return now_.load(std::memory_order_relaxed); }
  void Advance(uint64_t ms);
  void SetQuantum(uint32_t ms) { quantum_.store(ms, std::memory_order_relaxed); }
  uint32_t Quantum() const { return quantum_.load(std::memory_order_relaxed); }

  // The wall-clock time at virtual time 0; wall time then follows Now().
  void SetWallTime(int64_t unixSeconds, int32_t utcOffsetSeconds = 0);

  // Turns a hang into a failure: once `limitMs` of virtual time have passed
  // after this call, `onExpire` runs (once). Without a handler the process
  // reports the hang and aborts. A limit of 0 switches the watchdog off.
  static constexpr uint64_t kDefaultWatchdogMs = 30ull * 60 * 1000;
  void SetWatchdog(uint64_t limitMs, std::function<void(uint64_t now)> onExpire = {});

  uint32_t Milliseconds() override;
  uint32_t Ticks() override;
  void Delay(uint32_t ms) override;
  int64_t WallSeconds() override;
  int32_t UtcOffsetSeconds() override;

 private:
  uint64_t ReadAndAdvance();
  void CheckWatchdog(uint64_t now);

  std::atomic<uint64_t> now_{0};
  std::atomic<uint32_t> quantum_{1};
  int64_t wallBase_ = 946684800;  // 2000-01-01 00:00:00 UTC: a fixed, known date
  int32_t utcOffset_ = 0;
  uint64_t watchdogDeadline_ = 0;  // 0 = off
  bool watchdogFired_ = false;
  std::function<void(uint64_t)> onWatchdog_ = {};
};

// The clock the program reads; never null. SetClock(nullptr) and
// ResetClock() go back to the system clock (scaled by MONTAQ_SIM_SPEED when
// that is set).
Clock* CurrentClock();
void SetClock(Clock* clock);
void ResetClock();

// A calendar date and time of day (proleptic Gregorian calendar).
struct DateTime {
  int32_t year = 1970;
  int32_t month = 1;  // 1..12
  int32_t day = 1;    // 1..31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t weekday = 4;  // 0 = Sunday; 1970-01-01 was a Thursday
};

DateTime DateTimeFromSeconds(int64_t seconds);
int64_t SecondsFromDateTime(const DateTime& dt);  // weekday is ignored
// The current local date and time of a clock.
DateTime LocalDateTime(Clock& clock);

}  // namespace sys
