/*
 * Tests WindowsSystem against HostFixture trees, some empty and some named after a prepared
 * machine ("laptop", "server", "vm"). Each test writes any extra sysfs or firmware files first and
 * then builds a provider with a fixed processor description, so that only the tree is read. The
 * provider reads CPU sets only in its constructor, so add_cpus must come before provider(); every
 * other answer is read again at each call, so later writes change it. Some tests put a
 * ScopedHostClass in front of a built-in management class so that a global code drives a single
 * answer. The last test runs against the real root and only checks that the answers are sane.
 */
#include "base/gadget/windows_system.h"

#include <sys/utsname.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/bootstrap.h"
#include "base/gadget/smbios_table.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metrics.h"
#include "base/gadget/testdata/fake_system.h"
#include "base/gadget/testdata/test_processor.h"
#include "base/gadget/wmi/host_classes.h"
#include "base/gadget/wmi/services.h"
#include "base/logging.h"
#include "testing/english_texts.h"
#include "testing/host_fixture.h"

namespace gadget {
namespace {

using Names = std::vector<std::string>;
using test_support::HostFixture;

// A provider over whatever tree the host root points at, with a processor
// description of its own so that no processor is read.
WindowsSystem provider() { return WindowsSystem(testdata::test_processor()); }

class WindowsSystemTest : public test_support::EnglishTextsTest {};

// A network interface of a host tree.
struct Interface {
  std::string name;
  // Written as ifindex; the primary-address order uses it as its last tie-break.
  int index;
  int arp_type;  // 1 Ethernet, 772 loopback, 65534 none
  std::string address;
  // When true, a wireless/ subdirectory is created, which makes the adapter count as 802.11.
  bool wireless = false;
  bool device = true;  // a real device behind it
};

// Writes the sysfs files of one interface under /sys/class/net/<name>/, in the shape that the
// network-adapter source reads.
void add_interface(const HostFixture& host, const Interface& interface) {
  const std::string dir = "/sys/class/net/" + interface.name + "/";
  host.write(dir + "ifindex", std::to_string(interface.index) + "\n");
  host.write(dir + "type", std::to_string(interface.arp_type) + "\n");
  // Bytes in a colon-separated address: "3c:7c:3f:0a:1b:2c" has 17 characters, so (17 + 1) / 3 =
  // 6; an empty address gives 0.
  const size_t length = interface.address.empty() ? 0 : (interface.address.size() + 1) / 3;
  host.write(dir + "addr_len", std::to_string(length) + "\n");
  host.write(dir + "address", interface.address + "\n");
  host.write(dir + "operstate", "down\n");  // disconnected adapters count all the same
  // Only the directory matters here; the empty .keep file exists just to create it.
  if (interface.wireless) host.write(dir + "wireless/.keep", "");
  // Creates the device/ entry. An interface without it is virtual and sorts after every real
  // adapter.
  if (interface.device) host.write(dir + "device/uevent", "DRIVER=x\n");
}

// CPUs 0..count-1 online; CPU n is a core of its own unless `siblings` says
// otherwise, with the capacity given for it (none when the list is empty).
void add_cpus(const HostFixture& host, int count, const std::vector<std::string>& siblings = {},
              const std::vector<int>& capacities = {}) {
  // The range form "0-N": count 12 writes "0-11". Count must be at least 1, or the range would
  // read "0--1".
  host.write("/sys/devices/system/cpu/online", "0-" + std::to_string(count - 1) + "\n");
  for (int cpu = 0; cpu < count; ++cpu) {
    const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/";
    // By default each CPU lists only itself, which makes it a single-thread core. CPUs that share
    // a list such as "0-1" are one core with two threads.
    host.write(dir + "topology/thread_siblings_list",
               (cpu < static_cast<int>(siblings.size()) ? siblings[cpu] : std::to_string(cpu)) + "\n");
    // CPUs with different capacities fall into different efficiency classes, as
    // ClustersInClassOrder shows. CPUs with no capacity share one class.
    if (cpu < static_cast<int>(capacities.size()))
      host.write(dir + "cpu_capacity", std::to_string(capacities[cpu]) + "\n");
  }
}

// Trace: CPUs 0–7 pair up into 4 cores with 8 threads at capacity 1024, and CPUs 8–11 are 4
// single-thread cores at 400. The lower capacity becomes class 0, so it is cluster 0.
TEST_F(WindowsSystemTest, Laptop) {
  HostFixture laptop("laptop");
  // Four big cores with two threads, four small ones; one NUMA node.
  add_cpus(laptop, 12, {"0-1", "0-1", "2-3", "2-3", "4-5", "4-5", "6-7", "6-7"},
           {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 400, 400, 400, 400});
  laptop.write("/sys/devices/system/node/possible", "0\n");
  laptop.write("/sys/devices/system/node/node0/cpulist", "0-11\n");
  laptop.write("/sys/firmware/acpi/platform_profile", "balanced\n");
  add_interface(laptop, {"lo", 1, 772, "00:00:00:00:00:00"});
  add_interface(laptop, {"wlp0s20f3", 3, 1, "3c:7c:3f:0a:1b:2c", true});
  add_interface(laptop, {"docker0", 4, 1, "02:42:ac:11:00:01", false, false});
  // Built after add_cpus because the CPU sets are read only here.
  WindowsSystem system = provider();

  EXPECT_TRUE(system.available());
  EXPECT_EQ(system.os(), "Example Linux 24.04 LTS (64-bit)");
  EXPECT_EQ(system.os_release_id(), "24.04");
  EXPECT_EQ(system.model(), "Acme Computers Travel Notebook 14 G3");
  EXPECT_EQ(system.motherboard(), "Acme Computers 8A4F");
  // The name comes from the PCI ID list of the tree's graphics card.
  EXPECT_EQ(system.gpu_names(), Names{"Intel Corporation TigerLake-UP3 GT2 [Iris Xe Graphics]"});
  // Only root may read the firmware's memory devices: what the kernel counts.
  EXPECT_EQ(system.memory_size(), static_cast<int64_t>(base::physical_memory()));
  EXPECT_EQ(system.memory_type(), "");
  EXPECT_EQ(system.numa_nodes(), 1);
  // The virtual bridge's Ethernet sorts after the real Wi-Fi adapter.
  EXPECT_EQ(system.network_adapters(), "3c7c3f0a1b2c");
  // Only the length is checked; the content depends on the tree.
  EXPECT_EQ(system.machine_id().size(), 40u);

  // ASSERT, so that the per-cluster lookups below never run when the count is wrong.
  ASSERT_EQ(system.cluster_count(), 2u);
  EXPECT_EQ(system.cluster_performance_level(0), 0);
  EXPECT_EQ(system.cluster_cores(0), 4);
  EXPECT_EQ(system.cluster_threads(0), 4);
  EXPECT_EQ(system.cluster_performance_level(1), 1);
  EXPECT_EQ(system.cluster_cores(1), 4);
  EXPECT_EQ(system.cluster_threads(1), 8);
  // The description counts only the cores of the cluster, not its threads.
  EXPECT_EQ(system.cluster_description(1), "4 Cores");

  // On battery: AC offline, BAT0 discharging at 78 %.
  EXPECT_TRUE(system.has_battery());
  EXPECT_TRUE(system.on_battery());
  EXPECT_EQ(system.battery_percent(), 78);
  // 3 means discharging; PowerStatus lists the other codes.
  EXPECT_EQ(system.battery_state(), 3);
  // 1 goes with the "balanced" platform profile; "low-power" gives 2
  // (BatterySaverAndTwoBatteries).
  EXPECT_EQ(system.battery_saver(), 1);
  EXPECT_EQ(system.battery_chemistry(), "Lithium-Ion");
  EXPECT_EQ(system.battery_voltage(), 11820);
  EXPECT_EQ(system.battery_cycle_count(), 212);
  EXPECT_EQ(system.display_brightness(), 60);
  EXPECT_EQ(system.power_plan(), "balanced");
  EXPECT_FALSE(system.keep_awake(true));
  EXPECT_FALSE(system.keep_awake(false));
}

// The server tree, plus a hand-built SMBIOS table, two NUMA nodes and two Ethernet ports.
TEST_F(WindowsSystemTest, Server) {
  HostFixture server("server");
  SmbiosTableBuilder table;
  for (const char* locator : {"DIMM_A1", "DIMM_B1"}) {
    table.begin(17, 0x28).set_word(0x0C, 0x2000).set_string(0x10, locator).set_byte(0x12, 0x13);  // 8 GB DDR2
  }
  // An SMBIOS end-of-table record (type 127) closes the table.
  table.begin(127, 4);
  // The provider reads its memory modules from this raw table, not from any DMI attribute file.
  server.write("/sys/firmware/dmi/tables/DMI", table.bytes());
  // The cpufreq governor is what power_plan() answers on this tree.
  server.write("/sys/devices/system/cpu/cpufreq/policy0/scaling_governor", "performance\n");
  server.write("/sys/devices/system/node/possible", "0-3\n");
  server.write("/sys/devices/system/node/node0/cpulist", "0-31\n");
  server.write("/sys/devices/system/node/node2/cpulist", "32-63\n");
  add_interface(server, {"eno2", 3, 1, "0c:c4:7a:00:00:02"});
  // eno1 is written second but wins, because both ports are real Ethernet and "eno1" sorts first
  // by description and by index.
  add_interface(server, {"eno1", 2, 1, "0c:c4:7a:00:00:01"});
  // A tunnel (ARP type 65534) with no address never names the machine.
  add_interface(server, {"tun0", 9, 65534, ""});
  WindowsSystem system = provider();

  // No PRETTY_NAME: the name and version; the release id is VERSION_ID.
  EXPECT_EQ(system.os(), "Server OS 9.3 (Plow) (64-bit)");
  EXPECT_EQ(system.os_release_id(), "9.3");
  // Maker and model are firmware placeholders.
  EXPECT_EQ(system.model(), "Generic");
  EXPECT_EQ(system.motherboard(), "Board Maker X11SPL-F");
  EXPECT_EQ(system.gpu_names(), Names{"ast"});
  // Two 8 GB modules: 2 × 8 GB = 16 << 30 bytes.
  EXPECT_EQ(system.memory_size(), int64_t{16} << 30);
  EXPECT_EQ(system.memory_type(), "DDR-2");
  EXPECT_EQ(system.numa_nodes(), 2);  // nodes 1 and 3 are possible, not present
  EXPECT_EQ(system.network_adapters(), "0cc47a000001");
  // 64 CPUs without topology files: one cluster of 64 single-thread cores.
  ASSERT_EQ(system.cluster_count(), 1u);
  EXPECT_EQ(system.cluster_cores(0), 64);
  EXPECT_EQ(system.cluster_threads(0), 64);
  EXPECT_EQ(system.power_plan(), "performance");

  // No power supplies at all.
  EXPECT_FALSE(system.has_battery());
  EXPECT_FALSE(system.on_battery());
  // Without a battery, saver is 0, percent and cycle count are -1, and state and voltage are 0.
  EXPECT_EQ(system.battery_saver(), 0);
  EXPECT_EQ(system.battery_percent(), -1);
  EXPECT_EQ(system.battery_state(), 0);
  EXPECT_EQ(system.battery_chemistry(), "");
  EXPECT_EQ(system.battery_voltage(), 0);
  EXPECT_EQ(system.battery_cycle_count(), -1);
  EXPECT_EQ(system.display_brightness(), -1);
}

// About 2 PB × 4100 comes to roughly 9.23e18, just past INT64_MAX (about 9.22e18). The sum must
// stop at the maximum instead of wrapping to a negative size.
TEST_F(WindowsSystemTest, MemorySizeStopsAtTheLargestNumber) {
  HostFixture host;
  // 4100 modules that each claim the largest extended size (about 2 PB):
  // together more than int64 holds.
  SmbiosTableBuilder table;
  // Each record has length 0x28 but no memory-type byte is set; only the size fields matter here.
  for (int i = 0; i < 4100; ++i) table.begin(17, 0x28).set_word(0x0C, 0x7FFF).set_dword(0x1C, 0x7FFFFFFF);
  table.begin(127, 4);
  host.write("/sys/firmware/dmi/tables/DMI", table.bytes());
  EXPECT_EQ(provider().memory_size(), INT64_MAX);
}

// An empty tree: every answer must be its "not known" form, with no exception.
TEST_F(WindowsSystemTest, BareContainer) {
  HostFixture bare;
  WindowsSystem system = provider();

  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  // With no os-release, the kernel name and release from uname stand in, then " (64-bit)".
  EXPECT_EQ(system.os(), std::string(names.sysname) + " " + names.release + " (64-bit)");
  EXPECT_EQ(system.os_release_id(), "");
  EXPECT_EQ(system.model(), "Unknown");
  EXPECT_EQ(system.motherboard(), "Unknown");
  EXPECT_TRUE(system.gpu_names().empty());
  EXPECT_EQ(system.memory_size(), static_cast<int64_t>(base::physical_memory()));
  EXPECT_EQ(system.memory_type(), "");
  EXPECT_EQ(system.numa_nodes(), 0);
  EXPECT_EQ(system.network_adapters(), "");
  EXPECT_EQ(system.machine_id(), "");
  // No CPU-set information: no clusters at all.
  EXPECT_EQ(system.cluster_count(), 0u);
  // Asking for a cluster that does not exist gives an empty description, not an error.
  EXPECT_EQ(system.cluster_description(0), "");
  EXPECT_EQ(system.power_plan(), "");
  EXPECT_FALSE(system.has_battery());
  EXPECT_EQ(system.battery_state(), 0);
  EXPECT_EQ(system.display_brightness(), -1);
}

// A virtual machine without DMI data (no /sys/class/dmi, no firmware table)
// and without cpufreq. The registry holds what the provider answers: the
// model and the board "Unknown" (their classes cannot be read), a BIOS of
// one blank (the SMBIOS record is empty) and a clock range of 0 (the
// multipliers are 0). Once a DMI directory without attributes appears, the
// board is a lone blank too.
TEST_F(WindowsSystemTest, VirtualMachineWithoutDmi) {
  HostFixture vm("vm");
  WindowsSystem system = provider();
  EXPECT_EQ(system.os(), "Debian GNU/Linux 12 (bookworm) (64-bit)");
  EXPECT_EQ(system.cpu_frequency(), 2'100'000'000);  // /proc/cpuinfo's clock

  // Builds the metric registry over this provider for the scope, so get_system_metric reads these
  // answers.
  testdata::ScopedMetricRegistry registry(&system);
  struct Expected {
    int32_t id;
    const char* value;
    int64_t ivalue;
  } expected[] = {
      {kMetricModel, "Unknown", 0},
      {kMetricMotherboard, "Unknown", 0},
      {kMetricBios, " ", 0},
      {kMetricChassisManufacturer, "", 0},
      {kMetricChassisType, "0x0", 0},
      {kMetricProcessorFrequency, "2.10 GHz", 2'100'000'000},
      {kMetricCpuFrequencyMhz, "2100 MHz", 2100},
      {kMetricCpuMinimumFrequency, "0 MHz", 0},
      {kMetricCpuMaximumFrequency, "0 MHz", 0},
  };
  // ASSERT on each lookup, so a missing metric stops before its fields are compared; the id
  // streamed with each check names the metric that failed.
  for (const Expected& e : expected) {
    SystemMetric metric;
    ASSERT_TRUE(get_system_metric(e.id, metric)) << e.id;
    EXPECT_EQ(metric.value, e.value) << e.id;
    EXPECT_EQ(metric.ivalue, e.ivalue) << e.id;
  }

  // The uevent file creates /sys/class/dmi/id, so both DMI classes now exist with no attributes.
  // The model still has neither field, so it reads "Unknown"; the board is a maker and product
  // that are both empty, so it reads " ".
  vm.write("/sys/class/dmi/id/uevent", "MODALIAS=dmi:\n");
  EXPECT_EQ(system.model(), "Unknown");
  EXPECT_EQ(system.motherboard(), " ");
}

// Trace of the cases: both placeholders give "Generic"; both empty give "Unknown"; a placeholder
// maker gives an empty maker, so " Tower 5"; a model that only contains the placeholder also reads
// as empty, so "Acme ".
TEST_F(WindowsSystemTest, ModelPlaceholders) {
  HostFixture host("laptop");
  constexpr const char* kPlaceholder = "To Be Filled By O.E.M.";
  struct Case {
    std::string maker, model, text;
  } cases[] = {
      {kPlaceholder, kPlaceholder, "Generic"},
      {"", "", "Unknown"},
      {kPlaceholder, "Tower 5", " Tower 5"},
      {"Acme", std::string("Board ") + kPlaceholder, "Acme "},
      {"Acme", "", "Acme "},
  };
  for (const Case& c : cases) {
    // The same files are rewritten for each case and a new provider is asked each time; the
    // trailing newline is the form sysfs uses.
    host.write("/sys/class/dmi/id/sys_vendor", c.maker + "\n");
    host.write("/sys/class/dmi/id/product_name", c.model + "\n");
    EXPECT_EQ(provider().model(), c.text) << c.maker << " / " << c.model;
  }
}

// A memory module class whose MemoryType is the test's.
int64_t g_memory_type = 0;

// Supplies the replacement Win32_PhysicalMemory instances. g_memory_type is read each time the
// class is queried, so setting it before each call changes the answer.
wmi::InstanceList one_memory_module() {
  wmi::InstanceList instances;
  instances.push_back(
      wmi::new_instance(wmi::kNamespaceCimv2, "Win32_PhysicalMemory", "Tag", "Physical Memory 0"));
  instances.back()->add("MemoryType", wmi::Variant::from_int32(static_cast<int32_t>(g_memory_type)));
  return instances;
}

TEST_F(WindowsSystemTest, MemoryTypeNames) {
  HostFixture host;
  // Fields in order: namespace, class name, instance function, method list, method executor and
  // presence check, as in kHostClasses.
  const wmi::HostClass memory{
      wmi::kNamespaceCimv2, "Win32_PhysicalMemory", one_memory_module, nullptr, nullptr, nullptr};
  // While it exists, this class is found before the built-in Win32_PhysicalMemory.
  wmi::ScopedHostClass scoped(&memory);
  struct Case {
    int64_t code;
    const char* text;
  } cases[] = {{0, ""},       {1, ""},       {2, "DRAM"}, {3, "Synchronous DRAM"},
               {11, "Flash"}, {17, "SDRAM"}, {20, "DDR"}, {21, "DDR-2"},
               {22, ""},      {26, ""},      {-1, ""}};
  // Codes with a name map to it; 0, 1, 22, 26 and -1 have no name and give "".
  for (const Case& c : cases) {
    g_memory_type = c.code;
    EXPECT_EQ(provider().memory_type(), c.text) << c.code;
  }
}

// Each case gets a fresh HostFixture inside the loop, so the interfaces of one case never leak
// into the next.
TEST_F(WindowsSystemTest, PrimaryNetworkAddress) {
  struct Case {
    const char* name;
    std::vector<Interface> interfaces;
    const char* address;
  } cases[] = {
      {"two Wi-Fi adapters: the first name",
       {{"wlp2s0", 5, 1, "00:00:00:00:00:02", true}, {"wlan1", 6, 1, "00:00:00:00:00:01", true}},
       "000000000001"},
      {"an Ethernet adapter of any name goes first",
       {{"wlan1", 6, 1, "00:00:00:00:00:01", true}, {"zz9", 7, 1, "00:00:00:00:00:03"}},
       "000000000003"},
      {"an adapter without a physical address never",
       {{"eth0", 2, 1, ""}, {"wlan0", 3, 1, "00:00:00:00:00:04", true}},
       "000000000004"},
      {"tunnels and loopback never", {{"lo", 1, 772, "00:00:00:00:00:00"}, {"wg0", 4, 65534, ""}}, ""},
      {"virtual Ethernet after real Wi-Fi",
       {{"br0", 2, 1, "00:00:00:00:00:05", false, false}, {"wlan0", 3, 1, "00:00:00:00:00:06", true}},
       "000000000006"},
      {"only virtual adapters still name the machine",
       {{"veth1", 9, 1, "00:00:00:00:00:08", false, false},
        {"veth0", 8, 1, "00:00:00:00:00:07", false, false}},
       "000000000007"},
  };
  for (const Case& c : cases) {
    HostFixture host;
    for (const Interface& interface : c.interfaces) add_interface(host, interface);
    // The answer is the chosen address with its colons removed: "00:00:00:00:00:04" gives
    // "000000000004".
    EXPECT_EQ(provider().network_adapters(), c.address) << c.name;
  }
}

TEST_F(WindowsSystemTest, PowerStatus) {
  // One file of /sys/class/power_supply/<name>/. Several Supply entries can share a name to add
  // attributes to the same supply.
  struct Supply {
    std::string name, type, attribute, value;
  };
  struct Case {
    const char* name;
    std::vector<Supply> supplies;
    int state;
    bool on_battery;
    int percent;
    int saver;
  } cases[] = {
      {"charging on AC",
       {{"AC", "Mains", "online", "1"},
        {"BAT0", "Battery", "status", "Charging"},
        {"BAT0", "", "capacity", "40"}},
       1,
       false,
       40,
       1},
      {"full on AC",
       {{"AC", "Mains", "online", "1"},
        {"BAT0", "Battery", "status", "Full"},
        {"BAT0", "", "capacity", "100"}},
       4,
       false,
       100,
       1},
      {"discharging",
       {{"AC", "Mains", "online", "0"},
        {"BAT0", "Battery", "status", "Discharging"},
        {"BAT0", "", "capacity", "3"}},
       3,
       true,
       3,
       1},
      {"on a USB-C charger",
       {{"AC", "Mains", "online", "0"},
        {"ucsi-source-psy-1", "USB", "online", "1"},
        {"BAT0", "Battery", "status", "Not charging"},
        {"BAT0", "", "capacity", "80"}},
       4,
       false,
       80,
       1},
      {"no adapter entry, discharging battery",
       {{"BAT0", "Battery", "status", "Discharging"}, {"BAT0", "", "capacity", "50"}},
       3,
       true,
       50,
       1},
      // Nothing known of the battery (flag 255) while on AC power.
      {"a battery that tells nothing",
       {{"AC", "Mains", "online", "1"}, {"BAT0", "Battery", "present", "1"}},
       0,
       false,
       -1,
       1},
      {"a desktop: no battery", {{"AC", "Mains", "online", "1"}}, 0, false, -1, 1},
      {"a device battery is not the system's",
       {{"hidpp_battery_0", "Battery", "scope", "Device"}, {"hidpp_battery_0", "", "capacity", "20"}},
       0,
       false,
       -1,
       1},
  };
  for (const Case& c : cases) {
    HostFixture host;
    // Creates the power_supply directory even for cases with no supplies written.
    host.write("/sys/class/power_supply/.keep", "");
    for (const Supply& supply : c.supplies) {
      const std::string dir = "/sys/class/power_supply/" + supply.name + "/";
      // The type file is written only for entries that give a type, so the later attribute-only
      // entries reuse the supply.
      if (!supply.type.empty()) host.write(dir + "type", supply.type + "\n");
      host.write(dir + supply.attribute, supply.value + "\n");
    }
    WindowsSystem system = provider();
    EXPECT_EQ(system.battery_state(), c.state) << c.name;
    EXPECT_EQ(system.on_battery(), c.on_battery) << c.name;
    EXPECT_EQ(system.battery_percent(), c.percent) << c.name;
    EXPECT_EQ(system.battery_saver(), c.saver) << c.name;
  }
}

// Two batteries are weighted by energy_full. (78 × 51.3 + 20 × 25.65) / 76.95 = 58.67, which the
// expected value 59 shows is rounded to the nearest integer.
TEST_F(WindowsSystemTest, BatterySaverAndTwoBatteries) {
  HostFixture host("laptop");
  host.write("/sys/firmware/acpi/platform_profile", "low-power\n");
  // A second battery of half the size at 20 %: (78 * 51.3 + 20 * 25.65) / 76.95.
  const std::string dir = "/sys/class/power_supply/BAT1/";
  host.write(dir + "present", "1\n");
  host.write(dir + "status", "Discharging\n");
  host.write(dir + "capacity", "20\n");
  // In µWh: 25.65 Wh, half the size of BAT0 in the tree.
  host.write(dir + "energy_full", "25650000\n");
  WindowsSystem system = provider();
  EXPECT_EQ(system.battery_saver(), 2);
  EXPECT_EQ(system.battery_percent(), 59);
  EXPECT_EQ(system.power_plan(), "low-power");
}

// A battery class whose Chemistry code is the test's.
int64_t g_chemistry = 0;

// Supplies the replacement Win32_Battery instances, using the Chemistry code held in g_chemistry
// at each query.
wmi::InstanceList one_battery() {
  wmi::InstanceList instances;
  instances.push_back(wmi::new_instance(wmi::kNamespaceCimv2, "Win32_Battery", "DeviceID", "BAT0"));
  instances.back()->add("Chemistry", wmi::Variant::from_int32(static_cast<int32_t>(g_chemistry)));
  return instances;
}

TEST_F(WindowsSystemTest, BatteryChemistry) {
  // Six named codes. Any other code falls back to the battery's own chemistry characters.
  EXPECT_EQ(battery_chemistry_names().size(), 6u);
  HostFixture host("laptop");  // BAT0 reports the chemistry characters "LION"
  const wmi::HostClass battery{wmi::kNamespaceCimv2, "Win32_Battery", one_battery, nullptr, nullptr, nullptr};
  wmi::ScopedHostClass scoped(&battery);
  struct Case {
    int64_t code;
    std::string text;
  } cases[] = {{3, "Lead Acid"},   {4, "Nickel Cadmium"}, {5, "Nickel Metal Hydride"},
               {6, "Lithium-Ion"}, {7, "Zinc Air"},       {8, "Lithium Polymer"},
               {2, "LION"},        {1, "LION"},           {9, "LION"}};
  for (const Case& c : cases) {
    g_chemistry = c.code;
    EXPECT_EQ(provider().battery_chemistry(), c.text) << c.code;
  }
}

TEST_F(WindowsSystemTest, BatteryRecordsWithoutAnswers) {
  HostFixture host("laptop");
  // A cycle count of 0 is treated as unknown and gives -1, not 0.
  host.write("/sys/class/power_supply/BAT0/cycle_count", "0\n");
  // The host class turns "Unknown" into Chemistry code 2, which has no name.
  host.write("/sys/class/power_supply/BAT0/technology", "Unknown\n");
  WindowsSystem system = provider();
  EXPECT_EQ(system.battery_cycle_count(), -1);
  // An unknown chemistry code and no chemistry characters: four NULs.
  EXPECT_EQ(system.battery_chemistry(), std::string(4, '\0'));
}

TEST_F(WindowsSystemTest, SetDisplayBrightness) {
  HostFixture laptop("laptop");
  WindowsSystem system = provider();
  // Levels above 100 are refused before any write, including the largest uint64 value, which a
  // narrowing cast could otherwise bring into range.
  EXPECT_FALSE(system.set_display_brightness(101));
  EXPECT_FALSE(system.set_display_brightness(UINT64_MAX));
  EXPECT_EQ(laptop.read("/sys/class/backlight/acpi_video0/brightness"), "9\n");  // untouched
  EXPECT_TRUE(system.set_display_brightness(100));
  // In this tree's backlight, 100 % is the raw level 15, written without a newline.
  EXPECT_EQ(laptop.read("/sys/class/backlight/acpi_video0/brightness"), "15");

  // The server tree has no backlight, so the management call fails and the failure is logged.
  HostFixture server("server");  // no backlight: the call fails, logged
  EXPECT_FALSE(provider().set_display_brightness(50));
}

// The capacities give classes 1, 0, 1, 0 in CPU order. The clusters must come out in ascending
// class order, each with 2 single-thread cores.
TEST_F(WindowsSystemTest, ClustersInClassOrder) {
  HostFixture host;
  // Efficiency classes reported 1, 0, 1, 0.
  add_cpus(host, 4, {}, {1024, 512, 1024, 512});
  WindowsSystem system = provider();
  ASSERT_EQ(system.cluster_count(), 2u);
  EXPECT_EQ(system.cluster_performance_level(0), 0);
  EXPECT_EQ(system.cluster_performance_level(1), 1);
  EXPECT_EQ(system.cluster_cores(0), 2);
  EXPECT_EQ(system.cluster_threads(1), 2);
  // Beyond the clusters: 0, never a read past them.
  EXPECT_EQ(system.cluster_cores(2), 0);
  EXPECT_EQ(system.cluster_threads(-1), 0);
  EXPECT_EQ(system.cluster_performance_level(7), 0);
}

TEST_F(WindowsSystemTest, ClustersCountEveryGroup) {
  HostFixture host;
  // 130 CPUs in three groups of 64: indexes repeat in each group but every
  // CPU counts.
  add_cpus(host, 130);
  WindowsSystem system = provider();
  ASSERT_EQ(system.cluster_count(), 1u);
  EXPECT_EQ(system.cluster_cores(0), 130);
  EXPECT_EQ(system.cluster_threads(0), 130);
}

TEST_F(WindowsSystemTest, FixedAnswers) {
  // 4.7 GHz comes from the highest cpuinfo_max_freq of the cpufreq policies, in kHz × 1000.
  HostFixture laptop("laptop");  // cpufreq's highest clock: 4.7 GHz
  WindowsSystem system = provider();
  EXPECT_EQ(system.processor_frequency(), 4700000000);
  EXPECT_EQ(system.cpu_frequency(), 4700000000);
  EXPECT_EQ(system.processor_codename(), "");
  EXPECT_EQ(system.processor_package(), "");
  EXPECT_EQ(system.reserved_81(), 0);
  EXPECT_EQ(system.processor_stock_frequency(), 0);
  EXPECT_EQ(system.bus_stock_frequency(), 0);
  EXPECT_EQ(system.cpu_minimum_multiplier(), 0.0f);
  EXPECT_EQ(system.cpu_maximum_multiplier(), 0.0f);
  EXPECT_EQ(system.northbridge(), "");
  EXPECT_EQ(system.southbridge(), "");
  // Only checks that the call returns; it changes no state.
  system.tick();
#if defined(__aarch64__)
  EXPECT_TRUE(system.native_arm64());
#else
  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  // On other builds, the answer must match the machine field of uname.
  EXPECT_EQ(system.native_arm64(), std::string(names.machine) == "aarch64");
#endif
}

TEST_F(WindowsSystemTest, LiveMachineAnswersEveryOperation) {
  // The real machine: only loose bounds are checked, and the (void) calls below only have to
  // return without throwing or crashing.
  ScopedHostRoot live("/");
  WindowsSystem system = provider();
  EXPECT_FALSE(system.os().empty());
  EXPECT_FALSE(system.model().empty());
  EXPECT_FALSE(system.motherboard().empty());
  EXPECT_GT(system.memory_size(), 0);
  EXPECT_GE(system.cluster_count(), 1u);
  for (uint64_t i = 0; i < system.cluster_count(); ++i) {
    EXPECT_GT(system.cluster_cores(static_cast<int>(i)), 0);
    // Each cluster must have at least as many threads as cores.
    EXPECT_GE(system.cluster_threads(static_cast<int>(i)), system.cluster_cores(static_cast<int>(i)));
  }
  (void)system.os_release_id();
  (void)system.numa_nodes();
  (void)system.memory_type();
  (void)system.gpu_names();
  (void)system.network_adapters();
  (void)system.machine_id();
  (void)system.battery_saver();
  (void)system.battery_percent();
  (void)system.battery_state();
  (void)system.battery_chemistry();
  (void)system.battery_voltage();
  (void)system.battery_cycle_count();
  (void)system.display_brightness();
  (void)system.on_battery();
  (void)system.has_battery();
  (void)system.power_plan();
  (void)system.native_arm64();
  (void)system.computer_name();
}

}  // namespace
}  // namespace gadget
