/*
 * Implements the free path functions that the BasicPath classes forward to, working on plain
 * strings with '/' as the only separator. dirname and basename first take a copy without trailing
 * separators and then split it at its last '/'. stem and extension both work on basename's result
 * and split it at its last '.'.
 */
#include "base/path_util.h"

namespace base {
namespace path_util {
bool is_absolute(std::string_view path) { return !path.empty() && is_separator(path[0]); }

void strip_trailing_separators(std::string& path) {
  // This check runs only once, at entry, so "///" still shrinks: the loop turns it into "//" and
  // then "/".
  if (path == "//") return;
  while (path.size() > 1 && is_separator(path.back())) path.pop_back();
}

std::string without_trailing_separators(std::string_view path) {
  std::string copy(path);
  strip_trailing_separators(copy);
  return copy;
}

std::string dirname(std::string_view path) {
  std::string copy = without_trailing_separators(path);
  size_t last = copy.rfind('/');
  std::string result;
  if (last == std::string::npos) {
    result.clear();
  } else if (last == 0) {
    result = "/";
  } else if (last == 1 && copy[0] == '/') {
    result = "//";
  } else {
    result = copy.substr(0, last);
  }
  // The cut can still end in '/' when separators repeat: "a//b" gives "a/" here, which is then
  // stripped to "a".
  strip_trailing_separators(result);
  if (result.empty()) result = ".";
  return result;
}

std::string basename(std::string_view path) {
  std::string copy = without_trailing_separators(path);
  size_t last = copy.rfind('/');
  if (last == std::string::npos || last + 1 == copy.size()) return copy;
  return copy.substr(last + 1);
}

std::string stem(std::string_view path) {
  std::string base = basename(path);
  if (base.empty() || base == "." || base == "..") return base;
  // ".bashrc" has its dot at 0, so its stem is "" and its extension is the whole name.
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string extension(std::string_view path) {
  std::string base = basename(path);
  if (base.empty() || base == "." || base == "..") return std::string();
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : base.substr(dot);
}

std::string join(std::string_view path, std::string_view other) {
  std::string result = without_trailing_separators(path);
  if (!other.empty() && !result.empty() && !is_separator(result.back())) result.push_back('/');
  result.append(other);
  return result;
}

}  // namespace path_util
}  // namespace base
