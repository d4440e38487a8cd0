// The host layer: every file the system-information code reads about the
// machine (/etc/os-release, /sys/class/dmi/id, /sys/firmware/dmi/tables,
// /sys/class/power_supply, /sys/class/backlight, /sys/class/drm, cpufreq,
// /proc/cpuinfo, ...) is named by its path on a live machine and read under
// one root directory, "/" by default. Tests point the root at a fixture tree:
//
//   gadget::ScopedHostRoot root(fixture_dir);   // "/sys/x" now reads fixture_dir + "/sys/x"
//
// Symbolic links inside the tree are followed as on a live machine (sysfs is
// made of them), so they may lead out of a fixture tree; the layer only
// reads, except write_host_file, which writes an existing attribute.
//
// The namespace is gadget, not one of its own: the layer is the Linux back
// end of the system provider, and its names already say "host".
//
// Nothing here logs: an unreadable file is an ordinary answer ("not known").
// The root is a plain global like the rest of the machine description: set it
// before the first query and on the thread that asks.

#ifndef BASE_GADGET_HOST_HOST_H_
#define BASE_GADGET_HOST_HOST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gadget {

// Files above this size are refused by default (sysfs attributes are a page).
inline constexpr size_t kHostFileLimit = 1 << 20;

// The root directory, without a trailing '/' ("" stands for "/").
const std::string& host_root();
// Replaces the root ("" or "/" for the live machine). Every cache built from
// the host (the WMI connection, the SMBIOS record) is dropped at its next use.
void set_host_root(std::string_view root);
// Incremented by every set_host_root; caches keep the value they were built
// under and rebuild when it changed.
uint64_t host_generation();

// Sets the root for the life of the object and restores the previous one.
class ScopedHostRoot {
 public:
  explicit ScopedHostRoot(std::string_view root);
  ~ScopedHostRoot();
  ScopedHostRoot(const ScopedHostRoot&) = delete;
  ScopedHostRoot& operator=(const ScopedHostRoot&) = delete;

 private:
  std::string previous_;
};

// `path`, an absolute path on a live machine, under the root.
std::string host_path(std::string_view path);

// The whole file. False (errno set) when it cannot be opened or read, and
// with errno EFBIG when it is larger than `limit`; *contents is then empty.
[[nodiscard]] bool read_host_file(std::string_view path, std::string* contents,
                                  size_t limit = kHostFileLimit);
// The same for `name` inside the open directory `dir_fd`.
[[nodiscard]] bool read_file_at(int dir_fd, const char* name, std::string* contents,
                                size_t limit = kHostFileLimit);

// A one-value attribute file: its text without surrounding blanks and line
// ends; nullopt when the file cannot be read.
std::optional<std::string> read_host_text(std::string_view path);
std::optional<std::string> read_text_at(int dir_fd, const char* name);
// A decimal integer attribute; nullopt when the file cannot be read or its
// trimmed text is not one whole decimal number within int64.
std::optional<int64_t> read_host_integer(std::string_view path);
std::optional<int64_t> read_integer_at(int dir_fd, const char* name);
// The whole trimmed text as a decimal int64 (leading '+' or '-' allowed).
std::optional<int64_t> parse_decimal(std::string_view text);

// The whole text as hexadecimal digits (either case, no prefix, no blanks);
// nullopt for an empty text, any other byte or more than 16 digits.
std::optional<uint64_t> parse_hex(std::string_view text);

// The highest CPU (or NUMA node) number a list may name, plus one: a list
// beyond it is not believed.
inline constexpr int kMaxCpuListEntries = 1 << 16;
// The numbers of a sysfs CPU list such as "0-3,8,10-11" (NUMA node lists
// share the syntax), ascending. The pieces must come in ascending order, each
// starting above the end of the one before, as the kernel writes them, so
// that the list never names more than kMaxCpuListEntries numbers; nullopt for
// a list out of order, overlapping, malformed, empty or naming a number of
// kMaxCpuListEntries or more.
std::optional<std::vector<int>> parse_cpu_list(std::string_view text);

// Names in a directory (links followed), without "." and "..", sorted
// byte-wise; empty when the directory cannot be read.
std::vector<std::string> list_host_directory(std::string_view path);
// True when the path names a directory (links followed).
bool host_directory_exists(std::string_view path);

// Replaces the contents of an existing file with `text` in one write, as
// `echo text > path` does; never creates a file. 0 on success, else the errno
// (EIO for a short write).
[[nodiscard]] int write_host_file(std::string_view path, std::string_view text);

}  // namespace gadget

#endif  // BASE_GADGET_HOST_HOST_H_
