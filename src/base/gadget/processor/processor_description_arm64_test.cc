/*
 * Tests ARM64 identification through identify_from_wmi in a host fixture. Most cases answer the
 * processor class from files written into the fixture. One case registers a Win32_Processor class
 * with ScopedHostClass, and its instance is rebuilt from g_manufacturer on every query. counted()
 * stands in for the machine's counting, so the expected counts come straight from each test. The
 * asserted clock is the fixture's cpufreq limit of 3000000, read as 3000 MHz and multiplied to
 * 3'000'000'000 Hz.
 */
#include "base/gadget/processor/processor_description.h"

#include <string>

#include <gtest/gtest.h>

#include "base/document/platform_node.h"
#include "base/gadget/base_system.h"
#include "base/gadget/wmi/host_classes.h"
#include "base/gadget/wmi/wmi.h"
#include "testing/host_fixture.h"

namespace gadget {
namespace {

using Sizes = std::array<uint32_t, kCacheLevels>;

ProcessorSources counted(int threads, int cores, int packages) {
  ProcessorSources sources;
  // Adds to the zeroed counts, the same way the machine's counting source does.
  sources.counts = [=](int* t, int* c, int* p) {
    *t += threads;
    *c += cores;
    *p += packages;
    return true;
  };
  return sources;
}

TEST(ArmProcessorDescriptionTest, FromTheProcessorClass) {
  test_support::HostFixture host;
  host.write("/proc/cpuinfo",
             "processor\t: 0\nCPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x0\n"
             "CPU part\t: 0xd0c\nCPU revision\t: 1\n\n"
             "processor\t: 1\nCPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x0\n"
             "CPU part\t: 0xd0c\nCPU revision\t: 1\n\n");
  host.write("/sys/devices/system/cpu/cpufreq/policy0/cpuinfo_max_freq", "3000000\n");
  ProcessorDescription d(counted(2, 2, 1));
  EXPECT_EQ(d.vendor(), kProcessorVendorOther);
  EXPECT_EQ(d.identifier(), "ARMv8 (64-bit) Family 8 Model D0C Revision 1");
  EXPECT_EQ(d.brand(), "ARM Neoverse-N1");
  EXPECT_EQ(d.name(), d.brand());
  EXPECT_EQ(d.threads(), 2);
  EXPECT_EQ(d.cores(), 2);
  EXPECT_EQ(d.packages(), 1);
  EXPECT_EQ(d.max_frequency(), 3'000'000'000);
  EXPECT_EQ(d.cache_size(), Sizes{});
  EXPECT_EQ(d.cache_sharing(), Sizes{});
  EXPECT_EQ(wmi_processor_name(), "ARM Neoverse-N1");
}

TEST(ArmProcessorDescriptionTest, NothingKnownGivesEmptyTexts) {
  // Every query fails and /proc/cpuinfo is absent: empty texts, vendor Other and clock 0, while
  // the counts still come from counted().
  test_support::HostFixture host;  // no processor class instance at all
  ProcessorDescription d(counted(8, 4, 1));
  EXPECT_EQ(d.vendor(), kProcessorVendorOther);
  EXPECT_EQ(d.identifier(), "");
  EXPECT_EQ(d.brand(), "");
  EXPECT_EQ(d.name(), "");
  EXPECT_EQ(d.threads(), 8);
  EXPECT_EQ(d.cores(), 4);
  EXPECT_EQ(d.max_frequency(), 0);
  EXPECT_EQ(wmi_processor_name(), "");
}

// The processor class answers with the manufacturer of the test.
std::string g_manufacturer;
// g_manufacturer is read on each query, so setting it before each construction changes the answer.
// The instance has no Description property, which leaves the identifier empty.
wmi::InstanceList manufacturer_instance() {
  wmi::ObjectPtr cpu = wmi::new_instance(wmi::kNamespaceCimv2, "Win32_Processor", "DeviceID", "CPU0");
  cpu->add("Manufacturer", wmi::Variant::from_text(g_manufacturer));
  cpu->add("Name", wmi::Variant::from_text("Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU"));
  wmi::InstanceList list;
  list.push_back(std::move(cpu));
  return list;
}

TEST(ArmProcessorDescriptionTest, VendorCodeOfTheManufacturer) {
  test_support::HostFixture host;
  const wmi::HostClass processor{
      wmi::kNamespaceCimv2, "Win32_Processor", manufacturer_instance, nullptr, nullptr, nullptr};
  wmi::ScopedHostClass scoped(&processor);
  struct Case {
    const char* manufacturer;
    ProcessorVendor vendor;
  } cases[] = {
      {"AuthenticAMD", kProcessorVendorAMD},
      {"GenuineIntel", kProcessorVendorIntel},
      {"CentaurHauls", kProcessorVendorCentaur},
      {"GenuineIntelX", kProcessorVendorOther},
      {"Genuine", kProcessorVendorOther},
      {"Qualcomm Technologies Inc", kProcessorVendorOther},
      {"", kProcessorVendorOther},
  };
  for (const Case& c : cases) {
    g_manufacturer = c.manufacturer;
    ProcessorDescription d(counted(1, 1, 1));
    EXPECT_EQ(d.vendor(), c.vendor) << c.manufacturer;
    EXPECT_EQ(d.identifier(), "") << "no Description";
    EXPECT_EQ(d.brand(), "Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU");
    EXPECT_EQ(d.name(), d.brand());
  }
}

TEST(ArmProcessorDescriptionTest, ArchitectureTexts) {
  EXPECT_EQ(architecture_text(), "AArch64");
  base::PlatformNode* node = base::PlatformNode::create_native();
  EXPECT_EQ(node->architecture(), "aarch64");
  EXPECT_EQ(node->bits(), 64);
  node->release();
}

}  // namespace
}  // namespace gadget
