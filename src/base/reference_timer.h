// ReferenceTimer: a stopwatch over a clock that a derived class supplies,
// with one process-wide instance a program may install. The backend installs
// one whose start and stop send messages to the desktop program instead of
// reading a clock.

#ifndef BASE_REFERENCE_TIMER_H_
#define BASE_REFERENCE_TIMER_H_

namespace base {

class ReferenceTimer {
 public:
  ReferenceTimer() = default;

  virtual void start() {
    start_ = now();
    running_ = true;
  }
  virtual void stop() {
    stop_ = now();
    running_ = false;
  }
  // The current reading of the derived timer's clock, in seconds.
  virtual double now() = 0;
  // A number that names the derived timer's clock.
  virtual int kind() = 0;

  // Seconds from the last start to the last stop, or to now while running.
  double elapsed() { return (running_ ? now() : stop_) - start_; }

  // The installed timer, or null. Not owned.
  static ReferenceTimer* instance() { return instance_; }
  // Installs the process-wide timer once; the caller keeps it alive for the
  // rest of the process. A second installation stops the process.
  static void set_instance(ReferenceTimer* timer);

 protected:
  // Never deleted through this class.
  ~ReferenceTimer() = default;

 private:
  double start_ = 0.0;
  double stop_ = 0.0;
  bool running_ = false;

  static ReferenceTimer* instance_;
};

}  // namespace base

#endif  // BASE_REFERENCE_TIMER_H_
