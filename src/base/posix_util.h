// Small helpers for POSIX calls: the retry of a call that a signal broke
// off, owners for DIR* and FILE*, and the text of an errno value. PLOG
// (logging.h) writes a record that ends with that text.
//
//   UniqueFd fd(retry_on_eintr([&] { return ::open(path, O_RDONLY | O_CLOEXEC); }));
//   UniqueDir dir(::opendir(path));
//   if (!dir) PLOG(WARNING) << "Unable to list " << path;

#ifndef BASE_POSIX_UTIL_H_
#define BASE_POSIX_UTIL_H_

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

namespace base {

// Calls `call` until it does not fail with EINTR and returns its last
// result. For calls that report failure as -1 with errno set (open, read,
// write, waitpid, getrandom, ...); errno is the call's own afterwards. Never
// for close(): on Linux the descriptor is gone whatever close() returns.
template <typename Call>
auto retry_on_eintr(Call&& call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// Closes a directory stream; null does nothing.
struct DirCloser {
  void operator()(DIR* dir) const;
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// Closes a C stream; null does nothing. A stream whose last write matters
// is closed with fclose by hand, where its result can be checked.
struct FileCloser {
  void operator()(FILE* file) const;
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// The system's text for an errno value and the number:
// "No such file or directory (errno 2)".
std::string errno_text(int error);

}  // namespace base

#endif  // BASE_POSIX_UTIL_H_
