// CPUModel: a row of the table processors.

#ifndef BASE_GADGET_DB_CPU_MODEL_H_
#define BASE_GADGET_DB_CPU_MODEL_H_

#include <sqlite3.h>

#include <memory>
#include <string>

#include "base/gadget/db/model.h"

namespace gadget {

class CPUModel : public Model {
 public:
  std::string kind() const override { return "processor"; }
  std::string table() const override { return "processors"; }

  static std::shared_ptr<CPUModel> from_id(int id);
  // The processor whose brand string is `brand` without leading and trailing
  // blanks; the first row the database gives wins.
  static std::shared_ptr<CPUModel> from_brand(const std::string& brand);

  // A new model from the statement's current row.
  static std::shared_ptr<CPUModel> read_row(sqlite3_stmt* stmt);

  int cores_ = 0;
  int threads_ = 0;
  int frequency_ = 0;  // MHz
  std::string codename_;
  std::string package_;
};

}  // namespace gadget

#endif  // BASE_GADGET_DB_CPU_MODEL_H_
