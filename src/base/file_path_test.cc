/*
 * Checks FilePath's text operations on the native-path cases callers depend on, and checks exists
 * and create_directories inside a temporary directory.
 */
#include "base/file_path.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace base {
namespace {

// The rules themselves are path_util's (path_util_test.cc); these are the
// native-path cases that matter to callers.
TEST(FilePathTest, JoinDirnameBasenameExtension) {
  EXPECT_EQ(FilePath::join("/opt/app/", "tarvo.vlix"), "/opt/app/tarvo.vlix");
  EXPECT_EQ(FilePath::join("/", "a"), "/a");  // never a doubled separator
  EXPECT_EQ(FilePath::join("", "x"), "x");
  EXPECT_EQ(FilePath::join("a/", ""), "a");
  EXPECT_EQ(FilePath::dirname("/opt/app/tarvo"), "/opt/app");
  EXPECT_EQ(FilePath::dirname("/opt"), "/");
  EXPECT_EQ(FilePath::dirname("/"), "/");
  // Any run of slashes alone counts as the root, so its dirname is "/".
  EXPECT_EQ(FilePath::dirname("///"), "/");
  EXPECT_EQ(FilePath::dirname("a"), ".");
  EXPECT_EQ(FilePath::basename("a/b/"), "b");
  // ".." has no extension, and a name that starts with a dot counts as an extension as a whole.
  EXPECT_EQ(FilePath::extension("x/.."), "");
  EXPECT_EQ(FilePath::extension("x/noext"), "");
  EXPECT_EQ(FilePath::extension("a/.profile"), ".profile");
  EXPECT_TRUE(FilePath::is_absolute("/"));
  EXPECT_TRUE(FilePath::is_absolute("//srv"));
  EXPECT_FALSE(FilePath::is_absolute("x/y"));
  EXPECT_FALSE(FilePath::is_absolute(""));
  EXPECT_EQ(FilePath::without_trailing_separators("a/b//"), "a/b");
}

TEST(FilePathTest, ExistsAndCreateDirectories) {
  test_support::TempDir dir;
  std::string file = dir.write("f", "x");
  EXPECT_TRUE(FilePath::exists(dir.path()));
  EXPECT_TRUE(FilePath::exists(file));
  EXPECT_FALSE(FilePath::exists(dir.file("missing")));

  // The trailing '/' is accepted, and the second call returns true at once because the path
  // already exists.
  std::string deep = dir.file("a/b/c/");
  ASSERT_TRUE(FilePath::create_directories(deep));
  struct stat info;
  ASSERT_EQ(::stat(deep.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_TRUE(FilePath::create_directories(deep));  // already there

  // A file in the way: its mkdir fails.
  EXPECT_FALSE(FilePath::create_directories(dir.file("f/g")));
  EXPECT_FALSE(FilePath::exists(dir.file("f/g")));
}

}  // namespace
}  // namespace base
