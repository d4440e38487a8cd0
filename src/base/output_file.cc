#include "base/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "base/file_path.h"
#include "base/random.h"
#include "base/unique_fd.h"

namespace base {
namespace {

// Attempts at a temporary name before giving up on EEXIST.
constexpr int kTemporaryNameAttempts = 8;

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Closes `fd` and returns the close's errno (0 when it succeeded): a
// deferred write error may surface only here.
int close_checked(UniqueFd fd) {
  // POSIX leaves the descriptor's state unspecified after EINTR; Linux has
  // closed it, so it is not closed again.
  if (::close(fd.release()) != 0 && errno != EINTR) return errno;
  return 0;
}

// The file a name stands for: a symbolic link's target, else the name.
std::string resolve_link(const std::string& path) {
  struct stat link_status;
  if (::lstat(path.c_str(), &link_status) != 0 || !S_ISLNK(link_status.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

// Writes into something that exists and is not a regular file.
int write_in_place(const std::string& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return errno;
  if (int error = write_all(fd.get(), bytes); error != 0) return error;
  return close_checked(std::move(fd));
}

int write_replacing(const std::string& path, std::string_view bytes, const std::optional<mode_t>& mode) {
  const std::string directory = FilePath::dirname(path);
  const std::string prefix =
      FilePath::join(directory.empty() ? "." : directory, "." + FilePath::basename(path) + ".");
  std::string temporary;
  UniqueFd fd;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && !fd.valid(); ++attempt) {
    temporary = prefix + generate_uuid().substr(0, 12) + ".tmp";
    // 0666 less the umask, as any new file gets.
    fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd.valid() && errno != EEXIST) return errno;
  }
  if (!fd.valid()) return EEXIST;

  int error = 0;
  if (mode && ::fchmod(fd.get(), *mode & 07777) != 0) error = errno;
  if (error == 0) error = write_all(fd.get(), bytes);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (error == 0) {
    error = close_checked(std::move(fd));
  } else {
    fd.reset();
  }
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

}  // namespace

bool write_output_file(const std::string& path, std::string_view bytes, int* error) {
  const std::string target = resolve_link(path);
  int result = 0;
  struct stat status;
  if (::stat(target.c_str(), &status) == 0) {
    result = S_ISREG(status.st_mode) ? write_replacing(target, bytes, status.st_mode)
                                     : write_in_place(target, bytes);
  } else if (errno == ENOENT) {
    result = write_replacing(target, bytes, std::nullopt);
  } else {
    result = errno;
  }
  if (error != nullptr) *error = result;
  return result == 0;
}

}  // namespace base
