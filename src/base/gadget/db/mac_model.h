// MacModel: a row of the table macs with the name of its processor.

#ifndef BASE_GADGET_DB_MAC_MODEL_H_
#define BASE_GADGET_DB_MAC_MODEL_H_

#include <sqlite3.h>

#include <memory>
#include <string>

#include "base/gadget/db/model.h"

namespace gadget {

class MacModel : public Model {
 public:
  std::string kind() const override { return "mac"; }
  std::string table() const override { return "macs"; }

  static std::shared_ptr<MacModel> from_id(int id);
  // By Mac model identifier ("MacBookAir10,1").
  static std::shared_ptr<MacModel> from_model_id(const std::string& model_id);
  // By model identifier and the processor's brand string, whose leading and
  // trailing blanks the database ignores.
  static std::shared_ptr<MacModel> from_model_id_and_brand(const std::string& model_id,
                                                           const std::string& brand);

  static std::shared_ptr<MacModel> read_row(sqlite3_stmt* stmt);

  std::string processor_name_;
};

}  // namespace gadget

#endif  // BASE_GADGET_DB_MAC_MODEL_H_
