/*
 * Tests the archive reader against archives built byte by byte. build lays out a 12-byte header, a
 * table at byte 12, and each extent's bytes in order. RawExtent's optional offset and length let a
 * case make the table lie about an extent. Each test writes the bytes to a temporary file, opens
 * it, and checks one of: the walk, lookups, reads, the shared mapping, or the exact text of the
 * std::runtime_error that a refused file throws. The fixture keeps logging at LOG_FATAL except
 * where a test captures records itself.
 */
#include "base/archive/archive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/archive/archive_check.h"
#include "base/archive/archive_format.h"
#include "base/logging.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

namespace base {
namespace {

using ::testing::HasSubstr;

// Hand-made archives, for the layouts and damage that vlixpack never writes.
struct RawExtent {
  // Written to the entry's flags unchecked, so unknown types can be tested.
  int32_t type;
  std::string bytes;
  std::optional<int32_t> offset;  // where the table says it is (default: where it is)
  std::optional<int32_t> length;  // default: bytes.size()
};

// Copies the value in host order, which archive_format.h's static_assert ties to little-endian.
void put32(std::string& out, int32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

// Directory bytes: one 64-byte record per (extent, name); a name of 60 bytes
// fills byte 63.
std::string records(const std::vector<std::pair<int32_t, std::string>>& entries) {
  std::string out;
  for (const auto& [extent, name] : entries) {
    // Zero-filled, so shorter names are followed by NULs; names over 60 bytes are cut at 60.
    ArchiveRecordBytes record{};
    record.extent = extent;
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof(record.name)));
    out.append(reinterpret_cast<const char*>(&record), sizeof(record));
  }
  return out;
}

RawExtent dir(const std::vector<std::pair<int32_t, std::string>>& entries) {
  return RawExtent{kArchiveExtentDirectory, records(entries), {}, {}};
}
RawExtent file(std::string bytes) { return RawExtent{kArchiveExtentFile, std::move(bytes), {}, {}}; }

// Header, table at 12, then the extents' bytes in order.
std::string build(const std::vector<RawExtent>& extents, std::optional<int32_t> table_length = {}) {
  // The first extent's bytes start right after the table. With 3 extents, that is at 12 + 3 * 16 =
  // 60.
  int32_t position = kArchiveHeaderSize + kExtentEntrySize * static_cast<int32_t>(extents.size());
  std::string out("VLIX", 4);
  put32(out, kArchiveHeaderSize);
  // An explicit table_length changes only the header, while all entries are still written. This
  // lets a test give a remainder.
  put32(out, table_length.value_or(kExtentEntrySize * static_cast<int32_t>(extents.size())));
  std::string contents;
  for (size_t i = 0; i < extents.size(); ++i) {
    const RawExtent& e = extents[i];
    put32(out, e.type);
    put32(out, static_cast<int32_t>(i));
    // An override changes only the table entry, not the layout, so later extents keep their true
    // offsets.
    put32(out, e.offset.value_or(position));
    put32(out, e.length.value_or(static_cast<int32_t>(e.bytes.size())));
    position += static_cast<int32_t>(e.bytes.size());
    contents += e.bytes;
  }
  return out + contents;
}

// Every file the walk reports, as "name=contents".
std::vector<std::string> walk(Archive& archive) {
  std::vector<std::string> seen;
  archive.for_each_file([&](Archive* owner, ArchiveFile* f, const ArchivePath& name) {
    // The buffer is sized from the file's length, so read fills it exactly, even for an empty
    // file.
    std::string bytes(static_cast<size_t>(f->length()), '\0');
    EXPECT_TRUE(f->read(bytes.data()));
    EXPECT_EQ(owner, &archive);
    seen.push_back(name.value() + "=" + bytes);
  });
  return seen;
}

// The text of the std::runtime_error that opening `bytes` throws, or
// "(opened)".
std::string open_error(const test_support::TempDir& tmp, const std::string& bytes) {
  // Every call rewrites the same file name, so each case replaces the bytes of the one before.
  std::string path = tmp.write("damaged.vlix", bytes);
  try {
    Archive archive(path);
    return "(opened)";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Searching again from at + 1 counts overlapping matches too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ArchiveTest : public ::testing::Test {
 protected:
  // Keeps the many refused archives from filling the output; tests that check log text open their
  // own capture.
  test_support::ScopedLogLevel quiet_{LOG_FATAL};

  test_support::TempDir tmp_;
};

// Root lists l10n, gadget, then top.txt, and each directory is finished before the next root
// record. The empty file shows as "top.txt=".
TEST_F(ArchiveTest, WalkFollowsTheRecordOrderDepthFirstAndSkipsDotNames) {
  // Root lists l10n before gadget; every directory has "." and "..".
  std::string bytes = build({
      dir({{0, "."}, {0, ".."}, {1, "l10n"}, {2, "gadget"}, {5, "top.txt"}}),
      dir({{1, "."}, {0, ".."}, {3, "en.json"}}),
      dir({{2, "."}, {0, ".."}, {4, "gadget.db"}}),
      file("{}"),
      file("db"),
      file(""),
  });
  Archive archive(tmp_.write("a.vlix", bytes));
  ASSERT_TRUE(archive.good());
  EXPECT_THAT(walk(archive), ::testing::ElementsAre("l10n/en.json={}", "gadget/gadget.db=db", "top.txt="));
}

TEST_F(ArchiveTest, RemaindersOfTableAndDirectoryLengthsAreIgnored) {
  // table_length 20 gives one extent; the rest of the table is never read.
  Archive one(tmp_.write("one.vlix", build({dir({}), file("x")}, 20)));
  EXPECT_TRUE(one.good());
  EXPECT_EQ(one.extent(1), nullptr);
  EXPECT_TRUE(walk(one).empty());

  // A directory length of 130 gives two records.
  RawExtent root = dir({{1, "a"}, {2, "b"}});
  root.bytes += "xx";
  Archive two(tmp_.write("two.vlix", build({root, file("A"), file("B")})));
  EXPECT_EQ(root.bytes.size(), 130u);
  EXPECT_THAT(walk(two), ::testing::ElementsAre("a=A", "b=B"));
}

TEST_F(ArchiveTest, LookupOfAbsolutePaths) {
  Archive archive(tmp_.write("a.vlix", build({
                                           dir({{1, "l10n"}, {3, "f"}}),
                                           dir({{1, "."}, {0, ".."}, {2, "en.json"}}),
                                           file("{}"),
                                           file("F"),
                                       })));
  ArchiveExtent* en = archive.extent(2);
  struct Case {
    const char* path;
    ArchiveExtent* expected;
  } cases[] = {
      {"/", archive.root()},
      {"/l10n", archive.extent(1)},
      {"/l10n/", archive.extent(1)},
      {"/l10n/en.json", en},
      {"/l10n//en.json", en},
      {"/l10n/./en.json", en},        // "." is a record like any other
      {"/l10n/../l10n/en.json", en},  // so is ".."
      {"/L10N/en.json", nullptr},     // letter case counts
      {"/f/x", nullptr},              // below a file
      {"/missing", nullptr},
      {"//l10n", nullptr},  // never reaches "/"
      {"//", nullptr},
  };
  // "/l10n/" ends at l10n itself. "//l10n" and "//" stop when dirname stops shrinking, giving
  // null.
  for (const Case& c : cases) EXPECT_EQ(archive.lookup(ArchivePath(c.path)), c.expected) << c.path;

  // Captures the ERROR record that a relative path writes, even though the fixture hides it.
  test_support::LogCapture capture(LOG_INFO);
  EXPECT_EQ(archive.lookup(ArchivePath("l10n/en.json")), nullptr);
  EXPECT_THAT(capture.text(), HasSubstr("] relative paths are not supported\r\n"));

  auto* l10n = static_cast<ArchiveDirectory*>(archive.extent(1));
  EXPECT_TRUE(l10n->contains("en.json"));
  // ".." is a real record of l10n, naming extent 0, so contains finds it.
  EXPECT_TRUE(l10n->contains(".."));
  EXPECT_FALSE(l10n->contains("EN.json"));
}

TEST_F(ArchiveTest, ReadAndReadAtStayInsideTheFile) {
  Archive archive(tmp_.write("a.vlix", build({dir({{1, "f"}, {2, "empty"}}), file("0123456789"), file("")})));
  auto* f = static_cast<ArchiveFile*>(archive.lookup(ArchivePath("/f")));
  auto* empty = static_cast<ArchiveFile*>(archive.lookup(ArchivePath("/empty")));
  ASSERT_TRUE(f != nullptr && empty != nullptr);
  // The file has 0 bytes, so nothing is written through the null buffer.
  EXPECT_TRUE(empty->read(nullptr));

  char buffer[10] = {};
  ASSERT_TRUE(f->read_at(buffer, 3, 4));
  EXPECT_EQ(std::string(buffer, 4), "3456");
  // Offset 10 with size 0 is the very end of the 10-byte file: in range, and nothing is read.
  EXPECT_TRUE(f->read_at(buffer, 10, 0));
  struct Range {
    uint32_t offset;
    uint32_t size;
  } outside[] = {{0, 11}, {11, 0}, {9, 2}, {1, 0xFFFFFFFFu}, {0xFFFFFFFFu, 2}};
  // Each range fails read_at's check. {9, 2} ends one byte past the file, {1, 0xFFFFFFFF} exceeds
  // length - offset, and {0xFFFFFFFF, 2} fails offset > length.
  for (const Range& r : outside) {
    EXPECT_THROW(f->read_at(buffer, r.offset, r.size), std::runtime_error) << r.offset << "+" << r.size;
  }
  ASSERT_TRUE(f->read(buffer));
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
}

TEST_F(ArchiveTest, OneFailedReadDoesNotFailTheReadsAfterIt) {
  std::string path = tmp_.write("a.vlix", build({dir({{1, "a"}, {2, "b"}}), file("aaaa"), file("bbbbbbbb")}));
  Archive archive(path);
  // The file shrinks under the open archive: b's bytes are gone.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 4);
  auto* a = static_cast<ArchiveFile*>(archive.lookup(ArchivePath("/a")));
  auto* b = static_cast<ArchiveFile*>(archive.lookup(ArchivePath("/b")));
  char buffer[8];
  try {
    // b's 8 bytes now run 4 bytes past the end of the file, so read throws with the failing
    // expression's text.
    b->read(buffer);
    ADD_FAILURE() << "read past the end succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "archive_->io()->read(ptr, length_) failed");
  }
  // The stream keeps the failure until the next seek.
  EXPECT_FALSE(archive.good());
  // a->read seeks first, which clears the earlier failure, so it succeeds and good() is true
  // again.
  ASSERT_TRUE(a->read(buffer));
  EXPECT_EQ(std::string(buffer, 4), "aaaa");
  EXPECT_TRUE(archive.good());
}

TEST_F(ArchiveTest, FilesMapInsideOneMappingThatOutlivesTheArchive) {
  std::shared_ptr<const ArchiveMapping> held;
  const unsigned char* bytes = nullptr;
  {
    Archive archive(
        tmp_.write("a.vlix", build({dir({{1, "f"}, {2, "empty"}}), file("0123456789"), file("")})));
    auto* f = static_cast<ArchiveFile*>(archive.lookup(ArchivePath("/f")));
    auto* empty = static_cast<ArchiveFile*>(archive.lookup(ArchivePath("/empty")));
    std::shared_ptr<const ArchiveMapping> again;
    // held receives the whole-archive mapping, and bytes points offset() bytes into it.
    bytes = f->map(&held);
    ASSERT_NE(bytes, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 10), "0123456789");
    EXPECT_EQ(bytes, held->data() + f->offset());
    // One mapping for the whole archive, made once.
    EXPECT_NE(empty->map(&again), nullptr);
    EXPECT_EQ(again, held);
    // The mapping covers the whole archive file, not just this file's extent.
    EXPECT_EQ(static_cast<int64_t>(held->size()), archive.io()->size());
  }
  // The archive is closed; its mapping lives while it is held.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 10), "0123456789");
}

TEST_F(ArchiveTest, AFileThatChangedSinceOpeningIsReadNotMapped) {
  // Growing and shrinking the file both make the size differ from what the open archive saw.
  for (int change : {+4, -4}) {
    SCOPED_TRACE(change);
    std::string path =
        tmp_.write("a.vlix", build({dir({{1, "a"}, {2, "b"}}), file("aaaa"), file("bbbbbbbb")}));
    Archive archive(path);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + change);
    auto* a = static_cast<ArchiveFile*>(archive.lookup(ArchivePath("/a")));
    std::shared_ptr<const ArchiveMapping> mapping;
    // Warnings pass only while stderr is captured, so the one warning can be counted; the fatal
    // level is restored afterwards.
    set_min_log_level(LOG_WARNING);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(a->map(&mapping), nullptr);
    EXPECT_EQ(a->map(&mapping), nullptr);  // asked once
    const std::string log = ::testing::internal::GetCapturedStderr();
    set_min_log_level(LOG_FATAL);
    EXPECT_EQ(mapping, nullptr);
    // Two map calls produce exactly one warning.
    EXPECT_EQ(count_of(log, "changed since it was opened; it is read, not mapped\r\n"), 1u) << log;
    char buffer[4];
    // The 4 bytes added or removed lie after a's bytes, so a read through the stream still
    // succeeds.
    ASSERT_TRUE(a->read(buffer));
    EXPECT_EQ(std::string(buffer, 4), "aaaa");
  }
}

TEST_F(ArchiveTest, MissingFileGivesAnArchiveThatIsNotGood) {
  test_support::LogCapture capture(LOG_INFO);
  // A path inside the temporary directory that is never written.
  Archive archive(tmp_.file("nothing.vlix"));
  std::string log = capture.text();
  EXPECT_FALSE(archive.good());
  // The constructor dropped the stream, so io() is null, and the lookup and walk below do nothing.
  EXPECT_EQ(archive.io(), nullptr);
  EXPECT_EQ(archive.lookup(ArchivePath("/")), nullptr);
  EXPECT_TRUE(walk(archive).empty());
  EXPECT_THAT(log, HasSubstr(":WARNING:stream_archive_io.cc("));
  EXPECT_THAT(log, HasSubstr("] Could not find archive\r\n"));
  EXPECT_THAT(log, HasSubstr("] Could not open archive file at " + tmp_.file("nothing.vlix") +
                             ": No such file or directory (errno 2)\r\n"));
}

TEST_F(ArchiveTest, ARelativeNameIsLookedForInTheProgramDirectory) {
  // tarvo.vlix is packed into the program's directory by the build.
  Archive archive("tarvo.vlix");
  EXPECT_TRUE(archive.good());
}

TEST_F(ArchiveTest, DamagedArchivesAreRefused) {
  // 0x7FFFFF00 + 0x200 goes past 2^31 - 1, so this extent cannot fit in any file that int32
  // offsets can address.
  const int32_t kBig = 0x7FFFFF00;
  RawExtent negative_offset = file("x");
  negative_offset.offset = -1;
  RawExtent negative_length = file("x");
  negative_length.length = -5;
  RawExtent past_end = file("x");
  past_end.length = 2;
  RawExtent overflowing = file("x");
  overflowing.offset = kBig;
  overflowing.length = 0x200;
  RawExtent unknown_type = file("x");
  unknown_type.type = 2;
  // 60 bytes fill byte 63 of the record, which must be 0; the last check shows that 59 bytes are
  // accepted.
  std::string long_name(60, 'n');

  // A bare 12-byte header with nothing after it, for the table checks.
  auto header = [](int32_t offset, int32_t length) {
    std::string out("VLIX", 4);
    put32(out, offset);
    put32(out, length);
    return out;
  };

  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty file", "", "io_->read(&table_offset) failed"},
      {"6 bytes", std::string("VLIX\x0c\x00", 6), "io_->read(&table_offset) failed"},
      {"10 bytes", std::string("VLIX\x0c\x00\x00\x00\x10\x00", 10), "io_->read(&table_length) failed"},
      {"negative table offset", header(-12, 16), "bad archive: the extent table"},
      {"negative table length", header(12, -16), "bad archive: the extent table"},
      {"table past the end", header(12, 16), "bad archive: the extent table (16 bytes at 12) lies outside"},
      {"table without entries", header(12, 0), "bad archive: the extent table is empty"},
      {"negative extent offset", build({dir({{1, "f"}}), negative_offset}), "bad archive: extent 1 "},
      {"negative extent length", build({dir({{1, "f"}}), negative_length}), "bad archive: extent 1 "},
      {"extent past the end", build({dir({{1, "f"}}), past_end}), "bad archive: extent 1 (2 bytes at"},
      {"extent offset + length overflows", build({dir({{1, "f"}}), overflowing}), "bad archive: extent 1 "},
      {"unknown extent type", build({dir({{1, "f"}}), unknown_type}),
       "bad archive: extent 1 has the unknown type 2"},
      {"root is a file", build({file("x")}), "bad archive: extent 0, the root, is not a directory"},
      {"record past the table", build({dir({{2, "f"}}), file("x")}),
       "names extent 2, outside the table of 2"},
      {"negative record number", build({dir({{-1, "f"}}), file("x")}), "names extent -1"},
      {"byte 63 set", build({dir({{1, long_name}}), file("x")}), "bad archive"},
      {"empty name", build({dir({{1, ""}}), file("x")}), "record 0 of extent 0 has an empty name"},
      {"root lists itself", build({dir({{0, "again"}})}), "leads back to its own directory"},
      {"cycle a -> b -> a", build({dir({{1, "a"}}), dir({{2, "b"}}), dir({{1, "back"}})}),
       "the record \"back\" of extent 2 leads back"},
      {"directory listed twice", build({dir({{1, "a"}, {1, "b"}}), dir({})}),
       "directory extent 1 is listed twice"},
      {"directory cut short", build({dir({{1, "f"}}), file("x")}).substr(0, 12 + 32 + 10),
       "bad archive: extent"},
  };
  // HasSubstr lets each case name only the part of the message that sets it apart. In "directory
  // cut short", the file holds the header, two 16-byte entries, and 10 of the root's 64 bytes. The
  // table check refuses extent 0 before any record is read.
  for (const Case& c : cases) {
    EXPECT_THAT(open_error(tmp_, c.bytes), HasSubstr(c.error)) << c.what;
  }
  // A 59-byte name leaves byte 63 zero, so the archive opens.
  EXPECT_EQ(open_error(tmp_, build({dir({{1, long_name.substr(0, 59)}}), file("x")})), "(opened)");
}

// `depth` nested directories named "d" with the file "f" at the bottom.
std::string nested(int depth) {
  // Extent i holds the one record "d", naming extent i + 1. Extent depth holds "f", naming the
  // file at depth + 1.
  std::vector<RawExtent> extents;
  for (int i = 0; i < depth; ++i) extents.push_back(dir({{i + 1, "d"}}));
  extents.push_back(dir({{depth + 1, "f"}}));
  extents.push_back(file("bottom"));
  return build(extents);
}

TEST_F(ArchiveTest, DeepNestingIsWalkedWithoutRecursionUpToTheLongestFullName) {
  // 2047 levels: "d/d/.../d/f" has 4095 bytes; one level more, 4097, is
  // past the longest full name.
  Archive deep(tmp_.write("deep.vlix", nested(2047)));
  std::vector<std::string> files = walk(deep);
  ASSERT_EQ(files.size(), 1u);
  // 2047 names "d", each followed by '/', plus "f": 2047 * 2 + 1 = 4095 bytes.
  EXPECT_EQ(files[0].size(), 4095u + std::string("=bottom").size());
  // 2048 levels give 4097 bytes, past the limit of 4096.
  EXPECT_THAT(open_error(tmp_, nested(2048)), HasSubstr("is longer than 4096 bytes"));
}

TEST_F(ArchiveTest, FullNamesOfAllFilesAddUpToAtMostTheLimit) {
  // Files "a/c", "a/dd" and "e": 3 + 4 + 1 bytes; directories and dot
  // names do not count.
  Archive archive(tmp_.write("a.vlix", build({
                                           dir({{0, "."}, {1, "a"}, {4, "e"}}),
                                           dir({{1, "."}, {0, ".."}, {2, "c"}, {3, "dd"}}),
                                           file("C"),
                                           file("D"),
                                           file("E"),
                                       })));
  ASSERT_TRUE(archive.good());
  // Limits of 8 and 7 straddle the total of 8, showing the check throws only when the sum exceeds
  // the limit.
  EXPECT_NO_THROW(internal::check_archive_tree(archive, 8));
  try {
    internal::check_archive_tree(archive, 7);
    ADD_FAILURE() << "a total of 8 bytes passed a limit of 7";
  } catch (const std::runtime_error& e) {
    // The exact message, with the limit passed in, not kMaxTotalFileNameLength.
    EXPECT_STREQ(e.what(), "bad archive: the full names of its files add up to more than 7 bytes");
  }
}

TEST_F(ArchiveTest, AnArchiveWhoseFileNamesOutgrowItIsRefused) {
  // 68 directories of 59-byte names, then `count` records of one file with
  // a 16-byte name: each full name has 68 * 60 + 16 = 4096 bytes, so 65536
  // of them reach kMaxTotalFileNameLength in an archive of about 4 MB.
  auto deep_and_wide = [](int count) {
    std::vector<RawExtent> extents;
    // Extent 68 lists count records, all naming the one file, extent 69. Repeats are refused only
    // for directories, so the same file may be listed many times.
    for (int32_t i = 0; i < 68; ++i) extents.push_back(dir({{i + 1, std::string(59, 'd')}}));
    extents.push_back(dir(std::vector<std::pair<int32_t, std::string>>(static_cast<size_t>(count),
                                                                       {69, std::string(16, 'f')})));
    extents.push_back(file("x"));
    return build(extents);
  };
  // 65536 * 4096 = 268435456, the number the error below names.
  ASSERT_EQ(kMaxTotalFileNameLength, int64_t{65536} * 4096);
  EXPECT_EQ(open_error(tmp_, deep_and_wide(65536)), "(opened)");
  EXPECT_EQ(open_error(tmp_, deep_and_wide(65537)),
            "bad archive: the full names of its files add up to more than 268435456 bytes");
}

TEST_F(ArchiveTest, EveryTruncationOfAPackedArchiveIsRefused) {
  std::string path =
      test_support::make_archive(tmp_, "full.vlix", {{"a/b.txt", "bee"}, {"c", "sea"}, {"d/e/f", "eff"}});
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The complete archive opens; every prefix of it, down to the empty file, must throw instead.
  EXPECT_EQ(open_error(tmp_, bytes), "(opened)");
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_NE(open_error(tmp_, bytes.substr(0, n)), "(opened)") << n << " of " << bytes.size() << " bytes";
  }
}

TEST_F(ArchiveTest, ErrorsAreLoggedWithTheirText) {
  test_support::LogCapture capture(LOG_INFO);
  // "VLIX" alone is 4 bytes, so the first read, of table_offset, fails.
  std::string error = open_error(tmp_, "VLIX");
  std::string log = capture.text();
  EXPECT_EQ(error, "io_->read(&table_offset) failed");
  // The record carries the ERROR level and archive.cc, where the failing check sits.
  EXPECT_THAT(log, HasSubstr(":ERROR:archive.cc("));
  EXPECT_THAT(log, HasSubstr("] io_->read(&table_offset) failed\r\n"));
}

// The check is one expression: an else after it belongs to the statement
// around it, and a failed check throws with the expression's text.
TEST(ArchiveCheckTest, IsOneExpression) {
  // Because the macro is a single conditional expression, the else binds to if (skip) and runs.
  bool took_else = false;
  const bool skip = false;
  if (skip)
    ARCHIVE_CHECK(true);
  else
    took_else = true;
  EXPECT_TRUE(took_else);
  ::testing::internal::CaptureStderr();
  // The failing check's expression text reaches both the exception and the log on stderr.
  EXPECT_THROW(ARCHIVE_CHECK(1 + 1 == 3), std::runtime_error);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("1 + 1 == 3 failed"));
}

}  // namespace
}  // namespace base
