// gadgetdb OUT SCRIPT...: builds the SQLite database OUT from SQL scripts,
// run in the order given (the schema first, then the rows). The build makes
// the device database and the test databases with it, so no database file is
// ever checked in.
//
// The scripts run in one transaction with foreign keys enforced; the result is
// vacuumed and must pass SQLite's integrity check. OUT is written under a
// temporary name and renamed into place only when everything succeeded, so a
// failed run never leaves a half-built database behind. The same script and
// SQLite version give the same bytes.

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace {

void fail(const std::string& message) { fmt::print(stderr, "gadgetdb: {}\n", message); }

// Runs statements that return no rows the caller needs.
bool exec(sqlite3* db, const std::string& sql, const char* what) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
  fail(fmt::format("{}: {}", what, error ? error : sqlite3_errmsg(db)));
  sqlite3_free(error);
  return false;
}

// Runs a pragma whose every result row is a problem report, except the single
// row "ok" that some pragmas give; reports each and says whether none came.
bool check(sqlite3* db, const char* pragma) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) != SQLITE_OK) {
    fail(fmt::format("{}: {}", pragma, sqlite3_errmsg(db)));
    return false;
  }
  bool clean = true;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      if (i) row += ' ';
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    if (row == "ok") continue;
    fail(fmt::format("{}: {}", pragma, row));
    clean = false;
  }
  if (rc != SQLITE_DONE) {
    fail(fmt::format("{}: {}", pragma, sqlite3_errmsg(db)));
    clean = false;
  }
  sqlite3_finalize(stmt);
  return clean;
}

bool read_file(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fail(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    fail(fmt::format("cannot read {}", path));
    return false;
  }
  out = text.str();
  return true;
}

struct Script {
  std::string path;
  std::string text;
};

bool build(const std::vector<Script>& scripts, const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  bool ok = rc == SQLITE_OK;
  if (!ok) fail(fmt::format("cannot create {}: {}", path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  ok = ok && exec(db, "PRAGMA journal_mode = MEMORY; PRAGMA foreign_keys = ON;", "settings") &&
       exec(db, "BEGIN;", "BEGIN");
  for (const Script& script : scripts) ok = ok && exec(db, script.text, script.path.c_str());
  ok = ok && check(db, "PRAGMA foreign_key_check;") && exec(db, "COMMIT;", "COMMIT") &&
       exec(db, "VACUUM;", "VACUUM") && check(db, "PRAGMA integrity_check;");
  if (sqlite3_close(db) != SQLITE_OK) {
    fail(fmt::format("cannot close {}", path));
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fmt::print(stderr, "usage: gadgetdb OUT.db SCRIPT.sql...\n");
    return 2;
  }
  std::vector<Script> scripts;
  for (int i = 2; i < argc; ++i) {
    Script script{argv[i], {}};
    if (!read_file(argv[i], script.text)) return 1;
    scripts.push_back(std::move(script));
  }

  const std::string out = argv[1];
  const std::string temporary = out + ".tmp";
  std::remove(temporary.c_str());
  if (!build(scripts, temporary)) {
    std::remove(temporary.c_str());
    return 1;
  }
  if (std::rename(temporary.c_str(), out.c_str()) != 0) {
    fail(fmt::format("cannot rename {} to {}: {}", temporary, out, std::strerror(errno)));
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
