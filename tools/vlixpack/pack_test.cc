/*
 * Tests for the vlixpack packer, which build directory trees in a temporary directory, pack them
 * with pack(), and check the result through list(), through base::Archive or byte for byte.
 * Refused packs are checked through pack_error, which turns a thrown PackError into its message.
 * The fixture logs only fatal messages during each test and restores the info level afterwards.
 * The last test runs the built program through the shell and checks its exit codes and output.
 */
#include "vlixpack/pack.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/archive/archive.h"
#include "base/logging.h"
#include "testing/temp_dir.h"

namespace vlixpack {
namespace {

using test_support::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string rather
// than an error.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Formats each listed entry as "name size", such as "l10n/en.json 7", keeping the order that
// list() returns.
std::vector<std::string> listing(const std::string& archive) {
  std::vector<std::string> out;
  for (const ListedFile& f : list(archive)) out.push_back(fmt::format("{} {}", f.name, f.size));
  return out;
}

// The message of the PackError that packing `sources` into `out` throws.
std::string pack_error(const std::vector<std::string>& sources, const std::string& out) {
  try {
    pack(sources, out);
  } catch (const PackError& e) {
    return e.what();
  }
  // Sentinel for a pack that returned without throwing, so a test can assert success with
  // EXPECT_EQ against "(packed)".
  return "(packed)";
}

class PackTest : public ::testing::Test {
 protected:
  // Only fatal messages are logged while a test runs; TearDown puts the level back to info.
  void SetUp() override { base::set_min_log_level(base::LOG_FATAL); }
  void TearDown() override { base::set_min_log_level(base::LOG_INFO); }

  TempDir tmp_;
};

TEST_F(PackTest, PackedTreeReadsBackThroughTheReaderSortedByBytes) {
  std::string archive = test_support::make_archive(tmp_, "a.vlix",
                                                   {{"l10n/en.json", "{\"a\":1}"},
                                                    {"gadget/gadget.db", std::string("db\0db", 5)},
                                                    {"Z", ""},
                                                    {"a.txt", "x"},
                                                    {"l10n/de.json", "{}"}});
  // The order is by raw bytes, so "Z" (0x5A) comes before "a.txt" (0x61). Sizes are byte counts,
  // so the NUL inside gadget.db counts toward its 5.
  EXPECT_THAT(listing(archive),
              ElementsAre("Z 0", "a.txt 1", "gadget/gadget.db 5", "l10n/de.json 2", "l10n/en.json 7"));
  base::Archive reader(archive);
  // The reader takes an absolute path with a leading slash, and the cast assumes the entry found
  // is a file.
  auto* db = static_cast<base::ArchiveFile*>(reader.lookup(base::ArchivePath("/gadget/gadget.db")));
  ASSERT_NE(db, nullptr);
  std::string bytes(5, '\0');
  ASSERT_TRUE(db->read(bytes.data()));
  EXPECT_EQ(bytes, std::string("db\0db", 5));
}

TEST_F(PackTest, OutputDependsOnTheTreeAlone) {
  // Two trees with the same files, made in different orders.
  tmp_.write("one/b/y", "yy");
  tmp_.write("one/a", "a");
  tmp_.write("one/b/x", "x");
  tmp_.write("two/b/x", "x");
  tmp_.write("two/a", "a");
  tmp_.write("two/b/y", "yy");
  pack({tmp_.file("one")}, tmp_.file("1.vlix"));
  pack({tmp_.file("one")}, tmp_.file("1again.vlix"));
  pack({tmp_.file("two")}, tmp_.file("2.vlix"));
  std::string first = read_all(tmp_.file("1.vlix"));
  EXPECT_EQ(first, read_all(tmp_.file("1again.vlix")));
  EXPECT_EQ(first, read_all(tmp_.file("2.vlix")));
  // Besides the three archives, the directory holds only the "one" and "two" trees, which makes 5
  // entries.
  EXPECT_EQ(first.substr(0, 4), "VLIX");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.path()), {}), 5);
}

TEST_F(PackTest, AnEmptyTreeGivesAnArchiveWithAnEmptyRoot) {
  std::filesystem::create_directories(tmp_.file("empty"));
  pack({tmp_.file("empty")}, tmp_.file("e.vlix"));
  // The size of an archive with no entries is fixed at 28 bytes, so any change to the header or
  // root layout fails here.
  EXPECT_EQ(read_all(tmp_.file("e.vlix")).size(), 12u + 16u);
  base::Archive reader(tmp_.file("e.vlix"));
  EXPECT_TRUE(reader.good());
  EXPECT_TRUE(listing(tmp_.file("e.vlix")).empty());
}

TEST_F(PackTest, SourcesMergeFolderByFolder) {
  tmp_.write("s1/l10n/en.json", "en");
  tmp_.write("s2/l10n/de.json", "de");
  tmp_.write("s2/gadget/gadget.db", "db");
  // Both sources have an l10n folder, and their contents are combined into one folder rather than
  // one source replacing the other.
  pack({tmp_.file("s1"), tmp_.file("s2")}, tmp_.file("m.vlix"));
  EXPECT_THAT(listing(tmp_.file("m.vlix")),
              ElementsAre("gadget/gadget.db 2", "l10n/de.json 2", "l10n/en.json 2"));

  // The same relative path in two sources is refused, even though the contents differ.
  tmp_.write("s3/l10n/en.json", "again");
  EXPECT_THAT(pack_error({tmp_.file("s1"), tmp_.file("s3")}, tmp_.file("m.vlix")),
              HasSubstr("\"l10n/en.json\" is present in more than one source"));
}

TEST_F(PackTest, RefusesWhatTheFormatOrTheAssetCacheCannotHold) {
  // These names sit on either side of the name-length limit: 59 bytes is accepted, 60 is refused.
  std::string name59(59, 'n');
  std::string name60(60, 'n');
  tmp_.write("ok/" + name59, "x");
  EXPECT_EQ(pack_error({tmp_.file("ok")}, tmp_.file("ok.vlix")), "(packed)");

  tmp_.write("long/dir/" + name60, "x");
  tmp_.write("case/A.txt", "1");
  tmp_.write("case/a.txt", "2");
  tmp_.write("folders/Dir/x", "1");
  tmp_.write("folders/dir/y", "2");
  tmp_.write("link/target", "t");
  std::filesystem::create_symlink("target", tmp_.file("link/alias"));
  // A sparse file just too large for 32-bit offsets: refused before a byte
  // of it is read.
  tmp_.write("huge/big", "");
  std::filesystem::resize_file(tmp_.file("huge/big"), 0x7FFFFFFFu);

  struct Case {
    const char* source;
    std::string error;
  } cases[] = {
      {"long", fmt::format("\"dir/{}\": the name \"{}\" has 60 bytes; a name has 1 to 59", name60, name60)},
      {"case", "\"A.txt\" and \"a.txt\" differ only in letter case"},
      {"folders", "\"Dir\" and \"dir\" differ only in letter case"},
      {"link", "link/alias: neither a regular file nor a directory"},
      {"huge", "the tree is too large for an archive"},
      {"missing", "missing: not a directory"},
  };
  // Besides the message, each refused pack must not create its output file. The "missing" source
  // is never created.
  for (const Case& c : cases) {
    std::string out = tmp_.file(std::string(c.source) + ".vlix");
    EXPECT_THAT(pack_error({tmp_.file(c.source)}, out), HasSubstr(c.error)) << c.source;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.source;
  }
}

TEST_F(PackTest, AFailedPackLeavesTheEarlierArchive) {
  tmp_.write("tree/a", "a");
  pack({tmp_.file("tree")}, tmp_.file("a.vlix"));
  std::string before = read_all(tmp_.file("a.vlix"));
  // Adding "A" next to "a" makes the second pack fail on a letter-case clash.
  tmp_.write("tree/A", "A");
  EXPECT_THAT(pack_error({tmp_.file("tree")}, tmp_.file("a.vlix")), HasSubstr("differ only in letter case"));
  // The old archive is unchanged, and only "tree" and "a.vlix" remain in the directory.
  EXPECT_EQ(read_all(tmp_.file("a.vlix")), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.path()), {}), 2);
}

TEST_F(PackTest, ListRefusesADamagedArchive) {
  // Both a short file that begins with the magic and a file that does not exist make list() throw.
  tmp_.write("bad.vlix", "VLIX\x0c\x00\x00\x00");
  EXPECT_THROW(list(tmp_.file("bad.vlix")), std::runtime_error);
  EXPECT_THROW(list(tmp_.file("none.vlix")), std::runtime_error);
}

// The program itself: exit codes and its two commands.
TEST_F(PackTest, CommandLine) {
  const std::string tool = std::string(ORVALIS_BIN_DIR) + "/vlixpack";
  // Each run overwrites out.txt and err.txt. It returns the exit code, or -1 if the program did
  // not exit normally.
  auto run = [&](const std::string& args) {
    std::string command = tool + " " + args + " >" + tmp_.file("out.txt") + " 2>" + tmp_.file("err.txt");
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  tmp_.write("src/x/y.txt", "hello");
  EXPECT_EQ(run("pack " + tmp_.file("src") + " " + tmp_.file("p.vlix")), 0);
  EXPECT_EQ(run("list " + tmp_.file("p.vlix")), 0);
  // The list command prints one "name<TAB>size" line per file.
  EXPECT_EQ(read_all(tmp_.file("out.txt")), "x/y.txt\t5\n");
  EXPECT_EQ(run("pack " + tmp_.file("nowhere") + " " + tmp_.file("q.vlix")), 1);
  EXPECT_THAT(read_all(tmp_.file("err.txt")), HasSubstr("vlixpack: "));
  // A pack failure exits with 1 and a usage error exits with 2, and both write to stderr.
  EXPECT_EQ(run("pack only-one-argument"), 2);
  EXPECT_THAT(read_all(tmp_.file("err.txt")), HasSubstr("usage: vlixpack pack SOURCE_DIR... OUT.vlix"));
}

}  // namespace
}  // namespace vlixpack
