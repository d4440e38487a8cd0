/*
 * Builds the management classes from files under the host root: os-release, DMI attributes, the
 * SMBIOS table, cpufreq, DRM cards, power supplies and backlights. Each kHostClasses entry pairs a
 * namespace and class name with an instance function, and optionally a method list, a method
 * executor and a presence check. find_host_class searches the classes pushed by ScopedHostClass
 * first, newest first, and then the fixed table. Every instance is made by new_instance, which
 * sets the key property and a path of the form Class.Key="value". A missing source gives an empty
 * list or a missing property, never an error.
 */
#include "base/gadget/wmi/host_classes.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/gadget/host/backlight.h"
#include "base/gadget/host/host.h"
#include "base/gadget/host/os_release.h"
#include "base/gadget/host/pci_ids.h"
#include "base/gadget/host/power_supply.h"
#include "base/gadget/processor/arm_processor_identity.h"
#include "base/gadget/smbios.h"
#include "base/gadget/smbios_table.h"
#include "base/gadget/wmi/services.h"
#include "base/string_util.h"

namespace wmi {
namespace {

using gadget::read_host_integer;
using gadget::read_host_text;

// A missing file leaves the property out entirely, rather than setting it to empty text.
void add_text(Object* object, const char* name, const std::optional<std::string>& text) {
  if (text) object->add(name, Variant::from_text(*text));
}

// Backslashes are escaped before quotes, so the backslashes added for quotes are not doubled: a"b
// becomes "a\"b".
std::string quoted_key(const std::string& value) {
  return "\"" + base::replace_all(base::replace_all(value, "\\", "\\\\"), "\"", "\\\"") + "\"";
}

// ROOT\CIMV2

InstanceList operating_system() {
  // operator[] inserts an empty value for a missing key, so each test below simply sees "".
  std::map<std::string, std::string> release = gadget::read_os_release();
  std::string caption = release["PRETTY_NAME"];
  // Without PRETTY_NAME, NAME plus VERSION: "Server OS" and "9.3 (Plow)" give "Server OS 9.3
  // (Plow)".
  if (caption.empty() && !release["NAME"].empty()) {
    caption = release["NAME"];
    if (!release["VERSION"].empty()) caption += " " + release["VERSION"];
  }
  InstanceList instances;
  // An empty caption means no instance at all; the provider then answers from uname.
  if (caption.empty()) return instances;
  ObjectPtr os = new_instance(kNamespaceCimv2, "Win32_OperatingSystem", "Name", caption);
  os->add("Caption", Variant::from_text(caption));
  instances.push_back(std::move(os));
  return instances;
}

// Only checks that the directory exists; its attributes may still be missing.
bool dmi_present() { return gadget::host_directory_exists("/sys/class/dmi/id"); }

InstanceList computer_system() {
  InstanceList instances;
  if (!dmi_present()) return instances;
  // The instance is keyed by the host name, with "localhost" when the file cannot be read.
  std::string host_name = read_host_text("/proc/sys/kernel/hostname").value_or("localhost");
  ObjectPtr system = new_instance(kNamespaceCimv2, "Win32_ComputerSystem", "Name", host_name);
  add_text(system.get(), "Manufacturer", read_host_text("/sys/class/dmi/id/sys_vendor"));
  add_text(system.get(), "Model", read_host_text("/sys/class/dmi/id/product_name"));
  instances.push_back(std::move(system));
  return instances;
}

InstanceList base_board() {
  InstanceList instances;
  if (!dmi_present()) return instances;
  ObjectPtr board = new_instance(kNamespaceCimv2, "Win32_BaseBoard", "Tag", "Base Board");
  add_text(board.get(), "Manufacturer", read_host_text("/sys/class/dmi/id/board_vendor"));
  add_text(board.get(), "Product", read_host_text("/sys/class/dmi/id/board_name"));
  add_text(board.get(), "Version", read_host_text("/sys/class/dmi/id/board_version"));
  add_text(board.get(), "SerialNumber", read_host_text("/sys/class/dmi/id/board_serial"));
  instances.push_back(std::move(board));
  return instances;
}

// The class's MemoryType code for an SMBIOS memory type; 0 (unknown) for the
// types it has no code for, DDR4 and later among them.
int32_t memory_type_code(uint8_t smbios_type) {
  // Unlisted types, among them 0x02 and 0x15 to 0x17, return 0 just like the default.
  switch (smbios_type) {
    case 0x01:
      return 1;  // other
    case 0x03:
      return 2;  // DRAM
    case 0x04:
      return 6;  // EDRAM
    case 0x05:
      return 7;  // VRAM
    case 0x06:
      return 8;  // SRAM
    case 0x07:
      return 9;  // RAM
    case 0x08:
      return 10;  // ROM
    case 0x09:
      return 11;  // Flash
    case 0x0A:
      return 12;  // EEPROM
    case 0x0B:
      return 13;  // FEPROM
    case 0x0C:
      return 14;  // EPROM
    case 0x0D:
      return 15;  // CDRAM
    case 0x0E:
      return 16;  // 3DRAM
    case 0x0F:
      return 17;  // SDRAM
    case 0x10:
      return 18;  // SGRAM
    case 0x11:
      return 19;  // RDRAM
    case 0x12:
      return 20;  // DDR
    case 0x13:
      return 21;  // DDR2
    case 0x14:
      return 22;  // DDR2 FB-DIMM
    case 0x18:
      return 24;  // DDR3
    case 0x19:
      return 25;  // FBD2
    default:
      return 0;
  }
}

// One instance per installed memory device (SMBIOS type 17 with a size), from
// the machine's SMBIOS record (smbios.h).
InstanceList physical_memory() {
  InstanceList instances;
  const gadget::SmbiosInfo* info = gadget::smbios_info();
  if (info == nullptr) return instances;
  int number = 0;
  for (const std::unique_ptr<gadget::SmbiosMemoryDevice>& device : info->memory_devices) {
    // Empty slots use no number, so the Tags count only filled modules from 0 upward.
    if (device->size == 0) continue;  // empty slot
    ObjectPtr module = new_instance(kNamespaceCimv2, "Win32_PhysicalMemory", "Tag",
                                    "Physical Memory " + std::to_string(number++));
    // 64-bit numbers travel as decimal text.
    if (std::optional<uint64_t> bytes = gadget::memory_device_bytes(*device))
      module->add("Capacity", Variant::from_text(std::to_string(*bytes)));
    if (!device->device_locator.empty())
      module->add("DeviceLocator", Variant::from_text(device->device_locator));
    // The memory-type byte sits at offset 0x12, so only records longer than that carry it. Shorter
    // records get neither type property.
    if (device->length > 0x12) {
      module->add("MemoryType", Variant::from_int32(memory_type_code(device->memory_type)));
      module->add("SMBIOSMemoryType", Variant::from_int32(device->memory_type));
    }
    instances.push_back(std::move(module));
  }
  return instances;
}

// The highest cpuinfo_max_freq (kHz) of the cpufreq policies.
std::optional<int64_t> max_cpu_khz() {
  std::optional<int64_t> best;
  for (const std::string& policy : gadget::list_host_directory("/sys/devices/system/cpu/cpufreq")) {
    // Entries other than "policyN" in the directory are skipped.
    if (!base::starts_with(policy, "policy")) continue;
    std::optional<int64_t> khz =
        read_host_integer("/sys/devices/system/cpu/cpufreq/" + policy + "/cpuinfo_max_freq");
    // Unreadable or non-positive values never replace the best value so far.
    if (khz && *khz > 0 && (!best || *khz > *best)) best = khz;
  }
  // The cpu0 file is the fallback only when no policy gives a positive value. It is not checked
  // here; processor() checks it.
  if (!best) best = read_host_integer("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  return best;
}

InstanceList processor() {
  InstanceList instances;
  // Without the cpu directory there is no processor at all. With it, an instance exists even when
  // none of its properties can be read.
  if (!gadget::host_directory_exists("/sys/devices/system/cpu")) return instances;
  ObjectPtr cpu = new_instance(kNamespaceCimv2, "Win32_Processor", "DeviceID", "CPU0");
  std::optional<int64_t> khz = max_cpu_khz();
  // kHz to MHz: 4700000 kHz gives 4700. Zero values, negative values and values beyond int32 add
  // no MaxClockSpeed.
  if (khz && *khz > 0 && *khz / 1000 <= INT32_MAX) {
    cpu->add("MaxClockSpeed", Variant::from_int32(static_cast<int32_t>(*khz / 1000)));  // MHz
  }
  // ARM processors are named from their codes in /proc/cpuinfo.
  std::string cpuinfo;
  if (gadget::read_host_file("/proc/cpuinfo", &cpuinfo)) {
    // Names are added only when /proc/cpuinfo identifies an ARM processor; otherwise the instance
    // carries no names.
    if (std::optional<gadget::ArmProcessorIdentity> arm = gadget::arm_processor_identity(cpuinfo)) {
      cpu->add("Manufacturer", Variant::from_text(arm->manufacturer));
      cpu->add("Name", Variant::from_text(arm->name));
      cpu->add("Description", Variant::from_text(arm->description));
    }
  }
  instances.push_back(std::move(cpu));
  return instances;
}

// "cardN" (not the connectors "cardN-DP-1"): N, else nullopt.
std::optional<int64_t> card_number(const std::string& name) {
  // "card0" gives 0. Connector entries such as "card0-DP-1" are rejected because their remainder
  // is not a plain decimal.
  if (!base::starts_with(name, "card")) return std::nullopt;
  return gadget::parse_decimal(std::string_view(name).substr(4));
}

std::optional<uint16_t> pci_id(const std::string& path) {
  std::optional<std::string> text = read_host_text(path);  // "0x8086"
  // Accepts only "0x" followed by four hex digits; other forms of the file give nullopt.
  if (!text || text->size() != 6 || !base::starts_with(*text, "0x")) return std::nullopt;
  std::optional<uint64_t> value = gadget::parse_hex(std::string_view(*text).substr(2));
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

// The adapter's name: from the PCI ID list (read into *pci_ids at the first
// card that needs it), else the driver's name from uevent, else "Display
// adapter".
std::string video_controller_name(const std::string& card, std::optional<std::string>* pci_ids) {
  std::string device = "/sys/class/drm/" + card + "/device/";
  std::optional<uint16_t> vendor = pci_id(device + "vendor");
  std::optional<uint16_t> id = pci_id(device + "device");
  if (vendor && id) {
    // The ID list is read at most once per video_controller call and shared through *pci_ids by
    // every later card.
    if (!*pci_ids) *pci_ids = gadget::read_host_pci_ids();
    std::string name = gadget::lookup_pci_name(**pci_ids, *vendor, *id);
    if (!name.empty()) return name;
  }
  std::string uevent;
  if (gadget::read_host_file(device + "uevent", &uevent)) {
    for (const std::string& line : base::split(uevent, '\n')) {
      // A bare "DRIVER=" with nothing after it does not count as a name.
      if (base::starts_with(line, "DRIVER=") && line.size() > 7) return line.substr(7);
    }
  }
  return "Display adapter";
}

InstanceList video_controller() {
  std::vector<std::pair<int64_t, std::string>> cards;
  for (const std::string& name : gadget::list_host_directory("/sys/class/drm")) {
    if (std::optional<int64_t> number = card_number(name); number && *number >= 0)
      cards.emplace_back(*number, name);
  }
  // Sorted by card number, so card10 comes after card2. DeviceIDs run from 1 in this order,
  // whatever the card numbers are.
  std::sort(cards.begin(), cards.end());
  InstanceList instances;
  std::optional<std::string> pci_ids;
  int number = 1;
  for (const auto& card : cards) {
    ObjectPtr controller = new_instance(kNamespaceCimv2, "Win32_VideoController", "DeviceID",
                                        "VideoController" + std::to_string(number++));
    controller->add("Name", Variant::from_text(video_controller_name(card.second, &pci_ids)));
    instances.push_back(std::move(controller));
  }
  return instances;
}

// The class's Chemistry code: 1 other, 2 unknown, 4 NiCd, 5 NiMH,
// 6 lithium-ion, 8 lithium polymer.
int32_t battery_chemistry_code(const std::optional<std::string>& technology) {
  // A missing technology file is treated the same as "Unknown", which is code 2. Any other
  // unlisted text gives 1.
  if (!technology || *technology == "Unknown") return 2;
  if (*technology == "NiCd") return 4;
  if (*technology == "NiMH") return 5;
  if (*technology == "Li-ion") return 6;
  if (*technology == "Li-poly") return 8;
  return 1;
}

InstanceList battery() {
  InstanceList instances;
  // Only the batteries that present_system_batteries yields get an instance, so the other supplies
  // are never listed.
  for (const gadget::PowerSupply& supply : gadget::present_system_batteries()) {
    const std::string& name = supply.name();
    ObjectPtr battery = new_instance(kNamespaceCimv2, "Win32_Battery", "DeviceID", name);
    // The model name if there is one, else the supply's directory name.
    battery->add("Name", Variant::from_text(supply.text("model_name").value_or(name)));
    battery->add("Chemistry", Variant::from_int32(battery_chemistry_code(supply.text("technology"))));
    instances.push_back(std::move(battery));
  }
  return instances;
}

// ROOT\WMI

InstanceList monitor_brightness() {
  InstanceList instances;
  for (const std::string& name : gadget::backlight_names()) {
    ObjectPtr monitor = new_instance(kNamespaceWmi, "WmiMonitorBrightness", "InstanceName", name);
    monitor->add("Active", Variant::from_bool(true));
    // CurrentBrightness is set only when the percentage can be read; the instance is still listed
    // without it.
    if (std::optional<int> percent = gadget::backlight_percent(name)) {
      monitor->add("CurrentBrightness", Variant::from_uint8(static_cast<uint8_t>(*percent)));
    }
    instances.push_back(std::move(monitor));
  }
  return instances;
}

InstanceList monitor_brightness_methods() {
  InstanceList instances;
  // The same backlights as monitor_brightness, holding only the key and Active. This is the class
  // that carries WmiSetBrightness.
  for (const std::string& name : gadget::backlight_names()) {
    ObjectPtr monitor = new_instance(kNamespaceWmi, "WmiMonitorBrightnessMethods", "InstanceName", name);
    monitor->add("Active", Variant::from_bool(true));
    instances.push_back(std::move(monitor));
  }
  return instances;
}

std::vector<Method> brightness_methods() {
  // The parameters are declared in the order Timeout, then Brightness.
  Method set{"WmiSetBrightness", {}};
  set.parameters.push_back(Property{"Timeout", kVariantInt32, Variant::null()});
  set.parameters.push_back(Property{"Brightness", kVariantUInt8, Variant::null()});
  return {set};
}

HResult hresult_of_errno(int error) {
  switch (error) {
    // Errno values from the backlight write. Permission errors and EROFS mean access denied, and
    // anything unlisted is a plain failure.
    case 0:
      return kNoError;
    case EACCES:
    case EPERM:
    case EROFS:
      return kAccessDenied;
    case ENOENT:
      return kNotFound;
    case EINVAL:
      return kInvalidParameter;
    default:
      return kFailed;
  }
}

// WmiSetBrightness(Timeout, Brightness): the backlight takes the level at
// once; the timeout (seconds the level should hold) has no counterpart.
HResult exec_brightness_method(const Object& instance, std::string_view method, const Object& in) {
  // Checks run in this order: method name, the Brightness parameter and its uint8 type, the 0–100
  // range, the instance's name, and only then the write.
  if (!same_name(method, "WmiSetBrightness")) return kInvalidMethod;
  Variant level;
  if (in.get("Brightness", &level) != kNoError || level.type != kVariantUInt8)
    return kInvalidMethodParameters;
  if (level.integer > 100) return kInvalidParameter;
  Variant name;
  if (instance.get("InstanceName", &name) != kNoError || name.type != kVariantText) return kNotFound;
  return hresult_of_errno(gadget::set_backlight_percent(name.text, static_cast<int>(level.integer)));
}

InstanceList raw_smbios_tables() {
  InstanceList instances;
  std::vector<uint8_t> table = gadget::read_host_smbios_table();
  // An unreadable or empty table means no instance.
  if (table.empty()) return instances;
  ObjectPtr raw = new_instance(kNamespaceWmi, "MSSMBios_RawSMBiosTables", "InstanceName", "SMBiosTables");
  // Size is the byte count of the raw table.
  raw->add("Size", Variant::from_int32(static_cast<int32_t>(table.size())));
  raw->add("SMBiosData", Variant::from_bytes(std::move(table)));
  instances.push_back(std::move(raw));
  return instances;
}

// The last field is the presence check; only the two DMI-backed classes set it.
const HostClass kHostClasses[] = {
    {kNamespaceCimv2, "Win32_OperatingSystem", operating_system, nullptr, nullptr, nullptr},
    {kNamespaceCimv2, "Win32_ComputerSystem", computer_system, nullptr, nullptr, dmi_present},
    {kNamespaceCimv2, "Win32_BaseBoard", base_board, nullptr, nullptr, dmi_present},
    {kNamespaceCimv2, "Win32_PhysicalMemory", physical_memory, nullptr, nullptr, nullptr},
    {kNamespaceCimv2, "Win32_Processor", processor, nullptr, nullptr, nullptr},
    {kNamespaceCimv2, "Win32_VideoController", video_controller, nullptr, nullptr, nullptr},
    {kNamespaceCimv2, "Win32_Battery", battery, nullptr, nullptr, nullptr},
    {kNamespaceWmi, "WmiMonitorBrightness", monitor_brightness, nullptr, nullptr, nullptr},
    {kNamespaceWmi, "WmiMonitorBrightnessMethods", monitor_brightness_methods, brightness_methods,
     exec_brightness_method, nullptr},
    {kNamespaceWmi, "MSSMBios_RawSMBiosTables", raw_smbios_tables, nullptr, nullptr, nullptr},
};

std::vector<const HostClass*>& scoped_classes() {
  // A function-local static, so the list exists before any ScopedHostClass is constructed.
  static std::vector<const HostClass*> classes;
  return classes;
}

}  // namespace

ScopedHostClass::ScopedHostClass(const HostClass* host_class) : host_class_(host_class) {
  // Inserted at the front, so the most recent scope wins over earlier ones and over kHostClasses.
  scoped_classes().insert(scoped_classes().begin(), host_class);
}

// Removes every entry equal to this pointer, wherever it is in the list.
ScopedHostClass::~ScopedHostClass() { std::erase(scoped_classes(), host_class_); }

const HostClass* find_host_class(int namespace_index, std::string_view name) {
  // Any namespace index other than the WMI one is searched as CIMV2.
  int index = namespace_index == kNamespaceWmi ? kNamespaceWmi : kNamespaceCimv2;
  for (const HostClass* host_class : scoped_classes()) {
    if (host_class->namespace_index == index && same_name(host_class->name, name)) return host_class;
  }
  for (const HostClass& host_class : kHostClasses) {
    if (host_class.namespace_index == index && same_name(host_class.name, name)) return &host_class;
  }
  return nullptr;
}

ObjectPtr new_instance(int namespace_index, const char* class_name, const char* key,
                       const std::string& key_value) {
  // The path is the class, then Key="value": Win32_Battery.DeviceID="BAT0". The key property is
  // added as text too.
  ObjectPtr instance(new Object(class_name, std::string(class_name) + "." + key + "=" + quoted_key(key_value),
                                namespace_name(namespace_index)));
  instance->add(key, Variant::from_text(key_value));
  return instance;
}

}  // namespace wmi
