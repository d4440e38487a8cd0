#include "tarvo/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "testing/scoped_log_level.h"

namespace tarvo {
namespace {

using Range = std::pair<int, int>;

// The ranges the body was called with, in ascending order.
std::vector<Range> ranges_of(int workers, int count) {
  std::mutex mutex;
  std::vector<Range> ranges;
  parallel_for_workers(workers, count, [&](int begin, int end) {
    std::lock_guard<std::mutex> lock(mutex);
    ranges.emplace_back(begin, end);
  });
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

TEST(ParallelForTest, RangesCoverEveryIndexOnce) {
  struct Case {
    int workers;
    int count;
    std::vector<Range> ranges;
  } cases[] = {
      {4, 0, {}},
      {4, -3, {}},
      {4, 1, {{0, 1}}},
      {1, 17, {{0, 17}}},
      {4, 10, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
      {4, 2, {{0, 1}, {1, 2}}},
      {3, 9, {{0, 3}, {3, 6}, {6, 9}}},
      {0, 5, {{0, 5}}},  // no workers counts as one
      {-2, 5, {{0, 5}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ranges_of(c.workers, c.count), c.ranges) << c.workers << " " << c.count;
}

TEST(ParallelForTest, EveryWriteIsVisibleAfterwardsWhateverTheWorkerCount) {
  ASSERT_GE(parallel_for_worker_count(), 1);
  for (int workers : {parallel_for_worker_count(), 8}) {
    std::vector<int> seen(1000, 0);
    std::atomic<int64_t> sum{0};
    parallel_for_workers(workers, 1000, [&](int begin, int end) {
      int64_t local = 0;
      for (int i = begin; i < end; ++i) {
        seen[i] += 1;  // disjoint ranges: no two bodies touch one index
        local += i;
      }
      sum += local;
    });
    EXPECT_EQ(seen, std::vector<int>(1000, 1)) << workers;
    EXPECT_EQ(sum.load(), 999 * 1000 / 2) << workers;
  }
  std::atomic<int> calls{0};
  parallel_for(5, [&](int begin, int end) { calls += end - begin; });
  EXPECT_EQ(calls.load(), 5);
}

TEST(ParallelForTest, ExceptionsReachTheCallerAfterEveryThreadIsDone) {
  std::atomic<int> finished{0};
  try {
    parallel_for_workers(4, 8, [&](int begin, int) {
      if (begin == 2) throw std::runtime_error("range 1");
      if (begin == 6) throw std::logic_error("range 3");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "range 1");  // the lowest range's
  }
  EXPECT_EQ(finished.load(), 2);  // the other two ranges had finished

  // A failed check in a body travels as itself.
  test_support::ScopedLogLevel quiet(base::LOG_FATAL);
  EXPECT_THROW(parallel_for(3, [](int, int) { TARVO_CHECK(1 + 1 == 3); }), CheckException);
}

// A thread that fails to start from its third construction on.
class FlakyThread {
 public:
  template <typename Fn>
  explicit FlakyThread(Fn&& fn) {
    if (++constructed >= 3)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    thread_ = std::thread(std::forward<Fn>(fn));
  }
  void join() { thread_.join(); }

  static inline std::atomic<int> constructed{0};

 private:
  std::thread thread_;  // destroyed joinable, it would end the process
};

TEST(ParallelForTest, AThreadThatFailsToStartLeavesNoThreadRunning) {
  std::atomic<int> ran{0};
  EXPECT_THROW(parallel_for_workers<FlakyThread>(4, 4,
                                                 [&](int, int) {
                                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                                   ++ran;
                                                 }),
               std::system_error);
  EXPECT_EQ(ran.load(), 2);  // both started threads were joined before the throw
}

}  // namespace
}  // namespace tarvo
