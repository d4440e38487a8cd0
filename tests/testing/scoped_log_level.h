// The minimum log level for a scope, and the log records of one call.
//
//   test_support::ScopedLogLevel quiet(base::LOG_FATAL);  // back as it was at the end
//   std::string log = test_support::log_of(base::LOG_ERROR, [&] { workload.setup(); });

#ifndef TESTING_SCOPED_LOG_LEVEL_H_
#define TESTING_SCOPED_LOG_LEVEL_H_

#include <string>

#include <gtest/gtest.h>

#include "base/logging.h"

namespace test_support {

// Sets the minimum log level and puts the one it found back when it goes.
class ScopedLogLevel {
 public:
  explicit ScopedLogLevel(int level) : saved_(base::min_log_level()) { base::set_min_log_level(level); }
  ~ScopedLogLevel() { base::set_min_log_level(saved_); }
  ScopedLogLevel(const ScopedLogLevel&) = delete;
  ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

 private:
  int saved_;
};

// What `call` writes to the error stream, the log records at `level` and
// above included.
template <typename Call>
std::string log_of(int level, Call&& call) {
  ScopedLogLevel scoped(level);
  ::testing::internal::CaptureStderr();
  try {
    call();
  } catch (...) {
    ::testing::internal::GetCapturedStderr();
    throw;
  }
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace test_support

#endif  // TESTING_SCOPED_LOG_LEVEL_H_
