#include "base/gadget/db/db.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/db/cpu_model.h"
#include "base/gadget/db/sqlite_statement.h"
#include "base/gadget/testdata/test_database.h"
#include "testing/error_text.h"

namespace gadget {
namespace {

// One file of the "archive" file system, opened by hand as SQLite would.
class ArchiveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testdata::load_test_database();
    register_archive_vfs();
    vfs_ = sqlite3_vfs_find(kArchiveVfsName);
    ASSERT_NE(vfs_, nullptr);
    ASSERT_LE(static_cast<size_t>(vfs_->szOsFile), sizeof(storage_));
    bytes_ = testdata::test_database_bytes();
  }

  void TearDown() override {
    if (file()->pMethods) {
      EXPECT_EQ(file()->pMethods->xClose(file()), SQLITE_OK);
    }
  }

  sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(storage_); }

  int open(const char* name, int* out_flags) {
    std::memset(storage_, 0xA5, sizeof(storage_));  // SQLite hands over raw memory
    return vfs_->xOpen(vfs_, name, file(), SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, out_flags);
  }

  sqlite3_vfs* vfs_ = nullptr;
  alignas(16) unsigned char storage_[64] = {};
  std::string bytes_;
};

TEST_F(ArchiveFileTest, ReadRules) {
  int out_flags = 0;
  ASSERT_EQ(open(kDatabaseAsset, &out_flags), SQLITE_OK);
  EXPECT_EQ(out_flags, SQLITE_OPEN_READONLY);
  const sqlite3_io_methods* io = file()->pMethods;
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->iVersion, 1);

  sqlite3_int64 size = -1;
  ASSERT_EQ(io->xFileSize(file(), &size), SQLITE_OK);
  ASSERT_EQ(size, static_cast<sqlite3_int64>(bytes_.size()));
  ASSERT_GT(size, 100);

  std::vector<char> buffer(100, 'x');
  // Inside the file.
  EXPECT_EQ(io->xRead(file(), buffer.data(), 16, 0), SQLITE_OK);
  EXPECT_EQ(std::string(buffer.data(), 16), std::string("SQLite format 3\0", 16));
  // Across the end: what is there, the rest zeroed.
  std::fill(buffer.begin(), buffer.end(), 'x');
  EXPECT_EQ(io->xRead(file(), buffer.data(), 10, size - 4), SQLITE_IOERR_SHORT_READ);
  EXPECT_EQ(std::string(buffer.data(), 4), bytes_.substr(bytes_.size() - 4));
  EXPECT_EQ(std::string(buffer.data() + 4, 6), std::string(6, '\0'));
  EXPECT_EQ(buffer[10], 'x');
  // At the end: all zeroed.
  std::fill(buffer.begin(), buffer.end(), 'x');
  EXPECT_EQ(io->xRead(file(), buffer.data(), 8, size), SQLITE_IOERR_SHORT_READ);
  EXPECT_EQ(std::string(buffer.data(), 8), std::string(8, '\0'));
  // Beyond the end, or before the start: refused, nothing written.
  std::fill(buffer.begin(), buffer.end(), 'x');
  EXPECT_EQ(io->xRead(file(), buffer.data(), 8, size + 1), SQLITE_IOERR_READ);
  EXPECT_EQ(io->xRead(file(), buffer.data(), 8, -1), SQLITE_IOERR_READ);
  EXPECT_EQ(buffer[0], 'x');

  // Immutable: no writes, no truncation, no locks to speak of.
  EXPECT_EQ(io->xWrite(file(), buffer.data(), 8, 0), SQLITE_IOERR_WRITE);
  EXPECT_EQ(io->xTruncate(file(), 0), SQLITE_IOERR_TRUNCATE);
  EXPECT_EQ(io->xSync(file(), SQLITE_SYNC_NORMAL), SQLITE_OK);
  EXPECT_EQ(io->xLock(file(), SQLITE_LOCK_SHARED), SQLITE_OK);
  EXPECT_EQ(io->xUnlock(file(), SQLITE_LOCK_NONE), SQLITE_OK);
  int reserved = -1;
  EXPECT_EQ(io->xCheckReservedLock(file(), &reserved), SQLITE_OK);
  EXPECT_EQ(reserved, 0);
  EXPECT_EQ(io->xFileControl(file(), SQLITE_FCNTL_PRAGMA, nullptr), SQLITE_NOTFOUND);
  EXPECT_EQ(io->xSectorSize(file()), 0);
  EXPECT_EQ(io->xDeviceCharacteristics(file()), SQLITE_IOCAP_IMMUTABLE);
}

TEST_F(ArchiveFileTest, OpenRefusesWhatIsNoAsset) {
  int out_flags = 0;
  EXPECT_EQ(open("gadget/missing.db", &out_flags), SQLITE_CANTOPEN);
  EXPECT_EQ(file()->pMethods, nullptr);                   // so SQLite will not close it
  EXPECT_EQ(open(nullptr, &out_flags), SQLITE_CANTOPEN);  // no temporary files
  EXPECT_EQ(file()->pMethods, nullptr);
  // The output flags are optional.
  EXPECT_EQ(open(kDatabaseAsset, nullptr), SQLITE_OK);
}

TEST_F(ArchiveFileTest, FileSystemQuestions) {
  struct Case {
    std::string name;
    int flags;
    int result;
  } cases[] = {
      {kDatabaseAsset, SQLITE_ACCESS_EXISTS, 1},
      {std::string("/") + kDatabaseAsset, SQLITE_ACCESS_READ, 1},
      {std::string(kDatabaseAsset) + "-journal", SQLITE_ACCESS_EXISTS, 0},
      {std::string(kDatabaseAsset) + "-wal", SQLITE_ACCESS_EXISTS, 0},
      {kDatabaseAsset, SQLITE_ACCESS_READWRITE, 0},
  };
  for (const Case& c : cases) {
    int result = -1;
    EXPECT_EQ(vfs_->xAccess(vfs_, c.name.c_str(), c.flags, &result), SQLITE_OK);
    EXPECT_EQ(result, c.result) << c.name << " " << c.flags;
  }

  // The full path is the name; the output always ends in a NUL.
  char out[32];
  EXPECT_EQ(vfs_->xFullPathname(vfs_, kDatabaseAsset, sizeof(out), out), SQLITE_OK);
  EXPECT_STREQ(out, kDatabaseAsset);
  std::memset(out, 'x', sizeof(out));
  EXPECT_EQ(vfs_->xFullPathname(vfs_, kDatabaseAsset, 7, out), SQLITE_CANTOPEN);
  EXPECT_STREQ(out, "gadget");
  std::memset(out, 'x', sizeof(out));
  EXPECT_EQ(vfs_->xFullPathname(vfs_, "abc", 4, out), SQLITE_OK);
  EXPECT_STREQ(out, "abc");

  EXPECT_EQ(vfs_->xDelete(vfs_, kDatabaseAsset, 0), SQLITE_OK);
  EXPECT_EQ(vfs_->xDlSym(vfs_, nullptr, "sqlite3_extension_init"), nullptr);
  char random[8];
  EXPECT_EQ(vfs_->xRandomness(vfs_, sizeof(random), random), static_cast<int>(sizeof(random)));
  double now = 0;
  EXPECT_EQ(vfs_->xCurrentTime(vfs_, &now), SQLITE_OK);
  EXPECT_GT(now, 2451545.0);  // a Julian day after 2000
}

TEST(DatabaseTest, OpensOnceThroughTheArchive) {
  testdata::load_test_database();
  sqlite3* db = open_database();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(open_database(), db);
  EXPECT_EQ(sqlite3_db_readonly(db, "main"), 1);

  // Pragmas reach SQLite itself: the file system handles none of them.
  std::string answer;
  auto first_text = [](void* out, int, char** values, char**) {
    if (values[0]) *static_cast<std::string*>(out) = values[0];
    return 0;
  };
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA integrity_check;", first_text, &answer, nullptr), SQLITE_OK);
  EXPECT_EQ(answer, "ok");
  answer.clear();
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_count;", first_text, &answer, nullptr), SQLITE_OK);
  EXPECT_GT(std::atoi(answer.c_str()), 1);
  // Read-only for good.
  EXPECT_NE(sqlite3_exec(db, "DELETE FROM processors;", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_TRUE(CPUModel::from_id(1));
}

// A failing step is logged (the call and its code, then SQLite's text),
// thrown as SQLite's text, and leaves no statement open on the connection.
TEST(DatabaseTest, FailuresAreReportedAndFinalized) {
  testdata::load_test_database();
  sqlite3* db = open_database();
  ASSERT_NE(db, nullptr);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(test_support::error_text([] {
              lookup_first_row<CPUModel>("SELECT name FROM nowhere", [](sqlite3*, sqlite3_stmt*) {});
            }),
            "no such table: nowhere");
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("] sqlite3_prepare_v2(db, sql, -1, &stmt, NULL) failed 1\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("] no such table: nowhere\r\n"), std::string::npos) << log;

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(test_support::error_text([] {
              lookup_first_row<CPUModel>("SELECT id FROM processors WHERE id = ?",
                                         [](sqlite3* db, sqlite3_stmt* stmt) {
                                           bind_int(db, stmt, 2, 1, "sqlite3_bind_int(stmt, 2, id)");
                                         });
            }),
            "column index out of range");
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("] sqlite3_bind_int(stmt, 2, id) failed 25\r\n"), std::string::npos) << log;
  EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);
}

// A step that fails is no "no row": it is reported like the other calls,
// on the first row as on a later one.
TEST(DatabaseTest, FailingStepsAreReported) {
  testdata::load_test_database();
  sqlite3* db = open_database();
  ASSERT_NE(db, nullptr);
  constexpr char kOverflow[] = "abs(CAST('-9223372036854775808' AS INTEGER))";

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(test_support::error_text([&] {
              lookup_first_row<CPUModel>((std::string("SELECT ") + kOverflow).c_str(),
                                         [](sqlite3*, sqlite3_stmt*) {});
            }),
            "integer overflow");
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("] sqlite3_step(stmt) failed 1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] integer overflow\r\n"), std::string::npos) << log;

  const std::string two_rows = std::string("SELECT 1 UNION ALL SELECT ") + kOverflow;
  {
    Statement stmt = prepare_statement(db, two_rows.c_str(), -1, kPrepareCall);
    EXPECT_TRUE(step_row(db, stmt.get()));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(test_support::error_text([&] { (void)step_row(db, stmt.get()); }), "integer overflow");
    ::testing::internal::GetCapturedStderr();
  }
  {
    Statement stmt = prepare_statement(db, "SELECT 1 WHERE 0", -1, kPrepareCall);
    EXPECT_FALSE(step_row(db, stmt.get()));
  }
  EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);
}

// Without any archive that holds the database: the open fails once, and
// every look-up then fails with SQLite's text for a missing connection.
TEST(DatabaseDeathTest, FailedOpenMakesLookupsThrow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing opened yet
  EXPECT_EXIT(
      {
        bool ok = open_database() == nullptr && open_database() == nullptr;
        try {
          CPUModel::from_brand("Trio One Brand");
          ok = false;
        } catch (const std::runtime_error& e) {
          ok = ok && std::string(e.what()) == "out of memory";
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "sqlite3_open\\(\\) failed with error code 14.*"
      "sqlite3_prepare_v2\\(db, sql, -1, &stmt, NULL\\) failed 21.*out of memory");
}

}  // namespace
}  // namespace gadget
