/*
 * Looks up android_devices rows in the device database by model and motherboard or by id, joining
 * the identifier and processor tables. It turns a result row into an AndroidModel.
 */
#include "base/gadget/db/android_model.h"

#include "base/gadget/db/sqlite_statement.h"

namespace gadget {
namespace {

// read_row reads column 4, the joined processor's name, by position, so the order of this column
// list matters.
constexpr char kSelectByModel[] =
    "SELECT android_devices.id   , android_devices.name   , android_devices.description   , "
    "android_devices.family   , processors.name   , processors.cores   , "
    "android_devices.processor_frequency FROM android_devices JOIN android_device_identifiers ON "
    "android_devices.id = android_device_identifiers.android_device_id JOIN processors ON "
    "android_devices.processor_id = processors.id WHERE android_device_identifiers.model = ? AND "
    "android_device_identifiers.motherboard = ?;";

constexpr char kSelectById[] =
    "SELECT android_devices.id   , android_devices.name   , android_devices.description   , "
    "android_devices.family   , processors.name   , processors.cores   , "
    "android_devices.processor_frequency FROM android_devices JOIN android_device_identifiers ON "
    "android_devices.id = android_device_identifiers.android_device_id JOIN processors ON "
    "android_devices.processor_id = processors.id WHERE android_devices.id = ?;";

// The text passed with each bind of the model, so both binds of the model use one shared string.
constexpr char kBindModelCall[] = "sqlite3_bind_text(stmt, 1, model.data(), model.length(), SQLITE_STATIC)";

}  // namespace

std::shared_ptr<AndroidModel> AndroidModel::from_model(const std::string& model,
                                                       const std::string& motherboard) {
  sqlite3* db = open_database();
  Statement stmt = prepare_statement(db, kSelectByModel, -1, kPrepareCall);
  bind_text(db, stmt.get(), 1, model, kBindModelCall);
  bind_text(db, stmt.get(), 2, motherboard,
            "sqlite3_bind_text(stmt, 2, motherboard.data(), motherboard.length(), SQLITE_STATIC)");
  if (step_row(db, stmt.get())) return read_row(stmt.get());

  // No row for that board: the model's row for any board.
  sqlite3_reset(stmt.get());
  bind_text(db, stmt.get(), 1, model, kBindModelCall);
  bind_text(db, stmt.get(), 2, "", "sqlite3_bind_text(stmt, 2, \"\", 0, SQLITE_STATIC)");
  if (step_row(db, stmt.get())) return read_row(stmt.get());
  // Neither the given board nor the empty board has a row for this model.
  return nullptr;
}

std::shared_ptr<AndroidModel> AndroidModel::from_id(int id) {
  return lookup_by_id<AndroidModel>(kSelectById, id);
}

std::shared_ptr<AndroidModel> AndroidModel::read_row(sqlite3_stmt* stmt) {
  auto model = std::make_shared<AndroidModel>();
  model->read_common_columns(stmt);
  model->processor_name_ = column_text(stmt, 4);
  return model;
}

}  // namespace gadget
