// JSONValue: an owning handle of one jansson value, with makers, typed
// accessors, a dump to text and parsers.
//
// A handle owns one jansson reference or nothing (an empty handle). Copies
// share the value; a value taken out of a container (array_get, object_get)
// is shared with the container, so changing one changes the other. Every
// typed operation on a value of the wrong kind throws std::runtime_error with
// a fixed text and leaves the handle as it was:
//
//   operation                    text
//   size                         "JSON value is not an array or an object"
//   keys, object_set             "JSON value is not an object"
//   array_get                    "JSON JSON value is not an array"
//   object_get                   "JSON JSON value is not an object"
//   array_append, array_set      "JSON value is not an array"
//   get_string                   "JSON value is not a string"
//   get_bool                     "JSON value is not a boolean"
//   get_int, get_int64           "JSON value is not an integer"
//   get_float, get_double        "JSON value is not a number"
//
// A handle and what it reaches belong to one thread at a time.

#ifndef BASE_JSON_VALUE_H_
#define BASE_JSON_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct json_t json_t;

namespace base {

class Asset;

class JSONValue {
 public:
  // jansson's type codes.
  enum Type : int {
    kObject = 0,
    kArray = 1,
    kString = 2,
    kInteger = 3,
    kReal = 4,
    kTrue = 5,
    kFalse = 6,
    kNull = 7,
  };

  // An empty handle.
  JSONValue() = default;
  // Takes over a reference the caller owns.
  static JSONValue adopt(json_t* value);
  // Adds a reference of its own.
  static JSONValue share(json_t* value);

  JSONValue(const JSONValue& other);
  JSONValue(JSONValue&& other) noexcept;
  JSONValue& operator=(JSONValue other) noexcept;
  ~JSONValue();

  // A new empty object or array; throws "Error: json_object() returned
  // nullptr" when jansson cannot make one.
  static JSONValue make_object();
  static JSONValue make_array();
  static JSONValue make_integer(int value);
  // Empty when the value is not finite.
  static JSONValue make_real(double value);
  // Empty when the bytes are not valid UTF-8.
  static JSONValue make_string(const std::string& value);

  bool empty() const { return value_ == nullptr; }
  // The jansson value, owned by the handle; null for an empty handle.
  json_t* get() const { return value_; }
  // The type code; -1 for an empty handle.
  int type() const;

  // Members of an object or items of an array.
  size_t size() const;
  // Member names of an object in jansson's iteration order.
  std::vector<std::string> keys() const;
  // The item at `index`, shared; an empty handle when index >= size().
  JSONValue array_get(size_t index) const;
  // The member named `key` (read up to its first NUL), shared; an empty
  // handle when there is none.
  JSONValue object_get(const std::string& key) const;

  // The text of a string up to its first NUL; a JSON null gives "".
  std::string get_string() const;
  bool get_bool() const;
  // The low 32 bits of the integer.
  int get_int() const;
  int64_t get_int64() const;
  // An integer or a real.
  float get_float() const;
  double get_double() const;

  // Sets the member; the object takes a reference of its own. jansson's
  // refusal (an empty value, a key that is not UTF-8) is not reported.
  void object_set(const std::string& key, const JSONValue& value);
  // jansson's result: 0 on success, -1 when refused (an empty value).
  int array_append(const JSONValue& value);
  // jansson's result: -1 for an index not below size().
  int array_set(size_t index, const JSONValue& value);

  // The JSON text with 2-space indentation and members in insertion order,
  // no newline at the end. Only objects and arrays have a text: a scalar or
  // an empty handle gives "".
  std::string dump() const;

  // Parse exactly one object or array; on a parse error throw
  // std::runtime_error "json_loads() error: " followed by jansson's text.
  static JSONValue parse_bytes(const void* data, size_t length);
  static JSONValue parse_text(const std::string& text);
  // Parses the bytes of an archive asset.
  static JSONValue parse_asset(std::shared_ptr<Asset> asset);

 private:
  explicit JSONValue(json_t* value) : value_(value) {}

  json_t* value_ = nullptr;
};

}  // namespace base

#endif  // BASE_JSON_VALUE_H_
