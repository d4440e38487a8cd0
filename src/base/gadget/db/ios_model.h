// iOSModel: a row of the table ios_devices.

#ifndef BASE_GADGET_DB_IOS_MODEL_H_
#define BASE_GADGET_DB_IOS_MODEL_H_

#include <sqlite3.h>

#include <memory>
#include <string>

#include "base/gadget/db/model.h"

namespace gadget {

class iOSModel : public Model {
 public:
  std::string kind() const override { return "ios"; }
  std::string table() const override { return "ios_devices"; }

  // By model identifier ("iPhone15,2").
  static std::shared_ptr<iOSModel> from_model_id(const std::string& model_id);
  // By id; a device without identifier rows is not found.
  static std::shared_ptr<iOSModel> from_id(int id);

  static std::shared_ptr<iOSModel> read_row(sqlite3_stmt* stmt);

  std::string processor_name_;
  int processor_frequency_ = 0;  // MHz
};

}  // namespace gadget

#endif  // BASE_GADGET_DB_IOS_MODEL_H_
