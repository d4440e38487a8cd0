/*
 * Implements release, which deletes the object at its last reference, and the destructor's
 * warning.
 */
#include "base/refcountable.h"

#include "base/logging.h"

namespace base {

Refcountable::~Refcountable() {
  if (refcount_ != 0) LOG(WARNING) << "Deleting an object with a non-zero reference count.";
}

void Refcountable::release() {
  // Post-decrement compares the count before the call, so a count of 1 goes to 0 and the object is
  // deleted.
  if (refcount_-- <= 1) delete this;
}

}  // namespace base
