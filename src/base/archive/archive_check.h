// Private to the archive reader: the check that turns a failed read or seek
// into the error the reader's callers see.

#ifndef BASE_ARCHIVE_ARCHIVE_CHECK_H_
#define BASE_ARCHIVE_ARCHIVE_CHECK_H_

#include "base/error.h"

// Writes an ERROR record and throws std::runtime_error "<expression> failed"
// when `expression` is false.
#define ARCHIVE_CHECK(expression) \
  if (!(expression)) BASE_THROW_RUNTIME_ERROR(#expression " failed")

#endif  // BASE_ARCHIVE_ARCHIVE_CHECK_H_
