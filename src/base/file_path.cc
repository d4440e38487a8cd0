#include "base/file_path.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <vector>

namespace base {

bool FilePath::exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool FilePath::create_directories(const std::string& path) {
  if (exists(path)) return true;

  // The path and its ancestors, outermost first. dirname ends at a text that
  // is its own parent: "/", "//" or ".".
  std::vector<std::string> chain{path};
  for (std::string parent = dirname(path); parent != chain.front(); parent = dirname(parent)) {
    chain.insert(chain.begin(), parent);
  }

  for (const std::string& dir : chain) {
    if (exists(dir)) continue;
    if (::mkdir(dir.c_str(), 0777) == 0) continue;
    // Another process may have made it between the two calls.
    int error = errno;
    struct stat info;
    if (error == EEXIST && ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    errno = error;
    return false;
  }
  return true;
}

}  // namespace base
