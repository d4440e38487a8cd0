/*
 * Tests the POSIX helpers in base/posix_util.h. retry_on_eintr runs against a scripted call that
 * sets errno on every answer. The DIR and FILE owners are checked by probing their descriptors
 * after the owners go out of scope. errno_text is compared with the GNU system texts.
 */
#include "base/posix_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

// A call that answers from a script, one result and errno per call.
struct Scripted {
  // One scripted answer: the value to return and the errno to leave behind, even when the value is
  // not -1.
  struct Step {
    int result;
    int error;
  };
  std::vector<Step> steps;
  // The number of answers given so far, which is also the index of the next step; the script must
  // hold a step for every call.
  size_t calls = 0;
  int operator()() {
    const Step& step = steps[calls++];
    // errno is set on success too, so the third case shows that retry_on_eintr returns 0 at once
    // and does not retry on a leftover EINTR.
    errno = step.error;
    return step.result;
  }
};

TEST(RetryOnEintrTest, RetriesOnlyWhileTheCallIsInterrupted) {
  struct Case {
    const char* name;
    std::vector<Scripted::Step> steps;
    int result;
    int error;
  } cases[] = {
      {"interrupted twice, then a result", {{-1, EINTR}, {-1, EINTR}, {7, EINTR}}, 7, EINTR},
      {"interrupted, then another error", {{-1, EINTR}, {-1, EACCES}}, -1, EACCES},
      {"a result at once, errno left over from before", {{0, EINTR}}, 0, EINTR},
      {"another error at once", {{-1, ENOENT}}, -1, ENOENT},
  };
  for (const Case& c : cases) {
    Scripted call{c.steps};
    EXPECT_EQ(retry_on_eintr([&] { return call(); }), c.result) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
    // The retry stops at the first step that is not both -1 and EINTR: three calls in the first
    // case, two in the second.
    EXPECT_EQ(call.calls, c.steps.size()) << c.name;
  }
}

// fcntl with F_GETFD fails with -1 on a descriptor that is not open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(PosixOwnersTest, CloseWhatTheyHoldAndAcceptNull) {
  int dir_fd = -1;
  int file_fd = -1;
  {
    UniqueDir dir(::opendir("/"));
    ASSERT_TRUE(dir);
    // The descriptor numbers are kept so that they can still be probed after the owners have
    // closed them.
    dir_fd = ::dirfd(dir.get());
    UniqueFile file(std::fopen("/dev/null", "r"));
    ASSERT_TRUE(file);
    file_fd = ::fileno(file.get());
    EXPECT_TRUE(is_open(dir_fd) && is_open(file_fd));
    // Failed opendir and fopen give null; these owners are then destroyed holding null.
    UniqueDir no_dir(::opendir("/no/such/directory"));
    UniqueFile no_file(std::fopen("/no/such/file", "r"));
    EXPECT_FALSE(no_dir || no_file);
  }
  EXPECT_FALSE(is_open(dir_fd));
  EXPECT_FALSE(is_open(file_fd));
}

TEST(ErrnoTextTest, NamesTheErrorAndItsNumber) {
  EXPECT_EQ(errno_text(ENOENT), "No such file or directory (errno 2)");
  EXPECT_EQ(errno_text(EACCES), "Permission denied (errno 13)");
  EXPECT_EQ(errno_text(0), "Success (errno 0)");
}

}  // namespace
}  // namespace base
