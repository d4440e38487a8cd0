/*
 * Tests the wmi facade: statement parsing, the conversion rules of first-instance and all-instance
 * queries, the cursor, the connection and the SMBIOS fetch. Most tests set up a host root with
 * HostFixture. The conversion tests also register Test_Values through ScopedHostClass, a class
 * built in code whose three instances carry values of each kind. The expected maps show which
 * values are kept, renamed, trimmed or skipped.
 */
#include "base/gadget/wmi/wmi.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/gadget/smbios_table.h"
#include "base/gadget/wmi/host_classes.h"
#include "testing/host_fixture.h"

namespace wmi {
namespace {

using test_support::HostFixture;
using Texts = std::map<std::string, std::string>;
using Integers = std::map<std::string, int64_t>;

TEST(WmiTest, ResultNames) {
  // Zero, the success code, has a name too.
  EXPECT_STREQ(hresult_name(0), "WBEM_S_NO_ERROR");
  EXPECT_STREQ(hresult_name(kNotFound), "WBEM_E_NOT_FOUND");
  EXPECT_STREQ(hresult_name(static_cast<int32_t>(0x8004102F)), "WBEM_E_INVALID_METHOD_PARAMETERS");
  // A code missing from the table gives an empty name.
  EXPECT_STREQ(hresult_name(static_cast<int32_t>(0x8004100C)),
               "");  // WBEM_E_NOT_SUPPORTED is not in the table
  // A CallError built from such a code has an empty what().
  EXPECT_STREQ(CallError(static_cast<int32_t>(0x8004100C)).what(), "");
  CallError error(kAccessDenied);
  CallError copy = error;
  // A copied CallError keeps its message.
  EXPECT_STREQ(copy.what(), "WBEM_E_ACCESS_DENIED");
}

TEST(WmiTest, ParsesSelect) {
  // Each case gives a statement, whether it parses, and, when it does, the expected properties and
  // class.
  struct Case {
    const char* statement;
    bool ok;
    std::vector<std::string> properties;
    const char* class_name;
  } cases[] = {
      {"SELECT * FROM Win32_Battery", true, {}, "Win32_Battery"},
      {"select Capacity from Win32_PhysicalMemory", true, {"Capacity"}, "Win32_PhysicalMemory"},
      {"  Select Name,Caption ,\tVersion\nFROM  X ", true, {"Name", "Caption", "Version"}, "X"},
      {"SELECT FROM X", false, {}, ""},
      {"SELECT * FROM", false, {}, ""},
      {"SELECT a, FROM X", false, {}, ""},
      {"SELECT a b FROM X", false, {}, ""},
      {"SELECT *, a FROM X", false, {}, ""},
      {"SELECT * FROM X WHERE a = 1", false, {}, ""},
      {"SELECT * FROM 1X", false, {}, ""},
      {"DELETE * FROM X", false, {}, ""},
      {"", false, {}, ""},
  };
  for (const Case& c : cases) {
    SelectStatement select;
    // ASSERT stops at the first statement parsed wrongly, and the failure message prints it.
    ASSERT_EQ(parse_select(c.statement, &select), c.ok) << c.statement;
    if (!c.ok) continue;
    EXPECT_EQ(select.properties, c.properties) << c.statement;
    EXPECT_EQ(select.class_name, c.class_name) << c.statement;
  }
}

// A class whose values no host file gives: the conversion rules.
InstanceList value_instances() {
  InstanceList instances;
  const char* capacities[] = {"1", "2", "3"};
  for (int i = 0; i < 3; ++i) {
    // Each instance is keyed by Id 0, 1 or 2, which also appears among its text properties.
    ObjectPtr object = new_instance(kNamespaceCimv2, "Test_Values", "Id", std::to_string(i));
    object->add("Capacity", Variant::from_text(capacities[i]));
    if (i == 0) {
      // Bytes above 127 here are dropped by the first-instance text query and kept by the
      // all-instance one.
      object->add("Padded", Variant::from_text("  Caf\xC3\xA9 \xAE "));
      object->add("Negative", Variant::from_int32(-1));
      object->add("Small", Variant::from_uint8(200));
      object->add("Flag", Variant::from_bool(true));
      object->add("Blob", Variant::from_bytes({1, 2}));
      // A null value matches no kind, so every query skips it.
      object->add("Missing", Variant::null());
    }
    // Only the last instance has Late, so all-instance maps show it without a suffix.
    if (i == 2) object->add("Late", Variant::from_int32(7));
    instances.push_back(std::move(object));
  }
  return instances;
}

// Registered in ROOT\CIMV2 with only an instance builder; its other members are null.
const HostClass kValues = {kNamespaceCimv2, "Test_Values", value_instances, nullptr, nullptr, nullptr};

TEST(WmiTest, FirstInstanceQueries) {
  HostFixture host;
  ScopedHostClass values(&kValues);

  Texts texts = {{"Kept", "x"}};  // the map is not cleared
  // The lowercase class name still matches.
  ASSERT_TRUE(query_string_properties("test_values", texts));
  // Padded ends trimmed as "Caf". Flag, Blob, Missing and the integers are absent, and the
  // caller's Kept entry stays.
  EXPECT_EQ(texts, (Texts{{"Capacity", "1"}, {"Id", "0"}, {"Kept", "x"}, {"Padded", "Caf"}}));

  Integers integers;
  ASSERT_TRUE(query_integer_properties("Test_Values", integers));
  // -1 keeps its sign, 200 stays unsigned, and the boolean is skipped.
  EXPECT_EQ(integers, (Integers{{"Negative", -1}, {"Small", 200}}));

  // Namespace 1 is ROOT\WMI, which has no such class; any other index is ROOT\CIMV2.
  texts.clear();
  // ROOT\WMI has no Test_Values, so the query fails and leaves the map untouched.
  EXPECT_FALSE(query_string_properties("Test_Values", texts, kNamespaceWmi));
  EXPECT_TRUE(texts.empty());
  // Indexes 2 and -1 both resolve to ROOT\CIMV2.
  EXPECT_TRUE(query_string_properties("Test_Values", texts, 2));
  EXPECT_TRUE(query_integer_properties("Test_Values", integers, -1));

  texts = {{"Kept", "x"}};
  EXPECT_FALSE(query_string_properties("No_Such_Class", texts));
  EXPECT_EQ(texts, (Texts{{"Kept", "x"}}));
}

TEST(WmiTest, AllInstancesAndCursor) {
  HostFixture host;
  ScopedHostClass values(&kValues);

  Texts texts;
  ASSERT_TRUE(query_all_string_properties("SELECT * FROM Test_Values", texts));
  // Repeated keys take the instance number, and Padded comes only from instance 0, untrimmed.
  EXPECT_EQ(texts, (Texts{{"Capacity", "1"},
                          {"Capacity.1", "2"},
                          {"Capacity.2", "3"},
                          {"Id", "0"},
                          {"Id.1", "1"},
                          {"Id.2", "2"},
                          {"Padded", "  Caf\xC3\xA9 \xAE "}}));
  Integers integers;
  ASSERT_TRUE(query_all_integer_properties("SELECT * FROM Test_Values", integers));
  // Late comes from instance 2 alone, so it keeps its plain name.
  EXPECT_EQ(integers, (Integers{{"Late", 7}, {"Negative", -1}}));  // the 8-bit value is skipped

  texts.clear();
  ASSERT_TRUE(query_all_string_properties("select Capacity from Test_Values", texts));
  // Only the selected property survives in each instance.
  EXPECT_EQ(texts, (Texts{{"Capacity", "1"}, {"Capacity.1", "2"}, {"Capacity.2", "3"}}));
  // parse_select refuses a WHERE clause.
  EXPECT_FALSE(query_all_string_properties("SELECT * FROM Test_Values WHERE Id = 1", texts));

  QueryCursor* cursor = nullptr;
  ASSERT_TRUE(open_class_query("Test_Values", &cursor));
  ASSERT_NE(cursor, nullptr);
  // The stale entry shows that next_instance clears the map.
  Texts instance = {{"Stale", "x"}};
  ASSERT_TRUE(next_instance(cursor, instance));
  EXPECT_EQ(instance, (Texts{{"Capacity", "1"}, {"Id", "0"}, {"Padded", "  Caf\xC3\xA9 \xAE "}}));
  ASSERT_TRUE(next_instance(cursor, instance));
  // The second instance is read but not checked.
  ASSERT_TRUE(next_instance(cursor, instance));
  EXPECT_EQ(instance, (Texts{{"Capacity", "3"}, {"Id", "2"}}));
  EXPECT_FALSE(next_instance(cursor, instance));
  // The map is cleared even when no instance is left.
  EXPECT_TRUE(instance.empty());
  close_query(cursor);

  // A non-null value lets the test see that a failed open writes null.
  cursor = reinterpret_cast<QueryCursor*>(&texts);
  EXPECT_FALSE(open_class_query("No_Such_Class", &cursor));
  EXPECT_EQ(cursor, nullptr);
  EXPECT_FALSE(next_instance(nullptr, instance));
  close_query(nullptr);
}

TEST(WmiTest, ClassWithoutInstances) {
  HostFixture server("server");
  Texts texts;
  // Under this fixture Win32_Battery has no instances, yet every query succeeds with an empty
  // result.
  EXPECT_TRUE(query_string_properties("Win32_Battery", texts));
  EXPECT_TRUE(texts.empty());
  EXPECT_TRUE(query_all_string_properties("SELECT * FROM Win32_Battery", texts));
  EXPECT_TRUE(texts.empty());
  QueryCursor* cursor = nullptr;
  ASSERT_TRUE(open_class_query("Win32_Battery", &cursor));
  EXPECT_FALSE(next_instance(cursor, texts));
  close_query(cursor);
}

TEST(WmiTest, Connection) {
  {
    // Under a host root that is not a directory, each entry point fails and leaves its outputs as
    // they were.
    gadget::ScopedHostRoot missing("/nonexistent-orvalis-root");
    EXPECT_FALSE(connect());
    EXPECT_EQ(services(kNamespaceCimv2), nullptr);
    Texts texts = {{"Kept", "x"}};
    EXPECT_FALSE(query_string_properties("Win32_OperatingSystem", texts));
    EXPECT_EQ(texts.size(), 1u);
    QueryCursor* cursor = nullptr;
    EXPECT_FALSE(open_class_query("Win32_OperatingSystem", &cursor));
    EXPECT_EQ(cursor, nullptr);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(raw_smbios_tables(&data, &length));
    EXPECT_EQ(data, nullptr);
  }
  HostFixture host;
  EXPECT_TRUE(connect());
  // A second call succeeds as well.
  EXPECT_TRUE(connect());
  ASSERT_NE(services(kNamespaceWmi), nullptr);
  EXPECT_STREQ(services(kNamespaceWmi)->name(), "ROOT\\WMI");
  // Index 7 falls back to ROOT\CIMV2.
  EXPECT_STREQ(services(7)->name(), "ROOT\\CIMV2");
}

TEST(WmiTest, RawSmbiosTables) {
  // A machine without DMI: the class has no instance, the fetch succeeds
  // without data.
  HostFixture empty;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  // With no data, `data` and `length` keep the values set above.
  ASSERT_TRUE(raw_smbios_tables(&data, &length));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);

  HostFixture server("server");
  gadget::SmbiosTableBuilder table;
  table.begin(2, 8).set_string(4, "Board Maker");
  table.begin(127, 4);
  // A table built in code is written where the host keeps DMI tables, and the fetch must return it
  // byte for byte.
  server.write("/sys/firmware/dmi/tables/DMI", table.bytes());
  ASSERT_TRUE(raw_smbios_tables(&data, &length));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(data, data + length), table.bytes());
  // The caller frees the returned array with delete[].
  delete[] data;
}

}  // namespace
}  // namespace wmi
