#include "base/output_file.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace base {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat status;
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

size_t entries(const std::string& directory) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

TEST(OutputFileTest, WritesNewFilesAndReplacesOldOnesKeepingTheirMode) {
  test_support::TempDir dir;
  const std::string path = dir.file("result.json");
  int error = -1;
  ASSERT_TRUE(write_output_file(path, "first\n", &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(test_support::read_file(path), "first\n");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode_of(path), static_cast<mode_t>(0666 & ~mask));

  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_output_file(path, "second", &error));
  EXPECT_EQ(test_support::read_file(path), "second");
  EXPECT_EQ(mode_of(path), 0640u);
  // No temporary file is left beside it.
  EXPECT_EQ(entries(dir.path()), 1u);

  // A link keeps pointing at the file, which gets the new bytes.
  const std::string link = dir.file("link.json");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  ASSERT_TRUE(write_output_file(link, "third", &error));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test_support::read_file(path), "third");
}

TEST(OutputFileTest, AFailedWriteKeepsTheEarlierFile) {
  test_support::TempDir dir;
  const std::string path = dir.write("result.json", "earlier");
  // A file size limit makes the write fail part-way, as a full disk does.
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  int error = 0;
  const bool written = write_output_file(path, std::string(4096, 'x'), &error);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);

  EXPECT_FALSE(written);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(test_support::read_file(path), "earlier");
  EXPECT_EQ(entries(dir.path()), 1u);
}

// Raised from inside the write, so that SIGTERM arrives while the temporary
// file exists: a file size limit stops the write with SIGXFSZ.
extern "C" void terminate_during_write(int) { ::raise(SIGTERM); }

// The death tests fork without starting the program again ("fast"), so that
// the child writes into the parent's directory.
TEST(OutputFileTest, ASignalDuringTheWriteLeavesNoTemporaryFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  test_support::TempDir dir;
  const std::string path = dir.write("result.json", "earlier");
  EXPECT_EXIT(
      {
        struct sigaction action = {};
        action.sa_handler = &terminate_during_write;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGXFSZ, &action, nullptr);
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int error = 0;
        (void)write_output_file(path, std::string(4096, 'x'), &error);
        std::_Exit(0);  // not reached: the signal ends the process
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(test_support::read_file(path), "earlier");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputFileTest, RemoveOnSignalGuardsItsFileWhileItLives) {
  GTEST_FLAG_SET(death_test_style, "fast");
  test_support::TempDir dir;
  const std::string guarded = dir.write("guarded", "x");
  const std::string released = dir.write("released", "x");
  EXPECT_EXIT(
      {
        { RemoveOnSignal done(released); }
        RemoveOnSignal guard(guarded);
        if (!guard.armed()) std::_Exit(1);
        ::raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_FALSE(std::filesystem::exists(guarded));
  EXPECT_TRUE(std::filesystem::exists(released));

  // Slots are taken and given back; a path too long guards nothing.
  std::vector<std::unique_ptr<RemoveOnSignal>> guards;
  for (int i = 0; i < RemoveOnSignal::kSlots; ++i) {
    guards.push_back(std::make_unique<RemoveOnSignal>(dir.file("g" + std::to_string(i))));
    EXPECT_TRUE(guards.back()->armed());
  }
  EXPECT_FALSE(RemoveOnSignal(dir.file("one too many")).armed());
  guards.pop_back();
  EXPECT_TRUE(RemoveOnSignal(dir.file("again")).armed());
  EXPECT_FALSE(RemoveOnSignal(std::string(PATH_MAX, 'a')).armed());
}

TEST(OutputFileTest, DevicesAreWrittenInPlaceAndEveryFailureIsReported) {
  test_support::TempDir dir;
  int error = 0;
  EXPECT_TRUE(write_output_file("/dev/null", "text", &error));
  EXPECT_FALSE(write_output_file("/dev/full", "text", &error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  EXPECT_FALSE(write_output_file(dir.file("missing/result.json"), "text", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(write_output_file(dir.path(), "text", &error));
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(entries(dir.path()), 0u);
}

}  // namespace
}  // namespace base
