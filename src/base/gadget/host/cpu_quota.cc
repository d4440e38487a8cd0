#include "base/gadget/host/cpu_quota.h"

#include <climits>
#include <vector>

#include "base/gadget/host/host.h"
#include "base/string_util.h"

namespace gadget {
namespace {

constexpr std::string_view kCgroupRoot = "/sys/fs/cgroup";
// The longest path the kernel opens (PATH_MAX).
constexpr size_t kMaxCgroupPath = 4096;

// A whole number above 0 written in digits alone.
std::optional<int64_t> positive(std::string_view field) {
  if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::optional<int64_t> value = parse_decimal(field);
  if (!value || *value <= 0) return std::nullopt;
  return value;
}

}  // namespace

int CpuQuota::cpus() const {
  const int64_t whole = quota_us / period_us + (quota_us % period_us != 0 ? 1 : 0);
  return whole > INT_MAX ? INT_MAX : static_cast<int>(whole);
}

std::optional<CpuQuota> parse_cpu_max(std::string_view text) {
  const std::vector<std::string> fields = base::split_any(base::trim(text), " \t", false);
  if (fields.size() != 2) return std::nullopt;
  std::optional<int64_t> quota = positive(fields[0]);
  std::optional<int64_t> period = positive(fields[1]);
  if (!quota || !period) return std::nullopt;  // "max" among them
  CpuQuota result;
  result.quota_us = *quota;
  result.period_us = *period;
  return result;
}

std::optional<std::string> parse_cgroup_v2_path(std::string_view proc_self_cgroup) {
  for (const std::string& line : base::split(proc_self_cgroup, '\n')) {
    if (!line.starts_with("0::")) continue;
    std::string path = line.substr(3);
    if (path.empty() || path.front() != '/' || path.size() > kMaxCgroupPath) return std::nullopt;
    if (path == "/") return path;
    for (const std::string& component : base::split_any(std::string_view(path).substr(1), "/", true)) {
      if (component.empty() || component == "." || component == "..") return std::nullopt;
    }
    return path;
  }
  return std::nullopt;
}

std::optional<CpuQuota> read_cpu_quota() {
  std::string proc_self_cgroup;
  if (!read_host_file("/proc/self/cgroup", &proc_self_cgroup)) return std::nullopt;
  std::optional<std::string> path = parse_cgroup_v2_path(proc_self_cgroup);
  // On a cgroup v1 or hybrid machine /sys/fs/cgroup holds the v1
  // hierarchies, whose directories must not be read as v2 groups.
  if (!path || !read_host_text(std::string(kCgroupRoot) + "/cgroup.controllers")) return std::nullopt;

  std::optional<CpuQuota> tightest;
  std::string group = *path;
  for (;;) {
    const std::string file = std::string(kCgroupRoot) + (group == "/" ? "" : group) + "/cpu.max";
    std::optional<std::string> text = read_host_text(file);
    std::optional<CpuQuota> quota = text ? parse_cpu_max(*text) : std::nullopt;
    // The smaller quota / period binds, compared as cross products in long
    // double (no overflow); of equal limits the innermost group is named.
    if (quota && (!tightest || static_cast<long double>(quota->quota_us) * tightest->period_us <
                                   static_cast<long double>(tightest->quota_us) * quota->period_us)) {
      quota->cgroup = group;
      tightest = std::move(quota);
    }
    if (group == "/") break;
    const size_t slash = group.rfind('/');
    group.resize(slash == 0 ? 1 : slash);
  }
  return tightest;
}

}  // namespace gadget
