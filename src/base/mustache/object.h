// The values a mustache template renders against: a tree of hash maps,
// arrays and scalars. Maps and arrays own their values and delete them,
// recursively, when they are destroyed. The renderer never takes ownership of
// the root.

#ifndef BASE_MUSTACHE_OBJECT_H_
#define BASE_MUSTACHE_OBJECT_H_

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace mustache {

class Object {
 public:
  enum Kind : int { kValue = 0, kArray = 1, kHashMap = 2 };

  explicit Object(int kind) : kind(kind) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Writes the value's text; maps and arrays write nothing.
  virtual std::ostream& render(std::ostream& out) { return out; }
  virtual std::string debug_string() = 0;

  const int kind;
};

namespace detail {

// The base of every scalar.
class Value : public Object {
 public:
  Value() : Object(kValue) {}
};

}  // namespace detail

// A scalar: int, long long, float, double or std::string. Numbers render as
// a default-configured stream writes them (6 significant digits, a float
// widened to double first); strings render as they are, unescaped.
template <typename T>
class Value : public detail::Value {
 public:
  explicit Value(T value) : value_(std::move(value)) {}

  std::ostream& render(std::ostream& out) override {
    if constexpr (std::is_same_v<T, float>)
      out << static_cast<double>(value_);
    else
      out << value_;
    return out;
  }
  std::string debug_string() override {
    std::ostringstream out;
    render(out);
    return out.str();
  }

  const T& value() const { return value_; }

 private:
  T value_;
};

// A map from key (byte order) to an owned value.
class HashMap : public Object {
 public:
  HashMap() : Object(kHashMap) {}
  ~HashMap() override;

  // The value under `key`, or null. Ownership stays with the map.
  Object* get(const std::string& key) const;
  // Stores `value` under `key` and takes ownership; a value already there is
  // deleted.
  void set(const std::string& key, Object* value);

  std::string debug_string() override;

  const std::map<std::string, Object*>& values() const { return values_; }

 private:
  std::map<std::string, Object*> values_;
};

// A list of owned values in insertion order.
class Array : public Object {
 public:
  Array() : Object(kArray) {}
  ~Array() override;

  void push_back(Object* value);
  size_t size() const { return values_.size(); }
  // No range check: callers test the index against size() first.
  Object* get(size_t index) const { return values_[index]; }
  // Stores an item at an index below size() without deleting the old one.
  void set(size_t index, Object* value) { values_[index] = value; }

  std::string debug_string() override;

 private:
  std::vector<Object*> values_;
};

}  // namespace mustache

#endif  // BASE_MUSTACHE_OBJECT_H_
