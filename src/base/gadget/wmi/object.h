// The object model under the wmi facade: result codes, typed values, objects
// (class definitions, instances, method parameter sets) and the enumerator of
// a query's instances. The facade (wmi.h) and the brightness setter are its
// users; the host class table (host_classes.h) makes its objects.

#ifndef BASE_GADGET_WMI_OBJECT_H_
#define BASE_GADGET_WMI_OBJECT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wmi {

// The result of an operation: 0 for success, negative for failure.
using HResult = int32_t;

inline constexpr HResult kNoError = 0;
inline constexpr HResult kNoMoreData = 0x00040005;
inline constexpr HResult kFailed = static_cast<HResult>(0x80041001);
inline constexpr HResult kNotFound = static_cast<HResult>(0x80041002);
inline constexpr HResult kAccessDenied = static_cast<HResult>(0x80041003);
inline constexpr HResult kTypeMismatch = static_cast<HResult>(0x80041005);
inline constexpr HResult kInvalidParameter = static_cast<HResult>(0x80041008);
inline constexpr HResult kInvalidClass = static_cast<HResult>(0x80041010);
inline constexpr HResult kTransportFailure = static_cast<HResult>(0x80041015);
inline constexpr HResult kInvalidQuery = static_cast<HResult>(0x80041017);
inline constexpr HResult kInvalidQueryType = static_cast<HResult>(0x80041018);
inline constexpr HResult kInvalidMethod = static_cast<HResult>(0x8004102E);
inline constexpr HResult kInvalidMethodParameters = static_cast<HResult>(0x8004102F);

// The kinds of value a property holds. The numbers are the variant type
// codes that users of this interface know.
enum VariantType : uint16_t {
  kVariantEmpty = 0,
  kVariantNull = 1,
  kVariantInt32 = 3,
  kVariantText = 8,
  kVariantBool = 11,
  kVariantUInt8 = 17,
  kVariantByteArray = 0x2011,
};

// One typed value. `integer` serves the integer and boolean kinds, `text`
// and `bytes` their own kind.
struct Variant {
  VariantType type = kVariantEmpty;
  int64_t integer = 0;
  std::string text;
  std::vector<uint8_t> bytes;

  static Variant null() {
    Variant v;
    v.type = kVariantNull;
    return v;
  }
  static Variant from_text(std::string value);
  static Variant from_int32(int32_t value);
  static Variant from_uint8(uint8_t value);
  static Variant from_bool(bool value);
  static Variant from_bytes(std::vector<uint8_t> value);
};

// A named property: its declared type and its value (kVariantNull when it has
// none).
struct Property {
  std::string name;
  VariantType cim_type = kVariantNull;
  Variant value;
};

class Object;

// A method of a class: its name and the declared input parameters.
struct Method {
  std::string name;
  std::vector<Property> parameters;
};

// A class definition, an instance, or a method's parameter set. Names are
// compared without regard to ASCII case. Objects are made with new and owned
// by whoever receives them; release() deletes.
class Object {
 public:
  // `relative_path` is the object's path inside its namespace
  // ("Class.Key=\"value\"" for an instance, the class name for a class);
  // `namespace_name` the namespace it lives in ("ROOT\\WMI").
  Object(std::string class_name, std::string relative_path, std::string namespace_name);
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;

  void release() { delete this; }

  const std::string& class_name() const { return class_name_; }
  const std::string& relative_path() const { return relative_path_; }
  // "\\\\.\\" + namespace + ":" + relative path; empty for a parameter set.
  std::string path() const;

  // Adds a property with its value (declared type = the value's type), or a
  // declared one without value when the type is given and the value is null.
  void add(std::string name, Variant value);
  void declare(std::string name, VariantType cim_type);
  void add_method(Method method);
  // Drops every property whose name is not in `names`.
  void keep_only(const std::vector<std::string>& names);

  // Properties without the system ones, in the order they were added.
  const std::vector<Property>& properties() const { return properties_; }

  // The value of a property, or of the system properties "__CLASS",
  // "__RELPATH" and "__PATH". kNotFound for an unknown name.
  HResult get(std::string_view name, Variant* value) const;
  // Sets a declared property. kNotFound for an unknown name, kTypeMismatch
  // when the value is neither null nor of the declared type.
  HResult put(std::string_view name, const Variant& value);

  // The input parameter set of a method (an object of the class
  // "__PARAMETERS" whose properties are the parameters, without values);
  // kNotFound for an unknown method. *signature is then null.
  HResult get_method(std::string_view name, Object** signature) const;
  // A new object of the same class and properties, every value null.
  HResult spawn_instance(Object** instance) const;
  bool has_method(std::string_view name) const;

 private:
  Property* find(std::string_view name);
  const Property* find(std::string_view name) const;

  std::string class_name_;
  std::string relative_path_;
  std::string namespace_name_;
  std::vector<Property> properties_;
  std::vector<Method> methods_;
};

// Deletes an object through release(); for std::unique_ptr.
struct ObjectReleaser {
  void operator()(Object* object) const noexcept {
    if (object != nullptr) object->release();
  }
};
using ObjectPtr = std::unique_ptr<Object, ObjectReleaser>;

// Walks the instances a query returned, forward only.
class Enumerator {
 public:
  explicit Enumerator(std::vector<ObjectPtr> instances) : instances_(std::move(instances)) {}

  // The next instance, handed to the caller; false (and null) when none is
  // left.
  [[nodiscard]] bool next(ObjectPtr* instance);

 private:
  std::vector<ObjectPtr> instances_;
  size_t position_ = 0;
};

// Case-insensitive equality of ASCII names.
bool same_name(std::string_view a, std::string_view b);

}  // namespace wmi

#endif  // BASE_GADGET_WMI_OBJECT_H_
