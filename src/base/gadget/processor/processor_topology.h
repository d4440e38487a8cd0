// The processor topology as records, the way the processor counting code
// (processor_counts.h) walks them, and the source that serves them: a set of
// queries that may each be missing, so that the fallbacks can be exercised.
//
// The extended query answers variable-sized records: a header followed by
// `group_count` group affinities, `size` bytes in all. Logical processors
// come in groups of at most 64; bit n of an affinity mask is processor n of
// its group. The plain query answers fixed 32-byte records with one mask,
// for the processor group of the caller (group 0) only.
//
// On Linux the records are built from sysfs, read under the host root
// (host.h): every online CPU (cpu_root/online) is a logical processor, each
// distinct (package, core) pair (cpuN/topology/physical_package_id and
// core_id) a core, each distinct package a package. Logical processors are
// numbered core by core, so the threads of one core always share a group.

#ifndef BASE_GADGET_PROCESSOR_PROCESSOR_TOPOLOGY_H_
#define BASE_GADGET_PROCESSOR_PROCESSOR_TOPOLOGY_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace base {

enum ProcessorRelationship : uint32_t {
  kRelationProcessorCore = 0,
  kRelationNumaNode = 1,
  kRelationCache = 2,
  kRelationProcessorPackage = 3,
  kRelationGroup = 4,
  kRelationAll = 0xFFFF,
};

// The error of a query whose buffer is too small; the query then sets the
// length to the size it needs.
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
// The active-count query's argument for every group at once.
inline constexpr uint16_t kAllProcessorGroups = 0xFFFF;

struct GroupAffinity {
  uint64_t mask;
  uint16_t group;
  uint16_t reserved[3];
};
static_assert(sizeof(GroupAffinity) == 16);

// Header of an extended record; `group_count` GroupAffinity entries follow.
struct ProcessorRecordExHeader {
  uint32_t relationship;
  uint32_t size;
  uint16_t group_count;
  uint16_t reserved[3];
};
static_assert(sizeof(ProcessorRecordExHeader) == 16);

struct ProcessorRecord {
  uint64_t processor_mask;
  uint32_t relationship;
  uint32_t reserved;
  uint8_t data[16];
};
static_assert(sizeof(ProcessorRecord) == 32);

// The extended query: fills `buffer` (*length bytes of room) with the
// records of `relationship` (kRelationAll for every kind) and sets *length
// to the bytes written. A buffer that is too small fails with
// kErrorInsufficientBuffer in *error and the needed size in *length; other
// failures set other codes. Returns whether it succeeded.
using ProcessorInfoExQuery =
    std::function<bool(uint32_t relationship, void* buffer, uint32_t* length, uint32_t* error)>;
// The plain query: the same for the fixed records of group 0.
using ProcessorInfoQuery = std::function<bool(void* buffer, uint32_t* length, uint32_t* error)>;
// The number of active logical processors in a group, or in all of them for
// kAllProcessorGroups.
using ActiveProcessorCountQuery = std::function<uint32_t(uint16_t group)>;

// The queries the counting code may use; an empty one is missing.
struct ProcessorTopologySource {
  ProcessorInfoExQuery info_ex;
  ProcessorInfoQuery info;
  ActiveProcessorCountQuery active_processor_count;
};

// The topology of the host from sysfs: `cpu_root` names the CPU directory as
// on a live machine and is read under the host root. When the list of
// online CPUs cannot be read (or makes no sense), both record queries are
// missing. The active count comes from the C library (the live machine's).
ProcessorTopologySource sysfs_processor_topology(const std::string& cpu_root = "/sys/devices/system/cpu");

}  // namespace base

#endif  // BASE_GADGET_PROCESSOR_PROCESSOR_TOPOLOGY_H_
