/*
 * Turns the sysfs CPU tree into processor records and serves them through a
 * ProcessorTopologySource. read_topology groups online CPUs by (package, core) and numbers logical
 * processors core by core into 64-wide groups. group_masks and package_processors derive per-group
 * masks from that Topology, records_ex and records encode them in the extended and plain record
 * layouts, and answer copies either result into the caller's buffer. The Topology is read once, in
 * sysfs_processor_topology, and the two record queries rebuild their bytes from it at every call.
 */
#include "base/gadget/processor/processor_topology.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/gadget/host/host.h"

namespace base {
namespace {

constexpr int kGroupSize = 64;

struct Core {
  int64_t package;
  int64_t core;
  // Logical processor numbers (group * 64 + bit) of the core's threads.
  std::vector<int> processors;
};

struct Topology {
  std::vector<Core> cores;  // ordered by package, then core
};

// Returns nullopt only when the online list is unreadable or rejected by parse_cpu_list; a missing
// package file alone falls back to package 0.
std::optional<Topology> read_topology(const std::string& cpu_root) {
  std::optional<std::string> online = gadget::read_host_text(cpu_root + "/online");
  if (!online) return std::nullopt;
  std::optional<std::vector<int>> cpus = gadget::parse_cpu_list(*online);
  if (!cpus) return std::nullopt;

  // (package, core) -> Linux CPU numbers. A CPU without topology files
  // counts as a core of its own in package 0.
  std::map<std::pair<int64_t, int64_t>, std::vector<int>> by_core;
  for (int cpu : *cpus) {
    std::string dir = cpu_root + "/cpu" + std::to_string(cpu) + "/topology/";
    std::optional<int64_t> package = gadget::read_host_integer(dir + "physical_package_id");
    std::optional<int64_t> core = gadget::read_host_integer(dir + "core_id");
    if (!core) {
      // Offsetting by the CPU number keeps two CPUs without core_id from merging: CPU 2 and CPU 3
      // land on different keys.
      core = int64_t{gadget::kMaxCpuListEntries} + cpu;  // apart from every real core id
      package = package.value_or(0);
    }
    by_core[{package.value_or(0), *core}].push_back(cpu);
  }

  // Number the logical processors core by core; a core that would straddle
  // two groups starts the next one.
  Topology topology;
  int next = 0;
  // by_core is an ordered map, so cores come out in ascending (package, core) order, the order
  // Topology promises.
  for (const auto& [key, members] : by_core) {
    // A core's thread count is capped at 64 so the core always fits inside one group.
    int count = static_cast<int>(std::min<size_t>(members.size(), kGroupSize));
    // Worked example: at next 63 a two-thread core gives 63 % 64 + 2 = 65 > 64, so next advances
    // by 1 to 64 and the core takes 64 and 65; at next 62 the same core fits as 62 and 63.
    if (next % kGroupSize + count > kGroupSize) next += kGroupSize - next % kGroupSize;
    Core core{key.first, key.second, {}};
    for (int i = 0; i < count; ++i) core.processors.push_back(next++);
    topology.cores.push_back(std::move(core));
  }
  return topology;
}

// Masks of a set of logical processors, by group.
std::map<uint16_t, uint64_t> group_masks(const std::vector<int>& processors) {
  std::map<uint16_t, uint64_t> masks;
  // Processor 70, for example, sets bit 6 of group 1's mask; groups come out in ascending order
  // because the map is ordered.
  for (int p : processors) masks[static_cast<uint16_t>(p / kGroupSize)] |= uint64_t{1} << (p % kGroupSize);
  return masks;
}

std::map<int64_t, std::vector<int>> package_processors(const Topology& topology) {
  std::map<int64_t, std::vector<int>> packages;
  for (const Core& core : topology.cores) {
    auto& list = packages[core.package];
    list.insert(list.end(), core.processors.begin(), core.processors.end());
  }
  return packages;
}

void append_record_ex(std::vector<uint8_t>& out, uint32_t relationship,
                      const std::map<uint16_t, uint64_t>& masks) {
  ProcessorRecordExHeader header{};
  header.relationship = relationship;
  header.group_count = static_cast<uint16_t>(masks.size());
  // The size counts the header plus one 16-byte affinity per group, so a core lying in group 0
  // alone makes a 32-byte record.
  header.size = static_cast<uint32_t>(sizeof(header) + masks.size() * sizeof(GroupAffinity));
  size_t at = out.size();
  out.resize(at + header.size);
  std::memcpy(out.data() + at, &header, sizeof(header));
  at += sizeof(header);
  for (const auto& [group, mask] : masks) {
    GroupAffinity affinity{};
    affinity.mask = mask;
    affinity.group = group;
    std::memcpy(out.data() + at, &affinity, sizeof(affinity));
    at += sizeof(affinity);
  }
}

std::vector<uint8_t> records_ex(const Topology& topology, uint32_t relationship) {
  std::vector<uint8_t> out;
  // For kRelationAll every package record comes before every core record; any other relationship,
  // such as NUMA or cache, matches neither branch and yields no bytes.
  bool all = relationship == kRelationAll;
  if (all || relationship == kRelationProcessorPackage) {
    for (const auto& [package, processors] : package_processors(topology))
      append_record_ex(out, kRelationProcessorPackage, group_masks(processors));
  }
  if (all || relationship == kRelationProcessorCore) {
    for (const Core& core : topology.cores)
      append_record_ex(out, kRelationProcessorCore, group_masks(core.processors));
  }
  return out;
}

void append_record(std::vector<uint8_t>& out, uint32_t relationship, uint64_t mask) {
  ProcessorRecord record{};
  record.processor_mask = mask;
  record.relationship = relationship;
  size_t at = out.size();
  out.resize(at + sizeof(record));
  std::memcpy(out.data() + at, &record, sizeof(record));
}

// Group 0 only, as a thread of group 0 would see it.
std::vector<uint8_t> records(const Topology& topology) {
  std::vector<uint8_t> out;
  for (const auto& [package, processors] : package_processors(topology)) {
    auto masks = group_masks(processors);
    // A package with no processor in group 0 gives no plain record, and one that spans groups
    // keeps only group 0's bits.
    if (masks.count(0)) append_record(out, kRelationProcessorPackage, masks[0]);
  }
  for (const Core& core : topology.cores) {
    auto masks = group_masks(core.processors);
    if (masks.count(0)) append_record(out, kRelationProcessorCore, masks[0]);
  }
  return out;
}

// Copies `records` into the caller's buffer under the queries' rules.
bool answer(const std::vector<uint8_t>& records, void* buffer, uint32_t* length, uint32_t* error) {
  uint32_t needed = static_cast<uint32_t>(records.size());
  // A null buffer asks for the size: *length gets the needed bytes and the call fails with
  // kErrorInsufficientBuffer, even when needed is 0.
  if (buffer == nullptr || *length < needed) {
    *length = needed;
    *error = kErrorInsufficientBuffer;
    return false;
  }
  std::memcpy(buffer, records.data(), needed);
  *length = needed;
  return true;
}

}  // namespace

ProcessorTopologySource sysfs_processor_topology(const std::string& cpu_root) {
  ProcessorTopologySource source;
  // The group argument is ignored: every group, and kAllProcessorGroups, gets the online count
  // from sysconf, or 0 when sysconf fails.
  source.active_processor_count = [](uint16_t) -> uint32_t {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
  };
  std::optional<Topology> topology = read_topology(cpu_root);
  // Without a topology the source keeps only the active count, so callers see both record queries
  // as missing.
  if (!topology) return source;
  // Both lambdas hold the same read-only Topology, so copies of the source share it and no later
  // sysfs read happens.
  auto shared = std::make_shared<const Topology>(std::move(*topology));
  source.info_ex = [shared](uint32_t relationship, void* buffer, uint32_t* length, uint32_t* error) {
    return answer(records_ex(*shared, relationship), buffer, length, error);
  };
  source.info = [shared](void* buffer, uint32_t* length, uint32_t* error) {
    return answer(records(*shared), buffer, length, error);
  };
  return source;
}

}  // namespace base
