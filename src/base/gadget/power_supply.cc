/*
 * Reads the host's power-supply class. Supplies are listed by name and filtered by reading their
 * type, scope and online files by path. A PowerSupply opens one supply's directory so that later
 * attributes are read relative to that descriptor.
 */
#include "base/gadget/power_supply.h"

#include <cerrno>

#include <fcntl.h>

#include "base/gadget/host.h"

namespace gadget {
namespace {

constexpr std::string_view kPowerSupplyDir = "/sys/class/power_supply/";

std::optional<std::string> attribute_of(std::string_view name, const char* attribute) {
  return read_host_text(std::string(kPowerSupplyDir) + std::string(name) + "/" + attribute);
}

}  // namespace

bool PowerSupply::open(std::string_view name) {
  name_ = std::string(name);
  std::string path = host_path(std::string(kPowerSupplyDir) + name_);
  int fd;
  // Repeats the open while a signal interrupts it. Any other failure leaves fd negative, and open
  // then returns false.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  dir_.reset(fd);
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

bool external_power_online() {
  for (const std::string& name : power_supply_names()) {
    std::optional<std::string> type = attribute_of(name, "type");
    if (type != "Mains" && type != "USB") continue;
    std::optional<std::string> online = attribute_of(name, "online");
    // Any readable online text other than exactly "0" counts as online, so the first such Mains or
    // USB supply ends the search. Unreadable ones are skipped.
    if (online && *online != "0") return true;
  }
  return false;
}

}  // namespace gadget
