/*
 * Checks the answers BaseSystem gives on its own, using two subclasses. DefaultSystem keeps every
 * default. FakeSystem takes its cluster count, per-cluster cores, maximum clocks and network
 * address from public fields that a test sets between calls, so the base texts built on those
 * virtuals can be driven directly. Processor facts are checked against a description built from
 * recorded CPUID data. BIOS and chassis answers are checked against host roots swapped in scoped
 * blocks.
 */
#include "base/gadget/base_system.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/gadget/smbios_table.h"
#include "base/gadget/testdata/recorded_cpuid.h"
#include "base/gadget/testdata/test_processor.h"
#include "testing/english_texts.h"
#include "testing/host_fixture.h"

namespace gadget {
namespace {

using test_support::HostFixture;

// A provider that answers the cluster and network questions as told and
// keeps every other default.
class FakeSystem : public BaseSystem {
 public:
  // The default gives every test a processor description without naming one. The description is
  // moved into the base, which owns it.
  explicit FakeSystem(ProcessorDescription description = testdata::test_processor())
      : BaseSystem(std::move(description)) {}

  bool available() const override { return false; }
  uint64_t cluster_count() const override { return clusters; }
  int cluster_cores(int index) const override {
    // Indexes outside core_counts, negative ones included, give 0 cores. So a cluster_count larger
    // than the vector still gets answers, and with core_counts empty index 0 reads as 0 cores.
    return index >= 0 && index < static_cast<int>(core_counts.size()) ? core_counts[index] : 0;
  }
  // A maximum of 0 is the "not known" clock, and cluster_description then leaves out its clock
  // part.
  int64_t cluster_maximum_frequency(int index) const override {
    return index >= 0 && index < static_cast<int>(frequencies.size()) ? frequencies[index] : 0;
  }
  std::string network_adapters() const override {
    // Counting calls lets the machine id test check that machine_id asks for the address exactly
    // once, even when the answer is empty; the counter is mutable because this method is const.
    ++adapter_queries;
    return address;
  }

  uint64_t clusters = 1;
  std::vector<int> core_counts;
  std::vector<int64_t> frequencies;
  std::string address;
  mutable int adapter_queries = 0;
};

// Keeps every default of the base class.
class DefaultSystem : public BaseSystem {
 public:
  DefaultSystem() : BaseSystem(testdata::test_processor()) {}
  bool available() const override { return false; }
};

class BaseSystemTest : public test_support::EnglishTextsTest {};

TEST_F(BaseSystemTest, DefaultAnswers) {
  DefaultSystem system;
  for (const std::string& text :
       {system.os(), system.os_release_id(), system.kernel(), system.model(), system.model_id(),
        system.motherboard(), system.memory_type(), system.network_adapters(), system.machine_id(),
        system.battery_chemistry()}) {
    EXPECT_EQ(text, "");
  }
  EXPECT_EQ(system.cluster_count(), 1u);
  for (int value :
       {system.cluster_performance_level(0), system.cluster_cores(0), system.cluster_threads(0),
        system.reserved_25(), system.reserved_26(), system.reserved_27(), system.reserved_28(),
        system.numa_nodes(), system.reserved_34(), system.battery_saver(), system.reserved_63(),
        system.reserved_64(), system.battery_state(), system.reserved_68(), system.battery_voltage()}) {
    EXPECT_EQ(value, 0);
  }
  for (int64_t value :
       {system.cluster_minimum_frequency(0), system.cluster_maximum_frequency(0), system.bus_frequency(),
        system.memory_size(), system.memory_clock_frequency(), system.memory_transfer_rate(),
        system.memory_channels(), system.memory_cas_latency(), system.memory_ras_to_cas_delay(),
        system.memory_ras_precharge(), system.memory_cycle_time(), system.memory_bank_cycle_time(),
        system.memory_command_rate(), system.gpu_core_count()}) {
    EXPECT_EQ(value, 0);
  }
  // These four answer -1 as "not known", unlike the 0 of the lists above, so a caller must compare
  // each one against its own default.
  EXPECT_EQ(system.reserved_62(), -1);
  EXPECT_EQ(system.battery_percent(), -1);
  EXPECT_EQ(system.battery_cycle_count(), -1);
  EXPECT_EQ(system.display_brightness(), -1);
  EXPECT_TRUE(system.gpu_names().empty());
  EXPECT_FALSE(system.on_battery());
  EXPECT_FALSE(system.has_battery());
  EXPECT_FALSE(system.set_display_brightness(50));
  EXPECT_FALSE(system.keep_awake(true));
  EXPECT_FALSE(system.metric_117_value());
  // One cluster of no cores at no known clock.
  EXPECT_EQ(system.cluster_description(0), "0 Cores");
}

TEST_F(BaseSystemTest, PlatformAndCompilerTexts) {
  DefaultSystem system;
  EXPECT_EQ(platform_name(), "Linux");
#if defined(__aarch64__)
  EXPECT_EQ(system.platform(), "Linux AArch64");
#elif defined(__AVX2__)
  EXPECT_EQ(system.platform(), "Linux AVX2");
#else
  EXPECT_EQ(system.platform(), "Linux x86 (64-bit)");
#endif
  EXPECT_EQ(system.platform(), platform_name() + " " + architecture_text());

  // "GCC 12.2.0 ": name, blank, three version numbers, trailing blank.
  const std::string compiler = system.compiler();
  const std::string name = system.compiler_name();
  EXPECT_TRUE(name == "GCC" || name == "Clang") << name;
  ASSERT_GT(compiler.size(), name.size() + 2);
  EXPECT_EQ(compiler.substr(0, name.size() + 1), name + " ");
  EXPECT_EQ(compiler.back(), ' ');
  // Strips the name, its blank and the trailing blank. For "GCC 12.2.0 " (11 characters, a name of
  // 3) this takes 6 characters from offset 4, giving "12.2.0", which must then have exactly two
  // dots and only digits and dots.
  const std::string version = compiler.substr(name.size() + 1, compiler.size() - name.size() - 2);
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
}

TEST_F(BaseSystemTest, ClusterDescription) {
  FakeSystem system;
  system.core_counts = {1};
  // One core is written in the singular, and with frequencies still empty the clock part is left
  // out.
  EXPECT_EQ(system.cluster_description(0), "1 Core");
  system.frequencies = {3200000000};
  // 3200000000 Hz is written in GHz with two decimals.
  EXPECT_EQ(system.cluster_description(0), "1 Core @ 3.20 GHz");

  system.clusters = 2;
  system.core_counts = {8, 4};
  system.frequencies = {3200000000, 0};
  EXPECT_EQ(system.cluster_description(0), "8 Cores @ 3.20 GHz");
  EXPECT_EQ(system.cluster_description(1), "4 Cores");
  // Indexes at or beyond the count, negative ones included.
  EXPECT_EQ(system.cluster_description(2), "");
  EXPECT_EQ(system.cluster_description(-1), "");
  // With no clusters, even index 0 is out of range.
  system.clusters = 0;
  EXPECT_EQ(system.cluster_description(0), "");
}

TEST_F(BaseSystemTest, ProcessorFactsComeFromTheDescription) {
  HostFixture host;  // no clock sources but CPUID's
  const base::CpuidTable cpuid = testdata::recorded(testdata::kIntelCoreI5_12400);
  // The three counts given here come back unchanged as threads(), cores() and processors() below.
  const ProcessorDescription description = testdata::test_processor(12, 6, 1, &cpuid);
  FakeSystem system(description);

  EXPECT_EQ(system.processor_name(), description.name());
  EXPECT_EQ(system.processor_brand(), "12th Gen Intel(R) Core(TM) i5-12400");
  EXPECT_EQ(system.processor_identifier(), "GenuineIntel Family 6 Model 151 Stepping 2");
  EXPECT_EQ(system.threads(), 12);
  EXPECT_EQ(system.cores(), 6);
  EXPECT_EQ(system.processors(), 1);
  EXPECT_EQ(system.processor_frequency(), 4400000000);
  EXPECT_EQ(system.l1i_cache_size(), 32 * 1024);
  EXPECT_EQ(system.l1d_cache_size(), 48 * 1024);
  EXPECT_EQ(system.l2_cache_size(), 1280 * 1024);
  EXPECT_EQ(system.l3_cache_size(), 18 * 1024 * 1024);
  EXPECT_EQ(system.l4_cache_size(), 0);
  EXPECT_EQ(system.l1i_cache_count(), 6u);
  EXPECT_EQ(system.l1d_cache_count(), 6u);
  EXPECT_EQ(system.l2_cache_count(), 6u);
  EXPECT_EQ(system.l3_cache_count(), 1u);
  EXPECT_EQ(system.l4_cache_count(), 1u);  // none reported
  EXPECT_EQ(system.processor_summary(), "1 Processor, 6 Cores, 12 Threads");

  // When threads equal cores, as in both cases here, the summary stops after the core count; a
  // count of 2 puts "Processors" in the plural.
  EXPECT_EQ(FakeSystem(testdata::test_processor(4, 4, 1)).processor_summary(), "1 Processor, 4 Cores");
  EXPECT_EQ(FakeSystem(testdata::test_processor(2, 2, 2)).processor_summary(), "2 Processors, 2 Cores");
}

TEST_F(BaseSystemTest, MachineIdIsASaltedDigestOfTheAddress) {
  FakeSystem first;
  FakeSystem second;
  // Two separate objects with one address must agree, so the id depends on the address alone and
  // not on the object.
  first.address = second.address = "3c7c3f0a1b2c";
  const std::string id = first.machine_id();
  ASSERT_EQ(id.size(), 40u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(second.machine_id(), id);
  EXPECT_EQ(id.find(first.address), std::string::npos);
  second.address = "3c7c3f0a1b2d";
  EXPECT_NE(second.machine_id(), id);

  FakeSystem none;
  EXPECT_EQ(none.machine_id(), "");
  // An empty address gives "" after a single query of network_adapters, not a digest of the salt
  // alone.
  EXPECT_EQ(none.adapter_queries, 1);
}

TEST_F(BaseSystemTest, BiosAndChassisFromTheSmbiosRecord) {
  DefaultSystem system;
  {
    // A root that cannot be read: no table can be fetched, so no record.
    ScopedHostRoot missing("/nonexistent/orvalis-host-root");
    EXPECT_EQ(system.bios(), "");
    EXPECT_EQ(system.chassis_manufacturer(), "");
    EXPECT_EQ(system.chassis_type(), 2);
  }
  {
    HostFixture laptop("laptop");
    // Vendor and version joined by one blank, each kept as the fixture's record writes it.
    EXPECT_EQ(system.bios(), "Acme Computers N3AET72W (1.37 )");
    EXPECT_EQ(system.chassis_manufacturer(), "Acme Computers");
    EXPECT_EQ(system.chassis_type(), 10);
  }
  {
    // A table without BIOS texts and without a chassis structure.
    HostFixture bare;
    // A structure of SMBIOS type 0 (BIOS information) with a 0x18-byte formatted area and no
    // texts, followed by the type 127 end-of-table marker.
    SmbiosTableBuilder table;
    table.begin(0, 0x18);
    table.begin(127, 4);
    bare.write("/sys/firmware/dmi/tables/DMI", table.bytes());
    // With a record but no BIOS texts, both parts are empty and only the joining blank is left.
    // The chassis type is 0 here, unlike the 2 given when there is no record at all.
    EXPECT_EQ(system.bios(), " ");
    EXPECT_EQ(system.chassis_manufacturer(), "");
    EXPECT_EQ(system.chassis_type(), 0);
  }
}

TEST_F(BaseSystemTest, ComputerNameIsTheHostName) {
  char name[256] = {};
  // Passing one byte less than the buffer keeps its last byte zero, so the name stays terminated
  // even if the host name is cut short.
  ASSERT_EQ(::gethostname(name, sizeof(name) - 1), 0);
  EXPECT_EQ(DefaultSystem().computer_name(), name);
}

}  // namespace
}  // namespace gadget
