/*
 * Checks that release() hands over an open descriptor: afterwards the UniqueFd holds -1, a second
 * release gives -1, reset() closes nothing, and the caller must close the descriptor itself.
 */
#include "base/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace base {
namespace {

// F_GETFD returns -1 for a descriptor that is not open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFdTest, ReleaseHandsTheDescriptorOverOpen) {
  UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  const int raw = fd.release();
  EXPECT_FALSE(fd.valid());
  EXPECT_EQ(fd.release(), -1);
  fd.reset();
  EXPECT_TRUE(is_open(raw));
  EXPECT_EQ(::close(raw), 0);
}

}  // namespace
}  // namespace base
