/*
 * Formats and logs the check message only in the constructor, so the defaulted copy constructor
 * writes nothing.
 */
#include "tarvo/error.h"

#include <fmt/format.h>

#include "base/logging.h"

namespace tarvo {

CheckException::CheckException(const char* condition, const char* file, int line)
    : message_(fmt::format("{}:{} {} check failed", base::source_file_text(file), line, condition)) {
  LOG(ERROR) << message_;
}

CheckException::~CheckException() = default;

}  // namespace tarvo
