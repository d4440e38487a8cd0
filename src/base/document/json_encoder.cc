#include "base/document/json_encoder.h"

#include <jansson.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "base/document/document.h"
#include "base/document/node.h"
#include "base/logging.h"
#include "base/string_util.h"

namespace base {
namespace {

// A text as it is written: up to its first zero byte, as valid UTF-8.
std::string json_text(const std::string& value) { return to_valid_utf8(std::string_view(value.c_str())); }

json_t* new_string(const std::string& value) {
  std::string text = json_text(value);
  return json_stringn(text.data(), text.size());
}

// A real, or null when the value is not finite: the text stays loadable and
// the value reads back as 0.
json_t* new_real(double value) { return std::isfinite(value) ? json_real(value) : json_null(); }

// Sets a member that `value` brings its own reference for (a null value,
// which jansson could not make, sets nothing).
void set_member(const JSONValue& object, const std::string& key, json_t* value) {
  json_object_set_new(object.get(), json_text(key).c_str(), value);
}

void set_member(const JSONValue& object, const std::string& key, const JSONValue& value) {
  json_object_set(object.get(), json_text(key).c_str(), value.get());
}

JSONValue encode_object(const Node& node) {
  JSONValue object = JSONValue::make_object();
  for (const NodeElement& element : node.elements()) {
    const std::string& name = element.name;
    visit_element(
        node, element,
        [&](auto kind, const auto& field) {
          if constexpr (kind == kElementInt32 || kind == kElementInt64) {
            set_member(object, name, json_integer(field));
          } else if constexpr (kind == kElementFloat || kind == kElementDouble) {
            set_member(object, name, new_real(field));
          } else if constexpr (kind == kElementString) {
            set_member(object, name, new_string(field));
          } else if constexpr (kind == kElementStringIntMap) {
            JSONValue map = JSONValue::make_object();
            for (const auto& [key, value] : field) set_member(map, key, json_integer(value));
            set_member(object, name, map);
          } else if constexpr (kind == kElementDoubleArray) {
            JSONValue array = JSONValue::make_array();
            for (double item : field) json_array_append_new(array.get(), new_real(item));
            set_member(object, name, array);
          } else if constexpr (kind == kElementInt32Array || kind == kElementInt64Array) {
            JSONValue array = JSONValue::make_array();
            for (auto item : field) json_array_append_new(array.get(), json_integer(item));
            set_member(object, name, array);
          } else if constexpr (kind == kElementNodeArray) {
            JSONValue array = JSONValue::make_array();
            for (const Node* child : field)
              if (child) array.array_append(encode_object(*child));
            set_member(object, name, array);
          } else if constexpr (kind == kElementNodeMap) {
            JSONValue map = JSONValue::make_object();
            for (const auto& [key, child] : field)
              if (child) set_member(map, key, encode_object(*child));
            set_member(object, name, map);
          } else if constexpr (kind == kElementNode) {
            if (field) set_member(object, name, encode_object(*field));
          }
        },
        [] { BASE_ASSERT(false); });
  }
  return object;
}

int64_t integer_or_zero(const json_t* value) {
  return json_is_integer(value) ? json_integer_value(value) : 0;
}

double real_or_zero(const json_t* value) { return json_is_real(value) ? json_real_value(value) : 0.0; }

// A double narrowed to float without undefined behaviour: values beyond the
// float range become infinities, as the hardware conversion gives them.
float to_float(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

bool is_int32(json_int_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// One walk over a node's table that fills the node from a JSON object, in
// one of two modes. Lenient: mistyped members read as 0, empty or
// unchanged, and a child's own failures do not fail its parent. Strict: a
// member of the wrong JSON type or out of its kind's range fails, children
// fail their parents, and the path and reason of the first failure are
// kept.
class Decoder {
 public:
  explicit Decoder(bool strict) : strict_(strict) {}

  bool decode(Node* node, json_t* value);

  // "sections[0].workloads[3].score: not a 32-bit integer".
  std::string failure() const { return path_ + ": " + reason_; }

 private:
  // Records the reason of a failure at the member `name`; false.
  bool fail(const std::string& name, const char* reason) {
    path_ = name;
    reason_ = reason;
    return false;
  }
  // Puts `segment` in front of the path of a failure inside it; false.
  bool fail_inside(const std::string& segment) {
    path_ = path_.empty() ? segment : segment + "." + path_;
    return false;
  }
  static std::string item(const std::string& name, size_t index) {
    return name + "[" + std::to_string(index) + "]";
  }

  // The integer, real and text readers: in lenient mode they always succeed.
  bool read_int32(const std::string& name, const json_t* value, int32_t* out);
  bool read_int64(const std::string& name, const json_t* value, int64_t* out);
  bool read_double(const std::string& name, const json_t* value, double* out);
  bool read_float(const std::string& name, const json_t* value, float* out);
  template <typename T, typename Read>
  bool read_array(const std::string& name, json_t* value, std::vector<T>* items, Read read);

  // A new child of `element` filled from `value`; null after a strict
  // failure.
  Node* decode_child(const NodeElement& element, json_t* value, const std::string& segment);

  const bool strict_;
  std::string path_;
  std::string reason_;
};

bool Decoder::read_int32(const std::string& name, const json_t* value, int32_t* out) {
  if (strict_ && !(json_is_integer(value) && is_int32(json_integer_value(value))))
    return fail(name, "not a 32-bit integer");
  *out = static_cast<int32_t>(integer_or_zero(value));
  return true;
}

bool Decoder::read_int64(const std::string& name, const json_t* value, int64_t* out) {
  if (strict_ && !json_is_integer(value)) return fail(name, "not an integer");
  *out = integer_or_zero(value);
  return true;
}

// Strict reading takes an integer at its value and null (how a value that
// is not finite is written) as 0.
bool Decoder::read_double(const std::string& name, const json_t* value, double* out) {
  if (!strict_) {
    *out = real_or_zero(value);
    return true;
  }
  if (json_is_null(value)) {
    *out = 0.0;
    return true;
  }
  if (!json_is_number(value)) return fail(name, "not a number");
  *out = json_number_value(value);
  return true;
}

bool Decoder::read_float(const std::string& name, const json_t* value, float* out) {
  double wide;
  if (!read_double(name, value, &wide)) return false;
  *out = to_float(wide);
  if (strict_ && std::isinf(*out)) return fail(name, "beyond the range of a float");
  return true;
}

template <typename T, typename Read>
bool Decoder::read_array(const std::string& name, json_t* value, std::vector<T>* items, Read read) {
  if (strict_ && !json_is_array(value)) return fail(name, "not an array");
  items->resize(json_array_size(value));
  for (size_t i = 0; i < items->size(); ++i)
    if (!(this->*read)(item(name, i), json_array_get(value, i), &(*items)[i])) return false;
  return true;
}

bool Decoder::decode(Node* node, json_t* value) {
  if (strict_ && !json_is_object(value)) return fail(node->name(), "not an object");
  for (const NodeElement& element : node->elements()) {
    const std::string& name = element.name;
    json_t* member = json_is_object(value) ? json_object_get(value, name.c_str()) : nullptr;
    if (!member) {
      if (element.optional) continue;
      return strict_ ? fail(name, "missing") : false;
    }
    const bool read = visit_element(
        *node, element,
        [&](auto kind, auto& field) -> bool {
          if constexpr (kind == kElementInt32) {
            return read_int32(name, member, &field);
          } else if constexpr (kind == kElementInt64) {
            return read_int64(name, member, &field);
          } else if constexpr (kind == kElementFloat) {
            return read_float(name, member, &field);
          } else if constexpr (kind == kElementDouble) {
            return read_double(name, member, &field);
          } else if constexpr (kind == kElementString) {
            if (json_is_string(member))
              field = json_string_value(member);
            else if (strict_)
              return fail(name, "not a string");
            return true;
          } else if constexpr (kind == kElementStringIntMap) {
            if (strict_ && !json_is_object(member)) return fail(name, "not an object");
            const char* key;
            json_t* item;
            json_object_foreach(member, key, item) {
              int32_t number;
              if (!read_int32(name + "." + key, item, &number)) return false;
              field.emplace(key, number);
            }
            return true;
          } else if constexpr (kind == kElementDoubleArray) {
            return read_array(name, member, &field, &Decoder::read_double);
          } else if constexpr (kind == kElementInt32Array) {
            return read_array(name, member, &field, &Decoder::read_int32);
          } else if constexpr (kind == kElementInt64Array) {
            return read_array(name, member, &field, &Decoder::read_int64);
          } else if constexpr (kind == kElementNodeArray) {
            if (strict_ && !json_is_array(member)) return fail(name, "not an array");
            size_t index;
            json_t* item;
            json_array_foreach(member, index, item) {
              Node* child = decode_child(element, item, Decoder::item(name, index));
              if (!child) return false;
              field.push_back(child);
            }
            return true;
          } else if constexpr (kind == kElementNodeMap) {
            if (strict_ && !json_is_object(member)) return fail(name, "not an object");
            const char* key;
            json_t* item;
            json_object_foreach(member, key, item) {
              Node* child = decode_child(element, item, name + "." + key);
              if (!child) return false;
              Node*& slot = field[key];
              if (slot) slot->release();
              slot = child;
            }
            return true;
          } else {
            static_assert(kind == kElementNode);
            Node* child = decode_child(element, member, name);
            if (!child) return false;
            if (field) field->release();
            field = child;
            return true;
          }
        },
        [] {
          BASE_ASSERT(false);
          return true;
        });
    if (!read) return false;
  }
  return true;
}

Node* Decoder::decode_child(const NodeElement& element, json_t* value, const std::string& segment) {
  BASE_RUNTIME_ASSERT(element.factory != nullptr);
  ScopedRef<Node> child(element.factory());
  if (!decode(child.get(), value) && strict_) {
    // A child that is no object failed under its own node name: the
    // segment names it better.
    if (!json_is_object(value)) path_.clear();
    fail_inside(segment);
    return nullptr;
  }
  return child.release();
}

}  // namespace

std::string JSONEncoder::encode(const Document& document) { return encode_node(document).dump(); }

JSONValue JSONEncoder::encode_node(const Node& node) { return encode_object(node); }

int32_t JSONEncoder::document_type(const JSONValue& value) {
  json_t* member = json_is_object(value.get()) ? json_object_get(value.get(), "document_type") : nullptr;
  if (!member) return -1;
  return static_cast<int32_t>(integer_or_zero(member));
}

bool JSONEncoder::decode_node(Node* node, const JSONValue& value) {
  return Decoder(/*strict=*/false).decode(node, value.get());
}

bool JSONEncoder::decode_node_strict(Node* node, const JSONValue& value, std::string* failure) {
  Decoder decoder(/*strict=*/true);
  if (decoder.decode(node, value.get())) return true;
  if (failure) *failure = decoder.failure();
  return false;
}

bool JSONEncoder::decode(const std::string& text, Document* document) {
  json_error_t error;
  JSONValue root = JSONValue::adopt(json_loadb(text.data(), text.size(), 0, &error));
  if (root.empty()) {
    LOG(ERROR) << "json_loads(): " << error.text;
    return false;
  }
  std::string failure;
  if (!decode_node_strict(document, root, &failure)) {
    LOG(ERROR) << "JSONEncoder::decode(): " << failure;
    return false;
  }
  document->verify();
  return true;
}

}  // namespace base
