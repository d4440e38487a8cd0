/*
 * Reads and writes machine files under a replaceable root directory. set_host_root normalizes the
 * root into one function-local string and bumps a generation counter that caches compare against.
 * host_path prefixes every live-machine path with that root, and the readers go through read_file,
 * which reads to end of file under a size limit. Thin wrappers then trim the text or parse it as
 * decimal, hexadecimal or a sysfs CPU list, while listing, directory checks and the single-write
 * writer use the same prefixed paths.
 */
#include "base/gadget/host/host.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/logging.h"
#include "base/posix_util.h"
#include "base/string_util.h"
#include "base/unique_fd.h"

namespace gadget {
namespace {

// A function-local static, constructed on first call, so host_root works even when called during
// other static initialization.
std::string& root_storage() {
  static std::string root;
  return root;
}

uint64_t g_generation = 0;

// Strips every trailing '/': "/tmp/tree//" becomes "/tmp/tree" and "/" becomes "", the live root,
// so host_path never doubles a slash.
std::string normalize_root(std::string_view root) {
  std::string text(root);
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// O_CLOEXEC is added to every open so the descriptor is not inherited across exec.
int open_retrying(int dir_fd, const char* path, int flags) {
  return base::retry_on_eintr([&] { return ::openat(dir_fd, path, flags | O_CLOEXEC); });
}

// Reads to the end: sysfs reports a size of 4096 for every attribute, so the
// size from fstat is no guide.
bool read_all(int fd, std::string* contents, size_t limit) {
  contents->clear();
  char buffer[4096];
  for (;;) {
    ssize_t n = base::retry_on_eintr([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n < 0) {
      // errno is saved so that clearing the string cannot disturb the value the caller reads.
      int saved = errno;
      contents->clear();
      errno = saved;
      return false;
    }
    if (n == 0) return true;
    // contents never grows past limit, so the subtraction cannot wrap. With limit 4, the 8-byte
    // "4700000\n" fails on the first chunk; with limit 8 it fits exactly, and the next read of 0
    // ends the loop.
    if (static_cast<size_t>(n) > limit - contents->size()) {
      contents->clear();
      errno = EFBIG;
      return false;
    }
    contents->append(buffer, static_cast<size_t>(n));
  }
}

bool read_file(int dir_fd, const char* path, std::string* contents, size_t limit) {
  base::UniqueFd fd(open_retrying(dir_fd, path, O_RDONLY));
  if (!fd.valid()) {
    contents->clear();
    return false;
  }
  // A directory opens read-only but reading it fails, so a directory also gives false with empty
  // contents.
  return read_all(fd.get(), contents, limit);
}

std::optional<std::string> text_of(bool ok, const std::string& contents) {
  if (!ok) return std::nullopt;
  return base::trim(contents);
}

}  // namespace

const std::string& host_root() { return root_storage(); }

// The generation moves on even when the root is unchanged, so every cache rebuilds after any call.
void set_host_root(std::string_view root) {
  root_storage() = normalize_root(root);
  ++g_generation;
}

uint64_t host_generation() { return g_generation; }

// previous_ is copied before the new root is set; the destructor restores it, which bumps the
// generation once more.
ScopedHostRoot::ScopedHostRoot(std::string_view root) : previous_(host_root()) { set_host_root(root); }

ScopedHostRoot::~ScopedHostRoot() { set_host_root(previous_); }

std::string host_path(std::string_view path) {
  std::string result = host_root();
  // A relative or empty path gets a separator: with root "/tmp/tree", "etc/x" becomes
  // "/tmp/tree/etc/x" and "" becomes "/tmp/tree/".
  if (path.empty() || path.front() != '/') result += '/';
  result += path;
  return result;
}

bool read_host_file(std::string_view path, std::string* contents, size_t limit) {
  return read_file(AT_FDCWD, host_path(path).c_str(), contents, limit);
}

bool read_file_at(int dir_fd, const char* name, std::string* contents, size_t limit) {
  return read_file(dir_fd, name, contents, limit);
}

std::optional<std::string> read_host_text(std::string_view path) {
  std::string contents;
  bool ok = read_host_file(path, &contents);
  return text_of(ok, contents);
}

std::optional<std::string> read_text_at(int dir_fd, const char* name) {
  std::string contents;
  bool ok = read_file_at(dir_fd, name, &contents);
  return text_of(ok, contents);
}

std::optional<int64_t> parse_decimal(std::string_view text) {
  std::string trimmed = base::trim(text);
  // At most one leading sign is allowed and the rest must be digits, so "+", "--1", "1 2" and
  // "0x10" are refused before strtoll sees them.
  size_t digits = !trimmed.empty() && (trimmed[0] == '+' || trimmed[0] == '-') ? 1 : 0;
  if (trimmed.size() <= digits || trimmed.find_first_not_of("0123456789", digits) != std::string::npos) {
    return std::nullopt;
  }
  // strtoll leaves errno alone on success, so it is cleared first to tell an overflow such as
  // "99999999999999999999" from a valid value.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(trimmed.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0') return std::nullopt;
  return static_cast<int64_t>(value);
}

std::optional<uint64_t> parse_hex(std::string_view text) {
  // Sixteen hex digits fill 64 bits exactly, so the multiply below cannot overflow.
  if (text.empty() || text.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<std::vector<int>> parse_cpu_list(std::string_view text) {
  // A CPU number: digits only (blanks around the piece allowed).
  auto number = [](std::string_view piece) -> std::optional<int64_t> {
    std::string trimmed = base::trim(piece);
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return parse_decimal(trimmed);
  };
  std::vector<int> cpus;
  int64_t previous_last = -1;
  for (const std::string& piece : base::split(text, ',')) {
    size_t dash = piece.find('-');
    std::string_view view = piece;
    std::optional<int64_t> first = number(view.substr(0, dash));
    std::optional<int64_t> last = dash == std::string::npos ? first : number(view.substr(dash + 1));
    // Each piece must begin above the previous piece's end, so "3,1", "1,1" and "0-3,2-5" fail.
    // The output stays strictly ascending with at most kMaxCpuListEntries numbers, however long
    // the text. A leading dash, as in "-1", leaves an empty first number.
    if (!first || !last || *first <= previous_last || *last < *first || *last >= kMaxCpuListEntries) {
      return std::nullopt;
    }
    for (int64_t cpu = *first; cpu <= *last; ++cpu) cpus.push_back(static_cast<int>(cpu));
    previous_last = *last;
  }
  if (cpus.empty()) return std::nullopt;
  return cpus;
}

std::optional<int64_t> read_host_integer(std::string_view path) {
  std::optional<std::string> text = read_host_text(path);
  return text ? parse_decimal(*text) : std::nullopt;
}

std::optional<int64_t> read_integer_at(int dir_fd, const char* name) {
  std::optional<std::string> text = read_text_at(dir_fd, name);
  return text ? parse_decimal(*text) : std::nullopt;
}

std::vector<std::string> list_host_directory(std::string_view path) {
  std::vector<std::string> names;
  base::UniqueDir dir(::opendir(host_path(path).c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // readdir follows no set order; sorting gives callers a stable byte-wise order, in which "BAT0"
  // precedes "a".
  std::sort(names.begin(), names.end());
  return names;
}

bool host_directory_exists(std::string_view path) {
  struct stat info;
  return ::stat(host_path(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int write_host_file(std::string_view path, std::string_view text) {
  const std::string full_path = host_path(path);
  // Without O_CREAT a missing file gives ENOENT and nothing is created. O_TRUNC drops the old
  // value first, and opening a directory for writing fails with EISDIR.
  base::UniqueFd fd(open_retrying(AT_FDCWD, full_path.c_str(), O_WRONLY | O_TRUNC));
  if (!fd.valid()) {
    PLOG(WARNING) << "Unable to open " << full_path << " for writing";
    return errno;
  }
  ssize_t n = base::retry_on_eintr([&] { return ::write(fd.get(), text.data(), text.size()); });
  if (n < 0) {
    PLOG(WARNING) << "Unable to write " << full_path;
    return errno;
  }
  // The text goes out in one write call that is not repeated; a partial write is reported as EIO.
  if (static_cast<size_t>(n) == text.size()) return 0;
  LOG(WARNING) << "Unable to write " << full_path << ": " << n << " of " << text.size() << " bytes written";
  return EIO;
}

}  // namespace gadget
