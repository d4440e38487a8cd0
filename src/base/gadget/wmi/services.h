// wmi::Services: one namespace of the machine's management classes, answered
// by the host class table (host_classes.h) from the host's files.

#ifndef BASE_GADGET_WMI_SERVICES_H_
#define BASE_GADGET_WMI_SERVICES_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/gadget/wmi/object.h"

namespace wmi {

inline constexpr int kNamespaceCimv2 = 0;
inline constexpr int kNamespaceWmi = 1;

// "ROOT\\WMI" for index 1, "ROOT\\CIMV2" for every other index.
const char* namespace_name(int namespace_index);

// A parsed "SELECT * FROM Class" or "SELECT a, b FROM Class" statement.
struct SelectStatement {
  std::vector<std::string> properties;  // empty for "*"
  std::string class_name;
};

// Keywords in any case, blanks and line ends between words, commas between
// property names. False for anything else (a WHERE clause included).
[[nodiscard]] bool parse_select(std::string_view statement, SelectStatement* select);

class Services {
 public:
  explicit Services(int namespace_index) : namespace_index_(namespace_index == kNamespaceWmi ? 1 : 0) {}

  const char* name() const { return namespace_name(namespace_index_); }

  // Runs a statement. kInvalidQueryType for a language other than "WQL",
  // kInvalidQuery for a statement parse_select refuses, kInvalidClass for a
  // class this namespace does not hold, kFailed for a class whose source the
  // host lacks (HostClass::source_present); on success *result (never null)
  // walks the instances read from the host now, each with only the selected
  // properties.
  HResult exec_query(std::string_view language, std::string_view statement,
                     std::unique_ptr<Enumerator>* result) const;
  // Every instance of a class, with all its properties; fails as exec_query.
  HResult create_instance_enum(std::string_view class_name, std::unique_ptr<Enumerator>* result) const;
  // The definition of a class (its methods); kInvalidClass when unknown. The
  // caller owns *object.
  HResult get_object(std::string_view class_name, Object** object) const;
  // Runs `method` on the instance that `object_path` names (as its "__PATH"
  // gives it) with the input parameters `in`. kInvalidMethod when the class
  // has no such method, kNotFound when no instance has that path, else what
  // the method returns.
  HResult exec_method(std::string_view object_path, std::string_view method, const Object* in) const;

 private:
  int namespace_index_;
};

}  // namespace wmi

#endif  // BASE_GADGET_WMI_SERVICES_H_
