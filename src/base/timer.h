// Timer: the monotonic stopwatch that times iterations, workloads and
// samples. Ticks are nanoseconds of CLOCK_MONOTONIC. process_timer() is the
// one Timer that runs from start-up and is the clock of the whole run.

#ifndef BASE_TIMER_H_
#define BASE_TIMER_H_

#include <cstdint>
#include <string>

namespace base {

class Timer {
 public:
  Timer() = default;

  // Back to the state of a new timer: not running, elapsed 0.
  void reset();
  void start();
  void stop();

  // Seconds from the last start to the last stop, or to now while running.
  // A new timer gives 0. Throws base::CheckException when the clock fails.
  double elapsed() const;
  // elapsed() cut toward zero, as "HH:MM:SS" (hours may take more digits).
  std::string elapsed_string() const;
  std::wstring elapsed_wstring() const;

  // The current reading of the monotonic clock, in ticks.
  static int64_t now();
  static double seconds_from_ticks(int64_t ticks);
  // floor(seconds) as "HH:MM:SS". Values beyond what 32 bits of seconds hold
  // are clamped; NaN counts as 0.
  static std::string duration_string(double seconds);
  static std::wstring duration_wstring(double seconds);

 private:
  int64_t start_ = 0;
  int64_t stop_ = 0;
  bool running_ = false;
};

// The process-wide timer, started by its first call.
Timer& process_timer();

}  // namespace base

#endif  // BASE_TIMER_H_
