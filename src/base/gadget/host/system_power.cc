/*
 * Builds a SystemPowerStatus from the host's power-supply and platform-profile files.
 * present_batteries reads each present system battery's capacity, full size and status once.
 * get_system_power_status derives the AC line, the percent and the flag from those values and from
 * external_power. Any field it cannot decide keeps the struct's unknown default.
 * active_power_scheme_name separately tries the platform profile and then two CPU governor files.
 */
#include "base/gadget/host/system_power.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/gadget/host/host.h"
#include "base/gadget/host/power_supply.h"

namespace gadget {
namespace {

constexpr char kPlatformProfile[] = "/sys/firmware/acpi/platform_profile";

struct Battery {
  std::optional<int64_t> percent;
  std::optional<int64_t> full;  // energy or charge when full, for weighting
  std::string status;
};

std::vector<Battery> present_batteries() {
  std::vector<Battery> batteries;
  for (const PowerSupply& supply : present_system_batteries()) {
    Battery battery;
    battery.percent = supply.integer("capacity");
    battery.full = supply.integer("energy_full");
    // charge_full is used only when energy_full cannot be read.
    if (!battery.full) battery.full = supply.integer("charge_full");
    battery.status = supply.text("status").value_or(std::string());
    batteries.push_back(std::move(battery));
  }
  return batteries;
}

uint8_t combined_percent(const std::vector<Battery>& batteries) {
  double weighted = 0, weights = 0, sum = 0;
  int count = 0;
  bool all_weighted = true;
  for (const Battery& battery : batteries) {
    // An unread or out-of-range capacity is left out of the sum, the count and the weights alike.
    if (!battery.percent || *battery.percent < 0 || *battery.percent > 100) continue;
    sum += static_cast<double>(*battery.percent);
    ++count;
    if (battery.full && *battery.full > 0) {
      weighted += static_cast<double>(*battery.percent) * static_cast<double>(*battery.full);
      weights += static_cast<double>(*battery.full);
    } else {
      all_weighted = false;
    }
  }
  if (count == 0) return kBatteryPercentUnknown;
  // Example: 80% with full 40 and 20% with full 20 give (3200 + 400) / 60 = 60. If either lacked a
  // full value, the plain mean 50 would be used instead. lround rounds halves away from zero.
  double percent = all_weighted ? weighted / weights : sum / count;
  return static_cast<uint8_t>(std::lround(percent));
}

}  // namespace

bool get_system_power_status(SystemPowerStatus* status) {
  if (!host_directory_exists("/sys/class/power_supply")) return false;
  const std::vector<Battery> batteries = present_batteries();
  SystemPowerStatus result;

  bool charging = false, discharging = false;
  for (const Battery& battery : batteries) {
    charging = charging || battery.status == "Charging";
    discharging = discharging || battery.status == "Discharging";
  }

  // Battery status is consulted only when external_power returns nullopt. Batteries that are
  // neither charging nor discharging leave the line unknown.
  if (std::optional<bool> external = external_power()) {
    result.ac_line_status = *external ? kAcLineOnline : kAcLineOffline;
  } else if (batteries.empty()) {
    result.ac_line_status = kAcLineOnline;  // nothing else can power it
  } else if (discharging) {
    result.ac_line_status = kAcLineOffline;
  } else if (charging) {
    result.ac_line_status = kAcLineOnline;
  }

  if (batteries.empty()) {
    result.battery_flag = kBatteryFlagNoBattery;
  } else {
    result.battery_life_percent = combined_percent(batteries);
    uint8_t flag = charging ? kBatteryFlagCharging : 0;
    const uint8_t percent = result.battery_life_percent;
    // A known percent always sets the flag, to 0 when it lies between 33 and 66 and no charging is
    // seen. An unknown percent sets the flag only while charging; otherwise it stays
    // kBatteryFlagUnknown.
    if (percent != kBatteryPercentUnknown) {
      if (percent > 66) flag |= kBatteryFlagHigh;
      if (percent < 33) flag |= kBatteryFlagLow;
      if (percent < 5) flag |= kBatteryFlagCritical;
      result.battery_flag = flag;
    } else if (charging) {
      result.battery_flag = flag;
    }
  }

  // An unreadable profile compares unequal, so only an exact "low-power" text sets the bit.
  if (read_host_text(kPlatformProfile) == "low-power") result.system_status_flag = kSystemStatusBatterySaver;
  *status = result;
  return true;
}

std::optional<std::string> active_power_scheme_name() {
  for (const char* path : {kPlatformProfile, "/sys/devices/system/cpu/cpufreq/policy0/scaling_governor",
                           "/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor"}) {
    std::optional<std::string> name = read_host_text(path);
    // An empty file counts like an unreadable one and moves on to the next path.
    if (name && !name->empty()) return name;
  }
  return std::nullopt;
}

}  // namespace gadget
