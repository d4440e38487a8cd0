#include "base/ipc/pipe_name.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <uv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

#include "base/file_path.h"
#include "base/logging.h"
#include "base/platform_directory.h"
#include "base/uv_error.h"

namespace base::ipc {
namespace {

// fetch_add returns the old value, so concurrent callers get distinct numbers until the 32-bit
// counter wraps.
std::atomic<uint32_t> pipe_name_counter{0};

// The longest path a Unix socket address holds with its terminating NUL.
constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

[[noreturn]] void refuse(const std::string& why, const char* call, int error, int line) {
  LOG(ERROR) << why;
  throw UVException(call, error, __FILE__, line);
}

// Makes the private pipe directory when it is missing and checks it.
std::string private_pipe_directory() {
  uid_t user = ::geteuid();
  std::string directory =
      FilePath::join(platform_directory(kTemporaryDirectory), fmt::format("tolvane-pipes-{}", user));
  // EEXIST is accepted because an earlier call or process may have made the directory; whatever
  // exists is then examined by lstat below. errno is negated to match the UV_ codes used
  // elsewhere.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    int error = -errno;
    refuse(fmt::format("Unable to make the pipe directory \"{}\"", directory), "mkdir(directory, 0700)",
           error, __LINE__);
  }
  struct stat status;
  // lstat rather than stat, so a symbolic link in the directory's place shows up as a link and
  // fails S_ISDIR instead of being followed.
  if (::lstat(directory.c_str(), &status) != 0) {
    int error = -errno;
    refuse(fmt::format("Unable to examine the pipe directory \"{}\"", directory), "lstat(directory)", error,
           __LINE__);
  }
  if (!S_ISDIR(status.st_mode)) {
    refuse(fmt::format("The pipe directory \"{}\" is not a directory", directory), "S_ISDIR(status.st_mode)",
           UV_ENOTDIR, __LINE__);
  }
  if (status.st_uid != user) {
    refuse(fmt::format("The pipe directory \"{}\" belongs to user {}, not to user {}", directory,
                       status.st_uid, user),
           "status.st_uid == geteuid()", UV_EPERM, __LINE__);
  }
  // 077 masks the group and other bits; mode 0755 leaves 055 and is refused, with the mode printed
  // as 755.
  if ((status.st_mode & 077) != 0) {
    refuse(fmt::format("The pipe directory \"{}\" is open to other users (mode {:o})", directory,
                       status.st_mode & 07777),
           "(status.st_mode & 077) == 0", UV_EPERM, __LINE__);
  }
  return directory;
}

}  // namespace

std::string generate_pipe_name() {
  return fmt::format("{}tolvane.{}.{}", kPipeNamePrefix, static_cast<uint32_t>(::getpid()),
                     pipe_name_counter.fetch_add(1));
}

bool is_private_pipe_name(const std::string& name) { return name.starts_with(kPipeNamePrefix); }

std::string pipe_socket_path(const std::string& name) {
  if (name.find('\0') != std::string::npos) {
    refuse("A pipe name holds a NUL byte", "pipe_socket_path(name)", UV_EINVAL, __LINE__);
  }
  std::string path;
  if (is_private_pipe_name(name)) {
    // sizeof counts the array's terminating NUL, hence the -1: the prefix's nine characters are
    // dropped and the rest is the file name.
    std::string file = name.substr(sizeof(kPipeNamePrefix) - 1);
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos) {
      refuse(fmt::format("The pipe name \"{}\" does not end in a plain file name", name),
             "pipe_socket_path(name)", UV_EINVAL, __LINE__);
    }
    path = FilePath::join(private_pipe_directory(), file);
  } else if (!name.empty() && name.front() == '/') {
    path = name;
  } else {
    refuse(fmt::format("The pipe name \"{}\" is neither {}NAME nor an absolute path", name, kPipeNamePrefix),
           "pipe_socket_path(name)", UV_EINVAL, __LINE__);
  }
  // An absolute name of '/' plus 106 characters is 107 bytes and passes; one character more is
  // refused.
  if (path.size() > kMaxSocketPath) {
    refuse(fmt::format("The socket path \"{}\" is longer than the {} bytes a socket address holds", path,
                       kMaxSocketPath),
           "pipe_socket_path(name)", UV_ENAMETOOLONG, __LINE__);
  }
  return path;
}

}  // namespace base::ipc
