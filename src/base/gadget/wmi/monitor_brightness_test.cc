/*
 * Runs MonitorBrightness against fixture trees and reads the backlight files back. It also checks
 * which error each failing call raises, and takes the method call apart step by step on the
 * services to see the result each wrong input gives. The last test checks the host's backlight
 * order and percent conversion directly.
 */
#include "base/gadget/wmi/monitor_brightness.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/gadget/host/backlight.h"
#include "base/gadget/wmi/wmi.h"
#include "testing/host_fixture.h"

namespace wmi {
namespace {

using test_support::HostFixture;

// Gives the CallError's text, or "no error". Any other exception leaves the helper and fails the
// test.
std::string error_of(uint8_t level) {
  try {
    MonitorBrightness().set_brightness(level, 0);
  } catch (const CallError& error) {
    return error.what();
  }
  return "no error";
}

TEST(MonitorBrightnessTest, SetsTheFirstBacklight) {
  HostFixture laptop("laptop");
  MonitorBrightness().set_brightness(50, 0);
  // 50 % of 15 is 7.5, which rounds to 8. The value is written without a newline, and the second
  // backlight keeps its fixture value.
  EXPECT_EQ(laptop.read("/sys/class/backlight/acpi_video0/brightness"), "8");  // 50 % of 15, rounded
  EXPECT_EQ(laptop.read("/sys/class/backlight/intel_backlight/brightness"), "9696\n");

  // The firmware updates actual_brightness; the current level follows it.
  laptop.write("/sys/class/backlight/acpi_video0/actual_brightness", "8\n");
  std::map<std::string, int64_t> current;
  ASSERT_TRUE(query_integer_properties("WmiMonitorBrightness", current, kNamespaceWmi));
  // The level follows actual_brightness: 8 of 15 is 53.3 %, giving 53.
  EXPECT_EQ(current["CurrentBrightness"], 53);

  MonitorBrightness().set_brightness(0, 5);
  EXPECT_EQ(laptop.read("/sys/class/backlight/acpi_video0/brightness"), "0");
  MonitorBrightness().set_brightness(100, 0);
  EXPECT_EQ(laptop.read("/sys/class/backlight/acpi_video0/brightness"), "15");
}

TEST(MonitorBrightnessTest, FailuresRaiseCallErrors) {
  {
    HostFixture laptop("laptop");
    // Levels above 100 are refused before any file is touched.
    EXPECT_EQ(error_of(101), "WBEM_E_INVALID_PARAMETER");
    laptop.remove("/sys/class/backlight/acpi_video0/max_brightness");
    EXPECT_EQ(error_of(50), "WBEM_E_INVALID_PARAMETER");
    laptop.write("/sys/class/backlight/acpi_video0/max_brightness", "15\n");
    laptop.remove("/sys/class/backlight/acpi_video0/brightness");
    EXPECT_EQ(error_of(50), "WBEM_E_NOT_FOUND");
    // A directory in place of the file makes the write fail: WBEM_E_FAILED rather than not found.
    std::filesystem::create_directory(laptop.path("/sys/class/backlight/acpi_video0/brightness"));
    EXPECT_EQ(error_of(50), "WBEM_E_FAILED");
  }
  {
    HostFixture server("server");  // no backlight: no instance to call the method on
    EXPECT_EQ(error_of(50), "WBEM_E_NOT_FOUND");
  }
  // A root that does not exist gives no services at all.
  gadget::ScopedHostRoot missing("/nonexistent-orvalis-root");
  EXPECT_EQ(error_of(50), "WBEM_E_TRANSPORT_FAILURE");
}

TEST(MonitorBrightnessTest, MethodCallRules) {
  HostFixture laptop("laptop");
  Services* wmi_services = services(kNamespaceWmi);
  ASSERT_NE(wmi_services, nullptr);

  Object* raw = nullptr;
  EXPECT_EQ(wmi_services->get_object("No_Such_Class", &raw), kInvalidClass);
  EXPECT_EQ(raw, nullptr);
  ASSERT_EQ(wmi_services->get_object("WmiMonitorBrightnessMethods", &raw), kNoError);
  ObjectPtr methods(raw);
  EXPECT_EQ(methods->get_method("NoSuchMethod", &raw), kNotFound);
  ASSERT_EQ(methods->get_method("WmiSetBrightness", &raw), kNoError);
  ObjectPtr signature(raw);
  ASSERT_EQ(signature->spawn_instance(&raw), kNoError);
  ObjectPtr input(raw);
  // Brightness takes only an unsigned byte, and Level is no parameter of the method.
  EXPECT_EQ(input->put("Brightness", Variant::from_int32(5)), kTypeMismatch);
  EXPECT_EQ(input->put("Level", Variant::from_uint8(5)), kNotFound);

  const std::string path = "\\\\.\\ROOT\\WMI:WmiMonitorBrightnessMethods.InstanceName=\"acpi_video0\"";
  // Brightness has not been put yet, so the input is incomplete; a null input is refused the same
  // way.
  EXPECT_EQ(wmi_services->exec_method(path, "WmiSetBrightness", input.get()), kInvalidMethodParameters);
  ASSERT_EQ(input->put("Brightness", Variant::from_uint8(20)), kNoError);
  EXPECT_EQ(wmi_services->exec_method(path, "WmiSetBrightness", nullptr), kInvalidMethodParameters);
  EXPECT_EQ(wmi_services->exec_method(path, "WmiRevertToPolicyBrightness", input.get()), kInvalidMethod);
  EXPECT_EQ(wmi_services->exec_method("\\\\.\\ROOT\\WMI:WmiMonitorBrightnessMethods.InstanceName=\"gone\"",
                                      "WmiSetBrightness", input.get()),
            kNotFound);

  // The raw backlight, named by its path, takes the level too.
  const std::string raw_path =
      "\\\\.\\ROOT\\WMI:WmiMonitorBrightnessMethods.InstanceName=\"intel_backlight\"";
  EXPECT_EQ(wmi_services->exec_method(raw_path, "WmiSetBrightness", input.get()), kNoError);
  // 20 % of 19393 is 3878.6, which rounds to 3879.
  EXPECT_EQ(laptop.read("/sys/class/backlight/intel_backlight/brightness"), "3879");  // 20 % of 19393
}

TEST(BacklightTest, OrderAndLevels) {
  HostFixture host;
  auto add = [&host](const char* name, const char* type, const char* max, const char* level) {
    std::string dir = std::string("/sys/class/backlight/") + name + "/";
    if (type != nullptr) host.write(dir + "type", type);
    host.write(dir + "max_brightness", max);
    host.write(dir + "brightness", level);
  };
  add("z_raw", "raw", "100", "100");
  add("a_raw", "raw", "255", "128");
  add("platform", "platform", "7", "3");
  add("odd", nullptr, "0", "0");
  add("firmware", "firmware", "10", "12");
  EXPECT_EQ(gadget::backlight_names(),
            (std::vector<std::string>{"firmware", "platform", "a_raw", "z_raw", "odd"}));
  // 128 of 255 is 50.2 %, giving 50; 3 of 7 is 42.9 %, giving 43.
  EXPECT_EQ(gadget::backlight_percent("a_raw"), 50);
  EXPECT_EQ(gadget::backlight_percent("platform"), 43);
  EXPECT_EQ(gadget::backlight_percent("firmware"), 100);  // above the maximum: clamped
  // A maximum of 0 gives no percent, and a write to it is refused.
  EXPECT_EQ(gadget::backlight_percent("odd"), std::nullopt);
  EXPECT_EQ(gadget::set_backlight_percent("odd", 10), EINVAL);
  EXPECT_EQ(gadget::set_backlight_percent("a_raw", -1), EINVAL);
}

}  // namespace
}  // namespace wmi
