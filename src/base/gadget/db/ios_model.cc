/*
 * Looks up rows of ios_devices through their identifier rows and turns each into an iOSModel. Both
 * queries select the same six columns, so read_row serves either look-up, while the shared helpers
 * run the statement and bind its one parameter.
 */
#include "base/gadget/db/ios_model.h"

#include "base/gadget/db/sqlite_statement.h"

namespace gadget {
namespace {

constexpr char kSelectByModelId[] =
    "SELECT ios_devices.id  , ios_devices.name  , ios_devices.description  , ios_devices.family  , "
    "ios_devices.processor_name  , ios_devices.processor_frequency FROM ios_devices JOIN "
    "ios_device_identifiers WHERE ios_device_identifiers.ios_device_id = ios_devices.id AND "
    "ios_device_identifiers.model = ?;";

// Joined like kSelectByModelId, so a device with several identifier rows matches once per row
// here.
constexpr char kSelectById[] =
    "SELECT ios_devices.id  , ios_devices.name  , ios_devices.description  , ios_devices.family  , "
    "ios_devices.processor_name  , ios_devices.processor_frequency FROM ios_devices JOIN "
    "ios_device_identifiers WHERE ios_device_identifiers.ios_device_id = ios_devices.id AND "
    "ios_devices.id = ?;";

}  // namespace

std::shared_ptr<iOSModel> iOSModel::from_model_id(const std::string& model_id) {
  // model_id is captured by reference and outlives the statement, which is run and finished within
  // this call; the long text is what gets logged if the bind fails.
  return lookup_first_row<iOSModel>(kSelectByModelId, [&model_id](sqlite3* db, sqlite3_stmt* stmt) {
    bind_text(db, stmt, 1, model_id,
              "sqlite3_bind_text(stmt, 1, model_id.data(), model_id.length(), SQLITE_STATIC)");
  });
}

std::shared_ptr<iOSModel> iOSModel::from_id(int id) { return lookup_by_id<iOSModel>(kSelectById, id); }

// Columns 4 and 5 follow the four common columns; a NULL processor column reads as an empty name
// or 0, as for device 2 in the tests.
std::shared_ptr<iOSModel> iOSModel::read_row(sqlite3_stmt* stmt) {
  auto model = std::make_shared<iOSModel>();
  model->read_common_columns(stmt);
  model->processor_name_ = column_text(stmt, 4);
  model->processor_frequency_ = column_int(stmt, 5);
  return model;
}

}  // namespace gadget
