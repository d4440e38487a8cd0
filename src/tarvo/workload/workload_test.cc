/*
 * Tests Workload::run through FakeWorkload, which counts its iterations and records where each
 * validation fell. Each schedule test seeds the shared generator, keeps a copy of its state, and
 * replays the draws with expected_validations. The replay must match the iterations FakeWorkload
 * saw validated. Other tests cover the iteration count, the minimum runtime, the stop flag,
 * failing iterations, the log lines and the soft assertion on an empty directory.
 */
#include "tarvo/workload/workload.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "testing/scoped_log_level.h"

namespace tarvo {
namespace {

// A workload whose iterations report 3 items and whose validations return
// 0.25, recording where they happened. `on_iteration`, when set, decides
// each iteration (its index counts from 0).
class FakeWorkload : public Workload {
 public:
  explicit FakeWorkload(const WorkloadSettings* settings) : Workload(1, 1111, settings, "workload/fake/") {}

  bool run_iteration(int64_t& items) override {
    // Post-increment hands on_iteration the index of this call, counting from 0; by the time
    // validate runs, the counter is one past it.
    int i = iterations_++;
    items = 3;
    return on_iteration ? on_iteration(i) : true;
  }
  double validate() override {
    // run validates right after the iteration it scores, so iterations_ - 1 is that iteration's
    // index.
    validated_at.push_back(iterations_ - 1);
    return 0.25;
  }
  void finish() override { ++finished; }
  bool is_inference() const override { return false; }

  std::function<bool(int)> on_iteration;
  std::vector<int> validated_at;
  int finished = 0;

 private:
  int iterations_ = 0;
};

// The iterations that the schedule validates over `iterations` completed
// iterations, computed independently from a generator in the run loop's
// state: one uniform draw in [0, count), then past the count one real in
// [0, 1) from two outputs per iteration, validating below 0.02.
std::vector<int> expected_validations(std::mt19937 generator, uint32_t count, int iterations) {
  // This is the same draw run makes from the same state, so v equals run's validation_iteration.
  uint32_t v = std::uniform_int_distribution<uint32_t>(0, count - 1)(generator);
  std::vector<int> at;
  for (int i = 0; i < iterations; ++i) {
    if (static_cast<uint32_t>(i) == v) {
      at.push_back(i);
    } else if (static_cast<uint32_t>(i) >= count) {
      uint64_t low = generator();
      uint64_t high = generator();
      // The two outputs are joined, low first, into one 64-bit value, which is compared with 2% of
      // 2^64 instead of being divided by it.
      if (static_cast<double>(low | high << 32) < 0.02 * 18446744073709551616.0) at.push_back(i);
    }
  }
  return at;
}

// Seeds the run loop's generator and returns a copy of its new state.
std::mt19937 seed_run_loop(uint32_t seed) {
  Workload::random_generator().seed(seed);
  // Returning by value copies the generator, so the caller holds the state before run consumes any
  // of it.
  return Workload::random_generator();
}

class WorkloadRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five iterations and no minimum time: the count alone ends each run unless a test changes
    // these.
    settings_.iterations = 5;
    settings_.minimum_runtime = 0.0;
  }

  test_support::ScopedLogLevel quiet_{base::LOG_FATAL};
  WorkloadSettings settings_;
};

TEST_F(WorkloadRunTest, MinimumCountRunsAndValidatesOnceAndLogsTotals) {
  FakeWorkload workload(&settings_);
  // Each iteration takes at least 2 ms: a time measured around anything
  // but run_iteration shows less.
  workload.on_iteration = [](int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  };
  test_support::LogCapture capture(base::LOG_INFO);
  WorkloadResult result = workload.run();
  std::string log = capture.text();

  ASSERT_EQ(result.runtimes.size(), 5u);
  EXPECT_EQ(result.work, std::vector<int64_t>(5, 3));
  EXPECT_EQ(result.accuracy, std::vector<double>{0.25});
  EXPECT_FALSE(result.aborted);
  EXPECT_FALSE(result.fallback);
  EXPECT_EQ(workload.finished, 1);
  for (double s : result.runtimes) EXPECT_GE(s, 0.002);

  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(std::regex_search(
        log, std::regex("workload 1111 iteration " + std::to_string(i) + " [0-9.e+-]+s running\r\n")))
        << log;
  }
  // The drawn index lies within the first five iterations, so it is 0 to 4.
  EXPECT_TRUE(std::regex_search(log, std::regex("workload 1111 validation iteration [0-4]\r\n"))) << log;
  // The {:.4f} format in run prints exactly four decimals.
  EXPECT_TRUE(
      std::regex_search(log, std::regex(R"(workload 1111 executed 5 iterations \d+\.\d{4}s total runtime)")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(workload 1111 [0-9.e+-]+s\r\n)"))) << log;
}

TEST_F(WorkloadRunTest, RunsPastTheCountUntilTheMinimumTime) {
  settings_.iterations = 1;
  // This is 50 ms, which run turns into 0.050 seconds; with 1 ms iterations that takes dozens of
  // iterations past the single counted one.
  settings_.minimum_runtime = 50.0;
  FakeWorkload workload(&settings_);
  workload.on_iteration = [](int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  };
  WorkloadResult result = workload.run();
  ASSERT_GT(result.runtimes.size(), 1u);
  // The loop adds the times in this order too, so the sums are exact.
  double before_last = std::accumulate(result.runtimes.begin(), result.runtimes.end() - 1, 0.0);
  // Before the last iteration the total was still below the minimum, or the loop would have ended
  // there.
  EXPECT_LT(before_last, 0.050);
  EXPECT_GE(before_last + result.runtimes.back(), 0.050);  // it stopped as soon as the minimum was reached
  EXPECT_EQ(result.work.size(), result.runtimes.size());
  // With a count of 1 the drawn iteration is iteration 0, so at least one validation happened.
  EXPECT_GE(result.accuracy.size(), 1u);
  EXPECT_FALSE(result.aborted);
}

TEST_F(WorkloadRunTest, ZeroCountStillRunsAndValidatesOneIteration) {
  settings_.iterations = 0;
  FakeWorkload workload(&settings_);
  WorkloadResult result = workload.run();
  // max raises the count to 1, and uniform(0, 0) draws 0.
  EXPECT_EQ(result.runtimes.size(), 1u);
  EXPECT_EQ(workload.validated_at, std::vector<int>{0});
  EXPECT_FALSE(result.aborted);
}

TEST_F(WorkloadRunTest, StopFlagSetBeforeTheStart) {
  std::atomic<bool> stop{true};
  settings_.stop = &stop;
  FakeWorkload workload(&settings_);
  test_support::LogCapture capture(base::LOG_INFO);
  WorkloadResult result = workload.run();
  std::string log = capture.text();
  // The flag is read before the first iteration, so nothing ran; finish still did, and the totals
  // were logged as zero.
  EXPECT_TRUE(result.runtimes.empty());
  EXPECT_TRUE(result.work.empty());
  EXPECT_TRUE(result.accuracy.empty());
  EXPECT_TRUE(result.aborted);
  EXPECT_EQ(workload.finished, 1);
  EXPECT_NE(log.find("workload 1111 executed 0 iterations 0.0000s total runtime"), std::string::npos) << log;
}

TEST_F(WorkloadRunTest, StopFlagSetFromAnotherThreadMidRun) {
  std::atomic<bool> stop{false};
  settings_.stop = &stop;
  settings_.minimum_runtime = std::numeric_limits<double>::max();  // only the flag ends it
  FakeWorkload workload(&settings_);

  // Iteration 2 waits until the other thread has set the flag: the loop then
  // finishes that iteration and stops before the next.
  std::mutex mutex;
  std::condition_variable cv;
  bool reached = false;
  std::thread canceller([&] {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return reached; });
    stop.store(true, std::memory_order_release);
  });
  workload.on_iteration = [&](int i) {
    if (i == 2) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        reached = true;
      }
      cv.notify_one();
      // Joining makes the store to stop happen before iteration 2 returns, so the check before
      // iteration 3 sees it.
      canceller.join();
    }
    return true;
  };
  WorkloadResult result = workload.run();
  EXPECT_EQ(result.runtimes.size(), 3u);
  EXPECT_TRUE(result.aborted);
  EXPECT_EQ(workload.finished, 1);
}

TEST_F(WorkloadRunTest, FailedIterationEndsTheRunAndAddsNothing) {
  for (int failing = 0; failing < 5; ++failing) {
    std::mt19937 state = seed_run_loop(1234);
    FakeWorkload workload(&settings_);
    // Iteration `failing` returns false, and its time and items are dropped, so exactly `failing`
    // entries remain.
    workload.on_iteration = [failing](int i) { return i != failing; };
    WorkloadResult result = workload.run();
    EXPECT_EQ(result.runtimes.size(), static_cast<size_t>(failing));
    EXPECT_EQ(result.work.size(), static_cast<size_t>(failing));
    EXPECT_TRUE(result.aborted);
    EXPECT_EQ(workload.finished, 1);
    // With failing below 5 the run never passes the count, so the drawn validation is the only
    // one, and there is none when it lies at or beyond the failing iteration.
    EXPECT_EQ(workload.validated_at, expected_validations(state, 5, failing)) << failing;
    EXPECT_EQ(result.accuracy.size(), workload.validated_at.size());
  }
}

TEST_F(WorkloadRunTest, ExactlyOneValidationAmongTheFirstCountAtTheDrawnIteration) {
  // Several counts, each with several seeds: every run of exactly count iterations validates once,
  // at the drawn index.
  for (uint32_t count : {1u, 2u, 5u, 9u}) {
    for (uint32_t seed : {1u, 7u, 42u, 99u, 2024u}) {
      settings_.iterations = count;
      std::mt19937 state = seed_run_loop(seed);
      FakeWorkload workload(&settings_);
      WorkloadResult result = workload.run();
      EXPECT_EQ(workload.validated_at, expected_validations(state, count, static_cast<int>(count)))
          << count << " " << seed;
      EXPECT_EQ(workload.validated_at.size(), 1u);
      EXPECT_EQ(result.accuracy, std::vector<double>{0.25});
    }
  }
}

TEST_F(WorkloadRunTest, TwoPercentOfTheIterationsPastTheCountValidate) {
  constexpr int kIterations = 20000;
  std::atomic<bool> stop{false};
  settings_.stop = &stop;
  settings_.iterations = 1;
  // Only the stop flag can end the loop; it is set during iteration 19999, so all 20000 iterations
  // run.
  settings_.minimum_runtime = std::numeric_limits<double>::max();
  std::mt19937 state = seed_run_loop(5489);
  FakeWorkload workload(&settings_);
  workload.on_iteration = [&](int i) {
    if (i == kIterations - 1) stop.store(true);
    return true;
  };
  WorkloadResult result = workload.run();
  ASSERT_EQ(result.runtimes.size(), static_cast<size_t>(kIterations));
  // A count of 1 draws 0, then every later iteration spends two outputs; the replay must match all
  // of them.
  EXPECT_EQ(workload.validated_at, expected_validations(state, 1, kIterations));
  // Iteration 0 plus about 2% of the other 19999 (400 expected, sd 20).
  EXPECT_EQ(workload.validated_at.front(), 0);
  // The bounds lie five standard deviations either side of 400.
  EXPECT_GT(workload.validated_at.size(), 300u);
  EXPECT_LT(workload.validated_at.size(), 500u);
}

TEST(WorkloadTest, EmptyDirectoryIsASoftAssertion) {
  WorkloadSettings settings;
  test_support::LogCapture capture(base::LOG_INFO);
  class Bare : public Workload {
   public:
    // An empty dir trips the soft assertion, which logs a FATAL record and lets the constructor
    // finish.
    explicit Bare(const WorkloadSettings* s) : Workload(1, 1213, s, "") {}
    bool run_iteration(int64_t&) override { return true; }
    double validate() override { return 1.0; }
    bool is_inference() const override { return false; }
  } bare(&settings);
  std::string log = capture.text();
  // The record names workload.cc, where the constructor asserts.
  EXPECT_NE(log.find(":FATAL:workload.cc("), std::string::npos) << log;
  EXPECT_NE(log.find("Assert failed: dir.empty() == false. "), std::string::npos) << log;
  EXPECT_EQ(bare.workload_id(), 1213);
}

}  // namespace
}  // namespace tarvo
