// PinnedThread: narrows the calling thread's affinity mask to the first
// `cpus` CPUs it may run on, as `taskset` narrows a process's, and restores
// the mask when it goes.
//
//   test_support::PinnedThread pinned(2);
//   if (!pinned.ok()) GTEST_SKIP() << "needs 2 CPUs";

#ifndef TESTING_PINNED_THREAD_H_
#define TESTING_PINNED_THREAD_H_

#include <sched.h>

#include <memory>

namespace test_support {

class PinnedThread {
 public:
  explicit PinnedThread(int cpus) {
    if (::sched_getaffinity(0, kSize, original_.get()) != 0) return;
    CPU_ZERO_S(kSize, pinned_.get());
    int left = cpus;
    for (int cpu = 0; cpu < kCpus && left > 0; ++cpu) {
      if (!CPU_ISSET_S(cpu, kSize, original_.get())) continue;
      CPU_SET_S(cpu, kSize, pinned_.get());
      --left;
    }
    pinned_ok_ = left == 0 && ::sched_setaffinity(0, kSize, pinned_.get()) == 0;
  }
  ~PinnedThread() {
    if (pinned_ok_) ::sched_setaffinity(0, kSize, original_.get());
  }
  PinnedThread(const PinnedThread&) = delete;
  PinnedThread& operator=(const PinnedThread&) = delete;

  // False when the thread may run on fewer CPUs or the mask cannot be set;
  // the mask is then unchanged.
  bool ok() const { return pinned_ok_; }

 private:
  struct Deleter {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
  };
  static constexpr int kCpus = 1 << 16;
  static constexpr size_t kSize = CPU_ALLOC_SIZE(kCpus);

  std::unique_ptr<cpu_set_t, Deleter> original_{CPU_ALLOC(kCpus)};
  std::unique_ptr<cpu_set_t, Deleter> pinned_{CPU_ALLOC(kCpus)};
  bool pinned_ok_ = false;
};

}  // namespace test_support

#endif  // TESTING_PINNED_THREAD_H_
