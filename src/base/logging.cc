/*
 * Formats and writes log records. Each LogMessage saves errno and writes a bracketed prefix into
 * its string stream in init: the optional process id, thread id, timestamp and tick count, then
 * the severity name, the file's base name and the line. The caller streams the body. The
 * destructor adds "\r\n", sends the record to standard error, the log file or both according to
 * the process-wide settings, and restores errno. The settings are plain globals written by the
 * set_ functions, while the log file is opened lazily and guarded by one mutex.
 */
#include "base/logging.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/posix_util.h"

namespace base {
namespace {

// Indexed by severity value, so the order must match LOG_INFO through LOG_FATAL; init shows any
// value outside 0..4 as "UNKNOWN".
const char* const kSeverityNames[LOG_NUM_SEVERITIES] = {"INFO", "WARNING", "ERROR", "ERROR_REPORT", "FATAL"};

// Process-wide state. Set up at start-up, before a second thread logs.
int g_min_log_level = 0;
LogDestination g_destination = kLogToStderr;
bool g_log_process_id = false;
bool g_log_thread_id = false;
bool g_log_timestamp = true;
bool g_log_tick_count = false;
// Allocated on first need and never freed; open_log_file_locked falls back to "debug.log" while it
// is still null.
std::string* g_log_file_name = nullptr;

// The open log file, or null. Never destroyed, so that a record written
// while the process ends still finds it; the C library flushes it at exit.
UniqueFile& log_file() {
  static UniqueFile* file = new UniqueFile;
  return *file;
}

// Guards the log file: its opening and every write to it.
std::mutex& log_file_mutex() {
  // Leaked like the file, so a record written during static destruction still finds a mutex to
  // lock.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// File output is tested by bit 0, so kLogToFile and kLogToStderrAndFile both qualify; standard
// error is tested by exact value, so only 2 and 3 qualify.
bool destination_has_file(LogDestination d) { return (d & kLogToFile) != 0; }
bool destination_has_stderr(LogDestination d) { return d == kLogToStderr || d == kLogToStderrAndFile; }

// Opens the log file if it is not open. Caller holds the log-file mutex.
bool open_log_file_locked() {
  // Called for every record bound for the file, so a failed fopen is simply tried again by the
  // next record.
  if (log_file()) return true;
  if (!g_log_file_name) g_log_file_name = new std::string("debug.log");
  // Mode "a" appends: records from earlier runs stay, and every write goes to the end.
  log_file().reset(std::fopen(g_log_file_name->c_str(), "a"));
  return log_file() != nullptr;
}

void close_log_file_locked() { log_file().reset(); }

void write_two_digits(std::ostream& out, int value) {
  // Only the last two decimal digits are kept: 7 gives "07", 123 gives "23".
  out << static_cast<char>('0' + (value / 10) % 10) << static_cast<char>('0' + value % 10);
}

}  // namespace

LogMessage::LogMessage(const char* file, int line, LogSeverity severity) : severity_(severity) {
  init(file, line);
}

LogMessage::LogMessage(const char* file, int line) : severity_(LOG_INFO) { init(file, line); }

LogMessage::LogMessage(const char* file, int line, std::string* result) : severity_(LOG_FATAL) {
  init(file, line);
  stream_ << "Check failed: " << *result;
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity, std::string* result)
    : severity_(severity) {
  init(file, line);
  stream_ << "Check failed: " << *result;
}

ErrnoLogMessage::ErrnoLogMessage(const char* file, int line, LogSeverity severity, int error)
    : LogMessage(file, line, severity), error_(error) {}

ErrnoLogMessage::~ErrnoLogMessage() { stream() << ": " << errno_text(error_); }

void LogMessage::init(const char* file, int line) {
  // Saved before any formatting call can change errno; the destructor puts it back.
  last_error_ = save_last_error();

  stream_ << '[';
  if (g_log_process_id) stream_ << current_process_id() << ':';
  if (g_log_thread_id) stream_ << current_thread_id() << ':';
  // Local time as MMDD/HHMMSS, so 5 March at 14:07:09 gives "0305/140709:"; tm_mon counts from 0,
  // hence the + 1 below.
  if (g_log_timestamp) {
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    write_two_digits(stream_, local.tm_mon + 1);
    write_two_digits(stream_, local.tm_mday);
    stream_ << '/';
    write_two_digits(stream_, local.tm_hour);
    write_two_digits(stream_, local.tm_min);
    write_two_digits(stream_, local.tm_sec);
    stream_ << ':';
  }
  if (g_log_tick_count) stream_ << tick_count() << ':';

  const char* name =
      (severity_ >= 0 && severity_ < LOG_NUM_SEVERITIES) ? kSeverityNames[severity_] : "UNKNOWN";
  stream_ << name << ':';

  // Only the part after the last '/' is shown: "a/b/c.src" gives "c.src", "dir/" gives an empty
  // name, backslashes are not separators, and a null file shows as empty.
  std::string_view path(file ? file : "");
  size_t slash = path.rfind('/');
  stream_ << (slash == std::string_view::npos ? path : path.substr(slash + 1));
  stream_ << '(' << line << ")] ";
  prefix_length_ = static_cast<int64_t>(stream_.tellp());
}

LogMessage::~LogMessage() {
  // The LOG macros already skip records below the level, but a LogMessage built directly reaches
  // this check; errno is restored either way.
  if (severity_ >= g_min_log_level) {
    std::string body = stream_.str();
    std::string record = body + "\r\n";

    // ERROR and above reach standard error whatever the destination, even kLogToNothing or
    // kLogToFile.
    if (destination_has_stderr(g_destination) || severity_ >= LOG_ERROR) {
      std::fwrite(record.data(), 1, record.size(), stderr);
      std::fflush(stderr);
    }

    if (destination_has_file(g_destination)) {
      // Serialises the lazy open and the writes, so records from different threads do not
      // interleave inside the file; the standard error writes above are not under this lock.
      std::lock_guard<std::mutex> lock(log_file_mutex());
      if (open_log_file_locked()) {
        std::fwrite(record.data(), 1, record.size(), log_file().get());
        std::fflush(log_file().get());
      }
    }

    // ERROR_REPORT and FATAL go to standard error a second time, ending in "\n" instead of "\r\n",
    // even when the first copy already went there.
    if (severity_ == LOG_ERROR_REPORT || severity_ == LOG_FATAL) {
      std::string echo = body + "\n";
      std::fwrite(echo.data(), 1, echo.size(), stderr);
      std::fflush(stderr);
    }
  }
  restore_last_error(last_error_);
}

void set_min_log_level(int level) { g_min_log_level = level; }

int min_log_level() { return g_min_log_level; }

void set_log_destination(const char* file_name, LogDestination destination) {
  // Held so that no record writes to the old file while it is closed and replaced.
  std::lock_guard<std::mutex> lock(log_file_mutex());
  // The file is closed even when the new destination has no file; a null file_name keeps the
  // previous name.
  close_log_file_locked();
  g_destination = destination;
  if (!destination_has_file(destination)) return;
  if (file_name) {
    if (!g_log_file_name) g_log_file_name = new std::string;
    *g_log_file_name = file_name;
  }
  open_log_file_locked();
}

LogDestination log_destination() { return g_destination; }

void set_log_prefix_items(bool process_id, bool thread_id, bool timestamp, bool tick_count) {
  g_log_process_id = process_id;
  g_log_thread_id = thread_id;
  g_log_timestamp = timestamp;
  g_log_tick_count = tick_count;
}

void close_log_file() {
  std::lock_guard<std::mutex> lock(log_file_mutex());
  close_log_file_locked();
}

bool open_log_file() {
  std::lock_guard<std::mutex> lock(log_file_mutex());
  if (log_file()) return true;
  if (!g_log_file_name) g_log_file_name = new std::string("debug.log");
  // Unlike open_log_file_locked, this sets the default name even when no file is wanted, and it
  // reports success without opening anything when the destination has no file.
  if (!destination_has_file(g_destination)) return true;
  return open_log_file_locked();
}

void print_to_stderr(const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

uint32_t current_process_id() { return static_cast<uint32_t>(getpid()); }

uint32_t current_thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

uint32_t tick_count() {
  struct timespec ts = {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds and nanoseconds are combined in 64 bits first; the cast to 32 bits then wraps about
  // every 49.7 days.
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void close_file(FILE* file) {
  if (file) std::fclose(file);
}

int save_last_error() { return errno; }

void restore_last_error(int saved) { errno = saved; }

// Strips leading "./" and "../" steps one after another and returns a pointer into the same
// string: "./../src/x/../a.cc" gives "src/x/../a.cc". Steps after the first other character stay.
const char* source_file_text(const char* file) {
  for (;;) {
    if (std::strncmp(file, "./", 2) == 0) {
      file += 2;
    } else if (std::strncmp(file, "../", 3) == 0) {
      file += 3;
    } else {
      return file;
    }
  }
}

void runtime_assert_failed(const char* condition, const char* file, int line) {
  // Written with fprintf rather than through LogMessage, so neither the minimum level nor the
  // destination can hide it.
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, source_file_text(file), line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace base
