// Facts about the machine that the rest of the system sizes itself by. Each
// is queried afresh on every call; nothing is cached.

#ifndef BASE_GADGET_BOOTSTRAP_H_
#define BASE_GADGET_BOOTSTRAP_H_

#include <cstdint>

namespace base {

// The number of logical processors, at least 1 (windows_get_processor_counts
// in processor_counts.h).
int hardware_thread_count();

// The machine's total physical memory in bytes; 0 when the query fails.
uint64_t physical_memory();

// The memory page size in bytes, never less than 4096. Image buffers are
// aligned to it.
uint32_t page_size();

// The page size rule on a size the system reported: 4096 or less (a failed
// query included) gives 4096, a larger size stays. A size beyond 32 bits is
// no page size and gives 4096 too.
uint32_t page_size_from(int64_t reported);

}  // namespace base

#endif  // BASE_GADGET_BOOTSTRAP_H_
