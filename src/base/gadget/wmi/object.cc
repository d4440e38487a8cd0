/*
 * Builds the typed values and objects of the management layer and answers name lookups on them.
 * Each Variant factory sets the kind and fills the one member that kind uses. Object keeps its
 * properties and methods in the order they were added, and every lookup goes through same_name, so
 * ASCII case never matters. get answers three system names from the object's own fields before it
 * searches the properties, and put changes only a property that already exists. get_method and
 * spawn_instance build new objects with declare, and the caller owns what they return; Enumerator
 * hands out its instances one at a time by moving them out of its list.
 */
#include "base/gadget/wmi/object.h"

#include <utility>

#include "base/string_util.h"

namespace wmi {

Variant Variant::from_text(std::string value) {
  Variant v;
  v.type = kVariantText;
  v.text = std::move(value);
  return v;
}

Variant Variant::from_int32(int32_t value) {
  Variant v;
  v.type = kVariantInt32;
  v.integer = value;
  return v;
}

Variant Variant::from_uint8(uint8_t value) {
  Variant v;
  v.type = kVariantUInt8;
  v.integer = value;
  return v;
}

Variant Variant::from_bool(bool value) {
  Variant v;
  v.type = kVariantBool;
  // A boolean is kept as 1 or 0 in `integer`, so a reader that tests `integer` sees only those two
  // values.
  v.integer = value ? 1 : 0;
  return v;
}

Variant Variant::from_bytes(std::vector<uint8_t> value) {
  Variant v;
  v.type = kVariantByteArray;
  v.bytes = std::move(value);
  return v;
}

bool same_name(std::string_view a, std::string_view b) {
  // Lengths are compared first, so names of different length are told apart without lowering
  // either one.
  return a.size() == b.size() && base::to_lower(a) == base::to_lower(b);
}

Object::Object(std::string class_name, std::string relative_path, std::string namespace_name)
    : class_name_(std::move(class_name)),
      relative_path_(std::move(relative_path)),
      namespace_name_(std::move(namespace_name)) {}

std::string Object::path() const {
  if (namespace_name_.empty()) return std::string();
  // Namespace "ROOT\WMI" and relative path "Cls.Key=\"v\"" give \\.\ROOT\WMI:Cls.Key="v". An empty
  // namespace gives "", and get then reports "__PATH" as null.
  return "\\\\.\\" + namespace_name_ + ":" + relative_path_;
}

void Object::add(std::string name, Variant value) {
  VariantType type = value.type;
  // The declared type is read before `value` is moved, and it becomes the kind a later put must
  // match.
  properties_.push_back(Property{std::move(name), type, std::move(value)});
}

void Object::declare(std::string name, VariantType cim_type) {
  // The value stays null until put fills it.
  properties_.push_back(Property{std::move(name), cim_type, Variant::null()});
}

void Object::add_method(Method method) { methods_.push_back(std::move(method)); }

void Object::keep_only(const std::vector<std::string>& names) {
  // A property survives when any entry of `names` matches it, ignoring case, and survivors keep
  // their order. An empty list drops every property.
  std::erase_if(properties_, [&names](const Property& property) {
    for (const std::string& name : names) {
      if (same_name(property.name, name)) return false;
    }
    return true;
  });
}

Property* Object::find(std::string_view name) {
  for (Property& property : properties_) {
    if (same_name(property.name, name)) return &property;
  }
  return nullptr;
}

// The const_cast only reuses the search; the pointer it finds is returned as const.
const Property* Object::find(std::string_view name) const { return const_cast<Object*>(this)->find(name); }

HResult Object::get(std::string_view name, Variant* value) const {
  // System names are tested before the properties, so a property named "__CLASS" can never be read
  // through get.
  if (same_name(name, "__CLASS")) {
    *value = Variant::from_text(class_name_);
  } else if (same_name(name, "__RELPATH")) {
    *value = relative_path_.empty() ? Variant::null() : Variant::from_text(relative_path_);
  } else if (same_name(name, "__PATH")) {
    std::string full = path();
    *value = full.empty() ? Variant::null() : Variant::from_text(full);
  } else if (const Property* property = find(name)) {
    *value = property->value;
  } else {
    return kNotFound;
  }
  return kNoError;
}

HResult Object::put(std::string_view name, const Variant& value) {
  Property* property = find(name);
  if (property == nullptr) return kNotFound;
  // Null passes for any declared type and clears the value. Any other kind must equal cim_type
  // exactly, so a bool put into an Int32 property gives kTypeMismatch.
  if (value.type != kVariantNull && value.type != property->cim_type) return kTypeMismatch;
  property->value = value;
  return kNoError;
}

bool Object::has_method(std::string_view name) const {
  for (const Method& method : methods_) {
    if (same_name(method.name, name)) return true;
  }
  return false;
}

HResult Object::get_method(std::string_view name, Object** signature) const {
  *signature = nullptr;
  for (const Method& method : methods_) {
    if (!same_name(method.name, name)) continue;
    // The first method whose name matches wins. Its parameter set has no path or namespace, so its
    // "__PATH" and "__RELPATH" read as null.
    auto* parameters = new Object("__PARAMETERS", std::string(), std::string());
    for (const Property& parameter : method.parameters)
      parameters->declare(parameter.name, parameter.cim_type);
    *signature = parameters;
    return kNoError;
  }
  return kNotFound;
}

HResult Object::spawn_instance(Object** instance) const {
  // The copy keeps the class and each property's declared type, but not the path, the values or
  // the methods.
  auto* spawned = new Object(class_name_, std::string(), std::string());
  for (const Property& property : properties_) spawned->declare(property.name, property.cim_type);
  *instance = spawned;
  return kNoError;
}

bool Enumerator::next(ObjectPtr* instance) {
  if (position_ >= instances_.size()) {
    // The caller's previous instance is released, so the pointer is null once the list is used up.
    instance->reset();
    return false;
  }
  *instance = std::move(instances_[position_++]);
  return true;
}

}  // namespace wmi
