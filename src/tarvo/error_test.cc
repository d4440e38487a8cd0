/*
 * Tests that tarvo::CheckException is unrelated to base::CheckException and is logged once when
 * constructed but never when copied. It also tests that TARVO_CHECK puts the condition text into
 * the message and throws only when the condition is false.
 */
#include "tarvo/error.h"

#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/logging.h"
#include "testing/scoped_log_level.h"

namespace tarvo {
namespace {

// Checked in both directions at compile time, so a handler for either type never catches the
// other.
static_assert(!std::is_base_of_v<base::CheckException, CheckException> &&
              !std::is_base_of_v<CheckException, base::CheckException>);

// The ERROR records in `log`.
std::vector<std::string> error_records(const std::string& log) {
  std::vector<std::string> records;
  // Captures each record's text between the error.cc source tag and the CR LF that ends the line.
  std::regex record(R"(:ERROR:error\.cc\(\d+\)\] ([^\r]*)\r\n)");
  for (std::sregex_iterator it(log.begin(), log.end(), record), end; it != end; ++it)
    records.push_back((*it)[1]);
  return records;
}

TEST(TarvoCheckExceptionTest, TextAndExactlyOneRecordWhenMadeNoneWhenCopied) {
  test_support::LogCapture capture(base::LOG_INFO);
  std::string first_log;
  {
    CheckException e("false", "src/tarvo/workload_id", 122);
    // The log is read right after construction, before the copy, so the copy's output is measured
    // separately through captured stderr.
    first_log = capture.text();
    ::testing::internal::CaptureStderr();
    // The copy is made while stderr is captured. Leaving the block destroys both objects, so the
    // empty capture also covers the destructors.
    CheckException copy(e);
    EXPECT_STREQ(copy.what(), "src/tarvo/workload_id:122 false check failed");
    EXPECT_STREQ(e.what(), copy.what());
  }
  std::string copy_log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error_records(first_log),
            std::vector<std::string>{"src/tarvo/workload_id:122 false check failed"});
  EXPECT_EQ(copy_log, "");
}

TEST(TarvoCheckExceptionTest, CheckMacroNamesTheConditionAsWritten) {
  std::vector<int> devices;
  ::testing::internal::CaptureStderr();
  try {
    // The vector is empty, so the condition fails. The string literal is always true and only puts
    // its text into the message.
    TARVO_CHECK(!devices.empty() && "No available inference devices");
    FAIL() << "no exception";
  } catch (const CheckException& e) {
    EXPECT_TRUE(std::regex_match(
        e.what(),
        std::regex(
            R"(.*src/tarvo/error_test\.cc:\d+ !devices\.empty\(\) && "No available inference devices" check failed)")))
        << e.what();
  }
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error_records(log).size(), 1u) << log;
  devices.push_back(0);
  // Once the vector holds an element, the same check passes without throwing.
  EXPECT_NO_THROW(TARVO_CHECK(!devices.empty() && "No available inference devices"));
}

}  // namespace
}  // namespace tarvo
