// FilePath: the operations on file-system paths. Paths are plain
// std::string texts; '/' is the only separator and there are no drive
// letters, so the text rules are exactly those of path_util.h (a trailing
// '/' is dropped except from "/" and "//"; dirname of a name without '/' is
// "."; join puts one '/' between non-empty parts):
//
//   join("/opt/app/", "tarvo.vlix")   -> "/opt/app/tarvo.vlix"
//   dirname("/opt/app/tarvo")         -> "/opt/app"
//   dirname("/opt")                   -> "/"
//   basename("/opt/app/")             -> "app"
//   extension("a/b.tar.gz")           -> ".gz"
//
// Only exists and create_directories ask the file system.

#ifndef BASE_FILE_PATH_H_
#define BASE_FILE_PATH_H_

#include <string>
#include <string_view>

#include "base/path_util.h"

namespace base {

class FilePath {
 public:
  FilePath() = delete;

  static bool is_separator(char c) { return path_util::is_separator(c); }
  // True for a path that begins with '/'.
  static bool is_absolute(std::string_view path) { return path_util::is_absolute(path); }
  // True when stat of the path succeeds (a file or a directory alike).
  static bool exists(const std::string& path);

  // Drops trailing separators in place; the copy form leaves its argument.
  static void strip_trailing_separators(std::string& path) { path_util::strip_trailing_separators(path); }
  static std::string without_trailing_separators(std::string_view path) {
    return path_util::without_trailing_separators(path);
  }

  static std::string dirname(std::string_view path) { return path_util::dirname(path); }
  static std::string basename(std::string_view path) { return path_util::basename(path); }
  static std::string extension(std::string_view path) { return path_util::extension(path); }
  // The path, one '/', the component (an absolute component is appended as
  // it stands).
  static std::string join(std::string_view path, std::string_view component) {
    return path_util::join(path, component);
  }

  // Creates the path and every missing directory above it. True when the
  // path exists afterwards; false when a mkdir fails (directories already
  // made stay).
  [[nodiscard]] static bool create_directories(const std::string& path);
};

}  // namespace base

#endif  // BASE_FILE_PATH_H_
