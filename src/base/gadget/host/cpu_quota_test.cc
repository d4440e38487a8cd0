/*
 * Tests for the cgroup version 2 CPU quota code: parse_cpu_max turns a cpu.max text into a quota
 * and a period, and parse_cgroup_v2_path picks the process's unified-hierarchy path out of a
 * /proc/self/cgroup text. read_cpu_quota combines both against a fixture tree. CgroupHost builds
 * that tree for a process in /ci/job/step, each case writes cpu.max files at chosen levels, and
 * quota_text flattens the result so one string comparison checks quota, period and the group that
 * set it.
 */
#include "base/gadget/host/cpu_quota.h"

#include <climits>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "testing/host_fixture.h"

namespace gadget {
namespace {

using test_support::HostFixture;

TEST(CpuQuotaTest, ParsesCpuMax) {
  struct Case {
    const char* text;
    int64_t quota_us, period_us;  // 0: no quota
    // The expected cpus() value is the quota over the period, rounded up: 150000/100000 gives 2,
    // 50000/100000 gives 1, and INT64_MAX over 1 comes out as INT_MAX.
    int cpus;
  } cases[] = {
      {"200000 100000\n", 200000, 100000, 2},
      {"150000 100000", 150000, 100000, 2},  // rounded up
      {"50000 100000", 50000, 100000, 1},
      {" 1000\t1000 ", 1000, 1000, 1},
      {"9223372036854775807 1", INT64_MAX, 1, INT_MAX},
      {"max 100000\n", 0, 0, 0},  // no limit
      {"max", 0, 0, 0},
      {"", 0, 0, 0},
      {"200000", 0, 0, 0},
      {"200000 100000 7", 0, 0, 0},
      {"0 100000", 0, 0, 0},
      {"200000 0", 0, 0, 0},
      {"-200000 100000", 0, 0, 0},
      {"+200000 100000", 0, 0, 0},
      {"2e5 100000", 0, 0, 0},
      {"200000 max", 0, 0, 0},
      {"99999999999999999999 100000", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<CpuQuota> quota = parse_cpu_max(c.text);
    // A case expects a quota exactly when its quota_us is nonzero; a mismatch ends the test before
    // the fields are compared.
    ASSERT_EQ(quota.has_value(), c.quota_us != 0);
    if (!quota) continue;
    EXPECT_EQ(quota->quota_us, c.quota_us);
    EXPECT_EQ(quota->period_us, c.period_us);
    EXPECT_EQ(quota->cpus(), c.cpus);
  }
}

TEST(CpuQuotaTest, FindsTheVersion2Path) {
  struct Case {
    const char* text;
    const char* path;  // null: none
  } cases[] = {
      {"0::/\n", "/"},
      {"0::/user.slice/session-2.scope\n", "/user.slice/session-2.scope"},
      // a hybrid machine lists the version 1 hierarchies first
      {"4:memory:/ci/job\n1:cpu,cpuacct:/ci/job\n0::/ci/job\n", "/ci/job"},
      {"4:memory:/ci/job\n1:cpu,cpuacct:/ci/job\n", nullptr},  // version 1 only
      {"", nullptr},
      {"0::", nullptr},
      {"0::ci/job", nullptr},
      {"0::/ci/../../etc", nullptr},  // outside the namespace's root, or worse
      {"0::/ci/./job", nullptr},
      {"0::/ci//job", nullptr},
      {"0::/ci/job/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<std::string> path = parse_cgroup_v2_path(c.text);
    // Both sides map "no path" to "(none)", so a nullopt and a null expectation compare equal in
    // one EXPECT_EQ.
    EXPECT_EQ(path.value_or("(none)"), c.path ? c.path : "(none)");
  }
  // The path may be 4096 bytes long: "/" plus 4095 letters is returned whole, and one letter more
  // is refused.
  EXPECT_EQ(parse_cgroup_v2_path("0::/" + std::string(4095, 'a')).value_or("").size(), 4096u);
  EXPECT_EQ(parse_cgroup_v2_path("0::/" + std::string(4096, 'a')), std::nullopt);
}

// A version 2 host whose process sits in /ci/job/step.
class CgroupHost {
 public:
  // The cgroup.controllers file at the mount point marks /sys/fs/cgroup as the version 2
  // hierarchy; removing it makes the machine look hybrid, as in NoVersion2HierarchyMeansNoQuota.
  CgroupHost() {
    host_.write("/sys/fs/cgroup/cgroup.controllers", "cpuset cpu io memory pids\n");
    host_.write("/proc/self/cgroup", "0::/ci/job/step\n");
  }
  // `group` is a path from the hierarchy's root, "" for the root itself, so "/ci" writes
  // /sys/fs/cgroup/ci/cpu.max.
  void cpu_max(const std::string& group, const char* text) const {
    host_.write("/sys/fs/cgroup" + group + "/cpu.max", text);
  }
  const HostFixture& host() const { return host_; }

 private:
  HostFixture host_;
};

// "quota/period group", e.g. "150000/100000 /ci/job", or "none" when no group limits the process.
std::string quota_text(const std::optional<CpuQuota>& quota) {
  if (!quota) return "none";
  return std::to_string(quota->quota_us) + "/" + std::to_string(quota->period_us) + " " + quota->cgroup;
}

// The smallest quota-to-period ratio between the process's group and the root wins. In "the
// smaller ratio" the step allows 2.0 CPUs, the job 1.5 and /ci 3.0, so /ci/job is reported. On a
// tie of 2.0 and 2.0 the innermost group is named. A file that does not parse counts as no limit,
// and a null field writes no file at that level.
TEST(CpuQuotaTest, TheTightestGroupOnTheWayUpBinds) {
  struct Case {
    const char* name;
    const char* step;
    const char* job;
    const char* ci;
    const char* root;  // the namespace's root, as in a container
    const char* expected;
  } cases[] = {
      {"own group", "200000 100000\n", "max 100000\n", nullptr, nullptr, "200000/100000 /ci/job/step"},
      {"an ancestor", "max 100000\n", "max 100000\n", "300000 100000\n", nullptr, "300000/100000 /ci"},
      {"the smaller ratio", "400000 200000\n", "150000 100000\n", "300000 100000\n", nullptr,
       "150000/100000 /ci/job"},
      {"equal limits name the innermost", "100000 50000\n", "200000 100000\n", nullptr, nullptr,
       "100000/50000 /ci/job/step"},
      {"the root", nullptr, nullptr, nullptr, "400000 100000\n", "400000/100000 /"},
      {"a malformed file sets nothing", "2 cpus\n", "500000 100000\n", nullptr, nullptr,
       "500000/100000 /ci/job"},
      {"no limit anywhere", "max 100000\n", "max 100000\n", "max 100000\n", nullptr, "none"},
      {"no files", nullptr, nullptr, nullptr, nullptr, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CgroupHost host;
    if (c.step) host.cpu_max("/ci/job/step", c.step);
    if (c.job) host.cpu_max("/ci/job", c.job);
    if (c.ci) host.cpu_max("/ci", c.ci);
    if (c.root) host.cpu_max("", c.root);
    EXPECT_EQ(quota_text(read_cpu_quota()), c.expected);
  }
}

TEST(CpuQuotaTest, NoVersion2HierarchyMeansNoQuota) {
  {
    // A hybrid machine: /sys/fs/cgroup holds the version 1 hierarchies.
    CgroupHost host;
    host.cpu_max("/ci/job/step", "200000 100000\n");
    host.host().remove("/sys/fs/cgroup/cgroup.controllers");
    EXPECT_EQ(read_cpu_quota(), std::nullopt);
  }
  {
    CgroupHost host;
    host.cpu_max("/ci/job/step", "200000 100000\n");
    // A version 1 line alone names no unified-hierarchy group, so even the step's cpu.max is
    // ignored.
    host.host().write("/proc/self/cgroup", "1:cpu,cpuacct:/ci/job/step\n");
    EXPECT_EQ(read_cpu_quota(), std::nullopt);
    host.host().remove("/proc/self/cgroup");
    EXPECT_EQ(read_cpu_quota(), std::nullopt);
  }
  HostFixture empty;
  EXPECT_EQ(read_cpu_quota(), std::nullopt);
}

}  // namespace
}  // namespace gadget
