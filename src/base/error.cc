/*
 * Builds CheckException's "file:line expression check failed" text and logs it once at
 * construction. throw_runtime_error logs its text as an ERROR record at the caller's file and
 * line, then throws it.
 */
#include "base/error.h"

#include <stdexcept>

#include <fmt/format.h>

#include "base/logging.h"

namespace base {

CheckException::CheckException(const char* expression, const char* file, int line)
    : message_(fmt::format("{}:{} {} check failed", source_file_text(file), line, expression)) {
  LOG(ERROR) << message_;
}

CheckException::~CheckException() = default;

void throw_runtime_error(const std::string& text, const char* file, int line) {
  if (LOG_IS_ON(ERROR)) LogMessage(file, line, LOG_ERROR).stream() << text;
  throw std::runtime_error(text);
}

}  // namespace base
