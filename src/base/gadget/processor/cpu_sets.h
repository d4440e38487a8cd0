// The CPU-set information: one fixed-layout record per logical processor
// that says which core it belongs to and how efficient that core is, built
// from the host's sysfs topology under the host root (host.h).
//
//   /sys/devices/system/cpu/online                          the CPUs listed
//   /sys/devices/system/cpu/cpuN/topology/thread_siblings_list  the core
//   /sys/devices/system/cpu/cpuN/cpu_capacity               efficiency, else
//   /sys/devices/cpu_atom/cpus, /sys/devices/cpu_core/cpus  hybrid core kinds
//
// CPUs come in groups of 64: CPU n is index n % 64 of group n / 64, and a
// core's index is that of its first thread. Efficiency classes count from 0
// for the least capable kind of core; a machine of one kind has class 0 only.

#ifndef BASE_GADGET_PROCESSOR_CPU_SETS_H_
#define BASE_GADGET_PROCESSOR_CPU_SETS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gadget {

// CpuSetRecord::type of a record that describes one CPU.
inline constexpr uint32_t kCpuSetInformation = 0;

// A record as it lies in the information buffer. Other record types may
// follow with other sizes; `size` always says how far the next one is.
struct CpuSetRecord {
  uint32_t size;  // bytes of this record
  uint32_t type;
  uint32_t id;  // 0x100 + the CPU's number
  uint16_t group;
  uint8_t logical_processor_index;
  uint8_t core_index;
  uint8_t last_level_cache_index;
  uint8_t numa_node_index;
  uint8_t efficiency_class;
  uint8_t flags;
  uint32_t reserved;
  uint64_t allocation_tag;
};
static_assert(sizeof(CpuSetRecord) == 32);

// Fills `buffer` with one record per online CPU of the host and sets
// *returned_length to the bytes written. When `buffer` is null or
// `buffer_length` too small, nothing is written, *returned_length is set to
// the size needed and the result is false; it is false with
// *returned_length 0 when the host's CPU list cannot be read.
[[nodiscard]] bool get_system_cpu_set_information(void* buffer, uint32_t buffer_length,
                                                  uint32_t* returned_length);

// The same records in one buffer, from one scan of the host's files; empty
// when the host's CPU list cannot be read.
std::vector<uint8_t> system_cpu_set_information();

// Calls `visit` for each record of type kCpuSetInformation in `length`
// bytes of records, skipping records of other types. The walk ends at a
// record whose size is below 8 bytes (0 included), that runs past the end,
// or that is a CPU record too short for its fields; the result is then
// false. True when every byte was walked.
[[nodiscard]] bool walk_cpu_set_records(const uint8_t* data, size_t length,
                                        const std::function<void(const CpuSetRecord&)>& visit);

}  // namespace gadget

#endif  // BASE_GADGET_PROCESSOR_CPU_SETS_H_
