// The system batteries' static information and current status, one record
// per battery that answers, in the order of their names under
// /sys/class/power_supply (system batteries only, see power_supply.h).
//
// The records keep the layout that stored results and the provider know:
// capacities in milliwatt-hours (percent with kBatteryCapacityRelative),
// voltage in millivolts, rate in milliwatts (negative while discharging).

#ifndef BASE_GADGET_HOST_BATTERY_H_
#define BASE_GADGET_HOST_BATTERY_H_

#include <climits>
#include <cstdint>
#include <vector>

namespace gadget {

// BatteryInformation::capabilities bits.
inline constexpr uint32_t kBatterySystemBattery = 0x80000000u;
inline constexpr uint32_t kBatteryCapacityRelative = 0x40000000u;

// BatteryStatus::power_state bits.
inline constexpr uint32_t kBatteryPowerOnLine = 0x00000001u;
inline constexpr uint32_t kBatteryDischarging = 0x00000002u;
inline constexpr uint32_t kBatteryCharging = 0x00000004u;
inline constexpr uint32_t kBatteryCritical = 0x00000008u;

// Values that stand for "not known".
inline constexpr uint32_t kBatteryUnknownCapacity = 0xFFFFFFFFu;
inline constexpr uint32_t kBatteryUnknownVoltage = 0xFFFFFFFFu;
inline constexpr int32_t kBatteryUnknownRate = INT32_MIN;

struct BatteryInformation {
  uint32_t capabilities;
  uint8_t technology;  // 1 rechargeable, 0 primary
  uint8_t reserved[3];
  char chemistry[4];  // "LION", "NiMH", ...; not NUL-terminated, NUL-padded
  uint32_t designed_capacity;
  uint32_t full_charged_capacity;
  uint32_t default_alert1;
  uint32_t default_alert2;
  uint32_t critical_bias;
  uint32_t cycle_count;  // 0 when not reported
};
static_assert(sizeof(BatteryInformation) == 36);

struct BatteryStatus {
  uint32_t power_state;
  uint32_t capacity;
  uint32_t voltage;
  int32_t rate;
};
static_assert(sizeof(BatteryStatus) == 16);

// Static information of the first `device_count` system batteries
// (present_system_batteries in power_supply.h): a battery that cannot be
// opened, an empty slot (present = 0) or a battery without capacity or
// technology attributes is skipped. Never fails; a count of 0 or less opens
// nothing.
std::vector<BatteryInformation> query_battery_information(int device_count);

// Current status, by the same walk; a battery without a status attribute is
// skipped. A battery is on line when it charges, is full or not charging, or
// when an adapter says external power is on (asked once per walk).
std::vector<BatteryStatus> query_battery_status(int device_count);

// The tag of the battery whose attribute directory `device_fd` holds open:
// a non-zero number that names the battery in the slot (from its serial
// number, model and maker), 0 for an empty slot. False when the directory
// does not read as a power supply.
[[nodiscard]] bool query_battery_tag(int device_fd, uint32_t* tag);

}  // namespace gadget

#endif  // BASE_GADGET_HOST_BATTERY_H_
