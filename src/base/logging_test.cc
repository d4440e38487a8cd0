/*
 * Exercises the logging facility through captured standard error and a temporary log file. A
 * fixture resets the level, destination and prefix items after each test, because these are
 * process-wide globals that later tests would otherwise inherit. Most tests turn the timestamp off
 * so that the expected text is exact; those that keep time-dependent items match them with regular
 * expressions. The last two tests check the source-name helper and that the hard assertion stops
 * the process.
 */
#include "base/logging.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

// Restores the process-wide logging state after each test.
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override { set_min_log_level(0); }
  void TearDown() override {
    set_min_log_level(0);
    // Also closes any file a test opened, since set_log_destination always closes the current
    // file.
    set_log_destination(nullptr, kLogToStderr);
    // These are the start-up values of logging.cc's globals: only the timestamp is on.
    set_log_prefix_items(/*process_id=*/false, /*thread_id=*/false, /*timestamp=*/true, /*tick_count=*/false);
  }

  // The standard error text written while `fn` runs.
  template <typename Fn>
  static std::string stderr_of(Fn fn) {
    ::testing::internal::CaptureStderr();
    // Only text written while fn runs is captured, and that includes both copies of an echoed
    // record.
    fn();
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(LoggingTest, RecordFormHasTimestampSeverityFileAndLine) {
  // A temporary LogMessage writes when the full expression ends, so its record is captured before
  // stderr_of returns.
  std::string out = stderr_of([] { LogMessage("src/base/c.src", 113, LOG_ERROR).stream() << "boom"; });
  // \d{4}/\d{6} is the MMDD/HHMMSS timestamp, and the "src/base/" part of the path is dropped.
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(\[\d{4}/\d{6}:ERROR:c\.src\(113\)\] boom\r\n)"))) << out;
}

TEST_F(LoggingTest, FileTextIsShownAfterItsLastSlash) {
  // The empty name for "dir/" and the unsplit backslash path both follow from splitting only at
  // the last '/'.
  struct Case {
    const char* file;
    const char* shown;
  } cases[] = {
      {"a/b/c.src", "c.src"},
      {"c.src", "c.src"},
      {"dir/", ""},
      {"src\\base\\timer", "src\\base\\timer"},
  };
  // With every optional item off, the prefix is exactly "[WARNING:" plus the shown name.
  set_log_prefix_items(/*process_id=*/false, /*thread_id=*/false, /*timestamp=*/false, /*tick_count=*/false);
  for (const Case& c : cases) {
    std::string out = stderr_of([&] { LogMessage(c.file, 7, LOG_WARNING).stream() << "x"; });
    EXPECT_EQ(out, std::string("[WARNING:") + c.shown + "(7)] x\r\n") << c.file;
  }
}

TEST_F(LoggingTest, OptionalPrefixItemsComeInOrder) {
  // With the timestamp off and the other three items on, the record starts with the process id,
  // thread id and tick count, in that order, before INFO.
  set_log_prefix_items(/*process_id=*/true, /*thread_id=*/true, /*timestamp=*/false, /*tick_count=*/true);
  std::string out = stderr_of([] { LogMessage("f.cc", 1, LOG_INFO).stream() << "t"; });
  std::string expected_start = "[" + std::to_string(current_process_id()) + ":";
  // rfind at position 0 checks that the output begins with this process's id.
  EXPECT_EQ(out.rfind(expected_start, 0), 0u) << out;
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(\[\d+:\d+:\d+:INFO:f\.cc\(1\)\] t\r\n)"))) << out;
}

TEST_F(LoggingTest, MinimumLevelFiltersAndFatalIsEchoed) {
  // Level 2 is LOG_ERROR, so the INFO and WARNING records are dropped by the macro's check.
  set_min_log_level(2);
  set_log_prefix_items(/*process_id=*/false, /*thread_id=*/false, /*timestamp=*/false, /*tick_count=*/false);
  std::string out = stderr_of([] {
    LOG(INFO) << "info";
    LOG(WARNING) << "warning";
    LogMessage("f.cc", 2, LOG_ERROR).stream() << "error";
    LogMessage("f.cc", 3, LOG_FATAL).stream() << "fatal";
    LogMessage("f.cc", 4, LOG_ERROR_REPORT).stream() << "report";
  });
  // FATAL and ERROR_REPORT each appear twice, first the record with "\r\n" and then the echo with
  // "\n"; ERROR appears once.
  EXPECT_EQ(out,
            "[ERROR:f.cc(2)] error\r\n"
            "[FATAL:f.cc(3)] fatal\r\n[FATAL:f.cc(3)] fatal\n"
            "[ERROR_REPORT:f.cc(4)] report\r\n[ERROR_REPORT:f.cc(4)] report\n");
}

TEST_F(LoggingTest, LogMacroDoesNotEvaluateTextBelowTheLevel) {
  set_min_log_level(2);
  int evaluated = 0;
  auto count = [&] { return ++evaluated; };
  // count() sits in the branch of LOG's conditional that is not taken, so it never runs.
  std::string out = stderr_of([&] { LOG(INFO) << count(); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(evaluated, 0);
}

TEST_F(LoggingTest, ErrnoSurvivesRecordsAboveAndBelowTheLevel) {
  set_min_log_level(2);
  // Neither the dropped record nor the written one changes errno.
  stderr_of([] {
    errno = EACCES;
    LOG(INFO) << "dropped";
    EXPECT_EQ(errno, EACCES);
    errno = ENOENT;
    LOG(ERROR) << "written";
    EXPECT_EQ(errno, ENOENT);
  });
}

// PLOG ends the record with errno as it was before the statement, even when
// building the message changes errno, and leaves errno as it found it.
TEST_F(LoggingTest, ErrnoRecordEndsWithTheCapturedErrorText) {
  std::string out = stderr_of([] {
    auto clobber_errno = [] {
      errno = EACCES;
      return "";
    };
    errno = ENOENT;
    // errno is read as the constructor argument before clobber_errno runs, because C++17 evaluates
    // the left operand of << first.
    PLOG(ERROR) << "Unable to open x" << clobber_errno();
    // The record's destructor restores the ENOENT saved by init, undoing the EACCES set while
    // streaming.
    EXPECT_EQ(errno, ENOENT);
  });
  EXPECT_TRUE(out.ends_with("] Unable to open x: No such file or directory (errno 2)\r\n")) << out;
  set_min_log_level(LOG_ERROR);
  // PLOG applies the level check too, and WARNING is below LOG_ERROR.
  EXPECT_EQ(stderr_of([] { PLOG(WARNING) << "dropped"; }), "");
}

TEST_F(LoggingTest, FileDestinationTakesEveryRecordStderrOnlyErrors) {
  char path[] = "/tmp/orvalis-log-XXXXXX";
  // mkstemp replaces XXXXXX with a unique suffix and creates the file; the logger then appends to
  // it.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  set_log_prefix_items(/*process_id=*/false, /*thread_id=*/false, /*timestamp=*/false, /*tick_count=*/false);
  // With kLogToFile alone, only records of ERROR and above also reach standard error.
  set_log_destination(path, kLogToFile);
  std::string out = stderr_of([] {
    LogMessage("f.cc", 1, LOG_INFO).stream() << "quiet";
    LogMessage("f.cc", 2, LOG_ERROR).stream() << "loud";
  });
  // Closing flushes and releases the file before it is read back.
  close_log_file();
  std::ifstream in(path, std::ios::binary);
  std::stringstream file_text;
  file_text << in.rdbuf();
  EXPECT_EQ(out, "[ERROR:f.cc(2)] loud\r\n");
  EXPECT_EQ(file_text.str(), "[INFO:f.cc(1)] quiet\r\n[ERROR:f.cc(2)] loud\r\n");
  // The destination still includes the file, so this opens it again and returns true.
  EXPECT_TRUE(open_log_file());  // reopens for the next record
  // Switching away closes the file before it is removed.
  set_log_destination(nullptr, kLogToStderr);
  std::remove(path);
}

TEST_F(LoggingTest, OtherConstructors) {
  set_log_prefix_items(/*process_id=*/false, /*thread_id=*/false, /*timestamp=*/false, /*tick_count=*/false);
  std::string result = "x == y";
  std::string out = stderr_of([&] {
    LogMessage("f.cc", 5).stream() << "plain";
    // Without a severity this makes a FATAL record, which is echoed; the LOG_WARNING one below is
    // not.
    LogMessage("f.cc", 6, &result);
    LogMessage("f.cc", 7, LOG_WARNING, &result);
  });
  EXPECT_EQ(out,
            "[INFO:f.cc(5)] plain\r\n"
            "[FATAL:f.cc(6)] Check failed: x == y\r\n[FATAL:f.cc(6)] Check failed: x == y\n"
            "[WARNING:f.cc(7)] Check failed: x == y\r\n");
}

TEST_F(LoggingTest, SoftAssertionWritesFatalRecordAndGoesOn) {
  set_log_prefix_items(/*process_id=*/false, /*thread_id=*/false, /*timestamp=*/false, /*tick_count=*/false);
  int after = 0;
  std::string out = stderr_of([&] {
    int result = -1;
    // The failing assertion writes a FATAL record and execution continues; the passing one writes
    // nothing, as checked below.
    BASE_ASSERT(result >= 0);
    BASE_ASSERT(result < 0);
    after = 1;
  });
  EXPECT_EQ(after, 1);
  EXPECT_NE(out.find("Assert failed: result >= 0. \r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("result < 0"), std::string::npos);
}

TEST_F(LoggingTest, PrintToStderr) {
  EXPECT_EQ(stderr_of([] { print_to_stderr("hello"); }), "hello\n");
  // Empty text writes nothing, not even the newline.
  EXPECT_EQ(stderr_of([] { print_to_stderr(""); }), "");
}

TEST(SourceFileTextTest, DropsLeadingRelativeSteps) {
  EXPECT_STREQ(source_file_text("src/base/a.cc"), "src/base/a.cc");
  EXPECT_STREQ(source_file_text("../../../src/base/a.cc"), "src/base/a.cc");
  // Only leading steps are removed; the inner "../" stays.
  EXPECT_STREQ(source_file_text("./../src/x/../a.cc"), "src/x/../a.cc");
  EXPECT_STREQ(source_file_text("/abs/a.cc"), "/abs/a.cc");
}

TEST(RuntimeAssertDeathTest, StopsTheProcess) {
  // The expected message is a regular expression, hence the escaped +.
  EXPECT_DEATH(BASE_RUNTIME_ASSERT(1 + 1 == 3), "Assertion failed: 1 \\+ 1 == 3");
}

}  // namespace
}  // namespace base
