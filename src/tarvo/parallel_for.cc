#include "tarvo/parallel_for.h"

#include "base/gadget/bootstrap.h"

namespace tarvo {

int parallel_for_worker_count() {
  // One worker thread: every range of a validation runs on it while the
  // caller waits. Results merged in one order keep the accuracy of a given
  // set of outputs the same from run to run.
  static const int workers = std::min(base::hardware_thread_count(), 1);
  return workers;
}

}  // namespace tarvo
