/*
 * Tests that CheckException logs exactly one record, that BASE_CHECK puts the condition, file and
 * line in its text, and that UVException and UV_CHECK report libuv failures.
 */
#include "base/error.h"

#include <uv.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "base/uv_error.h"
#include "testing/scoped_log_level.h"

namespace base {
namespace {

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  // The search resumes at pos + 1, so overlapping matches are counted too.
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

TEST(CheckExceptionTest, TextAndExactlyOneRecordWhetherThrownOrNot) {
  test_support::LogCapture capture(0);
  {
    CheckException e("clock_gettime(CLOCK_MONOTONIC, &tv) == 0", "src/base/timer", 108);
    EXPECT_STREQ(e.what(), "src/base/timer:108 clock_gettime(CLOCK_MONOTONIC, &tv) == 0 check failed");
    CheckException copy(e);  // copies write nothing
    EXPECT_STREQ(copy.what(), e.what());
  }
  std::string out = capture.text();
  EXPECT_EQ(count(out, "check failed"), 1) << out;
  EXPECT_NE(out.find(":ERROR:error.cc("), std::string::npos) << out;
}

TEST(CheckExceptionTest, CheckMacroThrowsWithConditionFileAndLine) {
  ::testing::internal::CaptureStderr();
  try {
    BASE_CHECK(2 + 2 == 5);
    FAIL() << "no exception";
  } catch (const CheckException& e) {
    EXPECT_TRUE(
        std::regex_match(e.what(), std::regex(R"(src/base/error_test\.cc:\d+ 2 \+ 2 == 5 check failed)")))
        << e.what();
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_NO_THROW(BASE_CHECK(2 + 2 == 4));
}

TEST(UVExceptionTest, TextNamesCallCodeAndLibuvText) {
  ::testing::internal::CaptureStderr();
  UVException e("uv_pipe_bind(pipe_, name_.c_str())", UV_EADDRINUSE, "src/base/ipc/channel", 57);
  std::string out = ::testing::internal::GetCapturedStderr();
  std::string expected = "src/base/ipc/channel:57 uv_pipe_bind(pipe_, name_.c_str()) returned " +
                         std::to_string(UV_EADDRINUSE) + " (address already in use)";
  EXPECT_EQ(e.what(), expected);
  EXPECT_EQ(count(out, expected), 1);
}

TEST(UVExceptionTest, CheckMacroEvaluatesOnceAndThrowsOnNegative) {
  int calls = 0;
  // The comma operator counts the call and then yields UV_ENOENT; calls == 1 shows the macro
  // evaluates its argument once.
  auto fails = [&] { return ++calls, UV_ENOENT; };
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(UV_CHECK(fails()), UVException);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 1);
  EXPECT_NO_THROW(UV_CHECK(0));
}

}  // namespace
}  // namespace base
