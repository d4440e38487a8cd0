/*
 * Tests the metric registry against a scripted fake provider that answers from a FakeAnswers set
 * and records every question in `calls`. Each test installs its fake through ScopedMetricRegistry,
 * which leaves the registry unbuilt. The first lookup, or an explicit build_system_metrics, then
 * runs the build against that fake. The tests pin the order of questions, the stored integers and
 * display texts, which ids stay absent, and the limits on clusters and graphics names. They also
 * cover rebuilding after set_instance or a thrown exception, and the clock range from samples.
 */
#include "base/gadget/system_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/metric_format.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/testdata/fake_system.h"
#include "base/string_table.h"
#include "testing/english_texts.h"

namespace gadget {
namespace {

using testdata::FakeAnswers;
using testdata::FakeCluster;
using testdata::FakeSystem;
using testdata::ScopedMetricRegistry;

// The ids the registry holds, 1 to 118.
std::set<int32_t> stored_ids() {
  // On a fresh registry the first get_system_metric call performs the build, so calling this
  // helper is enough to build.
  std::set<int32_t> ids;
  SystemMetric metric;
  for (int32_t id = kFirstMachineMetric; id <= kLastMachineMetric; ++id)
    if (get_system_metric(id, metric)) ids.insert(id);
  return ids;
}

class SystemMetricsTest : public test_support::EnglishTextsTest {};

TEST_F(SystemMetricsTest, FirstLookupBuildsOnceAndLaterLookupsAskNothing) {
  FakeSystem fake;
  ScopedMetricRegistry registry(&fake);
  // Installing the fake asks nothing; the build waits for the first lookup.
  EXPECT_TRUE(fake.calls.empty());

  EXPECT_EQ(system_metric_value(kMetricProcessorName), "Test CPU 8000");
  // Counts the questions the single build needed. Every later lookup must leave this count
  // unchanged.
  const size_t asked = fake.calls.size();
  EXPECT_GT(asked, 0u);

  SystemMetric metric;
  EXPECT_TRUE(get_system_metric(kMetricThreads, metric));
  EXPECT_EQ(system_metric_ivalue(kMetricCores), 8);
  EXPECT_EQ(system_metric_value(kMetricOs), "Debian GNU/Linux 12 (bookworm) (64-bit)");
  EXPECT_EQ(fake.calls.size(), asked);
}

TEST_F(SystemMetricsTest, AsksTheProviderInItsOrder) {
  FakeAnswers answers;
  // Two clusters are scripted, so the cluster questions for index 1 come before those for index 0.
  answers.clusters = {{4, 4, 0, 0, 0}, {8, 16, 1, 0, 0}};
  FakeSystem fake(answers);
  ScopedMetricRegistry registry(&fake);
  build_system_metrics();

  const std::vector<std::string> expected = {
      "platform", "compiler", "compiler_name", "os", "os_release_id", "kernel", "model", "motherboard",
      "bios", "chassis_manufacturer", "chassis_type", "processor_name", "processor_brand",
      "processor_identifier", "memory_type", "processors", "cores", "threads", "cpu_frequency", "numa_nodes",
      "l1i_cache_size", "l1d_cache_size", "l2_cache_size", "l3_cache_size", "l4_cache_size",
      "l1i_cache_count", "l1d_cache_count", "l2_cache_count", "l3_cache_count", "l4_cache_count",
      "bus_frequency", "memory_size", "northbridge", "southbridge", "processor_codename", "processor_package",
      "processor_stock_frequency", "bus_stock_frequency", "cpu_minimum_multiplier", "cpu_maximum_multiplier",
      // Both multipliers known: asked again, with the bus clock.
      "cpu_minimum_multiplier", "cpu_maximum_multiplier", "bus_frequency", "power_plan", "memory_channels",
      "memory_cas_latency", "memory_ras_to_cas_delay", "memory_ras_precharge", "memory_cycle_time",
      "memory_bank_cycle_time", "memory_command_rate", "memory_transfer_rate", "memory_clock_frequency",
      "cluster_count", "cluster_cores[1]", "cluster_threads[1]", "cluster_performance_level[1]",
      "cluster_description[1]", "cluster_minimum_frequency[1]", "cluster_maximum_frequency[1]",
      "cluster_cores[0]", "cluster_threads[0]", "cluster_performance_level[0]", "cluster_description[0]",
      "cluster_minimum_frequency[0]", "cluster_maximum_frequency[0]", "gpu_names", "gpu_core_count",
      "metric_117_value", "computer_name"};
  // An exact sequence match, so reordering, adding or dropping a question in build_system_metrics
  // fails here. Change this list together with that function.
  EXPECT_EQ(fake.calls, expected);
}

TEST_F(SystemMetricsTest, StoresTextsAndFormattedNumbers) {
  FakeAnswers answers;
  answers.memory_cas_latency = 16;
  answers.metric_117_value = true;
  answers.gpu_names = {"GPU A", "GPU B"};
  FakeSystem fake(answers);
  ScopedMetricRegistry registry(&fake);

  // The expected values come from the fake's defaults except the three answers set above. The
  // integer is 0 for every text entry.
  struct Case {
    int32_t id;
    int64_t ivalue;
    std::string value;
  } cases[] = {
      {kMetricPlatform, 0, "Linux x86 (64-bit)"},
      {kMetricCompiler, 0, "GCC 12.2.0 "},
      {kMetricCompilerName, 0, "GCC"},
      {kMetricKernel, 0, ""},  // empty texts are stored
      {kMetricChassisType, 10, "0xa"},
      {kMetricProcessorIdentifier, 0, "GenuineIntel Family 6 Model 151 Stepping 2"},
      {kMetricProcessors, 1, "1"},
      {kMetricThreads, 16, "16"},
      {kMetricProcessorFrequency, 3200000000, "3.20 GHz"},
      {kMetricCpuFrequencyMhz, 3200, "3200 MHz"},
      {kMetricL1iCacheSize, 32768, "32.0 KB"},
      {kMetricL3CacheSize, 25165824, "24.0 MB"},
      {kMetricL4CacheSize, 0, "0.00 B"},
      {kMetricL1dCacheCount, 8, "8"},
      {kMetricBusFrequency, 100000000, "100 MHz"},
      {kMetricMemorySize, 17179869184, "16.0 GB"},
      {kMetricProcessorStockFrequency, 0, "0.00 Hz"},
      // 8.75 and 0.0 lose their fraction; the clock range is multiplier times
      // the bus clock of 100 MHz.
      {kMetricCpuMinimumMultiplier, 8, format_metric_value(8, kMetricFormatRatio)},
      {kMetricCpuMaximumMultiplier, 0, format_metric_value(0, kMetricFormatRatio)},
      {kMetricCpuMinimumFrequency, 875, "875 MHz"},
      {kMetricCpuMaximumFrequency, 0, "0 MHz"},
      {kMetricPowerPlan, 0, "balanced"},
      {kMetricMemoryCasLatency, 16, "16"},
      {kMetricMemoryCommandRate, 0, "0"},
      {kMetricClusterCount, 1, "1"},
      {kMetricCluster1Description, 0, "cluster 0"},
      {kMetricCluster1Cores, 8, "8"},
      {kMetricCluster1Threads, 16, "16"},
      {kMetricCluster1PerformanceLevel, 1, "0x1"},
      {kMetricGpu1, 0, "GPU A"},
      {kMetricGpu1 + 1, 0, "GPU B"},
      {kMetric117, 1, base::StringTable::instance().format("boolean_true")},
      {kMetricComputerName, 0, "testhost"},
  };
  // Asserting presence first stops at an absent id, before its fields are compared against an
  // untouched metric.
  for (const Case& c : cases) {
    SystemMetric metric;
    ASSERT_TRUE(get_system_metric(c.id, metric)) << "id " << c.id;
    EXPECT_EQ(metric.ivalue, c.ivalue) << "id " << c.id;
    EXPECT_EQ(metric.value, c.value) << "id " << c.id;
  }
}

TEST_F(SystemMetricsTest, AbsentIdsLeaveTheOutArgumentAlone) {
  // Every "only when non-zero" answer is 0, and so are the processor clocks.
  FakeAnswers answers;
  answers.cpu_frequency = 0;
  // With the minimum multiplier at 0 and the default maximum also 0, both are non-negative. The
  // build therefore multiplies, and both clock ends come out 0 instead of being measured.
  answers.cpu_minimum_multiplier = 0.0f;
  FakeSystem fake(answers);
  ScopedMetricRegistry registry(&fake);
  // 0, 119 and 10000 lie outside 1..118, and 4, 40 and 85 have no producer. The rest are
  // conditional metrics whose answers here are 0.
  for (int32_t id :
       std::vector<int32_t>{0, 4, 40, 85, 119, 10000, kMetricNumaNodes, kMetricMemoryChannels,
                            kMetricMemoryTransferRate, kMetricMemoryClockFrequency, kMetricGpuCoreCount,
                            kMetricCluster1MinimumFrequency, kMetricCluster1MaximumFrequency}) {
    // The out argument is preloaded with marker values, so any write by a failed lookup would
    // show.
    SystemMetric metric(std::string("untouched"));
    metric.ivalue = 7;
    EXPECT_FALSE(get_system_metric(id, metric)) << "id " << id;
    EXPECT_EQ(metric.value, "untouched");
    EXPECT_EQ(metric.ivalue, 7);
    // The wrappers report "" and 0 for the same absent ids.
    EXPECT_EQ(system_metric_value(id), "");
    EXPECT_EQ(system_metric_ivalue(id), 0);
  }
  // A processor clock of 0 is stored like any other answer.
  for (auto [id, text] : {std::pair<int32_t, const char*>{kMetricProcessorFrequency, "0.00 Hz"},
                          {kMetricCpuFrequencyMhz, "0 MHz"},
                          {kMetricCpuMinimumFrequency, "0 MHz"},
                          {kMetricCpuMaximumFrequency, "0 MHz"}}) {
    SystemMetric metric;
    EXPECT_TRUE(get_system_metric(id, metric)) << "id " << id;
    EXPECT_EQ(metric.value, text) << "id " << id;
    EXPECT_EQ(metric.ivalue, 0) << "id " << id;
  }
}

TEST_F(SystemMetricsTest, NonZeroAnswersOfTheConditionalMetricsAreStored) {
  FakeAnswers answers;
  answers.numa_nodes = 1;
  answers.memory_channels = 2;
  answers.memory_transfer_rate = 4800;
  answers.memory_clock_frequency = 2400;
  answers.gpu_core_count = 96;
  // The last two numbers are the cluster's minimum and maximum clock in Hz. Being non-zero, they
  // are stored under the cluster 1 frequency ids.
  answers.clusters = {{8, 16, 1, 800000000, 4700000000}};
  FakeSystem fake(answers);
  ScopedMetricRegistry registry(&fake);

  struct Case {
    int32_t id;
    int64_t ivalue;
    const char* value;
  } cases[] = {
      {kMetricNumaNodes, 1, "1"},
      {kMetricMemoryChannels, 2, "2"},
      {kMetricMemoryTransferRate, 4800, "4800 MT/s"},
      {kMetricMemoryClockFrequency, 2400, "2400 MHz"},
      {kMetricGpuCoreCount, 96, "96"},
      {kMetricCluster1MinimumFrequency, 800000000, "800 MHz"},
      {kMetricCluster1MaximumFrequency, 4700000000, "4.70 GHz"},
  };
  for (const Case& c : cases) {
    // Only the first lookup builds; the rest read the finished registry.
    EXPECT_EQ(system_metric_ivalue(c.id), c.ivalue) << "id " << c.id;
    EXPECT_EQ(system_metric_value(c.id), c.value) << "id " << c.id;
  }
}

// The screens tell a clock from its unit kind (system_metric_format): every
// number the registry stores reads as its kind formats it, and every entry
// without a kind is a text. The answers are all non-zero, so that no
// number passes for a text.
TEST_F(SystemMetricsTest, EveryStoredNumberHasTheUnitKindOfTheCatalogue) {
  FakeAnswers answers;
  answers.numa_nodes = 2;
  answers.l4_cache_size = 131072;
  answers.processor_stock_frequency = 3000000000;
  answers.bus_stock_frequency = 100000000;
  // The maximum multiplier is raised from 0 so that the multiplied maximum clock is non-zero as
  // well.
  answers.cpu_maximum_multiplier = 47.0f;
  answers.memory_channels = 2;
  answers.memory_cas_latency = 16;
  answers.memory_ras_to_cas_delay = 18;
  answers.memory_ras_precharge = 18;
  answers.memory_cycle_time = 38;
  answers.memory_bank_cycle_time = 52;
  answers.memory_command_rate = 2;
  answers.memory_transfer_rate = 4800;
  answers.memory_clock_frequency = 2400;
  answers.clusters = {{4, 8, 1, 800000000, 4700000000}, {4, 4, 2, 400000000, 3000000000}};
  answers.gpu_core_count = 96;
  answers.metric_117_value = true;
  FakeSystem fake(answers);
  ScopedMetricRegistry registry(&fake);

  int numbers = 0;
  for (int32_t id : stored_ids()) {
    SystemMetric metric;
    ASSERT_TRUE(get_system_metric(id, metric));
    if (const std::optional<MetricFormat> format = system_metric_format(id)) {
      ++numbers;
      // A zero integer here could not be told from a text entry, which is why every answer above
      // is non-zero.
      EXPECT_NE(metric.ivalue, 0) << "id " << id;
      EXPECT_EQ(metric.value, format_metric_value(metric.ivalue, *format)) << "id " << id;
    } else {
      // An entry without a catalogue kind must be a text, so a non-zero integer means a number
      // stored under an id the catalogue treats as text.
      EXPECT_EQ(metric.ivalue, 0) << "id " << id << " holds a number of no known kind";
    }
  }
  // Counts the numeric entries these answers produce, both clusters included. Adding a numeric
  // metric or changing a catalogue kind changes this number.
  EXPECT_EQ(numbers, 47);
}

TEST_F(SystemMetricsTest, ClusterIdsFollowTheClusterCount) {
  // The id ranges that hold per-cluster metrics.
  const std::set<int32_t> cluster_ids = [] {
    std::set<int32_t> ids;
    for (int32_t id = 46; id <= 65; ++id) ids.insert(id);
    for (int32_t id = 93; id <= 116; ++id) ids.insert(id);
    return ids;
  }();
  struct Case {
    int64_t count;
    std::set<int32_t> stored;
  } cases[] = {
      {0, {}},
      {1, {46, 47, 93, 94}},
      {2, {46, 47, 93, 94, 51, 52, 99, 100}},
      {4, {46, 47, 93, 94, 51, 52, 99, 100, 56, 57, 105, 106, 61, 62, 111, 112}},
      {5, {}},
      {int64_t{1} << 40, {}},
  };
  // Counts 0, 5 and 2^40 fall outside 1..4 and store no cluster entries, yet the count itself is
  // still stored, as the last check shows.
  for (const Case& c : cases) {
    FakeAnswers answers;
    answers.cluster_count = c.count;
    // Five clusters are scripted so the fake can answer every index a count up to 5 reaches. Their
    // frequencies are 0, so each stored cluster contributes four ids.
    answers.clusters.assign(5, FakeCluster{2, 4, 1, 0, 0});
    FakeSystem fake(answers);
    ScopedMetricRegistry registry(&fake);
    std::set<int32_t> stored;
    for (int32_t id : stored_ids())
      if (cluster_ids.count(id)) stored.insert(id);
    EXPECT_EQ(stored, c.stored) << "count " << c.count;
    EXPECT_EQ(system_metric_ivalue(kMetricClusterCount), answers.cluster_count);
  }
}

TEST_F(SystemMetricsTest, KeepsTheFirstFourGraphicsNames) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> stored;  // 34 to 37, "-" for absent
  } cases[] = {
      {{}, {"-", "-", "-", "-"}},
      {{"a", "b"}, {"a", "b", "-", "-"}},
      {{"a", "b", "c", "d", "e", "f"}, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    FakeAnswers answers;
    answers.gpu_names = c.names;
    FakeSystem fake(answers);
    ScopedMetricRegistry registry(&fake);
    std::vector<std::string> stored;
    for (int32_t id = kMetricGpu1; id <= kMetricGpu4; ++id) {
      SystemMetric metric;
      // "-" marks an absent id, so the expected vectors show which slots the build wrote.
      stored.push_back(get_system_metric(id, metric) ? metric.value : "-");
    }
    EXPECT_EQ(stored, c.stored);
  }
}

// set_instance builds again over the map: what the second provider does not
// store stays from the first.
TEST_F(SystemMetricsTest, SetInstanceRebuildsOverTheEarlierValues) {
  FakeAnswers first;
  first.gpu_names = {"a", "b", "c", "d"};
  first.os = "first";
  FakeAnswers second;
  second.gpu_names = {"z"};
  second.os = "second";
  FakeSystem one(first);
  FakeSystem two(second);
  // Starts with no provider. set_instance installs one and builds at once, without waiting for a
  // lookup.
  ScopedMetricRegistry registry(nullptr);

  WindowsSystem::set_instance(&one);
  // A non-empty call list proves set_instance built immediately.
  EXPECT_FALSE(one.calls.empty());
  EXPECT_EQ(WindowsSystem::instance(), &one);
  WindowsSystem::set_instance(&two);
  EXPECT_EQ(WindowsSystem::instance(), &two);

  EXPECT_EQ(system_metric_value(kMetricOs), "second");
  // The second build wrote only the first slot; slots 2 to 4 keep "b", "c" and "d" from the first
  // provider.
  EXPECT_EQ(system_metric_value(kMetricGpu1), "z");
  EXPECT_EQ(system_metric_value(kMetricGpu1 + 1), "b");
  EXPECT_EQ(system_metric_value(kMetricGpu4), "d");
}

TEST_F(SystemMetricsTest, FailedBuildIsRunAgainByTheNextLookup) {
  FakeSystem fake;
  // The fake throws when asked memory_size, part way through the build. Earlier answers are
  // stored, but the registry is not marked built.
  fake.failing = "memory_size";
  ScopedMetricRegistry registry(&fake);
  SystemMetric metric;
  // The exception passes through the lookup to the caller.
  EXPECT_THROW((void)get_system_metric(kMetricOs, metric), std::runtime_error);
  const size_t asked = fake.calls.size();

  fake.failing.clear();
  // Changing an answer that the failed build already stored shows that the retry asks again rather
  // than reusing the partial map.
  fake.answers.os = "after";
  EXPECT_EQ(system_metric_value(kMetricOs), "after");
  ASSERT_GT(fake.calls.size(), asked);
  // calls[asked] is the first question of the second build, so "platform" shows that it restarted
  // from the top.
  EXPECT_EQ(fake.calls[asked], "platform");  // from the start
}

TEST(SampledClockRangeTest, WidensTheSamplesToTheMaximumClock) {
  struct Case {
    std::vector<int> samples;
    int64_t max_frequency_hz;
    int64_t low, high;
  } cases[] = {
      {{2900, 3100, 3000}, 3000000000, 2900, 3100},
      {{3050, 3070}, 3000000000, 3000, 3070},
      {{2500}, 3000000000, 2500, 3000},
      {{}, 2999600000, 3000, 3000},  // rounded to whole MHz
      {{}, 0, 0, 0},
  };
  // The maximum clock always lies inside the result. With {2500} and 3000000000 Hz the high end is
  // raised to 3000; with no samples and 0 Hz both ends are 0.
  for (const Case& c : cases) {
    const auto [low, high] = internal::sampled_clock_range(c.samples, c.max_frequency_hz);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
}

// A provider that cannot tell its multipliers (negative or not a number)
// makes the build measure the clock. Odd multipliers convert without
// undefined behaviour: NaN as 0, a huge one saturated.
TEST_F(SystemMetricsTest, UnknownMultipliersMeasureTheClock) {
  FakeAnswers answers;
  // NaN fails the non-negative test, which sends the build to measure even though the other
  // multiplier is positive.
  answers.cpu_minimum_multiplier = std::nanf("");
  // 1e30 lies beyond the int64 range, so the stored multiplier saturates.
  answers.cpu_maximum_multiplier = 1e30f;
  answers.processor_frequency = 3000000000;
  FakeSystem fake(answers);
  ScopedMetricRegistry registry(&fake);
  build_system_metrics();

  EXPECT_EQ(system_metric_ivalue(kMetricCpuMinimumMultiplier), 0);
  EXPECT_EQ(system_metric_ivalue(kMetricCpuMaximumMultiplier), std::numeric_limits<int64_t>::max());
  const int64_t low = system_metric_ivalue(kMetricCpuMinimumFrequency);
  const int64_t high = system_metric_ivalue(kMetricCpuMaximumFrequency);
  // Measured values vary, so only bounds are checked. Widening to 3000 MHz guarantees low at most
  // 3000 and high at least 3000.
  EXPECT_GT(low, 0);
  EXPECT_LE(low, 3000);
  EXPECT_GE(high, 3000);
  // The exact text comparison relies on the MHz format printing a whole number followed by " MHz".
  EXPECT_EQ(system_metric_value(kMetricCpuMaximumFrequency), std::to_string(high) + " MHz");
  // The measured road asks for the processor's clock, not for the multipliers
  // a second time.
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "cpu_minimum_multiplier"), 1);
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "processor_frequency"), 1);
}

}  // namespace
}  // namespace gadget
