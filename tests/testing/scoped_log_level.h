// The minimum log level for a scope, and the log records of one call or of
// a stretch of a test.
//
//   test_support::ScopedLogLevel quiet(base::LOG_FATAL);  // back as it was at the end
//   std::string log = test_support::log_of(base::LOG_ERROR, [&] { workload.setup(); });
//
//   test_support::LogCapture capture(base::LOG_INFO);
//   Archive archive(path);                 // declared here, used below
//   std::string log = capture.text();      // the level goes back at the end of the scope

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

// Catches the error stream, log records at `level` and above included,
// from its making until text(); the level goes back when it goes.
class LogCapture {
 public:
  explicit LogCapture(int level) : level_(level) { ::testing::internal::CaptureStderr(); }
  ~LogCapture() {
    if (capturing_) ::testing::internal::GetCapturedStderr();
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // What was written; ends the capture.
  std::string text() {
    capturing_ = false;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  ScopedLogLevel level_;
  bool capturing_ = true;
};

}  // namespace test_support

#endif  // TESTING_SCOPED_LOG_LEVEL_H_
