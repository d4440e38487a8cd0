/*
 * The message joins the source position, the call text, its error code and uv_strerror's text, and
 * is logged at ERROR as the exception is built.
 */
#include "base/uv_error.h"

#include <uv.h>

#include <fmt/format.h>

#include "base/logging.h"

namespace base {

UVException::UVException(const char* call, int error, const char* file, int line)
    : message_(fmt::format("{}:{} {} returned {} ({})", source_file_text(file), line, call, error,
                           uv_strerror(error))) {
  LOG(ERROR) << message_;
}

UVException::~UVException() = default;

}  // namespace base
