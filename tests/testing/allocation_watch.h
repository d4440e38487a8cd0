// AllocationWatch: the largest single heap allocation made while it lives.
//
// Tests of decoders use it to show that hostile sizes never turn into huge
// allocations. It needs the allocator hooks of AddressSanitizer; in other
// builds available() is false and largest() stays 0. Header only.

#ifndef TESTING_ALLOCATION_WATCH_H_
#define TESTING_ALLOCATION_WATCH_H_

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace base::testing {

class AllocationWatch {
 public:
  AllocationWatch() {
    largest_bytes().store(0);
    watching().store(true);
    install();
  }
  ~AllocationWatch() { watching().store(false); }

  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // Whether this build can see allocations at all.
  static bool available() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
  }

  // The largest allocation since the watch began (or since reset), in bytes.
  size_t largest() const { return largest_bytes().load(); }
  void reset() { largest_bytes().store(0); }

 private:
  static std::atomic<bool>& watching() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  static std::atomic<size_t>& largest_bytes() {
    static std::atomic<size_t> bytes{0};
    return bytes;
  }

  static void on_malloc(const volatile void*, size_t size) {
    if (!watching().load(std::memory_order_relaxed)) return;
    size_t seen = largest_bytes().load(std::memory_order_relaxed);
    while (size > seen && !largest_bytes().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
  }
  static void on_free(const volatile void*) {}

  static void install() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free) != 0;
    (void)installed;
#endif
  }
};

}  // namespace base::testing

#endif  // TESTING_ALLOCATION_WATCH_H_
