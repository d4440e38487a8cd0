/*
 * Exercises the host layer and the os-release parser: root normalization and restoring, attribute
 * reads with trimming and integer parsing, the size limit, CPU-list rules, directory listing
 * through symbolic links, writing only existing files, and os-release parsing with its file
 * fallback. Each test that touches files writes them into a HostFixture and reads them back
 * through the host-layer functions.
 */
#include "base/gadget/host/host.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/gadget/host/os_release.h"
#include "testing/host_fixture.h"

namespace gadget {
namespace {

using test_support::HostFixture;

TEST(HostTest, RootAndPaths) {
  {
    // "/" is stored as "", so a live path passes through unchanged. The inner scope strips a
    // trailing "//", and the outer root comes back with the generation moved on.
    ScopedHostRoot live("/");
    EXPECT_EQ(host_root(), "");
    EXPECT_EQ(host_path("/sys/class/dmi/id"), "/sys/class/dmi/id");
    uint64_t before = host_generation();
    {
      ScopedHostRoot fixture("/tmp/tree//");
      EXPECT_EQ(host_path("/etc/os-release"), "/tmp/tree/etc/os-release");
      EXPECT_GT(host_generation(), before);
    }
    EXPECT_EQ(host_root(), "");
  }
}

TEST(HostTest, ReadsAttributes) {
  HostFixture host;
  host.write("/a/text", "  Acme Computers \n");
  host.write("/a/number", "4700000\n");
  host.write("/a/negative", "-12\n");
  host.write("/a/bad", "12a\n");
  host.write("/a/huge", "99999999999999999999\n");
  host.write("/a/empty", "");

  EXPECT_EQ(read_host_text("/a/text"), "Acme Computers");
  // An empty file is readable text "", but it is not an integer: the same file is among the
  // nullopt cases below.
  EXPECT_EQ(read_host_text("/a/empty"), "");
  EXPECT_EQ(read_host_text("/a/missing"), std::nullopt);
  EXPECT_EQ(read_host_integer("/a/number"), 4700000);
  EXPECT_EQ(read_host_integer("/a/negative"), -12);
  for (const char* path : {"/a/bad", "/a/huge", "/a/empty", "/a/missing", "/a/text"}) {
    EXPECT_EQ(read_host_integer(path), std::nullopt) << path;
  }
  for (const char* text : {"+", "-", "--1", "1 2", "0x10"})
    EXPECT_EQ(parse_decimal(text), std::nullopt) << text;
  EXPECT_EQ(parse_decimal("+7"), 7);
  EXPECT_EQ(parse_hex("8086"), 0x8086u);
  EXPECT_EQ(parse_hex("aBcDeF0123456789"), 0xABCDEF0123456789u);
  for (const char* text : {"", "0x10", "12g", " 1", "+1", "10000000000000000"})
    EXPECT_EQ(parse_hex(text), std::nullopt) << text;

  std::string contents;
  // "4700000\n" is 8 bytes: a limit of 4 refuses it with EFBIG and empty contents, and a limit of
  // 8 takes it whole.
  EXPECT_FALSE(read_host_file("/a/number", &contents, 4));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(contents.empty());
  EXPECT_TRUE(read_host_file("/a/number", &contents, 8));
  EXPECT_EQ(contents, "4700000\n");
  EXPECT_FALSE(read_host_file("/a", &contents));  // a directory
}

TEST(HostTest, CpuLists) {
  using Cpus = std::vector<int>;
  EXPECT_EQ(parse_cpu_list("0-3,8,10-11\n"), (Cpus{0, 1, 2, 3, 8, 10, 11}));
  EXPECT_EQ(parse_cpu_list(" 5 "), Cpus{5});
  // The largest accepted range, 0 through kMaxCpuListEntries - 1.
  EXPECT_EQ(parse_cpu_list("0-65535")->size(), 65536u);
  for (const char* text : {"", "abc", "3-1", "0-99999999", "1,,2", "-1", "+1", "1-+2", "65536",
                           // out of order or overlapping, as the kernel never writes them
                           "3,1", "0-3,2-5", "1,1", "0-3,3"}) {
    EXPECT_EQ(parse_cpu_list(text), std::nullopt) << text;
  }
  // Repeats of a whole range are refused at the second piece instead of
  // each being spelled out.
  std::string repeated = "0-65535";
  while (repeated.size() < kHostFileLimit - 8) repeated += ",0-65535";
  // The text is grown to just under kHostFileLimit, a size that one host-file read can still
  // return.
  EXPECT_EQ(parse_cpu_list(repeated), std::nullopt);
}

TEST(HostTest, ListsDirectoriesThroughLinks) {
  HostFixture host;
  host.write("/devices/bat/type", "Battery");
  host.write("/class/power_supply/b/type", "x");
  host.write("/class/power_supply/a/type", "x");
  // A directory symlink like those under sysfs class directories; it is listed, read through and
  // counted as a directory.
  std::filesystem::create_directory_symlink(host.path("/devices/bat"), host.path("/class/power_supply/BAT0"));

  // Byte-wise order puts uppercase "BAT0" before "a".
  EXPECT_EQ(list_host_directory("/class/power_supply"), (std::vector<std::string>{"BAT0", "a", "b"}));
  EXPECT_EQ(read_host_text("/class/power_supply/BAT0/type"), "Battery");
  EXPECT_TRUE(host_directory_exists("/class/power_supply/BAT0"));
  EXPECT_FALSE(host_directory_exists("/class/power_supply/a/type"));
  EXPECT_TRUE(list_host_directory("/nowhere").empty());
}

TEST(HostTest, WritesOnlyExistingFiles) {
  HostFixture host;
  host.write("/sys/class/backlight/x/brightness", "19393\n");
  EXPECT_EQ(write_host_file("/sys/class/backlight/x/brightness", "5"), 0);
  // The old value is truncated rather than overwritten in place, so no tail of "19393\n" remains.
  EXPECT_EQ(host.read("/sys/class/backlight/x/brightness"), "5");
  EXPECT_EQ(write_host_file("/sys/class/backlight/x/new", "5"), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(host.path("/sys/class/backlight/x/new")));
  EXPECT_EQ(write_host_file("/sys/class/backlight/x", "5"), EISDIR);
}

TEST(OsReleaseTest, Parses) {
  auto fields = parse_os_release(
      "# comment\n"
      "PRETTY_NAME=\"Example Linux 24.04 LTS\"\n"
      "\n"
      "NAME='Single $quoted'\n"
      "VERSION=\"12 \\\"quoted\\\" \\$x \\n\"\n"
      "ID=plain\\ word\n"
      "bad key=1\n"
      "no_equals\n"
      "ID_LIKE=\r\n"
      "ID=later\n");
  EXPECT_EQ(fields["PRETTY_NAME"], "Example Linux 24.04 LTS");
  EXPECT_EQ(fields["NAME"], "Single $quoted");
  EXPECT_EQ(fields["VERSION"], "12 \"quoted\" $x \\n");
  EXPECT_EQ(fields["ID"], "later");
  // Trimming the line removes the "\r", leaving an empty value.
  EXPECT_EQ(fields["ID_LIKE"], "");
  EXPECT_EQ(fields.count("bad key"), 0u);
  // The five keys are PRETTY_NAME, NAME, VERSION, ID and ID_LIKE; "bad key" and "no_equals" are
  // skipped, and the second ID replaces the first.
  EXPECT_EQ(fields.size(), 5u);
  // Unquoted, a backslash is dropped and the character after it kept.
  EXPECT_EQ(parse_os_release("ID=plain\\ word")["ID"], "plain word");
}

TEST(OsReleaseTest, FallsBackToUsrLib) {
  HostFixture server("server");
  // The "server" fixture supplies a VERSION_ID of 9.3; writing /etc/os-release afterwards replaces
  // it, since that file is tried first.
  EXPECT_EQ(read_os_release()["VERSION_ID"], "9.3");
  server.write("/etc/os-release", "VERSION_ID=1\n");
  EXPECT_EQ(read_os_release()["VERSION_ID"], "1");
  HostFixture empty;
  EXPECT_TRUE(read_os_release().empty());
}

}  // namespace
}  // namespace gadget
