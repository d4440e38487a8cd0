// How many threads the process's parallel compute (ONNX Runtime's intra-op
// pool) runs: one per physical core it may use.
//
//   threads = min(physical cores, CPUs in the affinity mask, CPU quota)
//
// at least 1. The affinity mask is the calling thread's (sched_getaffinity:
// taskset, a container's cpuset, a CI runner's pinning); the quota is the
// cgroup's CPU bandwidth limit rounded up to whole CPUs (cpu_quota.h). A
// count that cannot be read (a failed query, no quota) limits nothing. The
// machine's physical core count stays what the system information reports;
// only the thread count follows the process's limits.
//
//   gadget::ComputeThreads threads = gadget::compute_threads(physical_cores);
//   LOG(INFO) << "... threads " << threads.count << " (" << threads.reason() << ")";

#ifndef BASE_GADGET_PROCESSOR_COMPUTE_THREADS_H_
#define BASE_GADGET_PROCESSOR_COMPUTE_THREADS_H_

#include <optional>
#include <string>

#include "base/gadget/host/cpu_quota.h"

namespace gadget {

struct ComputeThreads {
  int count = 1;           // the threads to run, at least 1
  int physical_cores = 1;  // the machine's, at least 1
  int affinity_cpus = 0;   // CPUs in the affinity mask; 0 when not known
  std::optional<CpuQuota> quota;

  // Why `count`: the physical cores, then each limit that set the count
  // (equal to it and below the physical cores), e.g.
  //   "8 physical cores, 2 CPUs in the affinity mask"
  //   "8 physical cores, a CPU quota of 2 CPUs (200000 us every 100000 us, cgroup /ci)"
  std::string reason() const;
};

// The decision alone. A physical core count below 1 counts as 1, an affinity
// count below 1 as not known.
ComputeThreads choose_compute_threads(int physical_cores, int affinity_cpus, std::optional<CpuQuota> quota);

// The CPUs in the calling thread's affinity mask; 0 when the query fails.
int affinity_cpu_count();

// The decision for this process now: its affinity mask and its cgroup's
// quota (read under the host root) against `physical_cores`.
ComputeThreads compute_threads(int physical_cores);

}  // namespace gadget

#endif  // BASE_GADGET_PROCESSOR_COMPUTE_THREADS_H_
