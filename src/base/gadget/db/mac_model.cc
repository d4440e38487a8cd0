/*
 * Looks up rows of macs joined with their processor and turns each into a MacModel. All three
 * queries select the four common columns and then the processor's name, so one row reader serves
 * them all. The look-ups hand their parameters to the shared helpers, which log the given call
 * text when a step fails.
 */
#include "base/gadget/db/mac_model.h"

#include "base/gadget/db/sqlite_statement.h"

namespace gadget {
namespace {

// An inner join: a Mac whose processor_id names no processor row is never found.
constexpr char kSelectById[] =
    "SELECT macs.id  , macs.name  , macs.description  , macs.family  , processors.name FROM macs "
    "JOIN processors ON macs.processor_id = processors.id WHERE macs.id = ?;";

constexpr char kSelectByModelId[] =
    "SELECT macs.id  , macs.name  , macs.description  , macs.family  , processors.name FROM macs "
    "JOIN processors ON macs.processor_id = processors.id WHERE macs.model = ?;";

// trim with one argument strips spaces only, so a brand ending in a newline matches nothing; the
// brand itself is bound unchanged.
constexpr char kSelectByModelIdAndBrand[] =
    "SELECT macs.id  , macs.name  , macs.description  , macs.family  , processors.name FROM macs "
    "JOIN processors JOIN processor_identifiers WHERE macs.processor_id = processors.id  AND "
    "processor_identifiers.processor_id = processors.id  AND macs.model = ?  AND "
    "processor_identifiers.cpu_brand = trim(?);";

// Shared by both model-id look-ups as the text logged when that bind fails.
constexpr char kBindModelIdCall[] =
    "sqlite3_bind_text(stmt, 1, model_id.data(), model_id.length(), SQLITE_STATIC)";

}  // namespace

std::shared_ptr<MacModel> MacModel::from_id(int id) { return lookup_by_id<MacModel>(kSelectById, id); }

std::shared_ptr<MacModel> MacModel::from_model_id(const std::string& model_id) {
  return lookup_first_row<MacModel>(kSelectByModelId, [&model_id](sqlite3* db, sqlite3_stmt* stmt) {
    bind_text(db, stmt, 1, model_id, kBindModelIdCall);
  });
}

std::shared_ptr<MacModel> MacModel::from_model_id_and_brand(const std::string& model_id,
                                                            const std::string& brand) {
  // Both strings are captured by reference; they stay alive until lookup_first_row returns and the
  // statement is done.
  return lookup_first_row<MacModel>(kSelectByModelIdAndBrand, [&](sqlite3* db, sqlite3_stmt* stmt) {
    bind_text(db, stmt, 1, model_id, kBindModelIdCall);
    bind_text(db, stmt, 2, brand, "sqlite3_bind_text(stmt, 2, brand.data(), brand.length(), SQLITE_STATIC)");
  });
}

// Column 4 is processors.name in every query of this file.
std::shared_ptr<MacModel> MacModel::read_row(sqlite3_stmt* stmt) {
  auto model = std::make_shared<MacModel>();
  model->read_common_columns(stmt);
  model->processor_name_ = column_text(stmt, 4);
  return model;
}

}  // namespace gadget
