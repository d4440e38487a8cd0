/*
 * Checks the host class table against fixture host trees. Each test sets the host root, either a
 * named fixture, an empty tree or the live root, then queries classes through the wmi query
 * helpers and compares the properties they return. The helpers below turn one query into a map of
 * text or integer properties, or into the Name of every instance. Where no fixture file can hold
 * the data, such as a raw SMBIOS table or a set of DRM cards, the test writes it into the fixture
 * first. The PCI ID tests check the name lookup alone, then through the video controller query.
 */
#include "base/gadget/wmi/host_classes.h"

#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/gadget/host/host.h"
#include "base/gadget/host/pci_ids.h"
#include "base/gadget/smbios_table.h"
#include "base/gadget/wmi/wmi.h"
#include "testing/host_fixture.h"

namespace wmi {
namespace {

using test_support::HostFixture;
using Texts = std::map<std::string, std::string>;
using Integers = std::map<std::string, int64_t>;

// EXPECT rather than ASSERT: a failed query is recorded, and the map comes back as far as it was
// filled, so the test goes on. Classes whose query is meant to fail are queried directly instead.
Texts first_texts(const char* class_name, int namespace_index = kNamespaceCimv2) {
  Texts texts;
  EXPECT_TRUE(query_string_properties(class_name, texts, namespace_index)) << class_name;
  return texts;
}

Integers first_integers(const char* class_name, int namespace_index = kNamespaceCimv2) {
  Integers integers;
  EXPECT_TRUE(query_integer_properties(class_name, integers, namespace_index)) << class_name;
  return integers;
}

// A query that cannot be opened gives an empty list, the same as a class without instances. The
// cursor is wrapped only after the open succeeds.
std::vector<std::string> names(const char* class_name) {
  std::vector<std::string> result;
  QueryCursor* opened = nullptr;
  if (!open_class_query(class_name, &opened)) return result;
  ScopedQueryCursor cursor(opened);
  Texts instance;
  while (next_instance(cursor.get(), instance)) result.push_back(instance["Name"]);
  return result;
}

TEST(HostClassesTest, Laptop) {
  HostFixture laptop("laptop");
  EXPECT_EQ(first_texts("Win32_OperatingSystem")["Caption"], "Example Linux 24.04 LTS");
  EXPECT_EQ(
      first_texts("Win32_ComputerSystem"),
      (Texts{{"Manufacturer", "Acme Computers"}, {"Model", "Travel Notebook 14 G3"}, {"Name", "notebook"}}));
  EXPECT_EQ(first_texts("Win32_BaseBoard"), (Texts{{"Manufacturer", "Acme Computers"},
                                                   {"Product", "8A4F"},
                                                   {"Tag", "Base Board"},
                                                   {"Version", "KBC Version 12.34"}}));
  // The highest maximum of the cpufreq policies, in MHz.
  EXPECT_EQ(first_integers("Win32_Processor")["MaxClockSpeed"], 4700);
  // Connectors and render nodes are not adapters.
  EXPECT_EQ(names("Win32_VideoController"),
            (std::vector<std::string>{"Intel Corporation TigerLake-UP3 GT2 [Iris Xe Graphics]"}));

  // The system battery only: not the mouse's, not the empty slot.
  EXPECT_EQ(first_texts("Win32_Battery"), (Texts{{"DeviceID", "BAT0"}, {"Name", "5B10W13930"}}));
  EXPECT_EQ(first_integers("Win32_Battery"), (Integers{{"Chemistry", 6}}));
  Texts batteries;
  // query_all numbers repeated properties ("Capacity.1" below), so a single key means a single
  // battery.
  ASSERT_TRUE(query_all_string_properties("SELECT DeviceID FROM Win32_Battery", batteries));
  EXPECT_EQ(batteries, (Texts{{"DeviceID", "BAT0"}}));

  // The firmware backlight comes before the raw one; 9 of 15 is 60 %.
  EXPECT_EQ(first_texts("WmiMonitorBrightness", kNamespaceWmi)["InstanceName"], "acpi_video0");
  EXPECT_EQ(first_integers("WmiMonitorBrightness", kNamespaceWmi), (Integers{{"CurrentBrightness", 60}}));

  // Without the raw table (only root may read it) the memory devices are unknown.
  Texts memory;
  // The keyword is accepted in lower case too. The query succeeds and simply gives no instance.
  ASSERT_TRUE(query_all_string_properties("select Capacity from Win32_PhysicalMemory", memory));
  EXPECT_TRUE(memory.empty());
}

TEST(HostClassesTest, ServerWithRawTable) {
  HostFixture server("server");
  // Each dimm is an SMBIOS type 17 structure of length 0x28: size word at 0x0C, locator string at
  // 0x10, memory type byte at 0x12.
  gadget::SmbiosTableBuilder table;
  auto dimm = [&table](uint16_t size, uint8_t type, const char* locator) {
    table.begin(17, 0x28).set_word(0x0C, size).set_string(0x10, locator).set_byte(0x12, type);
  };
  dimm(0x4000, 0x1A, "DIMM_A1");  // 16384 MB, DDR4
  dimm(0, 0x02, "DIMM_A2");       // empty slot
  // 0x7FFF in the size word sends the reader to the extended size dword at 0x1C, set on the
  // structure just begun.
  dimm(0x7FFF, 0x18, "DIMM_B1");  // extended size
  table.set_dword(0x1C, 65536);   // 64 GB, DDR3
  dimm(0x8200, 0x12, "DIMM_B2");  // 512 KB, DDR
  // Type 127 ends the table.
  table.begin(127, 4);
  server.write("/sys/firmware/dmi/tables/DMI", table.bytes());

  Texts memory;
  ASSERT_TRUE(query_all_string_properties("select Capacity from Win32_PhysicalMemory", memory));
  // 0x4000 MB is 16384 × 1048576 = 17179869184 bytes; 65536 MB is 68719476736; 0x8200 has bit 15
  // set, so 0x200 counts KB: 512 × 1024 = 524288. The zero-sized slot gives no instance.
  EXPECT_EQ(memory,
            (Texts{{"Capacity", "17179869184"}, {"Capacity.1", "68719476736"}, {"Capacity.2", "524288"}}));
  EXPECT_EQ(first_integers("Win32_PhysicalMemory"),
            (Integers{{"MemoryType", 0}, {"SMBIOSMemoryType", 0x1A}}));
  Integers types;
  ASSERT_TRUE(query_all_integer_properties("SELECT MemoryType FROM Win32_PhysicalMemory", types));
  // Three entries, not four: the empty slot is left out here too. Its type bytes map 0x1A to 0,
  // 0x18 to 24 and 0x12 to 20.
  EXPECT_EQ(types, (Integers{{"MemoryType", 0}, {"MemoryType.1", 24}, {"MemoryType.2", 20}}));

  EXPECT_EQ(first_texts("Win32_OperatingSystem")["Caption"], "Server OS 9.3 (Plow)");
  // The firmware's placeholder text is passed through as it stands.
  EXPECT_EQ(first_texts("Win32_ComputerSystem")["Model"], "To Be Filled By O.E.M.");
  // No PCI ID list: the driver's name.
  EXPECT_EQ(names("Win32_VideoController"), (std::vector<std::string>{"ast"}));
  // A processor without cpufreq: an instance without a clock.
  EXPECT_EQ(first_integers("Win32_Processor"), Integers{});
  // The server has no backlight: the query succeeds without an instance.
  EXPECT_TRUE(first_texts("WmiMonitorBrightness", kNamespaceWmi).empty());
}

bool dmi_class(std::string_view name) { return name == "Win32_ComputerSystem" || name == "Win32_BaseBoard"; }

// Without any source a class answers no instance, except the two classes of
// the DMI data: their queries fail. A DMI directory without attributes gives
// them an instance without maker or product.
TEST(HostClassesTest, NothingReadable) {
  HostFixture empty;
  for (const char* name :
       {"Win32_OperatingSystem", "Win32_ComputerSystem", "Win32_BaseBoard", "Win32_PhysicalMemory",
        "Win32_Processor", "Win32_VideoController", "Win32_Battery"}) {
    Texts texts;
    Integers integers;
    // Every query succeeds with nothing in it, except for the two DMI classes, whose queries fail
    // and leave the maps empty too.
    EXPECT_EQ(query_string_properties(name, texts), !dmi_class(name)) << name;
    EXPECT_EQ(query_integer_properties(name, integers), !dmi_class(name)) << name;
    EXPECT_TRUE(texts.empty()) << name;
    EXPECT_TRUE(integers.empty()) << name;
  }
  Texts boards;
  EXPECT_FALSE(query_all_string_properties("SELECT Manufacturer FROM Win32_BaseBoard", boards));
  // names cannot tell this failure from a class without instances.
  EXPECT_TRUE(names("Win32_ComputerSystem").empty());
  for (const char* name :
       {"WmiMonitorBrightness", "WmiMonitorBrightnessMethods", "MSSMBios_RawSMBiosTables"}) {
    EXPECT_TRUE(first_texts(name, kNamespaceWmi).empty()) << name;
  }

  // Writing a file creates /sys/class/dmi/id, so the DMI classes answer again, now without maker,
  // model or product.
  empty.write("/sys/class/dmi/id/uevent", "MODALIAS=dmi:\n");
  EXPECT_EQ(first_texts("Win32_ComputerSystem"), (Texts{{"Name", "localhost"}}));
  EXPECT_EQ(first_texts("Win32_BaseBoard"), (Texts{{"Tag", "Base Board"}}));
}

TEST(HostClassesTest, LiveMachineAnswers) {
  // Reads the real machine, so the only checks are that each query succeeds, with the DMI classes
  // depending on whether the directory exists.
  gadget::ScopedHostRoot live("/");
  // A machine without DMI data (a virtual machine) cannot answer its two
  // classes.
  const bool dmi = gadget::host_directory_exists("/sys/class/dmi/id");
  for (const char* name :
       {"Win32_OperatingSystem", "Win32_ComputerSystem", "Win32_BaseBoard", "Win32_PhysicalMemory",
        "Win32_Processor", "Win32_VideoController", "Win32_Battery"}) {
    Texts texts;
    EXPECT_EQ(query_string_properties(name, texts), dmi || !dmi_class(name)) << name;
  }
  Integers brightness;
  // Succeeds whether or not the machine has a backlight.
  EXPECT_TRUE(query_integer_properties("WmiMonitorBrightness", brightness, kNamespaceWmi));
}

// Vendor lines start at the margin, device lines with one tab; two-tab subsystem lines are
// skipped, and a trailing \r is dropped.
TEST(PciIdsTest, Lookup) {
  const char* list =
      "# comment\n"
      "10de  NVIDIA Corporation\n"
      "\t2204  GA102 [GeForce RTX 3090]\n"
      "\t\t10de 1454  subsystem line\n"
      "1454  Not a device\n"
      "8086  Intel Corporation\r\n"
      "\t9a49  TigerLake-UP3 GT2 [Iris Xe Graphics]\r\n";
  EXPECT_EQ(gadget::lookup_pci_name(list, 0x10de, 0x2204), "NVIDIA Corporation GA102 [GeForce RTX 3090]");
  // 1454 appears only as a subsystem and as a vendor, never as a device of 10de, so the name falls
  // back to the vendor plus "Device" and the id.
  EXPECT_EQ(gadget::lookup_pci_name(list, 0x10de, 0x1454), "NVIDIA Corporation Device 1454");
  EXPECT_EQ(gadget::lookup_pci_name(list, 0x8086, 0x9a49),
            "Intel Corporation TigerLake-UP3 GT2 [Iris Xe Graphics]");
  EXPECT_EQ(gadget::lookup_pci_name(list, 0x1002, 0x73bf), "");
  EXPECT_EQ(gadget::lookup_pci_name("", 0x1002, 0x73bf), "");
  // The last line counts without a final newline.
  EXPECT_EQ(gadget::lookup_pci_name("1002  AMD\n\t73bf  Navi 21", 0x1002, 0x73bf), "AMD Navi 21");
}

TEST(PciIdsTest, EveryCardOfAQueryIsNamed) {
  HostFixture host;
  host.write("/usr/share/hwdata/pci.ids",
             "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
             "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
             "10de  NVIDIA Corporation\n"
             "\t2204  GA102 [GeForce RTX 3090]\n");
  auto card = [&host](const char* name, const char* vendor, const char* device) {
    host.write(std::string("/sys/class/drm/") + name + "/device/vendor", std::string(vendor) + "\n");
    host.write(std::string("/sys/class/drm/") + name + "/device/device", std::string(device) + "\n");
  };
  card("card0", "0x10de", "0x2204");
  card("card1", "0x1002", "0x73bf");
  // No such device in the list: four lowercase hex digits after "Device".
  card("card2", "0x1002", "0x0001");
  EXPECT_EQ(names("Win32_VideoController"),
            (std::vector<std::string>{
                "NVIDIA Corporation GA102 [GeForce RTX 3090]",
                "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]",
                "Advanced Micro Devices, Inc. [AMD/ATI] Device 0001"}));
}

}  // namespace
}  // namespace wmi
