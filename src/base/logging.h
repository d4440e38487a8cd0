// The one logging facility of the system.
//
// A LogMessage collects one record and writes it when it is destroyed at the
// end of the statement:
//
//   LOG(ERROR) << "Unable to open " << name;
//
// writes "[MMDD/HHMMSS:ERROR:file.cc(42)] Unable to open ...\r\n" to the
// standard error stream. Records below the minimum level are dropped; the
// LOG macro does not even build their text. errno is the same after a record
// as before it, so code may log between a failing call and reading errno.
//
// BASE_ASSERT(cond) is the soft assertion: when the condition is false it
// writes the FATAL record "Assert failed: cond. " and execution goes on.
// Nothing in this facility stops the process.

#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace base {

using LogSeverity = int;
inline constexpr LogSeverity LOG_INFO = 0;
inline constexpr LogSeverity LOG_WARNING = 1;
inline constexpr LogSeverity LOG_ERROR = 2;
inline constexpr LogSeverity LOG_ERROR_REPORT = 3;
inline constexpr LogSeverity LOG_FATAL = 4;
inline constexpr int LOG_NUM_SEVERITIES = 5;

// Where records go. Bit 0 switches the file sink on; 2 and 3 include the
// standard error stream.
enum LogDestination : int {
  kLogToNothing = 0,
  kLogToFile = 1,
  kLogToStderr = 2,
  kLogToStderrAndFile = 3,
};

// One log record. The prefix is written at construction, the record when the
// object is destroyed.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // An INFO record.
  LogMessage(const char* file, int line);
  // A FATAL record reading "Check failed: " + *result.
  LogMessage(const char* file, int line, std::string* result);
  // A record of the given severity reading "Check failed: " + *result.
  LogMessage(const char* file, int line, LogSeverity severity, std::string* result);
  ~LogMessage();

  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  void init(const char* file, int line);

  LogSeverity severity_;
  std::ostringstream stream_;
  int64_t prefix_length_ = 0;
  int last_error_;  // errno at construction, restored at destruction
};

// A record that ends with ": " and the text of an errno value captured
// before the record was begun (posix_util.h's errno_text). PLOG makes one.
class ErrnoLogMessage : public LogMessage {
 public:
  ErrnoLogMessage(const char* file, int line, LogSeverity severity, int error);
  ~ErrnoLogMessage();

 private:
  int error_;
};

// Swallows the stream in the false branch of LOG's conditional so that both
// branches have type void.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

// Configuration, meant for start-up before a second thread logs.
void set_min_log_level(int level);
int min_log_level();
// Closes the open log file and stores the destination; for the two file
// destinations also the file name (null keeps the current one), and opens
// the file for appending. A failed open is tried again by the next record.
void set_log_destination(const char* file_name, LogDestination destination);
LogDestination log_destination();
void set_log_prefix_items(bool process_id, bool thread_id, bool timestamp, bool tick_count);
// Closes the log file; the next record that goes to the file opens it again.
void close_log_file();
// True when a log file is open or the destination has no file; otherwise
// tries to open "debug.log" (or the configured name) and says whether that
// worked.
[[nodiscard]] bool open_log_file();

// Small helpers of the facility.
// Writes a non-empty text and "\n" to the standard error stream and flushes.
void print_to_stderr(const std::string& text);
uint32_t current_process_id();
uint32_t current_thread_id();
// Milliseconds of the monotonic clock, truncated to 32 bits.
uint32_t tick_count();
void close_file(FILE* file);
// A source file name as __FILE__ gives it, without leading "./" and "../"
// steps: the build maps the tree's root away, but a compiler cache may hand
// the compiler a path relative to the build directory instead.
const char* source_file_text(const char* file);
int save_last_error();
void restore_last_error(int saved);

inline bool log_is_on(LogSeverity severity) { return severity >= min_log_level(); }

}  // namespace base

#define LOG_IS_ON(severity) ::base::log_is_on(::base::LOG_##severity)

#define LOG(severity)                                  \
  !LOG_IS_ON(severity) ? static_cast<void>(0)          \
                       : ::base::LogMessageVoidify() & \
                             ::base::LogMessage(__FILE__, __LINE__, ::base::LOG_##severity).stream()

// LOG for a failed system call: the record ends with ": " and the text of
// errno as it was when the statement began.
//
//   if (!dir) PLOG(WARNING) << "Unable to list " << path;
//
// writes "[...] Unable to list /x: No such file or directory (errno 2)".
#define PLOG(severity)                \
  !LOG_IS_ON(severity)                \
      ? static_cast<void>(0)          \
      : ::base::LogMessageVoidify() & \
            ::base::ErrnoLogMessage(__FILE__, __LINE__, ::base::LOG_##severity, errno).stream()

#define LOG_IF(severity, condition)     \
  !((condition) && LOG_IS_ON(severity)) \
      ? static_cast<void>(0)            \
      : ::base::LogMessageVoidify() &   \
            ::base::LogMessage(__FILE__, __LINE__, ::base::LOG_##severity).stream()

// The soft assertion: a FATAL record "Assert failed: <cond>. " when the
// condition does not hold; execution goes on.
#define BASE_ASSERT(condition) LOG_IF(FATAL, !(condition)) << "Assert failed: " #condition ". "

namespace base {
// Reports a broken invariant on the standard error stream and stops the
// process. Used where going on would corrupt memory or state.
[[noreturn]] void runtime_assert_failed(const char* condition, const char* file, int line);
}  // namespace base

// The hard assertion, on in every build: stops the process when the
// condition does not hold.
#define BASE_RUNTIME_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::base::runtime_assert_failed(#condition, __FILE__, __LINE__))

#endif  // BASE_LOGGING_H_
