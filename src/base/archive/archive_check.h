// Private to the archive reader: the check that turns a failed read or seek
// into the error the reader's callers see, and the check of the directory
// tree, which tests also run with a lower limit.

#ifndef BASE_ARCHIVE_ARCHIVE_CHECK_H_
#define BASE_ARCHIVE_ARCHIVE_CHECK_H_

#include <cstdint>

#include "base/error.h"

// Writes an ERROR record and throws std::runtime_error "<expression> failed"
// when `expression` is false. One expression, so it cannot capture an else
// that follows it.
#define ARCHIVE_CHECK(expression)      \
  ((expression) ? static_cast<void>(0) \
                : ::base::throw_runtime_error(#expression " failed", __FILE__, __LINE__))

namespace base {

class Archive;

namespace internal {

// Checks the directory tree of an archive whose extents and records are
// read: every directory below the root is reached by exactly one record
// (apart from those named "." and ".."), no full name is longer than
// kMaxFullNameLength and the full names of all file records add up to at
// most `max_total_file_name_length` bytes, so a walk ends, visits each
// directory once and hands out names in proportion to the limits. Throws
// std::runtime_error "bad archive: <reason>" (with an ERROR record)
// otherwise. Iterative, so a deeply nested archive cannot exhaust the stack.
void check_archive_tree(const Archive& archive, int64_t max_total_file_name_length);

}  // namespace internal
}  // namespace base

#endif  // BASE_ARCHIVE_ARCHIVE_CHECK_H_
