#include "base/gadget/host/battery.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/gadget/host/host.h"
#include "base/gadget/host/power_supply.h"

namespace gadget {
namespace {

// Power-supply technology texts and the chemistry characters battery
// firmware reports for them.
struct Chemistry {
  const char* technology;
  char code[4];
};
constexpr Chemistry kChemistries[] = {
    {"Li-ion", {'L', 'I', 'O', 'N'}}, {"Li-poly", {'L', 'i', 'P', '\0'}}, {"LiFe", {'L', 'i', 'F', 'e'}},
    {"LiMn", {'L', 'i', 'M', 'n'}},   {"NiMH", {'N', 'i', 'M', 'H'}},     {"NiCd", {'N', 'i', 'C', 'd'}},
};

uint32_t to_u32(int64_t value) {
  if (value < 0) return 0;
  return value > 0xFFFFFFFE ? 0xFFFFFFFEu : static_cast<uint32_t>(value);
}

// The size of a signed reading; nullopt for INT64_MIN, whose size int64
// cannot hold (no driver reports it: the value is not believed).
std::optional<int64_t> magnitude(int64_t value) {
  if (value == INT64_MIN) return std::nullopt;
  return value < 0 ? -value : value;
}

// micro * micro / 1e9 = milli (µAh × µV = mWh, µA × µV = mW); nullopt when
// the product would overflow.
std::optional<int64_t> micro_product_to_milli(int64_t a, int64_t b) {
  if (a < 0 || b <= 0 || a > INT64_MAX / b) return std::nullopt;
  return a * b / 1000000000;
}

// The design voltage in µV: what capacities in µAh convert with.
std::optional<int64_t> design_voltage(const PowerSupply& battery) {
  for (const char* attribute : {"voltage_min_design", "voltage_max_design"}) {
    std::optional<int64_t> value = battery.integer(attribute);
    if (value && *value > 0) return value;
  }
  return std::nullopt;
}

// A capacity in mWh from an energy attribute (µWh), else from a charge
// attribute (µAh) and the design voltage.
std::optional<uint32_t> capacity_mwh(const PowerSupply& battery, const char* energy, const char* charge) {
  std::optional<int64_t> value = battery.integer(energy);
  if (value && *value >= 0) return to_u32(*value / 1000);
  value = battery.integer(charge);
  std::optional<int64_t> voltage = design_voltage(battery);
  if (!value || !voltage) return std::nullopt;
  std::optional<int64_t> milli = micro_product_to_milli(*value, *voltage);
  if (!milli) return std::nullopt;
  return to_u32(*milli);
}

uint32_t fnv1a(uint32_t hash, const std::string& text) {
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return (hash ^ 0xFF) * 16777619u;  // a separator between the texts
}

bool query_information(const PowerSupply& battery, BatteryInformation* info) {
  std::optional<std::string> technology = battery.text("technology");
  std::optional<uint32_t> designed = capacity_mwh(battery, "energy_full_design", "charge_full_design");
  std::optional<uint32_t> full = capacity_mwh(battery, "energy_full", "charge_full");
  std::optional<int64_t> percent = battery.integer("capacity");
  if (!technology && !designed && !full && !percent) return false;

  bool relative = !designed && !full;
  info->capabilities = kBatterySystemBattery | (relative ? kBatteryCapacityRelative : 0);
  info->technology = 1;
  for (const Chemistry& chemistry : kChemistries) {
    if (technology == chemistry.technology)
      std::memcpy(info->chemistry, chemistry.code, sizeof info->chemistry);
  }
  info->designed_capacity = relative ? 100 : designed.value_or(0);
  info->full_charged_capacity = relative ? 100 : full.value_or(0);
  std::optional<int64_t> cycles = battery.integer("cycle_count");
  info->cycle_count = cycles ? to_u32(*cycles) : 0;
  return true;
}

// `external_power` tells whether an adapter powers the machine.
bool query_status(const PowerSupply& battery, bool external_power, BatteryStatus* status) {
  std::optional<std::string> state = battery.text("status");
  if (!state) return false;

  bool charging = state == "Charging";
  bool discharging = state == "Discharging";
  status->power_state = 0;
  if (charging || state == "Full" || state == "Not charging" || external_power) {
    status->power_state |= kBatteryPowerOnLine;
  }
  if (charging) status->power_state |= kBatteryCharging;
  if (discharging) status->power_state |= kBatteryDischarging;
  if (battery.text("capacity_level") == "Critical") status->power_state |= kBatteryCritical;

  std::optional<uint32_t> capacity = capacity_mwh(battery, "energy_now", "charge_now");
  std::optional<int64_t> percent = battery.integer("capacity");
  if (capacity) {
    status->capacity = *capacity;
  } else if (percent) {
    status->capacity = to_u32(*percent);
  } else {
    status->capacity = kBatteryUnknownCapacity;
  }

  std::optional<int64_t> voltage = battery.integer("voltage_now");
  status->voltage = voltage && *voltage >= 0 ? to_u32(*voltage / 1000) : kBatteryUnknownVoltage;

  // Drivers differ in the sign of power_now and current_now: take the size,
  // and the direction from the status.
  std::optional<int64_t> rate;
  if (std::optional<int64_t> power = battery.integer("power_now")) {
    if (std::optional<int64_t> size = magnitude(*power)) rate = *size / 1000;
  } else if (std::optional<int64_t> current = battery.integer("current_now"); current && voltage) {
    if (std::optional<int64_t> size = magnitude(*current)) rate = micro_product_to_milli(*size, *voltage);
  }
  if (rate && *rate <= INT32_MAX) {
    status->rate = static_cast<int32_t>(discharging ? -*rate : *rate);
  } else {
    status->rate = kBatteryUnknownRate;
  }
  return true;
}

// The records `query` makes of the present batteries among the first
// `device_count` system batteries.
template <typename Record, typename Query>
std::vector<Record> walk_batteries(int device_count, Query query) {
  std::vector<Record> records;
  if (device_count <= 0) return records;
  for (const PowerSupply& battery : present_system_batteries(static_cast<size_t>(device_count))) {
    Record record{};
    if (query(battery, &record)) records.push_back(record);
  }
  return records;
}

}  // namespace

bool query_battery_tag(int device_fd, uint32_t* tag) {
  std::optional<std::string> type = read_text_at(device_fd, "type");
  if (type != "Battery") return false;
  std::optional<int64_t> present = read_integer_at(device_fd, "present");
  if (present && *present == 0) {
    *tag = 0;
    return true;
  }
  uint32_t hash = 2166136261u;
  for (const char* attribute : {"serial_number", "model_name", "manufacturer"}) {
    hash = fnv1a(hash, read_text_at(device_fd, attribute).value_or(std::string()));
  }
  *tag = hash == 0 ? 1 : hash;
  return true;
}

std::vector<BatteryInformation> query_battery_information(int device_count) {
  return walk_batteries<BatteryInformation>(device_count, query_information);
}

std::vector<BatteryStatus> query_battery_status(int device_count) {
  // The adapters are asked once for the walk, and only when a battery asks.
  std::optional<bool> external;
  auto query = [&external](const PowerSupply& battery, BatteryStatus* status) {
    if (!external) external = external_power().value_or(false);
    return query_status(battery, *external, status);
  };
  return walk_batteries<BatteryStatus>(device_count, query);
}

}  // namespace gadget
