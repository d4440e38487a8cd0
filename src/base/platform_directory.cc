/*
 * Resolves a directory path for an integer kind. platform_directory first checks a process-wide
 * override table filled by set_platform_directory, then query_platform_directory's readings of
 * /proc/self/exe, TMPDIR, HOME or the password database. Kinds with no platform answer fall back
 * through recursive calls, so an override of the program file also moves the directories derived
 * from it.
 */
#include "base/platform_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "base/file_path.h"

namespace base {
namespace {

// Built on first call and shared by every later call, with no lock around it.
std::map<int, std::string>& overrides() {
  static std::map<int, std::string> table;
  return table;
}

// The target of /proc/self/exe, however long; empty when it cannot be read.
std::string program_file() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // A result as long as the buffer may have been cut short, so the buffer doubles and the read
    // repeats: a 300-byte path fills all 256 bytes, then fits in 512.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string temporary_directory() {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string dir = env != nullptr && env[0] != '\0' ? env : "/tmp/";
  // dir is never empty here, so back() is safe; "/var/tmp" becomes "/var/tmp/".
  if (!FilePath::is_separator(dir.back())) dir.push_back('/');
  return dir;
}

std::string profile_directory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;

  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no bound, hence the 1024-byte start.
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // Doubling stops at 1 MiB; past that the ERANGE falls through to the empty result.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::string();
    return found->pw_dir;
  }
}

}  // namespace

bool query_platform_directory(int kind, std::string& path) {
  switch (kind) {
    case kProgramFile:
      path = program_file();
      return true;
    case kTemporaryDirectory:
      path = temporary_directory();
      return true;
    case kProfileDirectory:
      path = profile_directory();
      return true;
    default:
      return false;
  }
}

std::string platform_directory(int kind) {
  const auto& table = overrides();
  if (auto it = table.find(kind); it != table.end()) return it->second;

  std::string path;
  switch (kind) {
    case kProgramDirectory:
      if (query_platform_directory(kind, path)) return path;
      // The recursive call consults the overrides for kind 6 first: an override "/x/prog" gives
      // "/x".
      return FilePath::dirname(platform_directory(kProgramFile));
    case 2:
    case kDataDirectory:
      if (query_platform_directory(kind, path)) return path;
      return platform_directory(kProgramDirectory);
    default:
      // A kind without a platform answer keeps the empty text.
      (void)query_platform_directory(kind, path);
      return path;
  }
}

void set_platform_directory(int kind, const std::string& path) { overrides()[kind] = path; }

}  // namespace base
