#include "base/gadget/processor/processor_description.h"

#include <string>

#include <gtest/gtest.h>

#include "base/gadget/testdata/recorded_cpuid.h"
#include "base/gadget/testdata/test_database.h"
#include "testing/host_fixture.h"

namespace gadget {
namespace {

constexpr uint32_t KB = 1024;
constexpr uint32_t MB = 1024 * 1024;
using Sizes = std::array<uint32_t, kCacheLevels>;

// Counts that a test states, added as the machine's counting would add them.
ProcessorSources recorded_sources(const base::CpuidTable& cpuid, int threads, int cores, int packages) {
  ProcessorSources sources;
  sources.cpuid = &cpuid;
  sources.counts = [=](int* t, int* c, int* p) {
    *t += threads;
    *c += cores;
    *p += packages;
    return true;
  };
  return sources;
}

// Each case reads a host tree of its own (empty unless the case writes
// files), with the test device database.
class ProcessorDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override { testdata::load_test_database(); }

  test_support::HostFixture host_;
};

TEST_F(ProcessorDescriptionTest, IntelWithDeterministicCaches) {
  base::CpuidTable cpuid = testdata::recorded(testdata::kIntelCoreI5_12400);
  ProcessorDescription d(recorded_sources(cpuid, 12, 6, 1));
  EXPECT_EQ(d.vendor(), kProcessorVendorIntel);
  EXPECT_EQ(d.identifier(), "GenuineIntel Family 6 Model 151 Stepping 2");
  EXPECT_EQ(d.brand(), "12th Gen Intel(R) Core(TM) i5-12400");
  EXPECT_EQ(d.name(), "Intel Core i5-12400");
  EXPECT_EQ(d.threads(), 12);
  EXPECT_EQ(d.cores(), 6);
  EXPECT_EQ(d.packages(), 1);
  // No cpufreq in the host tree: the highest clock of leaf 0x16.
  EXPECT_EQ(d.max_frequency(), 4'400'000'000);
  EXPECT_EQ(d.cache_size(), (Sizes{32 * KB, 48 * KB, 1280 * KB, 18 * MB, 0}));
  EXPECT_EQ(d.cache_sharing(), (Sizes{2, 2, 2, 32, 0}));
  EXPECT_EQ(d.l1i_cache_count(), 6u);
  EXPECT_EQ(d.l1d_cache_count(), 6u);
  EXPECT_EQ(d.l2_cache_count(), 6u);
  EXPECT_EQ(d.l3_cache_count(), 1u);  // shared by more threads than there are
  EXPECT_EQ(d.l4_cache_count(), 1u);  // none reported
  EXPECT_EQ(d.l3_cache_sharing(), 32u);
  EXPECT_EQ(d.l4_cache_sharing(), 12u);
}

TEST_F(ProcessorDescriptionTest, AmdWithSharedL3) {
  host_.write("/proc/cpuinfo",
              "processor\t: 0\ncpu MHz\t\t: 2200.118\n\nprocessor\t: 1\ncpu MHz\t\t: 3599.6\n\n"
              "processor\t: 2\ncpu MHz\t\t: 3400.000\n");
  base::CpuidTable cpuid = testdata::recorded(testdata::kAmdRyzen9_5950X);
  ProcessorDescription d(recorded_sources(cpuid, 32, 16, 1));
  EXPECT_EQ(d.vendor(), kProcessorVendorAMD);
  EXPECT_EQ(d.identifier(), "AuthenticAMD Family 25 Model 33 Stepping 0");
  EXPECT_EQ(d.brand(), "AMD Ryzen 9 5950X 16-Core Processor" + std::string(12, ' '));
  EXPECT_EQ(d.name(), "AMD Ryzen 9 5950X");  // found by the trimmed brand
  // No cpufreq and no leaf 0x16: the highest clock of /proc/cpuinfo.
  EXPECT_EQ(d.max_frequency(), 3'600'000'000);
  EXPECT_EQ(d.cache_size(), (Sizes{32 * KB, 32 * KB, 512 * KB, 32 * MB, 0}));
  EXPECT_EQ(d.cache_sharing(), (Sizes{2, 2, 2, 16, 0}));
  EXPECT_EQ(d.l3_cache_count(), 2u);
}

TEST_F(ProcessorDescriptionTest, ClockFromCpufreqFirst) {
  host_.write("/sys/devices/system/cpu/cpufreq/policy0/cpuinfo_max_freq", "3600000\n");
  host_.write("/proc/cpuinfo", "cpu MHz\t\t: 1200.000\n");
  base::CpuidTable cpuid = testdata::recorded(testdata::kIntelCoreI5_12400);
  ProcessorDescription d(recorded_sources(cpuid, 12, 6, 1));
  EXPECT_EQ(d.max_frequency(), 3'600'000'000);
}

TEST_F(ProcessorDescriptionTest, OldProcessorWithPaddedBrand) {
  base::CpuidTable cpuid = testdata::recorded(testdata::kIntelPentium4_Northwood);
  // A counting source that finds nothing: every count becomes 1.
  ProcessorDescription d(recorded_sources(cpuid, 0, 0, 0));
  EXPECT_EQ(d.identifier(), "GenuineIntel Family 15 Model 2 Stepping 9");
  EXPECT_EQ(d.brand(), std::string(14, ' ') + "Intel(R) Pentium(R) 4 CPU 2.80GHz");
  EXPECT_EQ(d.name(), "Intel Pentium 4 2.80 GHz");
  EXPECT_EQ(d.threads(), 1);
  EXPECT_EQ(d.cores(), 1);
  EXPECT_EQ(d.packages(), 1);
  EXPECT_EQ(d.max_frequency(), 0);  // no source states a clock
  EXPECT_EQ(d.cache_size(), (Sizes{0, 8 * KB, 512 * KB, 0, 0}));
  EXPECT_EQ(d.cache_sharing(), (Sizes{0, 0, 0, 0, 0}));
  EXPECT_EQ(d.l2_cache_count(), 1u);

  // A brand the database does not know: the name is the brand as read, its
  // padding kept.
  cpuid.set(0x80000004, 0, 0x20342029, 0x20555043, 0x30342E32, 0x007A4847);  // "2.40GHz"
  ProcessorDescription unknown(recorded_sources(cpuid, 1, 1, 1));
  EXPECT_EQ(unknown.brand(), std::string(14, ' ') + "Intel(R) Pentium(R) 4 CPU 2.40GHz");
  EXPECT_EQ(unknown.name(), unknown.brand());

  // Without the brand leaves: an empty brand and name.
  cpuid.set(0x80000000, 0, 0x80000000, 0, 0, 0);
  ProcessorDescription nameless(recorded_sources(cpuid, 1, 1, 1));
  EXPECT_EQ(nameless.brand(), "");
  EXPECT_EQ(nameless.name(), "");
}

TEST_F(ProcessorDescriptionTest, CountsOfTheHostTree) {
  host_.write("/sys/devices/system/cpu/online", "0-3\n");
  for (int cpu = 0; cpu < 4; ++cpu) {
    const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    host_.write(dir + "physical_package_id", "0\n");
    host_.write(dir + "core_id", std::to_string(cpu / 2) + "\n");
  }
  base::CpuidTable cpuid = testdata::recorded(testdata::kIntelCoreI5_12400);
  ProcessorSources sources;
  sources.cpuid = &cpuid;  // the machine's own counting
  ProcessorDescription d(sources);
  EXPECT_EQ(d.threads(), 4);
  EXPECT_EQ(d.cores(), 2);
  EXPECT_EQ(d.packages(), 1);
}

TEST_F(ProcessorDescriptionTest, CachesPerPackage) {
  // An Intel-style processor: L1 data shared by 2, L3 by 16.
  base::CpuidTable cpuid;
  cpuid.set(0, 0, 4, 0x756E6547, 0x6C65746E, 0x49656E69);
  cpuid.set(4, 0, 0x21 | (1 << 14), 0, 0, 0);
  cpuid.set(4, 1, 0x63 | (15 << 14), 0, 0, 0);
  ProcessorDescription one(recorded_sources(cpuid, 16, 8, 1));
  EXPECT_EQ(one.l1d_cache_count(), 8u);
  EXPECT_EQ(one.l3_cache_count(), 1u);
  EXPECT_EQ(one.l2_cache_count(), 1u);  // sharing 0
  EXPECT_EQ(one.caches_per_package(0), 1u);
  EXPECT_EQ(one.caches_per_package(4), 4u);
  EXPECT_EQ(one.cache_sharing(0), 16u);
  EXPECT_EQ(one.cache_sharing(3), 3u);

  ProcessorDescription two(recorded_sources(cpuid, 32, 16, 2));
  EXPECT_EQ(two.l1d_cache_count(), 8u);  // per package
  EXPECT_EQ(two.l1d_cache_sharing(), 2u);
  EXPECT_EQ(two.l2_cache_sharing(), 16u);
}

TEST(ProcessorVendorTest, FromVendorId) {
  EXPECT_EQ(processor_vendor("AuthenticAMD"), kProcessorVendorAMD);
  EXPECT_EQ(processor_vendor("GenuineIntel"), kProcessorVendorIntel);
  EXPECT_EQ(processor_vendor("CentaurHauls"), kProcessorVendorCentaur);
  EXPECT_EQ(processor_vendor("HygonGenuine"), kProcessorVendorOther);
  EXPECT_EQ(processor_vendor("GenuineIntel "), kProcessorVendorOther);
  EXPECT_EQ(processor_vendor(""), kProcessorVendorOther);
}

TEST(CpuinfoTest, HighestClock) {
  struct Case {
    const char* text;
    int64_t mhz;
  } cases[] = {
      {"", 0},
      {"cpu MHz\t\t: 2096.000\n", 2096},
      {"cpu MHz : 800.4\ncpu MHz : 4700.5\ncpu MHz : 1200\n", 4701},
      {"model name\t: x\ncpu MHz\t: abc\ncpu MHz\t: 12x\n", 0},
      {"cpu MHz : nan\ncpu MHz : inf\ncpu MHz : -5\n", 0},
      {"cpu MHz : 1e300\n", 0},
      {"cpu mhz : 1000\nCPU MHz: 1000\n", 0},
      {"cpu MHz: 1500", 1500},
  };
  for (const Case& c : cases) EXPECT_EQ(cpuinfo_max_mhz(c.text), c.mhz) << c.text;
}

TEST(ThisProcessorTest, Answers) {
  testdata::load_test_database();
  ProcessorDescription d;
  EXPECT_GE(d.packages(), 1);
  EXPECT_GE(d.cores(), d.packages());
  EXPECT_GE(d.threads(), d.cores());
  // Hertz, from a whole number of megahertz; 0 when no source answers.
  const int64_t hertz = d.max_frequency();
  EXPECT_EQ(hertz % 1000000, 0) << hertz;
  if (hertz != 0) {
    EXPECT_GE(hertz, 100'000'000);
    EXPECT_LE(hertz, 10'000'000'000);
  }
  EXPECT_FALSE(d.identifier().empty());
  EXPECT_EQ(d.name().empty(), d.brand().empty());
}

}  // namespace
}  // namespace gadget
