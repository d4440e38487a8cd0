// AndroidModel: a row of the table android_devices with the name of its
// processor.

#ifndef BASE_GADGET_DB_ANDROID_MODEL_H_
#define BASE_GADGET_DB_ANDROID_MODEL_H_

#include <sqlite3.h>

#include <memory>
#include <string>

#include "base/gadget/db/model.h"

namespace gadget {

class AndroidModel : public Model {
 public:
  std::string kind() const override { return "android"; }
  std::string table() const override { return "android_devices"; }

  // By model and motherboard; when no row has that motherboard, the row of
  // the model whose motherboard is empty.
  static std::shared_ptr<AndroidModel> from_model(const std::string& model, const std::string& motherboard);
  // By id; a device without identifier rows is not found.
  static std::shared_ptr<AndroidModel> from_id(int id);

  static std::shared_ptr<AndroidModel> read_row(sqlite3_stmt* stmt);

  std::string processor_name_;
};

}  // namespace gadget

#endif  // BASE_GADGET_DB_ANDROID_MODEL_H_
