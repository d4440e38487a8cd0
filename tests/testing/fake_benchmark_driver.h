// FakeBenchmarkDriver: a stand-in for the backend driver of the progress
// dialog's tests. It counts cancels; its run is whatever the test's run
// function does with it, calling `delegate` as the driver would.
//
//   BasicBenchmarkProgressDialog<test_support::FakeBenchmarkDriver> dialog(title, run);

#ifndef TESTING_FAKE_BENCHMARK_DRIVER_H_
#define TESTING_FAKE_BENCHMARK_DRIVER_H_

#include <atomic>
#include <stdexcept>

#include "tarvo/benchmark_delegate.h"

namespace test_support {

class FakeBenchmarkDriver {
 public:
  explicit FakeBenchmarkDriver(tarvo::BenchmarkDelegate* delegate) : delegate(delegate) {
    if (fail_construction) throw std::runtime_error("the pipe could not be bound");
  }
  void cancel() {
    ++cancels;
    cancelled_ = true;
  }
  bool cancelled() const { return cancelled_; }

  tarvo::BenchmarkDelegate* delegate;
  std::atomic<int> cancels{0};
  // Set by a test: the next drivers fail as a pipe that cannot be bound.
  static inline bool fail_construction = false;

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace test_support

#endif  // TESTING_FAKE_BENCHMARK_DRIVER_H_
