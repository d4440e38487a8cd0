/*
 * Answers the WindowsSystem provider's questions from host sources: management-class queries
 * through the wmi layer, the kernel's uname identity, os-release, CPU-set records, NUMA, network
 * interface and power-status readers. The constructors read the CPU-set information once into
 * three members: the efficiency classes in ascending order, and the core and thread counts for
 * each class. The cluster_* methods index those members. The other answers keep no member state
 * between calls. When a query fails, most methods fall back to a fixed answer such as "Unknown",
 * an empty text, 0 or -1, and several methods are fixed stubs.
 */
#include "base/gadget/windows_system.h"

#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "base/gadget/bootstrap.h"
#include "base/gadget/host/battery.h"
#include "base/gadget/host/host.h"
#include "base/gadget/host/network_interface.h"
#include "base/gadget/host/numa_node.h"
#include "base/gadget/host/os_release.h"
#include "base/gadget/host/system_power.h"
#include "base/gadget/processor/cpu_sets.h"
#include "base/gadget/wmi/monitor_brightness.h"
#include "base/gadget/wmi/wmi.h"
#include "base/logging.h"
#include "base/string_util.h"

namespace gadget {
namespace {

// What firmware writes where the maker left a field unfilled.
constexpr char kFirmwarePlaceholder[] = "To Be Filled By O.E.M.";
// The size of the buffer the release id is read into.
constexpr size_t kReleaseIdLimit = 1024;

// The value of `key`, or an empty text; the map is not changed.
template <typename Map>
typename Map::mapped_type value_of(const Map& map, const typename Map::key_type& key) {
  // For maps of integers the default is 0, so a missing "MemoryType" reaches memory_type_name as
  // 0.
  auto it = map.find(key);
  return it != map.end() ? it->second : typename Map::mapped_type{};
}

// The memory type names by the management class's MemoryType code.
const char* memory_type_name(int64_t code) {
  // Entry i is the name for code i + 2: code 2 gives "DRAM", code 20 gives "DDR" and code 21 gives
  // "DDR-2".
  static const char* const kNames[] = {
      "DRAM",   "Synchronous DRAM", "Cache DRAM", "EDO",   "EDRAM", "VRAM",  "SRAM",  "RAM",   "ROM", "Flash",
      "EEPROM", "FEPROM",           "EPROM",      "CDRAM", "3DRAM", "SDRAM", "SGRAM", "RDRAM", "DDR", "DDR-2",
  };
  constexpr int64_t kFirst = 2;
  // Codes below 2 or above 21 fall outside the table and give an empty name rather than an
  // out-of-range read.
  if (code < kFirst || code >= kFirst + static_cast<int64_t>(std::size(kNames))) return "";
  return kNames[code - kFirst];
}

// If uname fails, every field is zeroed, so callers see an empty sysname and an empty machine.
utsname kernel_identity() {
  utsname names{};
  if (::uname(&names) != 0) names = utsname{};
  return names;
}

}  // namespace

// Only codes 3 to 8 have names; battery_chemistry treats any other code as unnamed and tries the
// battery information instead.
const std::map<int, std::string>& battery_chemistry_names() {
  static const std::map<int, std::string> names = {
      {3, "Lead Acid"},   {4, "Nickel Cadmium"}, {5, "Nickel Metal Hydride"},
      {6, "Lithium-Ion"}, {7, "Zinc Air"},       {8, "Lithium Polymer"},
  };
  return names;
}

// Without the CPU-set information there are no clusters; nothing else
// depends on it.
WindowsSystem::WindowsSystem() { (void)read_cpu_sets(); }

// The result of read_cpu_sets is dropped; on failure the cluster members stay empty and
// cluster_count answers 0.
WindowsSystem::WindowsSystem(ProcessorDescription description) : BaseSystem(std::move(description)) {
  (void)read_cpu_sets();
}

WindowsSystem::~WindowsSystem() = default;

bool WindowsSystem::read_cpu_sets() {
  // Clearing first lets a second call replace the earlier clusters instead of adding to them.
  efficiency_classes_.clear();
  cores_by_class_.clear();
  threads_by_class_.clear();

  // An empty buffer returns false with all three members empty.
  const std::vector<uint8_t> buffer = system_cpu_set_information();
  if (buffer.empty()) return false;

  // Cores and logical processors are told apart by group and index: an
  // index repeats in every group of 64.
  using Slot = std::pair<uint16_t, uint8_t>;
  // Sets count each slot once. For example, class 1 records (group 0, core 0, logical 0) and
  // (group 0, core 0, logical 1) give 1 core and 2 threads.
  std::map<int, std::set<Slot>> cores;
  std::map<int, std::set<Slot>> threads;
  // The walk reports false when it meets a malformed record; the records visited before that one
  // are still counted.
  const bool whole = walk_cpu_set_records(buffer.data(), buffer.size(), [&](const CpuSetRecord& record) {
    cores[record.efficiency_class].insert({record.group, record.core_index});
    threads[record.efficiency_class].insert({record.group, record.logical_processor_index});
  });
  if (!whole) LOG(ERROR) << "CPU-set information holds a malformed record; the clusters stop before it";

  // std::map iterates in ascending key order, so cluster index 0 is the lowest efficiency class.
  for (const auto& [efficiency_class, class_cores] : cores) {
    efficiency_classes_.push_back(efficiency_class);
    cores_by_class_[efficiency_class] = static_cast<int>(class_cores.size());
    threads_by_class_[efficiency_class] = static_cast<int>(threads[efficiency_class].size());
  }
  return true;
}

bool WindowsSystem::available() const { return true; }

std::string WindowsSystem::os() const {
  std::map<std::string, std::string> properties;
  std::string text;
  // A failed query or an empty Caption falls through to the kernel identity.
  if (wmi::query_string_properties("Win32_OperatingSystem", properties))
    text = value_of(properties, "Caption");
  if (text.empty()) {
    const utsname names = kernel_identity();
    // This gives sysname, a blank and the release; if uname failed and sysname is empty, it gives
    // platform_name().
    text = names.sysname[0] != '\0' ? std::string(names.sysname) + " " + names.release : platform_name();
  }
  // available() in this class returns true, so here the suffix is " (64-bit)".
  return text + (available() ? " (64-bit)" : " (32-bit)");
}

std::string WindowsSystem::os_release_id() const {
  std::string id = value_of(read_os_release(), "VERSION_ID");
  // If there is no NUL, find returns npos, and std::min caps the length at 1024; "12" stays "12".
  id = id.substr(0, std::min(id.find('\0'), kReleaseIdLimit));
  return id;
}

std::string WindowsSystem::model() const {
  std::map<std::string, std::string> properties;
  // "Unknown" means the query failed or both fields are empty; "Generic" means both fields held
  // only the firmware placeholder text.
  if (!wmi::query_string_properties("Win32_ComputerSystem", properties)) return "Unknown";
  std::string maker = value_of(properties, "Manufacturer");
  std::string model = value_of(properties, "Model");
  if (maker.empty() && model.empty()) return "Unknown";
  // A field that contains the placeholder is cleared. If only one field is cleared, the join below
  // keeps its blank, as in " Model".
  if (base::contains(maker, kFirmwarePlaceholder)) maker.clear();
  if (base::contains(model, kFirmwarePlaceholder)) model.clear();
  if (maker.empty() && model.empty()) return "Generic";
  return maker + " " + model;
}

std::string WindowsSystem::motherboard() const {
  std::map<std::string, std::string> properties;
  if (!wmi::query_string_properties("Win32_BaseBoard", properties)) return "Unknown";
  // Missing fields come back empty, so a failed Product still yields the manufacturer followed by
  // a blank.
  return value_of(properties, "Manufacturer") + " " + value_of(properties, "Product");
}

uint64_t WindowsSystem::cluster_count() const { return efficiency_classes_.size(); }

// An index outside the clusters answers 0 rather than reading past them.
int WindowsSystem::cluster_performance_level(int index) const {
  // The other cluster_* methods guard the index the same way before looking up the class at that
  // position.
  if (index < 0 || static_cast<size_t>(index) >= efficiency_classes_.size()) return 0;
  return efficiency_classes_[index];
}

int WindowsSystem::cluster_cores(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= efficiency_classes_.size()) return 0;
  return value_of(cores_by_class_, efficiency_classes_[index]);
}

int WindowsSystem::cluster_threads(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= efficiency_classes_.size()) return 0;
  return value_of(threads_by_class_, efficiency_classes_[index]);
}

// Counts only the present nodes whose number is at most the highest node number. Highest 1 with
// nodes {0, 1, 3} gives 2; with no highest number the answer is 0.
int WindowsSystem::numa_nodes() const {
  std::optional<int> highest = numa_highest_node_number();
  if (!highest) return 0;
  int count = 0;
  for (int node : numa_present_nodes()) {
    if (node <= *highest) ++count;
  }
  return count;
}

int64_t WindowsSystem::memory_size() const {
  std::map<std::string, std::string> capacities;
  if (!wmi::query_all_string_properties("select Capacity from Win32_PhysicalMemory", capacities)) return 0;
  // Capacities are decimal texts; one that is not, or is negative, counts
  // nothing, and the sum stops at the largest int64.
  int64_t total = 0;
  for (const auto& entry : capacities) {
    std::optional<int64_t> capacity = parse_decimal(entry.second);
    if (!capacity || *capacity < 0) continue;
    // On overflow the total is pinned at INT64_MAX; the loop continues, and later additions
    // overflow again and keep it there.
    if (__builtin_add_overflow(total, *capacity, &total)) total = INT64_MAX;
  }
  // Without readable memory devices (the firmware table is for root only),
  // what the kernel counts.
  if (total == 0) total = static_cast<int64_t>(base::physical_memory());
  return total;
}

std::string WindowsSystem::memory_type() const {
  std::map<std::string, int64_t> properties;
  if (!wmi::query_integer_properties("Win32_PhysicalMemory", properties)) return {};
  // Reads one MemoryType code; memory_type_name turns codes outside 2 to 21 into an empty text.
  return memory_type_name(value_of(properties, "MemoryType"));
}

std::vector<std::string> WindowsSystem::gpu_names() const {
  std::vector<std::string> names;
  wmi::QueryCursor* opened = nullptr;
  if (!wmi::open_class_query("Win32_VideoController", &opened)) return names;
  // The scoped cursor holds the opened query for the loop and releases it when the method returns.
  wmi::ScopedQueryCursor cursor(opened);
  std::map<std::string, std::string> properties;
  while (wmi::next_instance(cursor.get(), properties)) names.push_back(value_of(properties, "Name"));
  return names;
}

std::string WindowsSystem::network_adapters() const {
  std::vector<NetworkAdapter> adapters;
  for (const NetworkInterface& interface : network_interfaces()) {
    // Only Ethernet and 802.11 interfaces with a hardware address can be chosen.
    if (interface.if_type != kIfTypeEthernet && interface.if_type != kIfTypeIeee80211) continue;
    if (interface.address.empty()) continue;
    adapters.push_back({interface.if_index, interface.if_type, interface.name,
                        base::to_hex(interface.address.data(), static_cast<int>(interface.address.size())),
                        interface.is_virtual});
  }
  if (adapters.empty()) return {};
  // Tuples compare field by field, so is_virtual decides first. A physical 802.11 adapter beats a
  // virtual Ethernet one, and the description and index break the remaining ties.
  auto key = [](const NetworkAdapter& a) {
    return std::tie(a.is_virtual, a.if_type, a.description, a.if_index);  // Ethernet (6) before 802.11 (71)
  };
  const NetworkAdapter& first =
      *std::min_element(adapters.begin(), adapters.end(),
                        [&](const NetworkAdapter& a, const NetworkAdapter& b) { return key(a) < key(b); });
  // The answer is the hex text of the address, not the adapter's name.
  return first.address;
}

int WindowsSystem::battery_saver() const {
  SystemPowerStatus status;
  if (!get_system_power_status(&status)) return 0;
  // 0 means the power status could not be read, 2 means battery saver is on, and 1 means it is
  // off.
  return status.system_status_flag == kSystemStatusBatterySaver ? 2 : 1;
}

int WindowsSystem::battery_percent() const {
  SystemPowerStatus status;
  // -1 stands for both a failed read and the unknown-percent marker.
  if (!get_system_power_status(&status) || status.battery_life_percent == kBatteryPercentUnknown) return -1;
  return status.battery_life_percent;
}

int WindowsSystem::battery_state() const {
  SystemPowerStatus status;
  // 0 covers a failed read and the no-battery flag. Charging is checked before the AC line, so a
  // battery that is charging on AC gives 1, not 4.
  if (!get_system_power_status(&status) || (status.battery_flag & kBatteryFlagNoBattery) != 0) return 0;
  if ((status.battery_flag & kBatteryFlagCharging) != 0) return 1;
  if (status.ac_line_status == kAcLineOnline) return 4;
  // Not charging and not reported online gives 3.
  return 3;
}

std::string WindowsSystem::battery_chemistry() const {
  std::map<std::string, int64_t> properties;
  // The management-class code is tried first; a missing code, or one that is not in the table,
  // falls back to the battery information record.
  if (wmi::query_integer_properties("Win32_Battery", properties)) {
    auto code = properties.find("Chemistry");
    if (code != properties.end()) {
      auto name = battery_chemistry_names().find(static_cast<int>(code->second));
      if (name != battery_chemistry_names().end()) return name->second;
    }
  }
  std::vector<BatteryInformation> information = query_battery_information(1);
  if (information.empty()) return {};
  // Every byte of the fixed-size chemistry field becomes the text, whatever bytes it holds.
  return std::string(information.front().chemistry, sizeof(information.front().chemistry));
}

int WindowsSystem::battery_voltage() const {
  std::vector<BatteryStatus> status = query_battery_status(1);
  // Only the first battery's voltage is read; 0 when none is reported.
  return status.empty() ? 0 : static_cast<int>(status.front().voltage);
}

int64_t WindowsSystem::battery_cycle_count() const {
  std::vector<BatteryInformation> information = query_battery_information(1);
  // A cycle count of 0 is reported as -1, the same as when no battery information is available.
  if (information.empty() || information.front().cycle_count == 0) return -1;
  return information.front().cycle_count;
}

int64_t WindowsSystem::display_brightness() const {
  std::map<std::string, int64_t> properties;
  if (!wmi::query_integer_properties("WmiMonitorBrightness", properties, wmi::kNamespaceWmi)) return -1;
  auto level = properties.find("CurrentBrightness");
  // -1 both when the query fails and when the query succeeds without CurrentBrightness.
  return level != properties.end() ? level->second : -1;
}

bool WindowsSystem::on_battery() const {
  SystemPowerStatus status;
  // A failed read answers false, so "not on battery" also covers "unknown".
  return get_system_power_status(&status) && status.ac_line_status == kAcLineOffline;
}

bool WindowsSystem::has_battery() const {
  std::map<std::string, std::string> properties;
  // True only when the query succeeds and returns at least one property.
  return wmi::query_string_properties("Win32_Battery", properties) && !properties.empty();
}

bool WindowsSystem::set_display_brightness(uint64_t level) {
  // Levels 0 to 100 are accepted, so the uint8_t cast below never truncates.
  if (level > 100) return false;
  try {
    wmi::MonitorBrightness brightness;
    // A wmi::CallError thrown here, including while constructing MonitorBrightness, is logged and
    // turned into false.
    brightness.set_brightness(static_cast<uint8_t>(level), 0);
    return true;
  } catch (const wmi::CallError& error) {
    LOG(ERROR) << error.what();
    return false;
  }
}

// The request is never performed; every call reports failure.
bool WindowsSystem::keep_awake(bool /*on*/) { return false; }

bool WindowsSystem::native_arm64() const {
#if defined(__aarch64__)
  return true;
#else
  // This branch runs on other architectures and checks what the kernel reports. A failed uname
  // leaves machine empty, so the answer is false.
  return std::strcmp(kernel_identity().machine, "aarch64") == 0;
#endif
}

// Returns a fixed answer: this method and the stubs below through southbridge return an empty text
// or zero without querying anything.
std::string WindowsSystem::processor_codename() const { return {}; }

std::string WindowsSystem::processor_package() const { return {}; }

int WindowsSystem::reserved_81() const { return 0; }

int64_t WindowsSystem::processor_stock_frequency() const { return 0; }

int64_t WindowsSystem::bus_stock_frequency() const { return 0; }

float WindowsSystem::cpu_minimum_multiplier() const { return 0.0f; }

float WindowsSystem::cpu_maximum_multiplier() const { return 0.0f; }

// An absent active scheme name gives an empty text.
std::string WindowsSystem::power_plan() const { return active_power_scheme_name().value_or(std::string()); }

// No separate source is read; the answer is the processor description's frequency.
int64_t WindowsSystem::cpu_frequency() const { return processor_frequency(); }

std::string WindowsSystem::northbridge() const { return {}; }

std::string WindowsSystem::southbridge() const { return {}; }

// Does nothing here; start_ticker's thread calls it about once a second.
void WindowsSystem::tick() {}

void WindowsSystem::start_ticker() {
  try {
    // The detached thread loops forever and captures this, so it calls tick on this object for as
    // long as the process runs.
    std::thread([this] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        tick();
      }
    }).detach();
  } catch (const std::system_error&) {
    // A failure to start the thread surfaces as resource_unavailable_try_again, not as the
    // original error code.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
}

}  // namespace gadget
