/*
 * Checks that frequency_work_unit rounds up to blocks of 100 additions, and that
 * sample_processor_frequency ends with enough positive samples even for zero, negative and NaN
 * arguments.
 */
#include "base/gadget/processor/frequency_sampler.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace gadget {
namespace {

TEST(FrequencySamplerTest, WorkUnitRoundsUpToBlocks) {
  struct Case {
    int64_t count, total;
  } cases[] = {
      {std::numeric_limits<int64_t>::min(), 100},
      {-5, 100},
      {0, 100},
      {1, 100},
      {100, 100},
      {101, 200},
      {250, 300},
      {1000, 1000},
  };
  // The minimum int64, and every other count up to 100, still gives 100, because the do-while runs
  // one block before comparing.
  for (const Case& c : cases) EXPECT_EQ(frequency_work_unit(c.count), c.total) << c.count;
}

TEST(FrequencySamplerTest, TakesAtLeastTheMinimumOfPositiveSamples) {
  // With only 1 ms of sampling, min_samples keeps the loop going until three samples are held.
  std::vector<int> samples = sample_processor_frequency(100000, 3, 0.001, 0.001);
  ASSERT_GE(samples.size(), 3u);
  for (int mhz : samples) EXPECT_GT(mhz, 0);
}

TEST(FrequencySamplerTest, DegenerateArgumentsEnd) {
  // No additions (a unit still adds 100), no time, NaN and negative times.
  const double nan = std::nan("");
  // NaN and negative times compare false against the elapsed time at once, so each run ends on
  // min_samples alone; a negative min_samples wants none.
  struct Case {
    uint32_t additions;
    int min_samples;
    double warmup, sampling;
    size_t at_least;
  } cases[] = {
      {0, 2, 0.0, 0.0, 2},
      {0, 0, nan, nan, 0},
      {1, -3, -1.0, -1.0, 0},
      {1000, 1, 0.0, 0.0, 1},
  };
  for (const Case& c : cases) {
    std::vector<int> samples = sample_processor_frequency(c.additions, c.min_samples, c.warmup, c.sampling);
    EXPECT_GE(samples.size(), c.at_least) << c.additions << " " << c.min_samples;
    for (int mhz : samples) EXPECT_GT(mhz, 0);
  }
}

}  // namespace
}  // namespace gadget
