// The prepared statements of the device-database look-ups: one owner type
// that finalizes its statement on every path, and the prepare, bind and step
// calls that report a failure as two ERROR records (the call and its result
// code, then SQLite's message) and a std::runtime_error with SQLite's message.

#ifndef BASE_GADGET_DB_SQLITE_STATEMENT_H_
#define BASE_GADGET_DB_SQLITE_STATEMENT_H_

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/gadget/db/db.h"

namespace gadget {

struct StatementDeleter {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The log text of a prepare with the SQL's length left to SQLite.
inline constexpr char kPrepareCall[] = "sqlite3_prepare_v2(db, sql, -1, &stmt, NULL)";
// The log text of binding an id as parameter 1.
inline constexpr char kBindIdCall[] = "sqlite3_bind_int(stmt, 1, id)";

// Prepares `sql` (`length` bytes, or up to its NUL when negative) on `db`,
// which may be null (a failed open): that fails like any other prepare.
Statement prepare_statement(sqlite3* db, const char* sql, int length, const char* call);

// Bind a number or a text (the text must outlive the statement's use).
void bind_int(sqlite3* db, sqlite3_stmt* stmt, int index, int value, const char* call);
void bind_text(sqlite3* db, sqlite3_stmt* stmt, int index, std::string_view text, const char* call);

// The log text of a step.
inline constexpr char kStepCall[] = "sqlite3_step(stmt)";

// Steps the statement: true when it stands on a row, false when it is done
// (SQLITE_DONE); any other result is a failure of the database (a corrupt
// file, an error of the statement) and is reported as above.
[[nodiscard]] bool step_row(sqlite3* db, sqlite3_stmt* stmt, const char* call = kStepCall);

// Column readers: a NULL text is an empty text, a NULL number 0.
std::string column_text(sqlite3_stmt* stmt, int column);
int column_int(sqlite3_stmt* stmt, int column);

// One look-up on the device database: prepares `sql`, lets `bind(db, stmt)`
// bind its parameters, steps once and makes the model of the first row with
// M::read_row. An empty pointer when no row comes; a failing step throws
// (step_row); the statement is finalized on every path.
template <typename M, typename Bind>
std::shared_ptr<M> lookup_first_row(const char* sql, Bind&& bind) {
  sqlite3* db = open_database();
  Statement stmt = prepare_statement(db, sql, -1, kPrepareCall);
  bind(db, stmt.get());
  if (!step_row(db, stmt.get())) return nullptr;
  return M::read_row(stmt.get());
}

// The look-up of a model by its id, bound as parameter 1.
template <typename M>
std::shared_ptr<M> lookup_by_id(const char* sql, int id) {
  return lookup_first_row<M>(
      sql, [id](sqlite3* db, sqlite3_stmt* stmt) { bind_int(db, stmt, 1, id, kBindIdCall); });
}

}  // namespace gadget

#endif  // BASE_GADGET_DB_SQLITE_STATEMENT_H_
