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
std::string json_text(const std::string& value) {
  return to_valid_utf8(std::string_view(value.c_str()));
}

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
    switch (element.kind) {
      case kElementInt32:
        set_member(object, name, json_integer(*node.element_ptr<int32_t>(element)));
        break;
      case kElementInt64:
        set_member(object, name, json_integer(*node.element_ptr<int64_t>(element)));
        break;
      case kElementFloat:
        set_member(object, name, new_real(*node.element_ptr<float>(element)));
        break;
      case kElementDouble:
        set_member(object, name, new_real(*node.element_ptr<double>(element)));
        break;
      case kElementString:
        set_member(object, name, new_string(*node.element_ptr<std::string>(element)));
        break;
      case kElementStringIntMap: {
        JSONValue map = JSONValue::make_object();
        for (const auto& [key, value] : *node.element_ptr<StringIntMap>(element))
          set_member(map, key, json_integer(value));
        set_member(object, name, map);
        break;
      }
      case kElementDoubleArray: {
        JSONValue array = JSONValue::make_array();
        for (double item : *node.element_ptr<std::vector<double>>(element))
          json_array_append_new(array.get(), new_real(item));
        set_member(object, name, array);
        break;
      }
      case kElementInt32Array: {
        JSONValue array = JSONValue::make_array();
        for (int32_t item : *node.element_ptr<std::vector<int32_t>>(element))
          json_array_append_new(array.get(), json_integer(item));
        set_member(object, name, array);
        break;
      }
      case kElementInt64Array: {
        JSONValue array = JSONValue::make_array();
        for (int64_t item : *node.element_ptr<std::vector<int64_t>>(element))
          json_array_append_new(array.get(), json_integer(item));
        set_member(object, name, array);
        break;
      }
      case kElementNodeArray: {
        JSONValue array = JSONValue::make_array();
        for (const Node* child : *node.element_ptr<NodeArray>(element))
          if (child) array.array_append(encode_object(*child));
        set_member(object, name, array);
        break;
      }
      case kElementNodeMap: {
        JSONValue map = JSONValue::make_object();
        for (const auto& [key, child] : *node.element_ptr<NodeMap>(element))
          if (child) set_member(map, key, encode_object(*child));
        set_member(object, name, map);
        break;
      }
      case kElementNode:
        if (const Node* child = *node.element_ptr<Node*>(element)) set_member(object, name, encode_object(*child));
        break;
      default:
        BASE_ASSERT(false);
        break;
    }
  }
  return object;
}

int64_t integer_or_zero(const json_t* value) { return json_is_integer(value) ? json_integer_value(value) : 0; }

double real_or_zero(const json_t* value) { return json_is_real(value) ? json_real_value(value) : 0.0; }

// A double narrowed to float without undefined behaviour: values beyond the
// float range become infinities, as the hardware conversion gives them.
float to_float(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// A new child of `element` filled from `value`; its own result does not count.
Node* decode_child(const NodeElement& element, json_t* value);

bool decode(Node* node, json_t* value) {
  for (const NodeElement& element : node->elements()) {
    json_t* member = json_is_object(value) ? json_object_get(value, element.name.c_str()) : nullptr;
    if (!member) {
      if (element.optional) continue;
      return false;
    }
    switch (element.kind) {
      case kElementInt32:
        *node->element_ptr<int32_t>(element) = static_cast<int32_t>(integer_or_zero(member));
        break;
      case kElementInt64:
        *node->element_ptr<int64_t>(element) = integer_or_zero(member);
        break;
      case kElementFloat:
        *node->element_ptr<float>(element) = to_float(real_or_zero(member));
        break;
      case kElementDouble:
        *node->element_ptr<double>(element) = real_or_zero(member);
        break;
      case kElementString:
        if (json_is_string(member)) *node->element_ptr<std::string>(element) = json_string_value(member);
        break;
      case kElementStringIntMap: {
        auto& map = *node->element_ptr<StringIntMap>(element);
        const char* key;
        json_t* item;
        json_object_foreach(member, key, item) map.emplace(key, static_cast<int32_t>(integer_or_zero(item)));
        break;
      }
      case kElementDoubleArray: {
        auto& items = *node->element_ptr<std::vector<double>>(element);
        items.resize(json_array_size(member));
        for (size_t i = 0; i < items.size(); ++i) items[i] = real_or_zero(json_array_get(member, i));
        break;
      }
      case kElementInt32Array: {
        auto& items = *node->element_ptr<std::vector<int32_t>>(element);
        items.resize(json_array_size(member));
        for (size_t i = 0; i < items.size(); ++i)
          items[i] = static_cast<int32_t>(integer_or_zero(json_array_get(member, i)));
        break;
      }
      case kElementInt64Array: {
        auto& items = *node->element_ptr<std::vector<int64_t>>(element);
        items.resize(json_array_size(member));
        for (size_t i = 0; i < items.size(); ++i) items[i] = integer_or_zero(json_array_get(member, i));
        break;
      }
      case kElementNodeArray: {
        auto& children = *node->element_ptr<NodeArray>(element);
        size_t index;
        json_t* item;
        json_array_foreach(member, index, item) {
          ScopedRef<Node> child(decode_child(element, item));
          children.push_back(child.get());
          child.release();
        }
        break;
      }
      case kElementNodeMap: {
        auto& children = *node->element_ptr<NodeMap>(element);
        const char* key;
        json_t* item;
        json_object_foreach(member, key, item) {
          ScopedRef<Node> child(decode_child(element, item));
          Node*& slot = children[key];
          if (slot) slot->release();
          slot = child.release();
        }
        break;
      }
      case kElementNode: {
        Node* child = decode_child(element, member);
        Node*& slot = *node->element_ptr<Node*>(element);
        if (slot) slot->release();
        slot = child;
        break;
      }
      default:
        BASE_ASSERT(false);
        break;
    }
  }
  return true;
}

Node* decode_child(const NodeElement& element, json_t* value) {
  BASE_RUNTIME_ASSERT(element.factory != nullptr);
  ScopedRef<Node> child(element.factory());
  (void)decode(child.get(), value);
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

bool JSONEncoder::decode_node(Node* node, const JSONValue& value) { return decode(node, value.get()); }

}  // namespace base
