// The host's power supplies: the entries of /sys/class/power_supply (AC
// adapters, USB ports, batteries), each read through an open descriptor of
// its directory.

#ifndef BASE_GADGET_HOST_POWER_SUPPLY_H_
#define BASE_GADGET_HOST_POWER_SUPPLY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"

namespace gadget {

// One supply's attribute directory, open for reading.
class PowerSupply {
 public:
  // Opens /sys/class/power_supply/<name>; false (errno set) when it cannot
  // be opened as a directory.
  [[nodiscard]] bool open(std::string_view name);
  bool is_open() const { return dir_.valid(); }
  int fd() const { return dir_.get(); }
  const std::string& name() const { return name_; }

  // An attribute's trimmed text / decimal value; nullopt when unreadable.
  std::optional<std::string> text(const char* attribute) const;
  std::optional<int64_t> integer(const char* attribute) const;

 private:
  std::string name_;
  base::UniqueFd dir_;
};

// Names of all supplies, sorted byte-wise.
std::vector<std::string> power_supply_names();

// Names of the system's own batteries, sorted: supplies whose type is
// "Battery" and whose scope is not "Device" (the batteries of mice and
// headsets report that scope).
std::vector<std::string> system_battery_names();

// The system batteries that are present, in name order, each open: the
// supplies among the first `slots` names of system_battery_names() (empty
// slots count) whose directory opens and whose "present" attribute, where
// there is one, is not 0.
std::vector<PowerSupply> present_system_batteries(size_t slots = SIZE_MAX);

// What the AC adapters ("Mains") and USB supplies say about external power:
// true when one of them is online; false when none is and an AC adapter says
// it is offline (an idle USB port tells nothing); nullopt when none tells.
std::optional<bool> external_power();

}  // namespace gadget

#endif  // BASE_GADGET_HOST_POWER_SUPPLY_H_
