/*
 * Timer reads CLOCK_MONOTONIC as int64 nanosecond ticks: start and stop record ticks and the
 * running flag, and elapsed subtracts start_ from now or from stop_. The string forms pass whole
 * seconds through clamp_seconds into hours_minutes_seconds; elapsed truncates and duration floors.
 * process_timer creates one started Timer on its first call.
 */
#include "base/timer.h"

#include <time.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "base/error.h"
#include "base/logging.h"

namespace base {
namespace {

// Ticks are nanoseconds, so 1500000000 ticks are 1.5 seconds.
constexpr int64_t kTicksPerSecond = 1000000000;

// Whole seconds as a 32-bit int, clamped to its range (NaN gives 0).
int32_t clamp_seconds(double seconds) {
  // NaN compares false against both bounds, so it is checked first. The bounds keep the final cast
  // defined, because converting an out-of-range double to int32_t is undefined behavior.
  if (std::isnan(seconds)) return 0;
  if (seconds >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (seconds <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(seconds);
}

// "HH:MM:SS" of a whole number of seconds, in narrow or wide characters.
template <typename Char>
std::basic_string<Char> hours_minutes_seconds(int32_t s) {
  // Hours do not wrap at 24. For example, 3725 gives 1 hour, 62 - 60 = 2 minutes and 5 seconds,
  // and 360000 gives "100:00:00".
  int hours = s / 3600;
  int minutes = s / 60 - hours * 60;
  if constexpr (sizeof(Char) == 1)
    return fmt::format("{:02d}:{:02d}:{:02d}", hours, minutes, s % 60);
  else
    return fmt::format(L"{:02d}:{:02d}:{:02d}", hours, minutes, s % 60);
}

}  // namespace

void Timer::reset() {
  start_ = 0;
  stop_ = 0;
  running_ = false;
}

void Timer::start() {
  start_ = now();
  running_ = true;
}

void Timer::stop() {
  stop_ = now();
  running_ = false;
}

double Timer::elapsed() const {
  // A new or reset timer has running_ false and both ticks 0, so it reports 0.
  int64_t result = (running_ ? now() : stop_) - start_;
  BASE_ASSERT(result >= 0);
  return seconds_from_ticks(result);
}

std::string Timer::elapsed_string() const {
  return hours_minutes_seconds<char>(clamp_seconds(std::trunc(elapsed())));
}

std::wstring Timer::elapsed_wstring() const {
  return hours_minutes_seconds<wchar_t>(clamp_seconds(std::trunc(elapsed())));
}

int64_t Timer::now() {
  struct timespec tv = {};
  BASE_CHECK(clock_gettime(CLOCK_MONOTONIC, &tv) == 0);
  // tv_sec is widened to int64 before the multiply so that the nanosecond count cannot overflow a
  // narrower time_t product.
  return static_cast<int64_t>(tv.tv_sec) * kTicksPerSecond + tv.tv_nsec;
}

double Timer::seconds_from_ticks(int64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

std::string Timer::duration_string(double seconds) {
  return hours_minutes_seconds<char>(clamp_seconds(std::floor(seconds)));
}

std::wstring Timer::duration_wstring(double seconds) {
  return hours_minutes_seconds<wchar_t>(clamp_seconds(std::floor(seconds)));
}

Timer& process_timer() {
  // The initializer of a function-local static runs once, even when the first calls race. The heap
  // Timer is never deleted, so it is still usable while statics are being destroyed.
  static Timer* timer = [] {
    auto* t = new Timer;
    t->start();
    return t;
  }();
  return *timer;
}

}  // namespace base
