/*
 * Wraps the SQLite C calls of the look-ups so that any unexpected result code logs the call text
 * and the code, then throws a runtime error that carries SQLite's message. Prepared statements
 * come back as owning Statement handles, so they are finalized even when a later bind or step
 * throws.
 */
#include "base/gadget/db/sqlite_statement.h"

#include "base/error.h"
#include "base/logging.h"

namespace gadget {
namespace {

// `message` defaults to the connection's own.
[[noreturn]] void fail(sqlite3* db, const char* call, int rc, const char* message = nullptr) {
  if (message == nullptr) message = sqlite3_errmsg(db);
  LOG(ERROR) << call << " failed " << rc;
  BASE_THROW_RUNTIME_ERROR(message);
}

}  // namespace

Statement prepare_statement(sqlite3* db, const char* sql, int length, const char* call) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, length, &stmt, nullptr);
  // The handle takes ownership before the check, so whatever prepare left in `stmt` is finalized
  // when fail throws.
  Statement owned(stmt);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) fail(db, call, rc);
  return owned;
}

void bind_int(sqlite3* db, sqlite3_stmt* stmt, int index, int value, const char* call) {
  const int rc = sqlite3_bind_int(stmt, index, value);
  if (rc != SQLITE_OK) fail(db, call, rc);
}

void bind_text(sqlite3* db, sqlite3_stmt* stmt, int index, std::string_view text, const char* call) {
  // SQLite takes the length as an int; a longer text cannot be bound.
  if (text.size() > static_cast<size_t>(INT32_MAX))
    fail(db, call, SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG));
  const int rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  if (rc != SQLITE_OK) fail(db, call, rc);
}

bool step_row(sqlite3* db, sqlite3_stmt* stmt, const char* call) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // fail never returns, so no value is needed after it.
  fail(db, call, rc);
}

std::string column_text(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  if (text == nullptr) return std::string();
  // The byte count is read after the text pointer, because sqlite3_column_bytes then gives the
  // size of the text that was just converted.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

int column_int(sqlite3_stmt* stmt, int column) { return sqlite3_column_int(stmt, column); }

}  // namespace gadget
