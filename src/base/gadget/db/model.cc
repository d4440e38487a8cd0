/*
 * Holds what every model shares: reading the four common columns, making a model of a named kind
 * by id, and listing a model's family. family_models puts its own table into a query, steps
 * through the matching ids and rebuilds each through create, so every member goes through its
 * class's by-id look-up.
 */
#include "base/gadget/db/model.h"

#include <fmt/format.h>

#include "base/gadget/db/android_model.h"
#include "base/gadget/db/cpu_model.h"
#include "base/gadget/db/ios_model.h"
#include "base/gadget/db/mac_model.h"
#include "base/gadget/db/sqlite_statement.h"

namespace gadget {
namespace {

// The table name comes only from the model classes' own constants.
constexpr char kSelectFamily[] = "SELECT id FROM {} WHERE family = ?";

}  // namespace

Model::~Model() = default;

// Every look-up query must keep id, name, description and family as columns 0 to 3.
void Model::read_common_columns(sqlite3_stmt* stmt) {
  id_ = column_int(stmt, 0);
  name_ = column_text(stmt, 1);
  description_ = column_text(stmt, 2);
  family_ = column_text(stmt, 3);
}

// Kinds match exactly and case-sensitively: "Processor" or "cpu" gives an empty pointer.
std::shared_ptr<Model> Model::create(const std::string& kind, int id) {
  if (kind == "processor") return CPUModel::from_id(id);
  if (kind == "android") return AndroidModel::from_id(id);
  if (kind == "ios") return iOSModel::from_id(id);
  if (kind == "mac") return MacModel::from_id(id);
  return nullptr;
}

std::vector<std::shared_ptr<Model>> Model::family_models() const {
  // Only table() is formatted into the SQL, e.g. SELECT id FROM processors WHERE family = ?; the
  // family is bound.
  const std::string query = fmt::format(kSelectFamily, table());
  const std::string& family = family_;
  sqlite3* db = open_database();
  Statement stmt = prepare_statement(db, query.data(), static_cast<int>(query.length()),
                                     "sqlite3_prepare_v2(db, query.data(), query.length(), &stmt, NULL)");
  // family_ is empty for empty text and for a NULL column alike, and bound empty text never
  // matches NULL.
  bind_text(db, stmt.get(), 1, family,
            "sqlite3_bind_text(stmt, 1, family.data(), family.length(), SQLITE_STATIC)");
  std::vector<std::shared_ptr<Model>> models;
  const std::string own_kind = kind();
  while (step_row(db, stmt.get())) {
    std::shared_ptr<Model> model = create(own_kind, column_int(stmt.get(), 0));
    // An id its kind's from_id cannot find, such as an Android device without identifier rows, is
    // skipped.
    if (model) models.push_back(std::move(model));
  }
  return models;
}

}  // namespace gadget
