// Counts of logical processors (threads), cores and processor packages.
//
// windows_get_processor_counts asks this machine's topology source
// (processor_topology.h) and falls back step by step:
//   1. the extended records (every processor group), walked by
//      count_processors_ex;
//   2. if that query is missing or its walk fails, the plain records (the
//      caller's group only), walked by count_processors;
//   3. if both queries are missing, the active processor count of all groups
//      for the threads;
//   4. every count still 0 becomes 1.
// A missing query is logged at WARNING, a failing one at ERROR; the counts
// never fail.

#ifndef BASE_GADGET_PROCESSOR_PROCESSOR_COUNTS_H_
#define BASE_GADGET_PROCESSOR_PROCESSOR_COUNTS_H_

#include <cstdint>

#include "base/gadget/processor/processor_topology.h"

namespace base {

// Adds this machine's counts to the three integers (callers pass them
// zeroed), raises each that is still 0 to 1 and returns true.
[[nodiscard]] bool windows_get_processor_counts(int* threads, int* cores, int* packages);
// The same over any topology source.
[[nodiscard]] bool get_processor_counts(const ProcessorTopologySource& source, int* threads, int* cores,
                                        int* packages);

// The record walkers. Each asks its query for the records (growing the
// buffer while the query answers kErrorInsufficientBuffer), then adds one
// package per package record and, per core record, one core and the core's
// logical processors. A failing query is logged at ERROR and gives false
// with the counts untouched, and so does a record whose size does not fit
// the answer. The extended walker counts the first group affinity of each
// core; the plain walker counts the caller's group only. A missing query is
// a caller's error, logged as a FATAL assertion record, and gives false.
// When the buffer cannot be allocated, the extended walker logs at ERROR
// and gives false; the plain walker throws std::runtime_error.
[[nodiscard]] bool count_processors_ex(const ProcessorInfoExQuery& glpiex, int* threads, int* cores,
                                       int* packages);
[[nodiscard]] bool count_processors(const ProcessorInfoQuery& glpi, int* threads, int* cores, int* packages);

// The number of set bits of the mask.
int popcount(uint64_t mask);

}  // namespace base

#endif  // BASE_GADGET_PROCESSOR_PROCESSOR_COUNTS_H_
