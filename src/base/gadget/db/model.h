// gadget::Model: a row of the device database that names a device or a
// processor, with the kind of its table. The look-ups of the model classes
// (CPUModel, MacModel, AndroidModel, iOSModel) return a std::shared_ptr, empty
// when no row matches, and throw std::runtime_error when the database fails.

#ifndef BASE_GADGET_DB_MODEL_H_
#define BASE_GADGET_DB_MODEL_H_

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace gadget {

class Model {
 public:
  Model() = default;
  virtual ~Model();

  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // "processor", "mac", "android" or "ios".
  virtual std::string kind() const = 0;
  // Every model of this model's table whose family is this model's family,
  // this model included, in the order the database gives them.
  virtual std::vector<std::shared_ptr<Model>> family_models() const;
  // The table that holds models of this kind.
  virtual std::string table() const = 0;

  // The model of a kind by its id; an empty pointer for an unknown kind or id.
  static std::shared_ptr<Model> create(const std::string& kind, int id);

  int id_ = 0;  // columns 0 to 3 of every look-up
  std::string name_;
  std::string description_;
  std::string family_;

 protected:
  // Fills id, name, description and family from the columns 0 to 3 of the
  // statement's current row; the row readers of the model classes start here.
  void read_common_columns(sqlite3_stmt* stmt);
};

}  // namespace gadget

#endif  // BASE_GADGET_DB_MODEL_H_
