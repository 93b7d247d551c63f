/*
 * Gives the program its time, either real time run at a chosen speed or virtual time held in an
 * atomic counter, and converts second counts to calendar dates and back. CurrentClock answers the
 * clock last stored by SetClock, or a system clock built on first need. Only the pointer is
 * stored, so a clock must outlive its time as the current one. Reads and delays of the virtual
 * clock add to the counter and then check the watchdog against the new time.
 */
#include "system/Clock.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace sys {

namespace {

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void SleepMs(double ms) {
  // The negated test also catches NaN, which fails every comparison.
  if (!(ms > 0)) return;
  timespec req{};
  req.tv_sec = time_t(ms / 1000);
  // The part below a second, in nanoseconds: 1500.25 ms becomes 1 s and 500250000 ns.
  req.tv_nsec = long((ms - double(req.tv_sec) * 1000) * 1e6);
  if (req.tv_nsec >= 1000000000L) req.tv_nsec = 999999999L;
  // A signal ends the sleep early and leaves the unslept time here, so the loop sleeps on for just
  // that.
  timespec rem{};
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

}  // namespace

// ---- SystemClock ----

SystemClock::SystemClock(double speed)
    : speed_(std::isfinite(speed) && speed > 0 ? speed : 1.0), originMs_(MonotonicMs()) {}

double SystemClock::SpeedFromEnvironment() {
  const char* text = std::getenv("MONTAQ_SIM_SPEED");
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // The whole text must be a number: "2x" stops at the x and gives 1.
  if (end == text || *end != '\0' || !std::isfinite(v) || v <= 0) return 1.0;
  return v;
}

uint64_t SystemClock::Now() const {
  uint64_t now = MonotonicMs();
  if (speed_ == 1.0) return now;
  // Scale only the time since the clock was made, so the count starts near
  // the real one and never jumps.
  return originMs_ + uint64_t(double(now - originMs_) * speed_);
}

uint32_t SystemClock::Milliseconds() { return uint32_t(Now()); }
uint32_t SystemClock::Ticks() { return uint32_t(TicksFromMilliseconds(Now())); }
// At speed 4 a delay of 1000 sleeps 250 real milliseconds, in which Now() moves on by 1000.
void SystemClock::Delay(uint32_t ms) { SleepMs(double(ms) / speed_); }

int64_t SystemClock::WallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec);
}

int32_t SystemClock::UtcOffsetSeconds() {
  time_t t = time(nullptr);
  tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return int32_t(local.tm_gmtoff);
}

// ---- SimClock ----

void SimClock::Advance(uint64_t ms) {
  // fetch_add answers the old count, so ms is added again to get the new time.
  uint64_t now = now_.fetch_add(ms, std::memory_order_relaxed) + ms;
  CheckWatchdog(now);
}

void SimClock::SetWallTime(int64_t unixSeconds, int32_t utcOffsetSeconds) {
  wallBase_ = unixSeconds;
  utcOffset_ = utcOffsetSeconds;
}

void SimClock::SetWatchdog(uint64_t limitMs, std::function<void(uint64_t)> onExpire) {
  watchdogDeadline_ = limitMs ? Now() + limitMs : 0;
  watchdogFired_ = false;
  onWatchdog_ = std::move(onExpire);
}

void SimClock::CheckWatchdog(uint64_t now) {
  if (!watchdogDeadline_ || watchdogFired_ || now < watchdogDeadline_) return;
  // Set before the handler runs, so a handler that reads or delays this clock does not start
  // itself again.
  watchdogFired_ = true;
  if (onWatchdog_) {
    onWatchdog_(now);
    return;
  }
  std::fprintf(stderr, "virtual clock watchdog: still running at %llu ms of virtual time\n",
               static_cast<unsigned long long>(now));
  std::abort();
}

uint64_t SimClock::ReadAndAdvance() {
  uint32_t q = Quantum();
  uint64_t before = now_.fetch_add(q, std::memory_order_relaxed);
  if (q) CheckWatchdog(before + q);
  return before;
}

uint32_t SimClock::Milliseconds() { return uint32_t(ReadAndAdvance()); }
uint32_t SimClock::Ticks() { return uint32_t(TicksFromMilliseconds(ReadAndAdvance())); }
void SimClock::Delay(uint32_t ms) { Advance(ms); }
int64_t SimClock::WallSeconds() { return wallBase_ + int64_t(Now() / 1000); }
int32_t SimClock::UtcOffsetSeconds() { return utcOffset_; }

// ---- the current clock ----

namespace {
std::atomic<Clock*> gClock{nullptr};

Clock& SystemDefault() {
  static SystemClock clock(SystemClock::SpeedFromEnvironment());
  return clock;
}
}  // namespace

Clock* CurrentClock() {
  // Pairs with the release in SetClock: a thread that sees the pointer also sees the clock behind
  // it fully built.
  Clock* c = gClock.load(std::memory_order_acquire);
  return c ? c : &SystemDefault();
}

void SetClock(Clock* clock) { gClock.store(clock, std::memory_order_release); }
void ResetClock() { SetClock(nullptr); }

// ---- calendar ----
// Day counts from the civil date of a proleptic Gregorian calendar, done in
// 400-year eras so that they hold for any year (and never call the C
// library, whose answers depend on the process's time zone).

namespace {
// C++ division rounds toward zero; this rounds down, so second -1 belongs to day -1, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years start in March here, which puts the leap day last; January and February count to the
  // year before.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // The day within that year: 1 March gives 0 and 1 April gives 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

DateTime DateTimeFromSeconds(int64_t seconds) {
  DateTime dt;
  int64_t days = FloorDiv(seconds, 86400);
  int64_t rest = seconds - days * 86400;
  dt.hour = int32_t(rest / 3600);
  dt.minute = int32_t(rest % 3600 / 60);
  dt.second = int32_t(rest % 60);
  int64_t wd = (days + 4) % 7;
  dt.weekday = int32_t(wd < 0 ? wd + 7 : wd);

  int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing: the era's last day, 146096, becomes 145999 and so
  // year 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  dt.year = int32_t(yoe + era * 400 + (m <= 2));
  dt.month = int32_t(m);
  dt.day = int32_t(d);
  return dt;
}

int64_t SecondsFromDateTime(const DateTime& dt) {
  return DaysFromCivil(dt.year, dt.month, dt.day) * 86400 + int64_t(dt.hour) * 3600 +
         int64_t(dt.minute) * 60 + dt.second;
}

DateTime LocalDateTime(Clock& clock) {
  return DateTimeFromSeconds(clock.WallSeconds() + clock.UtcOffsetSeconds());
}

}  // namespace sys
