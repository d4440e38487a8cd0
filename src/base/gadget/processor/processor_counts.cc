/*
 * Counts threads, cores and packages from processor topology records returned by query callables.
 * fetch_records grows a malloc buffer until the query's answer fits. count_processors_ex walks
 * variable-size records, checking each before any count changes, while count_processors steps over
 * fixed-size ones. get_processor_counts picks between the two walkers and the active processor
 * count, then raises zero counts to 1.
 */
#include "base/gadget/processor/processor_counts.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/logging.h"

namespace base {
namespace {

// The record buffer comes from malloc, so it is released with free rather than delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

enum class Fetch { kOk, kQueryFailed, kOutOfMemory };

// Calls `query(buffer, length, error)` with a growing buffer until it stops
// asking for more room. On kOk the buffer holds *length bytes of records.
template <typename Query>
Fetch fetch_records(const Query& query, Buffer* buffer, uint32_t* length) {
  *length = 0;
  // A null buffer with length 0 lets the first query report the room it needs through *length.
  buffer->reset();
  for (;;) {
    uint32_t error = 0;
    if (query(buffer->get(), length, &error)) return Fetch::kOk;
    // Any error other than needing a larger buffer ends the fetch; an insufficient-buffer answer
    // loops again with the length the query set.
    if (error != kErrorInsufficientBuffer) {
      LOG(ERROR) << "GetLogicalProcessorInformation() failed, GetLastError() is " << error;
      return Fetch::kQueryFailed;
    }
    // At least one byte is asked for, because malloc(0) may return null, which would read as out
    // of memory.
    buffer->reset(static_cast<uint8_t*>(std::malloc(*length == 0 ? 1 : *length)));
    if (!*buffer) return Fetch::kOutOfMemory;
  }
}

}  // namespace

int popcount(uint64_t mask) { return std::popcount(mask); }

bool count_processors_ex(const ProcessorInfoExQuery& glpiex, int* threads, int* cores, int* packages) {
  BASE_ASSERT(glpiex != 0);
  // The assertion records the caller's error; this check still returns false for an empty query.
  if (!glpiex) return false;
  Buffer buffer;
  uint32_t length = 0;
  Fetch fetched = fetch_records(
      [&](void* b, uint32_t* l, uint32_t* e) { return glpiex(kRelationAll, b, l, e); }, &buffer, &length);
  if (fetched == Fetch::kOutOfMemory) LOG(ERROR) << "malloc() failed";
  if (fetched != Fetch::kOk) return false;

  // Walk once to check every record, then count, so that a bad answer leaves
  // the counts untouched.
  int new_threads = 0, new_cores = 0, new_packages = 0;
  const uint8_t* records = buffer.get();
  // Each record's own size advances the offset, so records of different kinds and lengths are
  // stepped over in turn.
  for (uint32_t offset = 0; offset < length;) {
    ProcessorRecordExHeader header{};
    // When fewer bytes than a header remain, the header stays zeroed, and its size 0 then fails
    // the check below instead of reading past the buffer.
    if (length - offset >= sizeof(header)) std::memcpy(&header, records + offset, sizeof(header));
    // A size below a header would stall the walk; one above what remains would run past the
    // answer.
    if (header.size < sizeof(header) || header.size > length - offset) {
      LOG(ERROR) << "Processor record of " << header.size << " bytes at offset " << offset << " does not fit";
      return false;
    }
    if (header.relationship == kRelationProcessorPackage) {
      ++new_packages;
    } else if (header.relationship == kRelationProcessorCore) {
      ++new_cores;
      // Only the first group affinity is read, and only when the record is long enough to hold it;
      // a core with no groups adds no threads.
      if (header.group_count > 0 && header.size >= sizeof(header) + sizeof(GroupAffinity)) {
        GroupAffinity affinity;
        std::memcpy(&affinity, records + offset + sizeof(header), sizeof(affinity));
        new_threads += popcount(affinity.mask);
      }
    }
    offset += header.size;
  }
  *threads += new_threads;
  *cores += new_cores;
  *packages += new_packages;
  return true;
}

bool count_processors(const ProcessorInfoQuery& glpi, int* threads, int* cores, int* packages) {
  BASE_ASSERT(glpi != 0);
  if (!glpi) return false;
  Buffer buffer;
  uint32_t length = 0;
  Fetch fetched = fetch_records(glpi, &buffer, &length);
  // Unlike the extended walker, this walker throws on allocation failure instead of returning
  // false.
  if (fetched == Fetch::kOutOfMemory) throw std::runtime_error("malloc() failed");
  if (fetched != Fetch::kOk) return false;

  // The loop stops once less than a whole record remains, so a trailing partial record is ignored
  // and offset never passes length.
  for (uint32_t offset = 0; length - offset >= sizeof(ProcessorRecord) && offset < length;
       offset += sizeof(ProcessorRecord)) {
    ProcessorRecord record;
    std::memcpy(&record, buffer.get() + offset, sizeof(record));
    // Counts go straight into the caller's integers, since nothing after the fetch can fail.
    if (record.relationship == kRelationProcessorPackage) {
      ++*packages;
    } else if (record.relationship == kRelationProcessorCore) {
      ++*cores;
      *threads += popcount(record.processor_mask);
    }
  }
  return true;
}

bool get_processor_counts(const ProcessorTopologySource& source, int* threads, int* cores, int* packages) {
  if (!source.info_ex) LOG(WARNING) << "GetLogicalProcessorInformationEx() not found.";
  if (!source.info_ex && !source.info) LOG(WARNING) << "GetLogicalProcessorInformation() not found.";

  // The && skips the extended walker when its query is missing, leaving counted false so the plain
  // walker runs.
  bool counted = source.info_ex && count_processors_ex(source.info_ex, threads, cores, packages);
  // A failed plain walk leaves the counts at 0, which the end raises to 1.
  if (!counted && source.info) (void)count_processors(source.info, threads, cores, packages);

  // The active count is used only when both queries are missing; a present but failing query
  // leaves threads at whatever the walkers added.
  if (!source.info_ex && !source.info) {
    if (source.active_processor_count) {
      *threads = static_cast<int>(source.active_processor_count(kAllProcessorGroups));
    } else {
      LOG(WARNING) << "GetActiveProcessorCount not found. "
                   << "Using fallback default values for threads, cores, and processors";
    }
  }

  // Any count still 0, even after every query failed, becomes 1, so callers always get at least
  // one of each.
  for (int* count : {threads, cores, packages}) {
    if (*count == 0) *count = 1;
  }
  return true;
}

bool windows_get_processor_counts(int* threads, int* cores, int* packages) {
  return get_processor_counts(sysfs_processor_topology(), threads, cores, packages);
}

}  // namespace base
