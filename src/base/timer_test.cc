/*
 * Tests check Timer against the monotonic clock: a new timer reads zero, a running timer grows and
 * a stopped one holds its value, duration strings floor and clamp, ticks are clock nanoseconds,
 * and process_timer returns one shared running instance.
 */
#include "base/timer.h"

#include <time.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(TimerTest, NewTimerHasNoElapsedTime) {
  Timer timer;
  EXPECT_EQ(timer.elapsed(), 0.0);
  EXPECT_EQ(timer.elapsed_string(), "00:00:00");
}

TEST(TimerTest, StoppedTimerKeepsItsValueRunningTimerGrows) {
  Timer timer;
  timer.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  double running = timer.elapsed();
  EXPECT_GT(running, 0.0);
  EXPECT_GE(timer.elapsed(), running);
  timer.stop();
  double stopped = timer.elapsed();
  EXPECT_EQ(timer.elapsed(), stopped);
  // About 2 ms have passed, which truncates to zero whole seconds.
  EXPECT_EQ(timer.elapsed_string(), "00:00:00");
  timer.reset();
  EXPECT_EQ(timer.elapsed(), 0.0);
}

// The clamped rows are INT32_MAX seconds: 2147483647 / 3600 gives 596523 hours with 847 seconds
// left over, which is 14 minutes and 7 seconds.
TEST(TimerTest, DurationStrings) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {0.0, "00:00:00"},
      {3725.9, "01:02:05"},
      {59.99, "00:00:59"},
      {60.0, "00:01:00"},
      {360000.0, "100:00:00"},
      // Beyond 32 bits of seconds the value is clamped, not converted blindly.
      {1e300, "596523:14:07"},
      {std::numeric_limits<double>::infinity(), "596523:14:07"},
      {std::nan(""), "00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Timer::duration_string(c.seconds), c.text) << c.seconds;
    // Widening char by char matches only because every expected text is ASCII.
    EXPECT_EQ(Timer::duration_wstring(c.seconds), std::wstring(c.text, c.text + std::strlen(c.text)));
  }
}

// Reads the clock directly, without Timer, so that Timer::now can be bracketed by independent
// readings.
int64_t monotonic_nanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Ticks are nanoseconds of the monotonic clock: a reading lies between two
// readings of that clock taken around it.
TEST(TimerTest, TicksAreMonotonicNanoseconds) {
  EXPECT_DOUBLE_EQ(Timer::seconds_from_ticks(1500000000), 1.5);
  const int64_t before = monotonic_nanoseconds();
  const int64_t now = Timer::now();
  const int64_t after = monotonic_nanoseconds();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST(TimerTest, ProcessTimerIsOneRunningTimer) {
  Timer& t = process_timer();
  EXPECT_EQ(&t, &process_timer());
  const double first = t.elapsed();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // sleep_for sleeps at least the requested time, so the difference is at least 0.002 s.
  EXPECT_GE(t.elapsed() - first, 0.002);
}

}  // namespace
}  // namespace base
