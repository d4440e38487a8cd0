/*
 * Tests pipe naming. outcome() turns each pipe_socket_path call into either the returned path or
 * the exception text, so a single table can compare both by suffix. The tests check the counter in
 * generated names, map valid and invalid names and then inspect the directory that was made, and
 * plant wrong objects where the private directory belongs.
 */
#include "base/ipc/pipe_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/uv_error.h"
#include "testing/temp_dir.h"

namespace base::ipc {
namespace {

using namespace std::string_literals;

// The private pipe directory under the temporary directory.
std::string pipe_directory(const test_support::ScopedTemporaryDirectory& temporary) {
  // The expected paths below rely on this matching the directory that pipe_socket_path makes under
  // the scoped temporary directory.
  return temporary.dir().file("tolvane-pipes-" + std::to_string(::geteuid()));
}

// The text of the base::UVException that pipe_socket_path throws, or the
// path it returns.
std::string outcome(const std::string& name) {
  try {
    return pipe_socket_path(name);
  } catch (const UVException& e) {
    return e.what();
  }
}

TEST(PipeNameTest, GeneratedNamesCountUp) {
  std::string first = generate_pipe_name();
  std::string second = generate_pipe_name();
  std::string prefix = "\\\\.\\pipe\\tolvane." + std::to_string(::getpid()) + ".";
  ASSERT_TRUE(first.starts_with(prefix)) << first;
  ASSERT_TRUE(second.starts_with(prefix)) << second;
  // Consecutive calls from one thread get consecutive counter values, such as 5 then 6, whatever
  // the counter held before.
  EXPECT_EQ(std::stoul(second.substr(prefix.size())), std::stoul(first.substr(prefix.size())) + 1);
}

TEST(PipeNameTest, NamesMapToSocketPathsOrAreRefused) {
  test_support::ScopedTemporaryDirectory temporary;
  const std::string private_dir = pipe_directory(temporary);
  struct Case {
    std::string name;
    std::string expected;  // the path, or the end of the error text
  };
  // Error cases compare only the tail of the exception text, which is the negative code and its
  // description. The "a\\b" case shows that a backslash after the prefix is an ordinary file-name
  // character. The last case gives private_dir.size() + 1 + (107 - private_dir.size()) = 108
  // bytes, one over the limit.
  const Case cases[] = {
      {"\\\\.\\pipe\\tolvane.42.0", private_dir + "/tolvane.42.0"},
      {"\\\\.\\pipe\\a\\b", private_dir + "/a\\b"},
      {"/run/x/channel", "/run/x/channel"},
      {"", "returned -22 (invalid argument)"},
      {"relative/channel", "returned -22 (invalid argument)"},
      {"\\\\.\\pipe\\", "returned -22 (invalid argument)"},
      {"\\\\.\\pipe\\.", "returned -22 (invalid argument)"},
      {"\\\\.\\pipe\\..", "returned -22 (invalid argument)"},
      {"\\\\.\\pipe\\a/b", "returned -22 (invalid argument)"},
      {"/tmp/a\0b"s, "returned -22 (invalid argument)"},
      {"/" + std::string(107, 'x'), "returned -36 (name too long)"},
      {"\\\\.\\pipe\\" + std::string(107 - private_dir.size(), 'x'), "returned -36 (name too long)"},
  };
  for (const Case& c : cases) {
    std::string got = outcome(c.name);
    EXPECT_TRUE(got.ends_with(c.expected)) << "name \"" << c.name << "\" gave " << got;
  }
  // '/' plus 106 characters is 107 bytes, exactly the limit, and comes back unchanged.
  EXPECT_EQ(outcome("/" + std::string(106, 'x')), "/" + std::string(106, 'x'));

  struct stat status;
  ASSERT_EQ(::lstat(private_dir.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // The private-name cases above made the directory, so it now exists with mode 0700 and nothing
  // for group or others.
  EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST(PipeNameTest, PrivateDirectoryThatIsNotOursIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string& directory, const std::string& elsewhere)> plant;
    std::string error;
  };
  const Case cases[] = {
      {"a symbolic link to a directory of ours",
       [](const std::string& directory, const std::string& elsewhere) {
         ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
         // The link's target is our own 0700 directory, so only the S_ISDIR check on lstat's
         // result refuses it.
         ASSERT_EQ(::symlink(elsewhere.c_str(), directory.c_str()), 0);
       },
       "returned -20 (not a directory)"},
      {"a plain file",
       [](const std::string& directory, const std::string&) {
         ASSERT_EQ(::close(::creat(directory.c_str(), 0600)), 0);
       },
       "returned -20 (not a directory)"},
      {"a directory open to others",
       [](const std::string& directory, const std::string&) {
         ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
         // chmod after mkdir, because mkdir's mode is reduced by the umask and cannot be relied on
         // to set 0755.
         ASSERT_EQ(::chmod(directory.c_str(), 0755), 0);
       },
       "returned -1 (operation not permitted)"},
      {"a directory of another user",
       [](const std::string& directory, const std::string&) {
         ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
         ASSERT_EQ(::chown(directory.c_str(), 65534, 65534), 0);
       },
       "returned -1 (operation not permitted)"},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) == "a directory of another user" && ::geteuid() != 0)
      continue;  // needs root to plant
    // Each case gets a fresh temporary directory, so one case's planted object never meets the
    // next case.
    test_support::ScopedTemporaryDirectory temporary;
    c.plant(pipe_directory(temporary), temporary.dir().file("elsewhere"));
    std::string got = outcome("\\\\.\\pipe\\p");
    EXPECT_TRUE(got.ends_with(c.error)) << c.what << ": " << got;
  }
}

}  // namespace
}  // namespace base::ipc
