// The machine's power status and active power scheme from the host's files
// under the host root (host.h):
//
//   /sys/class/power_supply            AC adapters, USB ports, batteries
//   /sys/firmware/acpi/platform_profile   "low-power", "balanced", ...
//   /sys/devices/system/cpu/cpufreq/policy0/scaling_governor   else this
//
// The status keeps the codes that the power-status readers of the provider
// know (see the constants).

#ifndef BASE_GADGET_HOST_SYSTEM_POWER_H_
#define BASE_GADGET_HOST_SYSTEM_POWER_H_

#include <cstdint>
#include <optional>
#include <string>

namespace gadget {

// SystemPowerStatus::ac_line_status.
inline constexpr uint8_t kAcLineOffline = 0;
inline constexpr uint8_t kAcLineOnline = 1;
inline constexpr uint8_t kAcLineUnknown = 255;

// SystemPowerStatus::battery_flag bits, and the two whole values.
inline constexpr uint8_t kBatteryFlagHigh = 1;      // above 66 percent
inline constexpr uint8_t kBatteryFlagLow = 2;       // below 33 percent
inline constexpr uint8_t kBatteryFlagCritical = 4;  // below 5 percent
inline constexpr uint8_t kBatteryFlagCharging = 8;
inline constexpr uint8_t kBatteryFlagNoBattery = 128;
inline constexpr uint8_t kBatteryFlagUnknown = 255;

inline constexpr uint8_t kBatteryPercentUnknown = 255;

// SystemPowerStatus::system_status_flag: the power-saving profile is on.
inline constexpr uint8_t kSystemStatusBatterySaver = 1;

struct SystemPowerStatus {
  uint8_t ac_line_status = kAcLineUnknown;
  uint8_t battery_flag = kBatteryFlagUnknown;
  uint8_t battery_life_percent = kBatteryPercentUnknown;
  uint8_t system_status_flag = 0;
};

// Fills *status. AC power counts as on line when an AC or USB supply says
// so, when a machine without a battery has no AC supply to ask, and off line
// when an AC supply is there but offline or the battery discharges. The
// battery percent is the system batteries' capacity (weighted by their full
// energy when every one states it). False, with *status untouched, when the
// host has no power-supply class at all.
[[nodiscard]] bool get_system_power_status(SystemPowerStatus* status);

// The active power scheme's name: the platform profile, else the CPU
// frequency governor; nullopt when neither can be read.
std::optional<std::string> active_power_scheme_name();

}  // namespace gadget

#endif  // BASE_GADGET_HOST_SYSTEM_POWER_H_
