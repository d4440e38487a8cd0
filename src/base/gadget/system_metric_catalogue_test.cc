/*
 * Tests the metric catalogue's lookups: keys at the ends of each id range and in the gaps between
 * them, that keys are unique and share one prefix, the arithmetic of per-cluster and per-device
 * ids, localized names, unit kinds, and what screens show. Most tests are tables of cases checked
 * one EXPECT per row, with the id in the failure message so a bad row can be found. The name test
 * loads the English texts into the shared string table first, because system_metric_name reads its
 * text from there.
 */
#include "base/gadget/system_metric_catalogue.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/string_table.h"
#include "testing/english_texts.h"

namespace gadget {
namespace {

// Turns a null key into "(none)" so that keyless ids can sit in the same string tables as keyed
// ones and print readably on failure.
std::string key_of(int32_t id) {
  const char* key = system_metric_key(id);
  return key ? key : "(none)";
}

// The look-up at the ends of every range and in the gaps between them.
TEST(SystemMetricCatalogueTest, KeysOfIds) {
  // One row per id: the id and the key it must map to, "(none)" for a keyless id.
  struct Case {
    int32_t id;
    const char* key;
  } cases[] = {
      {-1, "(none)"},
      {0, "(none)"},
      {1, "sysinfo_platform"},
      {34, "sysinfo_gpu1"},
      {35, "(none)"},
      {37, "(none)"},
      {45, "sysinfo_cluster_count"},
      {46, "sysinfo_cluster1_description"},
      {50, "(none)"},
      {51, "sysinfo_cluster2_description"},
      {64, "sysinfo_cluster4_maximum_frequency"},
      {65, "(none)"},
      {83, "(none)"},
      {86, "(none)"},
      {87, "sysinfo_memory_transfer_rate"},
      {116, "sysinfo_cluster4_l3_cache"},
      {117, "(none)"},
      {118, "(none)"},
      {119, "(none)"},
      {999, "(none)"},
      {1000, "sysinfo_compute_device_name"},
      {1001, "(none)"},
      {2000, "sysinfo_opencl_platform_vendor"},
      {2044, "sysinfo_opencl_device_image_formats_read_write"},
      {2045, "(none)"},
      {2999, "(none)"},
      {3000, "sysinfo_cuda_device_name"},
      {3085, "sysinfo_cuda_device_driver_version"},
      {3086, "(none)"},
      {4000, "sysinfo_metal_device_name"},
      {4011, "sysinfo_metal_device_unified_memory"},
      {4012, "(none)"},
      {5000, "sysinfo_vulkan_device_name"},
      {5018, "sysinfo_vulkan_driver_version_string"},
      {5019, "(none)"},
      {9999, "(none)"},
      {10000, "sysinfo_inference_framework"},
      {10001, "sysinfo_inference_backend"},
      {10002, "(none)"},
      {10003, "sysinfo_nnapi_device1_name"},
      {10026, "sysinfo_nnapi_device6_type"},
      {10027, "(none)"},
      {10028, "sysinfo_inference_driver_version"},
      {10029, "(none)"},
      {20000, "(none)"},
  };
  // Every row is checked even after one fails, so a single run lists every wrong id.
  for (const Case& c : cases) EXPECT_EQ(key_of(c.id), c.key) << "id " << c.id;
}

// A key given to two ids would show one name for two different facts.
TEST(SystemMetricCatalogueTest, EveryKeyNamesOneId) {
  // Keys seen so far; set::insert reports false in .second for a key already present, which marks
  // a repeat.
  std::set<std::string> keys;
  // The loop runs from 0 to 10028, the highest id, so it covers every range, including the keyless
  // gaps, which are skipped.
  for (int32_t id = 0; id <= kMetricInferenceDriverVersion; ++id) {
    if (const char* key = system_metric_key(id)) {
      // rfind with position 0 can only match at the start, so a result of 0 means the key begins
      // with "sysinfo_".
      EXPECT_EQ(std::string(key).rfind("sysinfo_", 0), 0u) << key;
      EXPECT_TRUE(keys.insert(key).second) << "id " << id << " repeats " << key;
    }
  }
}

TEST(SystemMetricCatalogueTest, RangesAreCompleteAndGapsAreKeyless) {
  // Machine ids from 1 to 118 that must have no key; every other id in that span must have one.
  const std::set<int32_t> keyless = {35, 36, 37, 50, 55, 60, 65, 83, 84, 85, 86, 117, 118};
  // The check holds both ways: a listed id with a key fails, and so does an unlisted id without
  // one.
  for (int32_t id = kFirstMachineMetric; id <= kLastMachineMetric; ++id)
    EXPECT_EQ(system_metric_key(id) == nullptr, keyless.count(id) == 1) << "id " << id;

  // The platform ranges whose ids are all keyed, for example 2000 to 2044.
  struct Range {
    int32_t first, last;
  } ranges[] = {{kMetricOpenCLFirst, kMetricOpenCLLast},
                {kMetricCudaFirst, kMetricCudaLast},
                {kMetricMetalFirst, kMetricMetalLast},
                {kMetricVulkanFirst, kMetricVulkanLast},
                {kMetricNnapiFirst, kMetricNnapiLast}};
  for (const Range& r : ranges) {
    for (int32_t id = r.first; id <= r.last; ++id) EXPECT_NE(system_metric_key(id), nullptr) << "id " << id;
    // The ids just outside each range are keyless, e.g. 1999 and 2045 for OpenCL, or 10002 and
    // 10027 for NNAPI.
    EXPECT_EQ(system_metric_key(r.first - 1), nullptr) << "id " << r.first - 1;
    EXPECT_EQ(system_metric_key(r.last + 1), nullptr) << "id " << r.last + 1;
  }
}

// Each cluster's ids carry the cluster-1 key with the cluster's digit, and
// each NNAPI device's four ids the device's digit.
TEST(SystemMetricCatalogueTest, ClusterAndDeviceIdsFollowTheirPattern) {
  // The cluster-1 id of every per-cluster metric, from both the step-5 block (46 to 49) and the
  // step-6 block (93 to 98).
  const SystemMetricId cluster1[] = {kMetricCluster1Description,      kMetricCluster1Cores,
                                     kMetricCluster1MinimumFrequency, kMetricCluster1MaximumFrequency,
                                     kMetricCluster1Threads,          kMetricCluster1PerformanceLevel,
                                     kMetricCluster1L1iCache,         kMetricCluster1L1dCache,
                                     kMetricCluster1L2Cache,          kMetricCluster1L3Cache};
  for (SystemMetricId id : cluster1) {
    const std::string key = key_of(id);
    // ASSERT ends the whole test, because the digit replacement below relies on this prefix.
    ASSERT_EQ(key.rfind("sysinfo_cluster1_", 0), 0u) << key;
    for (int index = 0; index < kMaxMetricClusters; ++index) {
      std::string expected = key;
      // Index 15 of "sysinfo_cluster1_" is the digit 1, so index 2 gives "sysinfo_cluster3_...".
      expected[15] = static_cast<char>('1' + index);
      EXPECT_EQ(key_of(cluster_metric_id(id, index)), expected);
    }
  }
  // Worked numbers: 46 + 3 * 5 = 61, and for the step-6 block 98 + 3 * 6 = 116, the last keyed
  // machine id.
  EXPECT_EQ(cluster_metric_id(kMetricCluster1Description, 3), 61);
  EXPECT_EQ(cluster_metric_id(kMetricCluster1L3Cache, 3), 116);

  // NNAPI device n, from 1 to 6, has four ids starting at 9999 + 4n: device 1 takes 10003 to 10006
  // and device 6 takes 10024 to 10026 with k = 3 giving 10026.
  const char* words[] = {"name", "version", "feature_level", "type"};
  for (int n = 1; n <= 6; ++n)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(key_of(9999 + 4 * n + k), fmt::format("sysinfo_nnapi_device{}_{}", n, words[k]));
}

// The English texts must be loaded before any name is asked for, or the keys would find no text
// and every name would come back empty.
TEST(SystemMetricCatalogueTest, NamesAreTheLocalizedTexts) {
  test_support::load_english_texts();
  base::StringTable& texts = base::StringTable::instance();

  // A keyed id's name must equal the table's own formatting of its key.
  EXPECT_EQ(system_metric_name(1), texts.format("sysinfo_platform"));
  EXPECT_EQ(system_metric_name(34), texts.format("sysinfo_gpu1"));
  EXPECT_EQ(system_metric_name(10028), texts.format("sysinfo_inference_driver_version"));
  // Keyless ids, including 0, 119 and 20000 outside every range, give an empty name.
  for (int32_t id : {0, 35, 117, 118, 119, 10002, 10027, 20000}) EXPECT_EQ(system_metric_name(id), "") << id;
  // Every key of the catalogue has its text.
  for (int32_t id = 0; id <= kMetricInferenceDriverVersion; ++id) {
    // Checks that every key in the catalogue has an English text, which guards against adding an
    // id without its text.
    if (system_metric_key(id)) {
      EXPECT_NE(system_metric_name(id), "") << "id " << id;
    }
  }
}

// The unit kinds of the per-cluster ids follow cluster 1's; ids without a
// stored number have none. (system_metrics_test checks every kind against
// the registry's texts.)
TEST(SystemMetricCatalogueTest, FormatsOfClusterAndOtherIds) {
  // Traced ids: cores of cluster 2 is 47 + 5 = 52, minimum frequency of cluster 3 is 48 + 10 = 58,
  // maximum of cluster 4 is 49 + 15 = 64, threads of cluster 4 is 93 + 18 = 111, performance level
  // of cluster 2 is 94 + 6 = 100, and L2 cache of cluster 3 is 97 + 12 = 109.
  struct Case {
    int32_t id;
    std::optional<MetricFormat> format;
  } cases[] = {
      {kMetricModel, std::nullopt},
      {kMetricProcessorFrequency, kMetricFormatHertz},
      {kMetricCpuMaximumFrequency, kMetricFormatMegahertz},
      {cluster_metric_id(kMetricCluster1Cores, 1), kMetricFormatInteger},
      {cluster_metric_id(kMetricCluster1MinimumFrequency, 2), kMetricFormatHertz},
      {cluster_metric_id(kMetricCluster1MaximumFrequency, 3), kMetricFormatHertz},
      {50, std::nullopt},
      {65, std::nullopt},
      {cluster_metric_id(kMetricCluster1Threads, 3), kMetricFormatInteger},
      {cluster_metric_id(kMetricCluster1PerformanceLevel, 1), kMetricFormatHex},
      {cluster_metric_id(kMetricCluster1L2Cache, 2), std::nullopt},
      {kMetric117, kMetricFormatBoolean},
      {kMetricComputerName, std::nullopt},
      {kMetricInferenceDevice, std::nullopt},
      {0, std::nullopt},
  };
  // std::optional compares equal when both are empty or both hold the same kind, so text ids are
  // checked against nullopt.
  for (const Case& c : cases) EXPECT_EQ(system_metric_format(c.id), c.format) << "id " << c.id;
}

TEST(SystemMetricCatalogueTest, ScreensShowValuesWithoutBlanksAndLeaveOutBlankRowsAndClocksOfZero) {
  // One row per value: the metric id, its stored text and integer, and the text a screen must
  // show.
  struct Case {
    int32_t id;
    std::string text;
    int64_t ivalue;
    std::string shown;
  } cases[] = {
      {kMetricModel, "Unknown", 0, "Unknown"},
      {kMetricModel, "Acme ", 0, "Acme"},
      {kMetricMotherboard, " ", 0, ""},
      {kMetricBios, "", 0, ""},
      {kMetricProcessorName, "   Virtual CPU 2.40GHz      ", 0, "Virtual CPU 2.40GHz"},
      {kMetricInferenceDevice, "\tVirtual CPU \r\n", 0, "Virtual CPU"},
      // Clocks of 0, whatever their text says; a clock nobody could tell.
      {kMetricProcessorFrequency, "0.00 Hz", 0, ""},
      {kMetricProcessorFrequency, "2.10 GHz", 0, ""},
      {kMetricCpuMinimumFrequency, "0 MHz", 0, ""},
      {kMetricCpuMaximumFrequency, "0 MHz", 0, ""},
      {kMetricCpuFrequencyMhz, "0 MHz", 0, ""},
      {kMetricBusStockFrequency, "0.00 Hz", 0, ""},
      {cluster_metric_id(kMetricCluster1MaximumFrequency, 1), "0.00 Hz", 0, ""},
      {kMetricProcessorFrequency, "2.10 GHz", 2'100'000'000, "2.10 GHz"},
      {kMetricCpuMaximumFrequency, "4700 MHz", 4700, "4700 MHz"},
      // Other numbers of 0 are values.
      {kMetricL4CacheSize, "0.00 B", 0, "0.00 B"},
      {kMetricMemoryCasLatency, "0", 0, "0"},
      {kMetricChassisType, "0x0", 0, "0x0"},
  };
  // A frequency row with integer 0 shows nothing even when its text reads "2.10 GHz", because the
  // integer decides and not the text.
  for (const Case& c : cases)
    EXPECT_EQ(shown_metric_text(c.id, c.text, c.ivalue), c.shown) << c.id << " \"" << c.text << "\"";
  // shown_text trims on its own, without the frequency rule, and a text of only blanks becomes
  // empty.
  EXPECT_EQ(shown_text("  AI Device  "), "AI Device");
  EXPECT_EQ(shown_text(" "), "");
}

}  // namespace
}  // namespace gadget
