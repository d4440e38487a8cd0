// Refcountable: the intrusive reference count of document nodes.
//
// An object starts with one reference, held by whoever made it. retain adds
// one; release gives one back and deletes the object (through its virtual
// destructor) when that was the last. The count is a plain integer: an object
// is retained and released by one thread at a time.

#ifndef BASE_REFCOUNTABLE_H_
#define BASE_REFCOUNTABLE_H_

#include <cstdint>
#include <memory>

namespace base {

class Refcountable {
 public:
  Refcountable() = default;
  // Logs a WARNING when the object still holds references: it was deleted
  // directly instead of released.
  virtual ~Refcountable();

  Refcountable(const Refcountable&) = delete;
  Refcountable& operator=(const Refcountable&) = delete;

  void retain() { ++refcount_; }
  // Deletes the object when the count was 1 or less before this call.
  void release();

  int32_t refcount() const { return refcount_; }

 private:
  int32_t refcount_ = 1;
};

// Gives one reference back: the deleter of ScopedRef.
struct ReleaseDeleter {
  void operator()(Refcountable* object) const {
    if (object) object->release();
  }
};

// Holds one reference for its scope and releases it at the end, unless
// release() hands it on first.
template <typename T>
using ScopedRef = std::unique_ptr<T, ReleaseDeleter>;

// A reference of its own to `object` (retained here), for a holder that
// keeps the object beside its other holders; null for null.
template <typename T>
[[nodiscard]] ScopedRef<T> retained(T* object) {
  if (object) object->retain();
  return ScopedRef<T>(object);
}

}  // namespace base

#endif  // BASE_REFCOUNTABLE_H_
