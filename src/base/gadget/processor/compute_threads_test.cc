/*
 * Tests the thread decision through a table of core, mask and quota inputs, then end to end on a
 * thread pinned to one CPU with a fake host tree supplying the cgroup quota. quota_of puts every
 * quota under cgroup "/ci", so each expected reason that names a quota ends with ", cgroup /ci)".
 */
#include "base/gadget/processor/compute_threads.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "testing/host_fixture.h"
#include "testing/pinned_thread.h"

namespace gadget {
namespace {

CpuQuota quota_of(int64_t quota_us, int64_t period_us) {
  CpuQuota quota;
  quota.quota_us = quota_us;
  quota.period_us = period_us;
  quota.cgroup = "/ci";
  return quota;
}

// 150000 us every 100000 us gives 2 CPUs, so a partial CPU rounds up. A quota of INT64_MAX over 1
// us leaves the mask of 3 in charge, and when mask and quota both equal the count, both are named.
TEST(ComputeThreadsTest, TheSmallestLimitDecides) {
  const std::optional<CpuQuota> none;
  struct Case {
    int cores, affinity;
    std::optional<CpuQuota> quota;
    int threads;
    const char* reason;
  } cases[] = {
      {8, 8, none, 8, "8 physical cores"},
      {8, 16, none, 8, "8 physical cores"},  // two threads a core
      {8, 0, none, 8, "8 physical cores"},   // the mask could not be read
      {8, -3, none, 8, "8 physical cores"},
      {8, 2, none, 2, "8 physical cores, 2 CPUs in the affinity mask"},
      {8, 1, none, 1, "8 physical cores, 1 CPU in the affinity mask"},
      {1, 4, none, 1, "1 physical core"},
      {0, 4, none, 1, "1 physical core"},
      {-5, 0, none, 1, "1 physical core"},
      {8, 8, quota_of(200000, 100000), 2,
       "8 physical cores, a CPU quota of 2 CPUs (200000 us every 100000 us, cgroup /ci)"},
      {8, 8, quota_of(150000, 100000), 2,
       "8 physical cores, a CPU quota of 2 CPUs (150000 us every 100000 us, cgroup /ci)"},
      {8, 0, quota_of(50000, 100000), 1,
       "8 physical cores, a CPU quota of 1 CPU (50000 us every 100000 us, cgroup /ci)"},
      {8, 8, quota_of(1600000, 100000), 8, "8 physical cores"},
      {8, 4, quota_of(200000, 100000), 2,
       "8 physical cores, a CPU quota of 2 CPUs (200000 us every 100000 us, cgroup /ci)"},
      {8, 2, quota_of(300000, 100000), 2, "8 physical cores, 2 CPUs in the affinity mask"},
      {8, 2, quota_of(200000, 100000), 2,
       "8 physical cores, 2 CPUs in the affinity mask, a CPU quota of 2 CPUs (200000 us every 100000 us, "
       "cgroup /ci)"},
      {8, 3, quota_of(INT64_MAX, 1), 3, "8 physical cores, 3 CPUs in the affinity mask"},
      {2, 8, quota_of(800000, 100000), 2, "2 physical cores"},
  };
  for (const Case& c : cases) {
    // The cases have no names, so failures are labelled with their inputs; a missing quota shows
    // as 0.
    SCOPED_TRACE(testing::Message() << c.cores << " cores, " << c.affinity << " in the mask, quota "
                                    << (c.quota ? c.quota->cpus() : 0));
    const ComputeThreads threads = choose_compute_threads(c.cores, c.affinity, c.quota);
    EXPECT_EQ(threads.count, c.threads);
    EXPECT_EQ(threads.reason(), c.reason);
  }
}

TEST(ComputeThreadsTest, FollowsTheCallingThreadsMaskAndTheHostsQuota) {
  test_support::PinnedThread pinned(1);
  ASSERT_TRUE(pinned.ok());
  // The mask is read from the calling thread, so after pinning the test expects one CPU.
  EXPECT_EQ(affinity_cpu_count(), 1);
  {
    // With no cgroup files there is no quota, and the mask alone sets the count.
    test_support::HostFixture host;  // no cgroup files
    const ComputeThreads threads = compute_threads(8);
    EXPECT_EQ(threads.count, 1);
    EXPECT_EQ(threads.reason(), "8 physical cores, 1 CPU in the affinity mask");
  }
  test_support::HostFixture host;
  // These files put the process in cgroup /ci with a cpu.max of 50000 over 100000, a quota of 1
  // CPU. It equals the count set by the mask, so both limits appear in the reason.
  host.write("/proc/self/cgroup", "0::/ci\n");
  host.write("/sys/fs/cgroup/cgroup.controllers", "cpu\n");
  host.write("/sys/fs/cgroup/ci/cpu.max", "50000 100000\n");
  EXPECT_EQ(compute_threads(8).reason(),
            "8 physical cores, 1 CPU in the affinity mask, a CPU quota of 1 CPU (50000 us every 100000 us, "
            "cgroup /ci)");
}

}  // namespace
}  // namespace gadget
