/*
 * Picks the compute thread count as the smallest of the physical cores, the CPUs in the affinity
 * mask and the CPU quota, and explains the choice. choose_compute_threads is the pure decision,
 * and reason() reads back the fields it fills. affinity_cpu_count asks the kernel for the calling
 * thread's mask, and compute_threads feeds it and read_cpu_quota() into the decision.
 */
#include "base/gadget/processor/compute_threads.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "base/gadget/host/host.h"

namespace gadget {
namespace {

// Lets unique_ptr free each CPU_ALLOC set on every return path of the growing loop.
struct CpuSetDeleter {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

// "1 CPU", "2 CPUs".
std::string count_of(int n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

std::string ComputeThreads::reason() const {
  std::string text = count_of(physical_cores, "physical core", "physical cores");
  // A limit is named only when it both set the count and lies below the physical cores: with 8
  // cores, an affinity of 2 and a quota of 3 CPUs, the count is 2 and only the mask is named.
  if (count < physical_cores && affinity_cpus == count)
    text += ", " + count_of(affinity_cpus, "CPU", "CPUs") + " in the affinity mask";
  if (count < physical_cores && quota && quota->cpus() == count) {
    text += fmt::format(", a CPU quota of {} ({} us every {} us", count_of(count, "CPU", "CPUs"),
                        quota->quota_us, quota->period_us);
    text += quota->cgroup.empty() ? ")" : ", cgroup " + quota->cgroup + ")";
  }
  return text;
}

ComputeThreads choose_compute_threads(int physical_cores, int affinity_cpus, std::optional<CpuQuota> quota) {
  ComputeThreads threads;
  threads.physical_cores = std::max(physical_cores, 1);
  // A negative count becomes 0, which the next lines treat as not known and skip.
  threads.affinity_cpus = std::max(affinity_cpus, 0);
  threads.quota = std::move(quota);
  threads.count = threads.physical_cores;
  if (threads.affinity_cpus > 0) threads.count = std::min(threads.count, threads.affinity_cpus);
  if (threads.quota) threads.count = std::min(threads.count, threads.quota->cpus());
  return threads;
}

int affinity_cpu_count() {
  // The kernel refuses a set smaller than its own CPU mask (EINVAL): grow
  // the set until it fits.
  for (int cpus = CPU_SETSIZE; cpus <= kMaxCpuListEntries; cpus *= 2) {
    std::unique_ptr<cpu_set_t, CpuSetDeleter> set(CPU_ALLOC(cpus));
    if (!set) return 0;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set.get());
    if (::sched_getaffinity(0, size, set.get()) == 0) return CPU_COUNT_S(size, set.get());
    // Any error other than a too-small set ends the search, with 0 meaning not known.
    if (errno != EINVAL) return 0;
  }
  return 0;
}

ComputeThreads compute_threads(int physical_cores) {
  return choose_compute_threads(physical_cores, affinity_cpu_count(), read_cpu_quota());
}

}  // namespace gadget
