/*
 * Collects every machine metric from the process's provider into one map keyed by metric id, and
 * answers lookups from that map. build_system_metrics asks the provider in a fixed order and files
 * each answer through store_text, store_number or store_nonzero, then sets g_built.
 * get_system_metric builds on the first lookup and otherwise only reads g_metrics. set_instance
 * swaps the provider and rebuilds over the existing map, while internal::reset_system_metrics
 * clears the map and the flag without building. The processor clock range is the multipliers times
 * the bus clock, or comes from clock samples when a multiplier is negative or NaN.
 */
#include "base/gadget/system_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/gadget/metric_format.h"
#include "base/gadget/processor/frequency_sampler.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/windows_system.h"

namespace gadget {
namespace {

// The registry: made empty before main runs, destroyed after it returns.
std::map<int32_t, SystemMetric> g_metrics;
// Set only after a whole build finishes. An exception thrown part way through leaves it false, so
// the next lookup starts the build again from the first question.
bool g_built = false;

// The clock sampler's settings for a provider that cannot tell its
// multipliers.
constexpr uint32_t kSampleAdditions = 100000000;
constexpr int kMinSamples = 5;
constexpr double kSampleWarmupSeconds = 0.5;
constexpr double kSampleSeconds = 1.0;

// Replaces any earlier entry for the id, so a rebuild overwrites it. The integer stays 0, which is
// how a text entry differs from a number.
void store_text(int32_t id, std::string text) {
  g_metrics.insert_or_assign(id, SystemMetric(std::move(text)));
}

// Keeps both the raw integer and its display text, formatted once here so later reads never format
// again. Example: 10 with kMetricFormatHex is stored as ivalue 10 and value "0xa".
void store_number(int32_t id, int64_t value, MetricFormat format) {
  SystemMetric metric;
  metric.ivalue = value;
  metric.value = format_metric_value(value, format);
  g_metrics.insert_or_assign(id, std::move(metric));
}

// A zero answer stores nothing. On a fresh registry the id stays absent, and after an earlier
// build the old entry survives as it was.
void store_nonzero(int32_t id, int64_t value, MetricFormat format) {
  if (value != 0) store_number(id, value, format);
}

// Truncates toward zero. A value out of range saturates and NaN gives 0, so
// that a provider's odd answer cannot make the conversion undefined.
int64_t truncate_to_int64(float value) {
  // NaN is checked first because every comparison with NaN is false, so it would otherwise fall
  // through both bound checks to the cast.
  if (std::isnan(value)) return 0;
  // A float at or past the edges of the int64 range cannot be cast without undefined behaviour, so
  // it saturates instead. Example: 1e30f yields the int64 maximum.
  if (value >= 9.2233720368547758e18f) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2233720368547758e18f) return std::numeric_limits<int64_t>::min();
  // Inside the range the cast truncates toward zero: 8.75f becomes 8 and -0.5f becomes 0.
  return static_cast<int64_t>(value);
}

// The single-precision clock in MHz of a multiplier and a bus clock in Hz.
int64_t multiplied_clock_mhz(float multiplier, int64_t bus_frequency_hz) {
  const float bus = static_cast<float>(static_cast<uint64_t>(bus_frequency_hz));
  // The product is computed in single precision and truncated to whole MHz. Example: 8.75 times
  // 100000000 Hz times 1e-6 gives 875.
  const float mhz = multiplier * bus * 1e-6f;
  return truncate_to_int64(mhz);
}

}  // namespace

WindowsSystem* WindowsSystem::instance_ = nullptr;

WindowsSystem* WindowsSystem::instance() {
  // Creates the provider lazily on the first call. Later calls return the same pointer until
  // set_instance or reset_system_metrics replaces it.
  if (!instance_) instance_ = create();
  return instance_;
}

WindowsSystem* WindowsSystem::create() { return new WindowsSystem(); }

void WindowsSystem::set_instance(WindowsSystem* system) {
  // The map is not cleared before the rebuild, so ids the new provider does not store (a zero
  // conditional metric, fewer clusters or graphics names) keep the earlier provider's values.
  instance_ = system;
  build_system_metrics();
}

void build_system_metrics() {
  // Creates the provider here when none is installed, so a first lookup alone is enough to start
  // the whole build.
  WindowsSystem* system = WindowsSystem::instance();

  store_text(kMetricPlatform, system->platform());
  store_text(kMetricCompiler, system->compiler());
  store_text(kMetricCompilerName, system->compiler_name());
  store_text(kMetricOs, system->os());
  store_text(kMetricOsReleaseId, system->os_release_id());
  store_text(kMetricKernel, system->kernel());
  store_text(kMetricModel, system->model());
  store_text(kMetricMotherboard, system->motherboard());
  store_text(kMetricBios, system->bios());
  store_text(kMetricChassisManufacturer, system->chassis_manufacturer());
  store_number(kMetricChassisType, system->chassis_type(), kMetricFormatHex);
  store_text(kMetricProcessorName, system->processor_name());
  store_text(kMetricProcessorBrand, system->processor_brand());
  store_text(kMetricProcessorIdentifier, system->processor_identifier());
  store_text(kMetricMemoryType, system->memory_type());

  store_number(kMetricProcessors, system->processors(), kMetricFormatInteger);
  store_number(kMetricCores, system->cores(), kMetricFormatInteger);
  store_number(kMetricThreads, system->threads(), kMetricFormatInteger);

  const int64_t cpu_frequency = system->cpu_frequency();
  store_number(kMetricProcessorFrequency, cpu_frequency, kMetricFormatHertz);
  // The Hz value is divided as unsigned and truncated to whole MHz: 3200000000 gives 3200, and
  // 3999999999 gives 3999.
  store_number(kMetricCpuFrequencyMhz, static_cast<int64_t>(static_cast<uint64_t>(cpu_frequency) / 1000000),
               kMetricFormatMegahertz);

  store_nonzero(kMetricNumaNodes, system->numa_nodes(), kMetricFormatInteger);

  store_number(kMetricL1iCacheSize, system->l1i_cache_size(), kMetricFormatBytes);
  store_number(kMetricL1dCacheSize, system->l1d_cache_size(), kMetricFormatBytes);
  store_number(kMetricL2CacheSize, system->l2_cache_size(), kMetricFormatBytes);
  store_number(kMetricL3CacheSize, system->l3_cache_size(), kMetricFormatBytes);
  store_number(kMetricL4CacheSize, system->l4_cache_size(), kMetricFormatBytes);
  store_number(kMetricL1iCacheCount, system->l1i_cache_count(), kMetricFormatInteger);
  store_number(kMetricL1dCacheCount, system->l1d_cache_count(), kMetricFormatInteger);
  store_number(kMetricL2CacheCount, system->l2_cache_count(), kMetricFormatInteger);
  store_number(kMetricL3CacheCount, system->l3_cache_count(), kMetricFormatInteger);
  store_number(kMetricL4CacheCount, system->l4_cache_count(), kMetricFormatInteger);

  store_number(kMetricBusFrequency, system->bus_frequency(), kMetricFormatHertz);
  store_number(kMetricMemorySize, system->memory_size(), kMetricFormatBytes);

  store_text(kMetricNorthbridge, system->northbridge());
  store_text(kMetricSouthbridge, system->southbridge());
  store_text(kMetricProcessorCodename, system->processor_codename());
  store_text(kMetricProcessorPackage, system->processor_package());

  store_number(kMetricProcessorStockFrequency, system->processor_stock_frequency(), kMetricFormatHertz);
  store_number(kMetricBusStockFrequency, system->bus_stock_frequency(), kMetricFormatHertz);

  // The multipliers lose their fraction in both the integer and the text.
  const float minimum_multiplier = system->cpu_minimum_multiplier();
  const float maximum_multiplier = system->cpu_maximum_multiplier();
  store_number(kMetricCpuMinimumMultiplier, truncate_to_int64(minimum_multiplier), kMetricFormatRatio);
  store_number(kMetricCpuMaximumMultiplier, truncate_to_int64(maximum_multiplier), kMetricFormatRatio);

  // The clock range: the multipliers times the bus clock when the provider
  // knows its multipliers, else measured.
  if (minimum_multiplier >= 0.0f && maximum_multiplier >= 0.0f) {
    // Asks the provider for both multipliers a second time and for the bus clock again. The
    // call-order test expects exactly these three extra questions on this branch.
    const float minimum = system->cpu_minimum_multiplier();
    const float maximum = system->cpu_maximum_multiplier();
    const int64_t bus_frequency = system->bus_frequency();
    store_number(kMetricCpuMinimumFrequency, multiplied_clock_mhz(minimum, bus_frequency),
                 kMetricFormatMegahertz);
    store_number(kMetricCpuMaximumFrequency, multiplied_clock_mhz(maximum, bus_frequency),
                 kMetricFormatMegahertz);
  } else {
    // This branch takes its clock values from sample_processor_frequency with the settings above,
    // instead of deriving them from the multipliers.
    const std::vector<int> samples =
        sample_processor_frequency(kSampleAdditions, kMinSamples, kSampleWarmupSeconds, kSampleSeconds);
    // The samples are widened to include the provider's processor_frequency, rounded to MHz.
    const auto [low, high] = internal::sampled_clock_range(samples, system->processor_frequency());
    store_number(kMetricCpuMinimumFrequency, low, kMetricFormatMegahertz);
    store_number(kMetricCpuMaximumFrequency, high, kMetricFormatMegahertz);
  }

  store_text(kMetricPowerPlan, system->power_plan());

  store_nonzero(kMetricMemoryChannels, system->memory_channels(), kMetricFormatInteger);
  store_number(kMetricMemoryCasLatency, system->memory_cas_latency(), kMetricFormatInteger);
  store_number(kMetricMemoryRasToCasDelay, system->memory_ras_to_cas_delay(), kMetricFormatInteger);
  store_number(kMetricMemoryRasPrecharge, system->memory_ras_precharge(), kMetricFormatInteger);
  store_number(kMetricMemoryCycleTime, system->memory_cycle_time(), kMetricFormatInteger);
  store_number(kMetricMemoryBankCycleTime, system->memory_bank_cycle_time(), kMetricFormatInteger);
  store_number(kMetricMemoryCommandRate, system->memory_command_rate(), kMetricFormatInteger);
  store_nonzero(kMetricMemoryTransferRate, system->memory_transfer_rate(), kMetricFormatMegatransfers);
  store_nonzero(kMetricMemoryClockFrequency, system->memory_clock_frequency(), kMetricFormatMegahertz);

  // Clusters, the last first; a count outside 1..4 stores the count alone.
  const uint64_t clusters = system->cluster_count();
  store_number(kMetricClusterCount, static_cast<int64_t>(clusters), kMetricFormatInteger);
  // The range check runs on the full uint64 count before it is narrowed to int, so a huge count
  // such as 2^40 stores no cluster entries instead of wrapping.
  if (clusters >= 1 && clusters <= kMaxMetricClusters) {
    for (int index = static_cast<int>(clusters) - 1; index >= 0; --index) {
      // Fetching the three numbers into locals first makes the provider get cores, threads and
      // performance level before the description and the frequencies, the order the call-order
      // test pins.
      const int cores = system->cluster_cores(index);
      const int threads = system->cluster_threads(index);
      const int performance_level = system->cluster_performance_level(index);
      store_text(cluster_metric_id(kMetricCluster1Description, index), system->cluster_description(index));
      store_nonzero(cluster_metric_id(kMetricCluster1MinimumFrequency, index),
                    system->cluster_minimum_frequency(index), kMetricFormatHertz);
      store_nonzero(cluster_metric_id(kMetricCluster1MaximumFrequency, index),
                    system->cluster_maximum_frequency(index), kMetricFormatHertz);
      store_number(cluster_metric_id(kMetricCluster1Cores, index), cores, kMetricFormatInteger);
      store_number(cluster_metric_id(kMetricCluster1Threads, index), threads, kMetricFormatInteger);
      store_number(cluster_metric_id(kMetricCluster1PerformanceLevel, index), performance_level,
                   kMetricFormatHex);
    }
  }

  // Graphics names: the first four, the last first.
  const std::vector<std::string> gpus = system->gpu_names();
  // kMetricGpu4 - kMetricGpu1 + 1 is the number of graphics slots. Names past it are dropped, and
  // an empty list stores nothing.
  const int gpu_count = static_cast<int>(std::min<size_t>(gpus.size(), kMetricGpu4 - kMetricGpu1 + 1));
  // Writes only the slots for names received, so a later build with fewer names leaves the higher
  // slots as an earlier build left them.
  for (int j = gpu_count - 1; j >= 0; --j) store_text(kMetricGpu1 + j, gpus[j]);

  store_nonzero(kMetricGpuCoreCount, system->gpu_core_count(), kMetricFormatInteger);
  store_number(kMetric117, system->metric_117_value() ? 1 : 0, kMetricFormatBoolean);
  store_text(kMetricComputerName, system->computer_name());

  // Reached only when every store above succeeded.
  g_built = true;
}

bool get_system_metric(int32_t id, SystemMetric& out) {
  // Only a lookup on an unbuilt registry pays for the build. Afterwards the provider is not asked
  // again unless set_instance or a reset intervenes.
  if (!g_built) build_system_metrics();
  auto it = g_metrics.find(id);
  if (it == g_metrics.end()) return false;
  // Copies the fields only on a hit, so on a miss the caller's `out` keeps whatever it held.
  out.ivalue = it->second.ivalue;
  out.value = it->second.value;
  return true;
}

std::string system_metric_value(int32_t id) {
  SystemMetric metric;
  (void)get_system_metric(id, metric);  // an unknown id is no value: the empty text
  return metric.value;
}

int64_t system_metric_ivalue(int32_t id) {
  SystemMetric metric;
  (void)get_system_metric(id, metric);  // an unknown id is no value: 0
  return metric.ivalue;
}

namespace internal {

WindowsSystem* reset_system_metrics(WindowsSystem* provider) {
  // The former provider is returned rather than destroyed, so a test can restore it. The next
  // lookup builds against `provider`, or creates a provider when given null.
  g_metrics.clear();
  g_built = false;
  return std::exchange(WindowsSystem::instance_, provider);
}

std::pair<int64_t, int64_t> sampled_clock_range(const std::vector<int>& samples_mhz,
                                                int64_t max_frequency_hz) {
  // Rounds to the nearest MHz: 2999600000 Hz is 2999.6, which becomes 3000.
  const int64_t max_mhz = std::llround(static_cast<double>(max_frequency_hz) * 1e-6);
  // Seeding both ends with the maximum clock keeps that clock inside the range and gives it as
  // both ends when there are no samples. Example: samples 3050 and 3070 with 3000000000 Hz give
  // low 3000 and high 3070.
  int64_t low = max_mhz;
  int64_t high = max_mhz;
  for (int sample : samples_mhz) {
    low = std::min<int64_t>(low, sample);
    high = std::max<int64_t>(high, sample);
  }
  return {low, high};
}

}  // namespace internal

}  // namespace gadget
