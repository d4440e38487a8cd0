/*
 * Reads the host's power-supply class. Names come from listing its directory, and the battery
 * filter reads each supply's type and scope files by path. PowerSupply opens one supply's
 * directory once, so that text and integer read attributes relative to that descriptor.
 * present_system_batteries and external_power open each candidate and query it through that
 * object. A PowerSupply that is unopened or failed to open answers nullopt to every read.
 */
#include "base/gadget/host/power_supply.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>

#include "base/gadget/host/host.h"
#include "base/posix_util.h"

namespace gadget {
namespace {

constexpr std::string_view kPowerSupplyDir = "/sys/class/power_supply/";

std::optional<std::string> attribute_of(std::string_view name, const char* attribute) {
  return read_host_text(std::string(kPowerSupplyDir) + std::string(name) + "/" + attribute);
}

// A supply's "online" attribute: true for a non-zero number, false for 0,
// nullopt when it cannot be read as a number.
std::optional<bool> supply_online(const PowerSupply& supply) {
  std::optional<int64_t> online = supply.integer("online");
  if (!online) return std::nullopt;
  return *online != 0;
}

}  // namespace

bool PowerSupply::open(std::string_view name) {
  name_ = std::string(name);
  std::string path = host_path(std::string(kPowerSupplyDir) + name_);
  // reset drops any descriptor an earlier open held; after a failed open valid() is false, and so
  // is the result.
  dir_.reset(base::retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  return dir_.valid();
}

std::optional<std::string> PowerSupply::text(const char* attribute) const {
  if (!dir_.valid()) return std::nullopt;
  return read_text_at(dir_.get(), attribute);
}

std::optional<int64_t> PowerSupply::integer(const char* attribute) const {
  if (!dir_.valid()) return std::nullopt;
  return read_integer_at(dir_.get(), attribute);
}

std::vector<std::string> power_supply_names() { return list_host_directory(kPowerSupplyDir); }

std::vector<std::string> system_battery_names() {
  std::vector<std::string> batteries;
  for (const std::string& name : power_supply_names()) {
    if (attribute_of(name, "type") != "Battery") continue;
    if (attribute_of(name, "scope") == "Device") continue;
    batteries.push_back(name);
  }
  return batteries;
}

std::vector<PowerSupply> present_system_batteries(size_t slots) {
  std::vector<PowerSupply> batteries;
  std::vector<std::string> names = system_battery_names();
  // slots bounds the names examined, not the batteries kept: a name that fails to open or reads
  // present 0 still uses up its slot.
  for (size_t index = 0; index < names.size() && index < slots; ++index) {
    PowerSupply supply;
    if (!supply.open(names[index])) continue;
    std::optional<int64_t> present = supply.integer("present");
    // A missing or unreadable present attribute keeps the battery; only a value read as 0 drops
    // it.
    if (present && *present == 0) continue;
    batteries.push_back(std::move(supply));
  }
  return batteries;
}

std::optional<bool> external_power() {
  bool adapter_offline = false;
  for (const std::string& name : power_supply_names()) {
    PowerSupply supply;
    if (!supply.open(name)) continue;
    std::optional<std::string> type = supply.text("type");
    if (type != "Mains" && type != "USB") continue;
    std::optional<bool> online = supply_online(supply);
    if (!online) continue;
    if (*online) return true;
    // An offline USB supply leaves adapter_offline unset, so a host whose only supplies are idle
    // USB ports yields nullopt.
    if (type == "Mains") adapter_offline = true;
  }
  if (adapter_offline) return false;
  return std::nullopt;
}

}  // namespace gadget
