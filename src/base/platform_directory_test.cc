/*
 * Checks platform_directory against the running test binary and the environment. The kinds derived
 * from the program file must agree with each other, TMPDIR and HOME must be honoured along with
 * their fallbacks, and overrides must replace a kind and every kind that leans on it.
 */
#include "base/platform_directory.h"

#include <string>

#include <gtest/gtest.h>

#include "base/file_path.h"
#include "testing/scoped_environment.h"

namespace base {
namespace {

TEST(PlatformDirectoryTest, KindsFollowTheProgramFile) {
  std::string program = platform_directory(kProgramFile);
  EXPECT_EQ(FilePath::basename(program), "base_tests");
  EXPECT_TRUE(FilePath::is_absolute(program));
  EXPECT_EQ(platform_directory(kProgramDirectory), FilePath::dirname(program));
  EXPECT_EQ(platform_directory(kProgramDirectory), ORVALIS_BIN_DIR);
  EXPECT_EQ(platform_directory(2), platform_directory(kProgramDirectory));
  EXPECT_EQ(platform_directory(kDataDirectory), platform_directory(kProgramDirectory));
  // Kinds 0 and 7 are not known kinds, so both give the empty text.
  EXPECT_EQ(platform_directory(0), "");
  EXPECT_EQ(platform_directory(7), "");

  std::string untouched = "keep";
  // Kinds 1 and 4 have no platform query of their own, so the call returns false and the string
  // keeps "keep".
  EXPECT_FALSE(query_platform_directory(kProgramDirectory, untouched));
  EXPECT_FALSE(query_platform_directory(4, untouched));
  EXPECT_EQ(untouched, "keep");
}

TEST(PlatformDirectoryTest, TemporaryDirectoryEndsWithASeparator) {
  struct Case {
    const char* tmpdir;
    const char* expected;
  } cases[] = {{"/var/tmp", "/var/tmp/"}, {"/scratch/", "/scratch/"}, {"", "/tmp/"}, {nullptr, "/tmp/"}};
  // A trailing '/' is added only when it is missing; an empty TMPDIR, or an unset one (nullptr),
  // gives "/tmp/".
  for (const Case& c : cases) {
    test_support::ScopedEnvironment env("TMPDIR", c.tmpdir);
    EXPECT_EQ(platform_directory(kTemporaryDirectory), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
}

TEST(PlatformDirectoryTest, ProfileFromHomeElseThePasswordDatabase) {
  {
    test_support::ScopedEnvironment env("HOME", "/home/someone");
    EXPECT_EQ(platform_directory(kProfileDirectory), "/home/someone");
  }
  // With HOME unset, the answer must come from the password database; only its being absolute is
  // checked, since the path depends on the user.
  test_support::ScopedEnvironment env("HOME", nullptr);
  std::string profile = platform_directory(kProfileDirectory);
  EXPECT_TRUE(FilePath::is_absolute(profile)) << profile;
}

// Overrides are process-wide and cannot be taken back, so each case runs in
// a child process of its own.
TEST(PlatformDirectoryDeathTest, OverridesReplaceAKindAndTheKindsThatLeanOnIt) {
  // An override of kind 6 reaches kinds 1, 2 and 4 through dirname: "/x/prog" gives "/x" for all
  // three.
  EXPECT_EXIT(
      {
        set_platform_directory(kProgramFile, "/x/prog");
        bool ok = platform_directory(kProgramFile) == "/x/prog" &&
                  platform_directory(kProgramDirectory) == "/x" && platform_directory(2) == "/x" &&
                  platform_directory(kDataDirectory) == "/x";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The second set replaces the first. Kinds 2 and 4 follow kind 1, while kind 6, which kind 1
  // never feeds, keeps its real value.
  EXPECT_EXIT(
      {
        std::string program = platform_directory(kProgramFile);
        set_platform_directory(kProgramDirectory, "/data");
        set_platform_directory(kProgramDirectory, "/data2");  // replaces
        bool ok = platform_directory(kProgramDirectory) == "/data2" && platform_directory(2) == "/data2" &&
                  platform_directory(kDataDirectory) == "/data2" &&
                  platform_directory(kProgramFile) == program;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Any int can be overridden, even one that has no meaning. An override of kind 5 is returned as
  // given, without the trailing '/' that a queried TMPDIR gets.
  EXPECT_EXIT(
      {
        set_platform_directory(9, "/nine");
        set_platform_directory(kTemporaryDirectory, "/t");
        std::exit(platform_directory(9) == "/nine" && platform_directory(kTemporaryDirectory) == "/t" ? 0
                                                                                                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace base
