// The system-metric catalogue: every metric id the system knows and the
// localized-text key of its display name.
//
// A metric id names one fact about the machine or the run. The registry
// (system_metrics.h) stores values under the ids, result documents carry them
// in their metric nodes (system_metric_node.h), and reports find values by
// them. The ids are stored in documents: never renumber them.
//
//   ids          facts
//   1-118        the machine: operating system, model, processor, caches,
//                memory, graphics, clusters of cores
//   1000         compute device name
//   2000-2044    OpenCL platform and device properties
//   3000-3085    CUDA device properties
//   4000-4011    Metal device properties
//   5000-5018    Vulkan device properties
//   10000-10028  inference framework, backend, device, NNAPI devices, driver
//
// Ids 35-37, 50, 55, 60, 65, 83-86, 117, 118, 10002, 10027 and every id
// outside these ranges have no display key. OpenCL, CUDA, Metal, Vulkan and
// NNAPI ids belong to other platforms: they have keys and are never filled
// here.

#ifndef BASE_GADGET_SYSTEM_METRIC_CATALOGUE_H_
#define BASE_GADGET_SYSTEM_METRIC_CATALOGUE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/gadget/metric_format.h"

namespace gadget {

enum SystemMetricId : int32_t {
  kMetricPlatform = 1,
  kMetricCompiler = 2,
  kMetricOs = 3,
  kMetricModelId = 4,
  kMetricModel = 5,
  kMetricMotherboard = 6,
  kMetricProcessorIdentifier = 7,
  kMetricProcessorBrand = 8,
  kMetricProcessorName = 9,
  kMetricProcessorCodename = 10,
  kMetricProcessorPackage = 11,
  kMetricThreads = 12,
  kMetricCores = 13,
  kMetricProcessors = 14,  // packages
  kMetricProcessorFrequency = 15,
  kMetricProcessorStockFrequency = 16,
  kMetricL1iCacheSize = 17,
  kMetricL1iCacheCount = 18,
  kMetricL1dCacheSize = 19,
  kMetricL1dCacheCount = 20,
  kMetricL2CacheSize = 21,
  kMetricL2CacheCount = 22,
  kMetricL3CacheSize = 23,
  kMetricL3CacheCount = 24,
  kMetricL4CacheSize = 25,
  kMetricL4CacheCount = 26,
  kMetricBusFrequency = 27,
  kMetricBusStockFrequency = 28,
  kMetricMemorySize = 29,
  kMetricMemoryType = 30,
  kMetricBios = 31,
  kMetricNorthbridge = 32,
  kMetricSouthbridge = 33,
  kMetricGpu1 = 34,  // graphics names 1 to 4 are 34 to 37
  kMetricGpu4 = 37,
  kMetricChassisManufacturer = 38,
  kMetricChassisType = 39,
  kMetricPowerMode = 40,
  kMetricBuild = 41,
  kMetricBuildTags = 42,
  kMetricSecure = 43,
  kMetricGovernor = 44,
  kMetricClusterCount = 45,
  // Cluster 1; clusters 2 to 4 follow in steps of 5 (cluster_metric_id).
  kMetricCluster1Description = 46,
  kMetricCluster1Cores = 47,
  kMetricCluster1MinimumFrequency = 48,
  kMetricCluster1MaximumFrequency = 49,
  kMetricCpuMinimumMultiplier = 66,
  kMetricCpuMaximumMultiplier = 67,
  kMetricCpuMinimumFrequency = 68,
  kMetricCpuMaximumFrequency = 69,
  kMetricPowerPlan = 70,
  kMetricScreenWidth = 71,
  kMetricScreenHeight = 72,
  kMetricScreenScale = 73,
  kMetricOsReleaseId = 74,
  kMetricMemoryClockFrequency = 75,
  kMetricMemoryChannels = 76,
  kMetricMemoryCasLatency = 77,
  kMetricMemoryRasToCasDelay = 78,
  kMetricMemoryRasPrecharge = 79,
  kMetricMemoryCycleTime = 80,
  kMetricMemoryBankCycleTime = 81,
  kMetricMemoryCommandRate = 82,
  kMetricReferenceTimerElapsed = 85,  // set by the desktop program only
  kMetricReferenceTimerKind = 86,     // set by the desktop program only
  kMetricMemoryTransferRate = 87,
  kMetricCompilerName = 88,
  kMetricCpuFrequencyMhz = 89,
  kMetricKernel = 90,
  kMetricGpuCoreCount = 91,
  kMetricNumaNodes = 92,
  // Cluster 1; clusters 2 to 4 follow in steps of 6 (cluster_metric_id).
  kMetricCluster1Threads = 93,
  kMetricCluster1PerformanceLevel = 94,
  kMetricCluster1L1iCache = 95,
  kMetricCluster1L1dCache = 96,
  kMetricCluster1L2Cache = 97,
  kMetricCluster1L3Cache = 98,
  kMetric117 = 117,  // a yes/no flag of the provider
  kMetricComputerName = 118,

  kMetricComputeDeviceName = 1000,
  kMetricOpenCLFirst = 2000,
  kMetricOpenCLLast = 2044,
  kMetricCudaFirst = 3000,
  kMetricCudaLast = 3085,
  kMetricMetalFirst = 4000,
  kMetricMetalLast = 4011,
  kMetricVulkanFirst = 5000,
  kMetricVulkanLast = 5018,

  kMetricInferenceFramework = 10000,
  kMetricInferenceBackend = 10001,
  kMetricNnapiFirst = 10003,  // device n (1 to 6): name, version, feature level, type
  kMetricNnapiLast = 10026,
  kMetricInferenceDevice = 10027,
  kMetricInferenceDriverVersion = 10028,
};

// The machine facts: the ids the registry may hold and a document collects.
inline constexpr int32_t kFirstMachineMetric = 1;
inline constexpr int32_t kLastMachineMetric = 118;
// Clusters of cores that have ids of their own.
inline constexpr int kMaxMetricClusters = 4;

// The id of a per-cluster metric for cluster `index` (0 to 3), given the id
// of cluster 1: ids 46 to 49 step by 5, ids 93 to 98 by 6.
constexpr int32_t cluster_metric_id(SystemMetricId cluster1_id, int index) {
  return cluster1_id + index * (cluster1_id < kMetricCluster1Threads ? 5 : 6);
}

// The display key of `id` ("sysinfo_platform" for 1); null for an id without
// one.
const char* system_metric_key(int32_t id);

// The localized display name of `id`: the text of its display key, with four
// empty arguments. Empty for an id without a key (no lookup is made) and for
// a key the localized texts lack.
std::string system_metric_name(int32_t id);

// The unit kind in which the registry formats machine metric `id` (1 to
// 118): kMetricFormatHertz for 15, kMetricFormatMegahertz for 69, and so on.
// None for a text metric and for an id the registry never stores.
std::optional<MetricFormat> system_metric_format(int32_t id);

// What the screens show of the machine: the console's system block, the text
// and HTML reports and the desktop program's main window. Stored documents
// and their exports keep every metric exactly as it was stored; these decide
// only what a person sees.
//
// A value as a screen shows it: `text` without leading and trailing blanks
// (spaces, tabs, line breaks), so that a padded processor name neither
// shifts its column nor wraps into a line of blanks.
std::string shown_text(std::string_view text);
// The text a screen shows for metric `id` of text `text` and integer
// `ivalue`, as shown_text; empty when the screen leaves the row out: a text
// that is empty or only blanks, or a frequency (a metric of
// kMetricFormatHertz or kMetricFormatMegahertz) whose integer is 0, a clock
// nobody could tell. "Unknown" and "Generic" are values like any other.
std::string shown_metric_text(int32_t id, std::string_view text, int64_t ivalue);

}  // namespace gadget

#endif  // BASE_GADGET_SYSTEM_METRIC_CATALOGUE_H_
