/*
 * Looks up processors rows by id or by brand string, the brand going through the
 * processor_identifiers table. It copies a result row's columns into a CPUModel.
 */
#include "base/gadget/db/cpu_model.h"

#include "base/gadget/db/sqlite_statement.h"
#include "base/string_util.h"

namespace gadget {
namespace {

constexpr char kSelectById[] =
    "SELECT processors.id  , processors.name  , processors.description  , processors.family  , "
    "processors.cores  , processors.threads  , processors.frequency  , processors.codename  , "
    "processors.package FROM processors WHERE processors.id = ?;";

// The join is filtered in WHERE, so a processor with several identifier rows of this brand can
// come back more than once; only the first row is used.
constexpr char kSelectByBrand[] =
    "SELECT processors.id  , processors.name  , processors.description  , processors.family  , "
    "processors.cores  , processors.threads  , processors.frequency  , processors.codename  , "
    "processors.package FROM processors JOIN processor_identifiers WHERE "
    "processor_identifiers.processor_id = processors.id AND processor_identifiers.cpu_brand = ?;";

}  // namespace

std::shared_ptr<CPUModel> CPUModel::from_id(int id) { return lookup_by_id<CPUModel>(kSelectById, id); }

std::shared_ptr<CPUModel> CPUModel::from_brand(const std::string& brand) {
  const std::string trimmed_brand = base::trim(brand);
  // The lambda binds the trimmed brand when lookup_first_row calls it. It captures by reference a
  // local that lives until from_brand returns.
  return lookup_first_row<CPUModel>(kSelectByBrand, [&trimmed_brand](sqlite3* db, sqlite3_stmt* stmt) {
    bind_text(db, stmt, 1, trimmed_brand,
              "sqlite3_bind_text(stmt, 1, trimmed_brand.data(), trimmed_brand.length(), SQLITE_STATIC)");
  });
}

std::shared_ptr<CPUModel> CPUModel::read_row(sqlite3_stmt* stmt) {
  auto model = std::make_shared<CPUModel>();
  model->read_common_columns(stmt);
  // Columns 4 to 8 follow the SELECT lists: cores, threads, frequency, codename, package.
  model->cores_ = column_int(stmt, 4);
  model->threads_ = column_int(stmt, 5);
  model->frequency_ = column_int(stmt, 6);
  model->codename_ = column_text(stmt, 7);
  model->package_ = column_text(stmt, 8);
  return model;
}

}  // namespace gadget
