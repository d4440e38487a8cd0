#include "base/error.h"

#include <fmt/format.h>

#include "base/logging.h"

namespace base {

CheckException::CheckException(const char* expression, const char* file, int line)
    : message_(fmt::format("{}:{} {} check failed", file, line, expression)) {
  LOG(ERROR) << message_;
}

CheckException::~CheckException() = default;

}  // namespace base
