/*
 * Wraps a jansson json_t pointer in a handle owning one reference, taken through adopt, share or
 * the makers and released by the destructor. Copies add a reference with json_incref and moves
 * hand the pointer over, so values read out of containers stay shared with them. Each typed
 * operation checks the kind with jansson's predicates first and throws std::runtime_error before
 * touching the value; setters pass the handle's pointer to jansson, which takes a reference of its
 * own.
 */
#include "base/json_value.h"

#include <jansson.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/asset.h"

namespace base {
namespace {

// The text from json_dumps is released with free when dump's unique_ptr goes out of scope.
struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }
};

}  // namespace

// No json_incref: the caller's reference moves into the handle.
JSONValue JSONValue::adopt(json_t* value) { return JSONValue(value); }

// json_incref returns its argument, so a null pointer gives an empty handle; array_get and
// object_get rely on that for missing items.
JSONValue JSONValue::share(json_t* value) { return JSONValue(json_incref(value)); }

JSONValue::JSONValue(const JSONValue& other) : value_(json_incref(other.value_)) {}

// The source is left empty, so its destructor releases nothing.
JSONValue::JSONValue(JSONValue&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}

// Copy-and-swap: other arrives as a copy or a move, and the old value is released when other is
// destroyed, which also covers self-assignment.
JSONValue& JSONValue::operator=(JSONValue other) noexcept {
  std::swap(value_, other.value_);
  return *this;
}

JSONValue::~JSONValue() { json_decref(value_); }

JSONValue JSONValue::make_object() {
  json_t* value = json_object();
  if (!value) throw std::runtime_error("Error: json_object() returned nullptr");
  return JSONValue(value);
}

JSONValue JSONValue::make_array() {
  json_t* value = json_array();
  if (!value) throw std::runtime_error("Error: json_object() returned nullptr");
  return JSONValue(value);
}

JSONValue JSONValue::make_integer(int value) {
  return JSONValue(json_integer(static_cast<json_int_t>(value)));
}

JSONValue JSONValue::make_real(double value) {
  // NaN and infinities give an empty handle rather than a jansson real.
  if (!std::isfinite(value)) return JSONValue();
  return JSONValue(json_real(value));
}

JSONValue JSONValue::make_string(const std::string& value) {
  // json_stringn gets the full length, so bytes after a NUL are passed too; it returns null for
  // invalid UTF-8, giving an empty handle.
  return JSONValue(json_stringn(value.data(), value.size()));
}

int JSONValue::type() const { return value_ ? static_cast<int>(json_typeof(value_)) : -1; }

size_t JSONValue::size() const {
  if (json_is_object(value_)) return json_object_size(value_);
  if (json_is_array(value_)) return json_array_size(value_);
  throw std::runtime_error("JSON value is not an array or an object");
}

std::vector<std::string> JSONValue::keys() const {
  if (!json_is_object(value_)) throw std::runtime_error("JSON value is not an object");
  std::vector<std::string> keys;
  keys.reserve(json_object_size(value_));
  const char* key;
  size_t key_length;
  json_t* member;
  // The macro yields each key with its length, so keys are built from that length rather than read
  // up to a NUL.
  json_object_keylen_foreach(value_, key, key_length, member) keys.emplace_back(key, key_length);
  return keys;
}

JSONValue JSONValue::array_get(size_t index) const {
  if (!json_is_array(value_)) throw std::runtime_error("JSON JSON value is not an array");
  return share(json_array_get(value_, index));
}

JSONValue JSONValue::object_get(const std::string& key) const {
  if (!json_is_object(value_)) throw std::runtime_error("JSON JSON value is not an object");
  // c_str() ends the key at its first NUL.
  return share(json_object_get(value_, key.c_str()));
}

std::string JSONValue::get_string() const {
  // A JSON null reads as "" and is checked before the string test; an empty handle is neither and
  // throws.
  if (json_is_null(value_)) return std::string();
  if (!json_is_string(value_)) throw std::runtime_error("JSON value is not a string");
  return std::string(json_string_value(value_));
}

bool JSONValue::get_bool() const {
  if (!json_is_boolean(value_)) throw std::runtime_error("JSON value is not a boolean");
  return json_is_true(value_);
}

// Going through uint32_t keeps the low 32 bits: 4294967297 (2^32 + 1) becomes 1, and -1 stays -1.
int JSONValue::get_int() const { return static_cast<int>(static_cast<uint32_t>(get_int64())); }

int64_t JSONValue::get_int64() const {
  if (!json_is_integer(value_)) throw std::runtime_error("JSON value is not an integer");
  return json_integer_value(value_);
}

float JSONValue::get_float() const { return static_cast<float>(get_double()); }

double JSONValue::get_double() const {
  // json_is_number accepts integers and reals, and json_number_value converts either to double.
  if (!json_is_number(value_)) throw std::runtime_error("JSON value is not a number");
  return json_number_value(value_);
}

void JSONValue::object_set(const std::string& key, const JSONValue& value) {
  if (!json_is_object(value_)) throw std::runtime_error("JSON value is not an object");
  // json_object_set adds its own reference, so this handle keeps its own; jansson's return code is
  // dropped.
  json_object_set(value_, key.c_str(), value.value_);
}

int JSONValue::array_append(const JSONValue& value) {
  if (!json_is_array(value_)) throw std::runtime_error("JSON value is not an array");
  return json_array_append(value_, value.value_);
}

int JSONValue::array_set(size_t index, const JSONValue& value) {
  if (!json_is_array(value_)) throw std::runtime_error("JSON value is not an array");
  return json_array_set(value_, index, value.value_);
}

std::string JSONValue::dump() const {
  if (!json_is_object(value_) && !json_is_array(value_)) return std::string();
  // Without JSON_ENCODE_ANY jansson encodes only objects and arrays, which is why scalars return
  // early above.
  std::unique_ptr<char, FreeDeleter> text(json_dumps(value_, JSON_INDENT(2) | JSON_PRESERVE_ORDER));
  return text ? std::string(text.get()) : std::string();
}

JSONValue JSONValue::parse_bytes(const void* data, size_t length) {
  json_error_t error;
  // A zero length gets a non-null empty buffer, so parse_bytes(nullptr, 0) becomes an ordinary
  // parse error. Flags of 0 require one object or array with nothing after it.
  json_t* value = json_loadb(length ? static_cast<const char*>(data) : "", length, 0, &error);
  if (!value) throw std::runtime_error(std::string("json_loads() error: ") + error.text);
  return JSONValue(value);
}

JSONValue JSONValue::parse_text(const std::string& text) { return parse_bytes(text.data(), text.size()); }

JSONValue JSONValue::parse_asset(std::shared_ptr<Asset> asset) {
  return parse_bytes(asset->data(), asset->size());
}

}  // namespace base
