#include "base/unique_fd.h"

#include <cerrno>

#include <unistd.h>

namespace base {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) {
    int saved = errno;
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

}  // namespace base
