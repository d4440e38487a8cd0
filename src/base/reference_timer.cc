/*
 * Holds the process-wide timer pointer, which set_instance installs once.
 */
#include "base/reference_timer.h"

#include "base/logging.h"

namespace base {

ReferenceTimer* ReferenceTimer::instance_ = nullptr;

void ReferenceTimer::set_instance(ReferenceTimer* timer) {
  // A second call finds the pointer already set and stops the process.
  BASE_RUNTIME_ASSERT(!instance_);
  instance_ = timer;
}

}  // namespace base
