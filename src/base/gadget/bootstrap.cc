/*
 * Answers the machine facts afresh on each call from the processor counts, sysinfo and sysconf,
 * with a fixed fallback for each failure.
 */
#include "base/gadget/bootstrap.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include "base/gadget/processor/processor_counts.h"

namespace base {

int hardware_thread_count() {
  int threads = 0, cores = 0, packages = 0;
  // Never fails: a count that cannot be read is 1.
  (void)windows_get_processor_counts(&threads, &cores, &packages);
  return threads;
}

uint64_t physical_memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // sysinfo gives totalram in units of mem_unit bytes; a unit of 0 is read as 1.
  uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  return static_cast<uint64_t>(info.totalram) * unit;
}

uint32_t page_size() { return page_size_from(sysconf(_SC_PAGESIZE)); }

uint32_t page_size_from(int64_t reported) {
  if (reported <= 4096) return 4096;
  if (reported > INT32_MAX) return 4096;
  return static_cast<uint32_t>(reported);
}

}  // namespace base
