/*
 * Builds one fixed-layout CPU record per online CPU from sysfs under the host root, and parses
 * such buffers. host_records reads the online list, ranks the efficiency classes once for all
 * CPUs, then reads each CPU's sibling list for its core. system_cpu_set_information turns the
 * records into bytes. get_system_cpu_set_information copies them into a caller's buffer, or
 * reports the size needed. walk_cpu_set_records reads back any buffer of records, stepping by each
 * record's own size.
 */
#include "base/gadget/processor/cpu_sets.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/gadget/host/host.h"

namespace gadget {
namespace {

constexpr char kCpuDir[] = "/sys/devices/system/cpu/";
constexpr int kGroupSize = 64;
constexpr uint32_t kFirstCpuSetId = 0x100;
// The bytes a CPU record must hold: everything up to the efficiency class.
constexpr size_t kCpuRecordFields = offsetof(CpuSetRecord, efficiency_class) + 1;

std::optional<std::vector<int>> read_cpu_list(const std::string& path) {
  std::optional<std::string> text = read_host_text(path);
  if (!text) return std::nullopt;
  return parse_cpu_list(*text);
}

// For example, cpu_path(3, "cpu_capacity") is "/sys/devices/system/cpu/cpu3/cpu_capacity".
std::string cpu_path(int cpu, const char* leaf) {
  return kCpuDir + ("cpu" + std::to_string(cpu)) + "/" + leaf;
}

// CPU -> efficiency class. Capacities (ARM and hybrid x86 kernels) rank the
// cores when every CPU states one; else the hybrid PMU lists tell the small
// cores (class 0) from the big ones (class 1); else everything is class 0.
std::map<int, uint8_t> efficiency_classes(const std::vector<int>& cpus) {
  std::map<int, uint8_t> classes;
  for (int cpu : cpus) classes[cpu] = 0;

  std::map<int, int64_t> capacity;
  for (int cpu : cpus) {
    std::optional<int64_t> value = read_host_integer(cpu_path(cpu, "cpu_capacity"));
    // The first CPU without a capacity stops the loop, so the size check below fails and
    // capacities found on only some CPUs are ignored.
    if (!value) break;
    capacity[cpu] = *value;
  }
  if (capacity.size() == cpus.size()) {
    std::set<int64_t> distinct;
    for (const auto& entry : capacity) distinct.insert(entry.second);
    for (const auto& [cpu, value] : capacity) {
      // The rank is the capacity's place among the distinct values in ascending order: capacities
      // 380 and 1024 give classes 0 and 1. It is capped at 255 to fit the uint8_t field.
      auto rank = std::distance(distinct.begin(), distinct.find(value));
      classes[cpu] = static_cast<uint8_t>(std::min<long>(rank, 255));
    }
    return classes;
  }

  std::optional<std::vector<int>> small = read_cpu_list("/sys/devices/cpu_atom/cpus");
  std::optional<std::vector<int>> big = read_cpu_list("/sys/devices/cpu_core/cpus");
  // Both lists must be readable. Only CPUs already in the map are raised to 1, so listed CPUs that
  // are not online add no entries.
  if (small && big) {
    for (int cpu : *big) {
      if (classes.count(cpu)) classes[cpu] = 1;
    }
  }
  return classes;
}

std::vector<CpuSetRecord> host_records() {
  std::optional<std::vector<int>> cpus = read_cpu_list(std::string(kCpuDir) + "online");
  // Without an online list there are no records, and callers report a length of 0.
  if (!cpus) return {};
  std::map<int, uint8_t> classes = efficiency_classes(*cpus);
  std::vector<CpuSetRecord> records;
  records.reserve(cpus->size());
  for (int cpu : *cpus) {
    // The core is named by its first thread; a CPU without a sibling list
    // is a core of its own.
    int first_thread = cpu;
    if (std::optional<std::vector<int>> siblings =
            read_cpu_list(cpu_path(cpu, "topology/thread_siblings_list"))) {
      // The core is named by the lower of the CPU and the first entry of its sibling list: for CPU
      // 1 with siblings "0-1", that is 0.
      first_thread = std::min(cpu, siblings->front());
    }
    CpuSetRecord record{};
    record.size = sizeof(CpuSetRecord);
    record.type = kCpuSetInformation;
    record.id = kFirstCpuSetId + static_cast<uint32_t>(cpu);
    // For example, CPU 129 is group 2, index 1; the core index is also taken modulo 64.
    record.group = static_cast<uint16_t>(cpu / kGroupSize);
    record.logical_processor_index = static_cast<uint8_t>(cpu % kGroupSize);
    record.core_index = static_cast<uint8_t>(first_thread % kGroupSize);
    // Every online CPU was seeded into the map, so this lookup never adds an entry.
    record.efficiency_class = classes[cpu];
    records.push_back(record);
  }
  return records;
}

}  // namespace

bool get_system_cpu_set_information(void* buffer, uint32_t buffer_length, uint32_t* returned_length) {
  std::vector<uint8_t> records = system_cpu_set_information();
  const size_t needed = records.size();
  // An empty record list means the CPU list could not be read; a size beyond uint32_t cannot be
  // reported either.
  if (records.empty() || needed > UINT32_MAX) {
    *returned_length = 0;
    return false;
  }
  *returned_length = static_cast<uint32_t>(needed);
  // The needed length is already set, so a call with a null buffer serves as a size query.
  if (buffer == nullptr || buffer_length < needed) return false;
  std::memcpy(buffer, records.data(), needed);
  return true;
}

std::vector<uint8_t> system_cpu_set_information() {
  std::vector<CpuSetRecord> records = host_records();
  std::vector<uint8_t> bytes(records.size() * sizeof(CpuSetRecord));
  // The records are plain fixed-layout structs, so their bytes are copied as they lie.
  if (!bytes.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
  return bytes;
}

bool walk_cpu_set_records(const uint8_t* data, size_t length,
                          const std::function<void(const CpuSetRecord&)>& visit) {
  size_t offset = 0;
  while (offset < length) {
    const size_t room = length - offset;
    uint32_t header[2];
    if (room < sizeof(header)) return false;
    std::memcpy(header, data + offset, sizeof(header));
    const uint32_t size = header[0];
    // A size below the 8-byte header would never advance the walk, or would move it inside the
    // header, and a size beyond what remains would read past the end.
    if (size < sizeof(header) || size > room) return false;
    if (header[1] == kCpuSetInformation) {
      // A CPU record must reach at least the efficiency_class byte, the last field this code
      // reads.
      if (size < kCpuRecordFields) return false;
      CpuSetRecord record{};
      // At most 32 bytes are copied: the fields of a shorter record stay zero, and the extra bytes
      // of a longer one are skipped by the offset step.
      std::memcpy(&record, data + offset, std::min<size_t>(size, sizeof(record)));
      visit(record);
    }
    offset += size;
  }
  return true;
}

}  // namespace gadget
