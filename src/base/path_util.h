// The rules shared by every '/'-separated path class (AssetPath, ArchivePath,
// FilePath). '/' is the only separator; a backslash is an ordinary
// character; '.' and '..' are ordinary names except to stem and extension.
//
// Trailing-separator rule: the text "//" stays whole; otherwise trailing '/'
// are dropped while the text is longer than one character ('a//' -> 'a',
// '/' -> '/', '///' -> '/').
//
//   path        dirname  basename  stem      extension
//   ""          "."      ""        ""        ""
//   "/"         "/"      "/"       "/"       ""
//   "//"        "//"     "//"      "//"      ""
//   "a//b"      "a"      "b"       "b"       ""
//   "//a"       "//"     "a"       "a"       ""
//   "x.tar.gz"  "."      "x.tar.gz" "x.tar"  ".gz"
//   ".bashrc"   "."      ".bashrc" ""        ".bashrc"
//
// join('a', 'b') is 'a/b'; a leading '/' of the second part stays
// ('a' + '/b' gives 'a//b'); an empty part adds no separator.

#ifndef BASE_PATH_UTIL_H_
#define BASE_PATH_UTIL_H_

#include <string>
#include <string_view>
#include <utility>

namespace base {
namespace path_util {

inline bool is_separator(char c) { return c == '/'; }
bool is_absolute(std::string_view path);
void strip_trailing_separators(std::string& path);
// A copy of `path` with its trailing separators stripped.
std::string without_trailing_separators(std::string_view path);
std::string dirname(std::string_view path);
std::string basename(std::string_view path);
std::string stem(std::string_view path);
std::string extension(std::string_view path);
std::string join(std::string_view path, std::string_view other);

}  // namespace path_util

// The operations common to the path value classes, each returning a new value
// of the derived class. The derived class is a text and nothing else.
template <typename Derived>
class BasicPath {
 public:
  BasicPath() = default;
  explicit BasicPath(std::string path) : path_(std::move(path)) {}

  const std::string& value() const { return path_; }
  bool empty() const { return path_.empty(); }

  static bool is_separator(char c) { return path_util::is_separator(c); }
  bool is_absolute() const { return path_util::is_absolute(path_); }
  Derived dirname() const { return Derived(path_util::dirname(path_)); }
  Derived basename() const { return Derived(path_util::basename(path_)); }
  Derived extension() const { return Derived(path_util::extension(path_)); }
  void strip_trailing_separators() { path_util::strip_trailing_separators(path_); }
  Derived without_trailing_separators() const {
    return Derived(path_util::without_trailing_separators(path_));
  }
  Derived join(std::string_view other) const { return Derived(path_util::join(path_, other)); }
  Derived join(const Derived& other) const { return join(other.value()); }

  friend bool operator==(const BasicPath& a, const BasicPath& b) { return a.path_ == b.path_; }
  friend bool operator<(const BasicPath& a, const BasicPath& b) { return a.path_ < b.path_; }

 protected:
  std::string path_;
};

}  // namespace base

#endif  // BASE_PATH_UTIL_H_
