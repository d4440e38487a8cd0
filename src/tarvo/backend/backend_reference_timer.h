// BackendReferenceTimer: the process-wide reference timer of the backend
// program. Its start and stop read no clock; they send
// ReferenceTimerStartMessage and ReferenceTimerStopMessage on the worker's
// channel, and the desktop program times the interval with a clock of its
// own. Here the elapsed time stays 0.

#ifndef TARVO_BACKEND_BACKEND_REFERENCE_TIMER_H_
#define TARVO_BACKEND_BACKEND_REFERENCE_TIMER_H_

#include "base/ipc/channel.h"
#include "base/reference_timer.h"

namespace tarvo {

class BackendReferenceTimer final : public base::ReferenceTimer {
 public:
  // The channel is not owned and must outlive the timer.
  explicit BackendReferenceTimer(base::ipc::Channel* channel) : channel_(channel) {}

  void start() override;
  void stop() override;
  // 0.0: the time is taken on the other side of the pipe.
  double now() override { return 0.0; }
  // 2, the backend's timer.
  int kind() override { return 2; }

 private:
  base::ipc::Channel* channel_;
};

}  // namespace tarvo

#endif  // TARVO_BACKEND_BACKEND_REFERENCE_TIMER_H_
