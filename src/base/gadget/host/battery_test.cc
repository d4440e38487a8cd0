/*
 * Tests the battery queries against fake host trees from HostFixture, using either named layouts
 * such as "laptop" and "server" or attribute files written per test. The tests check unit
 * conversion, which batteries are skipped, adapter detection, rates too large to hold, and tags.
 */
#include "base/gadget/host/battery.h"

#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/gadget/host/host.h"
#include "base/unique_fd.h"
#include "testing/host_fixture.h"

namespace gadget {
namespace {

using test_support::HostFixture;

// The chemistry field is not NUL-terminated, so exactly four bytes are taken, keeping any embedded
// NULs for the comparison.
std::string chemistry_of(const BatteryInformation& info) { return std::string(info.chemistry, 4); }

void write_battery(const HostFixture& host, const std::string& name,
                   std::initializer_list<std::pair<const char*, const char*>> attributes) {
  // The walk only counts directories whose type is "Battery". Each value gets a trailing newline,
  // as sysfs attribute files have.
  host.write("/sys/class/power_supply/" + name + "/type", "Battery\n");
  for (const auto& [attribute, value] : attributes) {
    host.write("/sys/class/power_supply/" + name + "/" + attribute, std::string(value) + "\n");
  }
}

TEST(BatteryTest, LaptopRecords) {
  HostFixture laptop("laptop");
  std::vector<BatteryInformation> information = query_battery_information(1);
  ASSERT_EQ(information.size(), 1u);
  const BatteryInformation& info = information[0];
  EXPECT_EQ(info.capabilities, kBatterySystemBattery);
  EXPECT_EQ(info.technology, 1);
  EXPECT_EQ(chemistry_of(info), "LION");
  EXPECT_EQ(info.designed_capacity, 57000u);  // mWh
  EXPECT_EQ(info.full_charged_capacity, 51300u);
  EXPECT_EQ(info.cycle_count, 212u);

  std::vector<BatteryStatus> status = query_battery_status(1);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].power_state, kBatteryDischarging);  // the AC adapter is offline
  EXPECT_EQ(status[0].capacity, 40000u);
  EXPECT_EQ(status[0].voltage, 11820u);
  EXPECT_EQ(status[0].rate, -8500);

  // The empty slot BAT1 is skipped and the mouse's battery is no system
  // battery, so a larger count finds no more.
  EXPECT_EQ(query_battery_information(8).size(), 1u);
  EXPECT_EQ(query_battery_status(8).size(), 1u);
  // A count of zero or below returns before any directory is opened.
  EXPECT_TRUE(query_battery_information(0).empty());
  EXPECT_TRUE(query_battery_status(-1).empty());
}

TEST(BatteryTest, ChargeAndRelativeBatteries) {
  HostFixture host;
  // This online adapter is the only reason BAT0, whose status is "Unknown", is reported as on
  // line.
  host.write("/sys/class/power_supply/ADP1/type", "Mains\n");
  host.write("/sys/class/power_supply/ADP1/online", "1\n");
  // A slot that reports nothing about itself comes first and is skipped.
  write_battery(host, "BAT0", {{"status", "Unknown"}});
  // Charges in µAh convert with the design voltage.
  write_battery(host, "BAT1",
                {{"technology", "Li-poly"},
                 {"charge_full_design", "4000000"},
                 {"charge_full", "3600000"},
                 {"charge_now", "1800000"},
                 {"voltage_min_design", "11100000"},
                 {"voltage_now", "12000000"},
                 {"current_now", "-1500000"},
                 {"status", "Charging"},
                 {"capacity_level", "Critical"}});
  // Only a percentage: capacities relative.
  write_battery(host, "BAT2", {{"capacity", "50"}, {"status", "Full"}});

  // BAT0 has no technology or capacity, so the information walk skips it and leaves BAT1 and BAT2.
  // The status walk keeps all three, since each has a status.
  std::vector<BatteryInformation> information = query_battery_information(3);
  ASSERT_EQ(information.size(), 2u);
  // "Li-poly" maps to the code 'L', 'i', 'P', '\0'.
  EXPECT_EQ(chemistry_of(information[0]), std::string("LiP\0", 4));
  // 4000000 µAh × 11100000 µV / 1e9 = 44400 mWh, and charge_full gives 3600000 × 11100000 / 1e9 =
  // 39960.
  EXPECT_EQ(information[0].designed_capacity, 44400u);
  EXPECT_EQ(information[0].full_charged_capacity, 39960u);
  EXPECT_EQ(information[0].cycle_count, 0u);
  EXPECT_EQ(information[1].capabilities, kBatterySystemBattery | kBatteryCapacityRelative);
  EXPECT_EQ(information[1].designed_capacity, 100u);
  // With no technology, the chemistry keeps the zeros of the value-initialized record.
  EXPECT_EQ(chemistry_of(information[1]), std::string(4, '\0'));

  std::vector<BatteryStatus> status = query_battery_status(3);
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0].power_state, kBatteryPowerOnLine);
  EXPECT_EQ(status[0].capacity, kBatteryUnknownCapacity);
  EXPECT_EQ(status[0].voltage, kBatteryUnknownVoltage);
  EXPECT_EQ(status[0].rate, kBatteryUnknownRate);
  EXPECT_EQ(status[1].power_state, kBatteryPowerOnLine | kBatteryCharging | kBatteryCritical);
  // 1800000 µAh × 11100000 µV / 1e9 = 19980 mWh, and voltage_now 12000000 µV / 1000 = 12000 mV.
  EXPECT_EQ(status[1].capacity, 19980u);
  EXPECT_EQ(status[1].voltage, 12000u);
  // The size of the current, 1500000 µA, times 12000000 µV over 1e9 gives 18000 mW.
  EXPECT_EQ(status[1].rate, 18000);  // charging: positive whatever the driver's sign
  // BAT2 has no energy_now or charge_now, so its capacity falls back to the percentage.
  EXPECT_EQ(status[2].capacity, 50u);
}

TEST(BatteryTest, OnlyANumberSaysAnAdapterIsOnline) {
  struct Case {
    const char* online;
    uint32_t power_state;
  } cases[] = {{"1", kBatteryPowerOnLine | kBatteryDischarging},
               {"2", kBatteryPowerOnLine | kBatteryDischarging},
               {"0", kBatteryDischarging},
               {"on", kBatteryDischarging},
               {"", kBatteryDischarging}};
  // Each case builds a fresh host. The expected states show that a non-zero number counts as on
  // line, while "0", a word or an empty value does not.
  for (const Case& c : cases) {
    HostFixture host;
    host.write("/sys/class/power_supply/AC/type", "Mains\n");
    host.write("/sys/class/power_supply/AC/online", std::string(c.online) + "\n");
    write_battery(host, "BAT0", {{"status", "Discharging"}});
    std::vector<BatteryStatus> status = query_battery_status(1);
    ASSERT_EQ(status.size(), 1u) << c.online;
    EXPECT_EQ(status[0].power_state, c.power_state) << c.online;
  }
}

TEST(BatteryTest, RatesWhoseSizeCannotBeHeldAreUnknown) {
  HostFixture host;
  // The magnitude of INT64_MIN cannot be held in int64, so the rate from either power_now or
  // current_now is unknown.
  constexpr const char* kMin = "-9223372036854775808";
  write_battery(host, "BAT0", {{"status", "Discharging"}, {"power_now", kMin}});
  write_battery(host, "BAT1",
                {{"status", "Discharging"}, {"current_now", kMin}, {"voltage_now", "12000000"}});
  write_battery(host, "BAT2", {{"status", "Discharging"}, {"power_now", "-9223372036854775807"}});
  std::vector<BatteryStatus> status = query_battery_status(3);
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0].rate, kBatteryUnknownRate);
  EXPECT_EQ(status[1].rate, kBatteryUnknownRate);
  EXPECT_EQ(status[2].rate, kBatteryUnknownRate);  // beyond int32 milliwatts
}

TEST(BatteryTest, Tags) {
  HostFixture laptop("laptop");
  auto tag_of = [&laptop](const char* name, uint32_t* tag) {
    // The attribute directory is opened under the fixture's root, because query_battery_tag reads
    // its attributes relative to this descriptor.
    base::UniqueFd dir(::open(laptop.path(std::string("/sys/class/power_supply/") + name).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(dir.valid()) << name;
    return query_battery_tag(dir.get(), tag);
  };
  uint32_t tag = 0;
  ASSERT_TRUE(tag_of("BAT0", &tag));
  // The tag is an FNV-1a hash of serial number, model and maker; a hash of 0 is turned into 1, so
  // a present battery never gets 0.
  EXPECT_NE(tag, 0u);
  uint32_t again = 0;
  ASSERT_TRUE(tag_of("BAT0", &again));
  // The same attributes hash to the same tag.
  EXPECT_EQ(again, tag);
  ASSERT_TRUE(tag_of("BAT1", &tag));
  EXPECT_EQ(tag, 0u);  // empty slot
  // The AC directory's type is not "Battery", so the query returns false.
  EXPECT_FALSE(tag_of("AC", &tag));

  // Another battery in the slot gets another tag.
  laptop.write("/sys/class/power_supply/BAT0/serial_number", "5678\n");
  ASSERT_TRUE(tag_of("BAT0", &tag));
  // A new serial number changes the hash input.
  EXPECT_NE(tag, again);
}

TEST(BatteryTest, NoBatteries) {
  HostFixture empty;
  EXPECT_TRUE(query_battery_information(1).empty());
  EXPECT_TRUE(query_battery_status(1).empty());
  HostFixture server("server");
  EXPECT_TRUE(query_battery_information(1).empty());
  // The live root's batteries vary from machine to machine, so the results are discarded; only
  // that the calls complete is tested.
  ScopedHostRoot live("/");
  (void)query_battery_information(1);
  (void)query_battery_status(1);
}

}  // namespace
}  // namespace gadget
