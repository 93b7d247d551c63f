/*
 * Checks the simulated and real clocks, the tick and calendar arithmetic, and the switch that
 * decides which clock callers get. The simulated clock is a counter moved by the tests, so its
 * expected values are exact, while the real clock is held to bounds. Milliseconds() and Ticks()
 * return the current value and only then add the quantum, so the number and order of reads in a
 * test are part of its expected results. Now() looks at the counter without moving it.
 */
#include "system/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "TempFolder.h"

namespace {

TEST(SimClock, ReadsCostAQuantumAndOnlyExplicitCallsMoveOtherwise) {
  sys::SimClock c;  // 1 ms quantum
  EXPECT_EQ(c.Milliseconds(), 0u);
  EXPECT_EQ(c.Milliseconds(), 1u);
  EXPECT_EQ(c.Now(), 2u);
  EXPECT_EQ(c.Now(), 2u);  // Now() never advances
  c.Delay(40);
  EXPECT_EQ(c.Now(), 42u);
  c.Advance(958);
  EXPECT_EQ(c.Ticks(), 60u);  // 1000 ms
  EXPECT_EQ(c.Now(), 1001u);  // a tick read costs a quantum too

  c.SetQuantum(0);
  EXPECT_EQ(c.Milliseconds(), 1001u);
  EXPECT_EQ(c.Milliseconds(), 1001u);
  c.Delay(5);
  EXPECT_EQ(c.Milliseconds(), 1006u);

  c.SetQuantum(7);
  // The quantum is added after the value is taken: 1006 comes back, then the clock stands at 1006
  // + 7 = 1013.
  EXPECT_EQ(c.Milliseconds(), 1006u);
  EXPECT_EQ(c.Now(), 1013u);
}

TEST(SimClock, BusyWaitsAndDeadlinesProgress) {
  sys::SimClock c;
  uint32_t start = c.Milliseconds();
  // The first read returned 0 and left the clock at 1. The loop then reads 1 to 99, spinning 99
  // times, and the read of 100 ends it with the clock at 101.
  int spins = 0;
  while (c.Milliseconds() - start < 100) ++spins;
  EXPECT_EQ(spins, 99);
  EXPECT_EQ(c.Now(), 101u);

  // Tick deadlines across the 32-bit wrap still work with unsigned sums.
  c.Advance((uint64_t(1) << 32) - 5 - c.Now());
  // The clock stands at 2^32 - 5, so the deadline wraps round to 5. The signed difference stays
  // negative until a read returns 2^32 + 5, and that read leaves the clock at 2^32 + 6.
  uint32_t deadline = c.Milliseconds() + 10;
  while (int32_t(c.Milliseconds() - deadline) < 0) {
  }
  EXPECT_EQ(c.Now(), (uint64_t(1) << 32) + 6);
}

TEST(SimClock, WatchdogTurnsAHangIntoAFailureOnce) {
  sys::SimClock c;
  std::vector<uint64_t> fired;
  c.SetWatchdog(1000, [&](uint64_t now) { fired.push_back(now); });
  c.Advance(999);
  EXPECT_TRUE(fired.empty());
  // This read adds the 1 ms quantum that takes the clock from 999 to the limit.
  c.Milliseconds();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0], 1000u);
  c.Advance(5000);
  EXPECT_EQ(fired.size(), 1u);

  c.SetWatchdog(0);  // off
  c.Advance(sys::SimClock::kDefaultWatchdogMs * 2);
  EXPECT_EQ(fired.size(), 1u);
}

TEST(SimClockDeathTest, WatchdogWithoutHandlerAborts) {
  // The statement below loops forever unless the watchdog ends the process, so it needs a child
  // process; this style runs the test binary afresh for it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        sys::SimClock c;
        c.SetWatchdog(sys::SimClock::kDefaultWatchdogMs);
        for (;;) c.Delay(1000);
      },
      "watchdog");
}

TEST(Clock, TicksFromMilliseconds) {
  // Ticks are sixtieths of a second, rounded down: 16 ms is 0.96 of a tick and gives 0, 17 ms is
  // 1.02 and gives 1. The last case has a result too large for 32 bits.
  struct Case {
    uint64_t ms, ticks;
  } cases[] = {{0, 0},
               {16, 0},
               {17, 1},
               {1000, 60},
               {1016, 60},
               {1017, 61},
               {3600000, 216000},
               {uint64_t(1) << 40,
                (uint64_t(1) << 40) / 1000 * 60 + (uint64_t(1) << 40) % 1000 * 60 / 1000}};
  for (const auto& k : cases) EXPECT_EQ(sys::TicksFromMilliseconds(k.ms), k.ticks) << k.ms;
}

TEST(Clock, CurrentClockCanBeReplacedAndReset) {
  sys::Clock* system = sys::CurrentClock();
  ASSERT_NE(system, nullptr);
  sys::SimClock sim;
  sim.Advance(1234);
  sys::SetClock(&sim);
  EXPECT_EQ(sys::CurrentClock()->Milliseconds(), 1234u);
  sys::ResetClock();
  EXPECT_EQ(sys::CurrentClock(), system);
  // A null clock has the same effect as ResetClock(). The test must end with sim uninstalled,
  // because sim is a local that dies here.
  sys::SetClock(&sim);
  sys::SetClock(nullptr);
  EXPECT_EQ(sys::CurrentClock(), system);
}

TEST(SystemClock, RunsAtRealOrScaledRate) {
  using std::chrono::steady_clock;
  sys::SystemClock real;
  uint64_t before = real.Now();
  auto t0 = steady_clock::now();
  real.Delay(20);
  EXPECT_GE(steady_clock::now() - t0, std::chrono::milliseconds(20));
  EXPECT_GE(real.Now() - before, 20u);

  sys::SystemClock fast(20.0);
  before = fast.Now();
  t0 = steady_clock::now();
  fast.Delay(400);  // 20 ms of real time
  auto took = steady_clock::now() - t0;
  EXPECT_GE(fast.Now() - before, 400u);
  // Without scaling, the delay would take at least 400 ms and break this bound.
  EXPECT_LT(took, std::chrono::milliseconds(300));
  EXPECT_EQ(sys::SystemClock(-3).Speed(), 1.0);
}

TEST(SystemClock, SpeedFromEnvironment) {
  struct Case {
    const char* text;
    double speed;
  } cases[] = {{nullptr, 1}, {"", 1},     {"4", 4},  {"0.5", 0.5}, {"0", 1},
               {"-2", 1},    {"fast", 1}, {"3x", 1}, {"inf", 1}};
  for (const auto& k : cases) {
    ScopedEnv env("MONTAQ_SIM_SPEED", k.text);
    EXPECT_EQ(sys::SystemClock::SpeedFromEnvironment(), k.speed) << (k.text ? k.text : "(unset)");
  }
}

TEST(DateTime, CalendarConversions) {
  // Weekdays count from Sunday as 0, so the first day of 1970, a Thursday, is 4. Negative seconds
  // round down: -1 is the last second of the day before, not a time within 1970.
  struct Case {
    int64_t seconds;
    sys::DateTime dt;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 4}},
      {-1, {1969, 12, 31, 23, 59, 59, 3}},
      {946684800, {2000, 1, 1, 0, 0, 0, 6}},
      {951825600, {2000, 2, 29, 12, 0, 0, 2}},
      {1234567890, {2009, 2, 13, 23, 31, 30, 5}},
      {4102444799, {2099, 12, 31, 23, 59, 59, 4}},
      {-2082844800, {1904, 1, 1, 0, 0, 0, 5}},  // the epoch of movie-file dates
  };
  for (const auto& k : cases) {
    sys::DateTime d = sys::DateTimeFromSeconds(k.seconds);
    EXPECT_EQ(d.year, k.dt.year) << k.seconds;
    EXPECT_EQ(d.month, k.dt.month) << k.seconds;
    EXPECT_EQ(d.day, k.dt.day) << k.seconds;
    EXPECT_EQ(d.hour, k.dt.hour) << k.seconds;
    EXPECT_EQ(d.minute, k.dt.minute) << k.seconds;
    EXPECT_EQ(d.second, k.dt.second) << k.seconds;
    EXPECT_EQ(d.weekday, k.dt.weekday) << k.seconds;
    EXPECT_EQ(sys::SecondsFromDateTime(k.dt), k.seconds);
  }
  // Every day of four centuries converts both ways.
  for (int64_t s = -2208988800; s < 10413792000; s += 86400 + 3601)
    ASSERT_EQ(sys::SecondsFromDateTime(sys::DateTimeFromSeconds(s)), s);
}

TEST(DateTime, LocalDateFollowsVirtualTime) {
  sys::SimClock c(0);
  c.SetWallTime(1234567890, 2 * 3600);
  sys::DateTime d = sys::LocalDateTime(c);
  EXPECT_EQ(d.day, 14);
  EXPECT_EQ(d.hour, 1);
  EXPECT_EQ(d.minute, 31);
  // Half seconds are dropped: 31:30 plus 29.5 s reads as 31:59.
  c.Advance(29500);
  EXPECT_EQ(c.WallSeconds(), 1234567919);
  EXPECT_EQ(sys::LocalDateTime(c).second, 59);

  sys::SimClock fresh;
  EXPECT_EQ(sys::DateTimeFromSeconds(fresh.WallSeconds()).year, 2000);
}

}  // namespace
