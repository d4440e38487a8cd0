/*
 * Gives containers ownership of what they store. A map or array deletes each held value when it is
 * destroyed, so deleting the root frees the whole tree. set and push_back own the value even when
 * storing it throws.
 */
#include "base/mustache/object.h"

#include <memory>

namespace mustache {

HashMap::~HashMap() {
  for (auto& [key, value] : values_) delete value;
}

Object* HashMap::get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : it->second;
}

void HashMap::set(const std::string& key, Object* value) {
  std::unique_ptr<Object> owned(value);  // deleted if the insertion throws
  // For a new key this inserts a null slot, and deleting null does nothing. Storing the value
  // already in the slot must not delete it.
  Object*& slot = values_[key];
  if (slot != value) delete slot;
  slot = owned.release();
}

std::string HashMap::debug_string() {
  std::string out = "{";
  for (auto& [key, value] : values_) out += "\"" + key + "\": " + value->debug_string() + ",";
  return out + "}";
}

Array::~Array() {
  for (Object* value : values_) delete value;
}

void Array::push_back(Object* value) {
  // The unique_ptr frees the value if the vector's push_back throws.
  std::unique_ptr<Object> owned(value);
  values_.push_back(owned.get());
  owned.release();
}

std::string Array::debug_string() {
  std::string out = "[";
  for (size_t i = 0; i < values_.size(); ++i) {
    if (i) out += ",";
    out += values_[i]->debug_string();
  }
  return out + "]";
}

}  // namespace mustache
