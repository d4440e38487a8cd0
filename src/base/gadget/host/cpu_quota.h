// The CPU bandwidth limit of this process's control group (cgroup v2),
// read under the host root (host.h):
//
//   /proc/self/cgroup                      the line "0::<path>" names the cgroup
//   /sys/fs/cgroup/cgroup.controllers      present only where /sys/fs/cgroup is
//                                          a cgroup v2 hierarchy
//   /sys/fs/cgroup/<path>/cpu.max          "<quota> <period>" in microseconds,
//                                          "max <period>" for no limit
//
// A group may run `quota` microseconds of CPU time in every `period`, over
// all its threads, and so may each of its ancestors: the limit that binds is
// the smallest quota / period on the way from the process's group up to the
// root of the hierarchy (the root's own file exists only inside a cgroup
// namespace, as in a container). Anything that cannot be read or parsed (no
// cgroup v2 line, a cgroup v1 or hybrid machine, a missing file, a malformed
// line) sets no limit: the answer is then "no quota", never an error.

#ifndef BASE_GADGET_HOST_CPU_QUOTA_H_
#define BASE_GADGET_HOST_CPU_QUOTA_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gadget {

struct CpuQuota {
  int64_t quota_us = 0;   // above 0
  int64_t period_us = 0;  // above 0
  std::string cgroup;     // the group whose cpu.max sets it ("/a/b"); empty when parsed alone

  // quota / period rounded up: the CPUs the group may keep busy, at least 1
  // and at most INT_MAX.
  int cpus() const;
};

// One cpu.max text: two decimal fields separated by blanks, a line end
// allowed. nullopt for "max <period>" (no limit) and for anything malformed:
// a field that is not a whole number above 0 within int64, or a count of
// fields other than two.
std::optional<CpuQuota> parse_cpu_max(std::string_view text);

// The cgroup v2 path of the process from the text of /proc/self/cgroup: the
// path of its "0::" line. nullopt without such a line, or for a path that is
// not absolute, has an empty, "." or ".." component, or is longer than 4096
// bytes.
std::optional<std::string> parse_cgroup_v2_path(std::string_view proc_self_cgroup);

// The binding limit of the process's group and its ancestors on the host,
// as described above; nullopt when none sets one.
std::optional<CpuQuota> read_cpu_quota();

}  // namespace gadget

#endif  // BASE_GADGET_HOST_CPU_QUOTA_H_
