/*
 * Checks the SMBIOS parser against tables written with SmbiosTableBuilder or as raw bytes. It
 * covers the fields kept for each structure type, fields cut off by a short formatted area, memory
 * device size decoding, the string number rules, malformed tables that end the walk, the cached
 * host record and the hex dump. The parse cases hand a byte table to parse_smbios through parse
 * and check fields of the returned SmbiosInfo. The host cases install a HostFixture, optionally
 * write a raw table into it, and call smbios_info or dump_smbios, which read from that fixture.
 */
#include "base/gadget/smbios.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/smbios_table.h"
#include "testing/host_fixture.h"

namespace gadget {
namespace {

using test_support::HostFixture;

using Bytes = std::vector<uint8_t>;

// Narrows the vector size to the uint32_t length that parse_smbios takes; every table built here
// is far below that limit.
std::unique_ptr<SmbiosInfo> parse(const Bytes& bytes) {
  return parse_smbios(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Each structure is given its full length, so every field offset lies inside its formatted area.
// Each builder structure keeps its own string set, so string numbers restart at 1 in every
// structure, in the order of its set_string calls.
TEST(SmbiosTest, ParsesEveryKeptField) {
  SmbiosTableBuilder table;
  table.begin(0, 0x18)
      .set_string(0x04, "Firmware Maker")
      .set_string(0x05, "1.37")
      .set_string(0x08, "05/12/2023")
      .set_byte(0x14, 1)
      .set_byte(0x15, 37);
  table.begin(1, 0x1B).set_string(0x04, "Acme").set_string(0x05, "Notebook 14");
  table.begin(2, 0x0F)
      .set_string(0x04, "Board Maker")
      .set_string(0x05, "8A4F")
      .set_string(0x06, "1.0")
      .set_string(0x07, "SN1");
  // The byte 0x83 has bit 7 set; the expected chassis_type of 3 means the parse keeps only the low
  // seven bits.
  table.begin(3, 0x15).set_string(0x04, "Case Maker").set_byte(0x05, 0x83);  // locked, type 3
  table.begin(17, 0x28)
      .set_word(0x0C, 0x4000)
      .set_byte(0x0E, 0x09)
      .set_string(0x10, "DIMM_A1")
      .set_string(0x11, "BANK 0")
      .set_byte(0x12, 0x1A)
      .set_word(0x13, 0x0080)
      .set_word(0x15, 3200)
      .set_string(0x17, "Memory Maker");
  table.begin(127, 4);

  std::unique_ptr<SmbiosInfo> info = parse(table.bytes());
  EXPECT_EQ(info->bios_vendor, "Firmware Maker");
  EXPECT_EQ(info->bios_version, "1.37");
  EXPECT_EQ(info->bios_release_date, "05/12/2023");
  EXPECT_EQ(info->bios_major_release, 1);
  EXPECT_EQ(info->bios_minor_release, 37);
  EXPECT_EQ(info->system_manufacturer, "Acme");
  EXPECT_EQ(info->system_product_name, "Notebook 14");
  EXPECT_EQ(info->baseboard_manufacturer, "Board Maker");
  EXPECT_EQ(info->baseboard_product, "8A4F");
  EXPECT_EQ(info->baseboard_version, "1.0");
  EXPECT_EQ(info->baseboard_serial_number, "SN1");
  EXPECT_EQ(info->chassis_manufacturer, "Case Maker");
  EXPECT_EQ(info->chassis_type, 3);
  ASSERT_EQ(info->memory_devices.size(), 1u);
  const SmbiosMemoryDevice& dimm = *info->memory_devices[0];
  EXPECT_EQ(dimm.size, 0x4000);
  EXPECT_EQ(dimm.device_form_factor, 0x09);
  EXPECT_EQ(dimm.device_locator, "DIMM_A1");
  EXPECT_EQ(dimm.bank_locator, "BANK 0");
  EXPECT_EQ(dimm.memory_type, 0x1A);
  EXPECT_EQ(dimm.type_detail, 0x0080);
  EXPECT_EQ(dimm.speed, 3200);
  EXPECT_EQ(dimm.manufacturer, "Memory Maker");
}

// The lengths end between fields. A value whose bytes do not all fit reads as 0 and a string field
// past the area reads as empty, while the structure itself still counts.
TEST(SmbiosTest, ShortStructuresKeepWhatTheirLengthReaches) {
  SmbiosTableBuilder table;
  // Length 0x12 ends before the release bytes at 0x14 and 0x15, so both read 0 below.
  table.begin(0, 0x12).set_string(0x04, "V").set_string(0x05, "1").set_string(0x08, "D");
  // Length 0x15 covers offsets 0 to 0x14. The type detail word at 0x13..0x14 fits, but the speed
  // at 0x15 and the manufacturer string at 0x17 do not.
  table.begin(17, 0x15)
      .set_word(0x0C, 8192)
      .set_byte(0x0E, 0x0D)
      .set_string(0x10, "A")
      .set_string(0x11, "B")
      .set_byte(0x12, 0x18)
      .set_word(0x13, 0x4080);
  table.begin(17, 4);  // reaches no field, still a device
  std::unique_ptr<SmbiosInfo> info = parse(table.bytes());
  EXPECT_EQ(info->bios_vendor, "V");
  EXPECT_EQ(info->bios_version, "1");
  EXPECT_EQ(info->bios_release_date, "D");
  EXPECT_EQ(info->bios_major_release, 0);
  EXPECT_EQ(info->bios_minor_release, 0);
  ASSERT_EQ(info->memory_devices.size(), 2u);
  const SmbiosMemoryDevice& dimm = *info->memory_devices[0];
  EXPECT_EQ(dimm.size, 8192);
  EXPECT_EQ(dimm.device_form_factor, 0x0D);
  EXPECT_EQ(dimm.device_locator, "A");
  EXPECT_EQ(dimm.bank_locator, "B");
  EXPECT_EQ(dimm.memory_type, 0x18);
  EXPECT_EQ(dimm.type_detail, 0x4080);
  EXPECT_EQ(dimm.speed, 0);
  EXPECT_EQ(dimm.manufacturer, "");
  EXPECT_EQ(info->memory_devices[1]->size, 0);
  EXPECT_EQ(info->chassis_type, 0);  // no type 3 structure

  SmbiosTableBuilder release;
  // Length 0x15 reaches offset 0x14 only, so major 5 is read. The builder drops the minor byte at
  // 0x15 as outside the area, and the parse reads 0 there.
  release.begin(0, 0x15).set_byte(0x14, 5).set_byte(0x15, 6);
  info = parse(release.bytes());
  EXPECT_EQ(info->bios_major_release, 5);
  EXPECT_EQ(info->bios_minor_release, 0);
}

TEST(SmbiosTest, MemoryDeviceSizes) {
  struct Case {
    uint8_t length;
    uint16_t size;
    uint32_t extended_size;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {0x28, 0, 0, 0},                                 // empty slot
      {0x28, 0x4000, 0, uint64_t{16} << 30},           // megabytes
      {0x28, 0x8200, 0, 512 * 1024},                   // kilobytes
      {0x28, 0xFFFF, 0, std::nullopt},                 // unknown
      {0x28, 0x7FFF, 0x80010000, uint64_t{64} << 30},  // extended, bit 31 reserved
      {0x1F, 0x7FFF, 0, std::nullopt},                 // no room for the extended size
      {0x20, 0x7FFF, 0x7FFFFFFF, uint64_t{0x7FFFFFFF} << 20},
  };
  // Worked values: 0x4000 megabytes is 16384 << 20 = 16 GiB. 0x8200 has bit 15 set, so 0x200 = 512
  // counts in kilobytes. 0x7FFF defers to extended_size, whose bit 31 is dropped, so 0x80010000
  // gives 0x10000 MB = 64 GiB. That holds only when length reaches 0x20, since the double word
  // sits at 0x1C..0x1F.
  for (const Case& c : cases) {
    SmbiosMemoryDevice device;
    device.length = c.length;
    device.size = c.size;
    device.extended_size = c.extended_size;
    // Streams the raw size word so a failing case names itself.
    EXPECT_EQ(memory_device_bytes(device), c.bytes) << c.size;
  }

  // The parse keeps what the decoding needs.
  SmbiosTableBuilder table;
  // Length 0x22 covers the extended size at 0x1C. 1024 MB decodes to 1 << 30 bytes only if the
  // parse kept both length and extended_size.
  table.begin(17, 0x22).set_word(0x0C, 0x7FFF).set_dword(0x1C, 1024);
  std::unique_ptr<SmbiosInfo> info = parse(table.bytes());
  ASSERT_EQ(info->memory_devices.size(), 1u);
  EXPECT_EQ(info->memory_devices[0]->length, 0x22);
  EXPECT_EQ(memory_device_bytes(*info->memory_devices[0]), uint64_t{1} << 30);
}

TEST(SmbiosTest, StringRules) {
  // Raw string sets: numbers 0 and 3 (of two strings), a shared number, a
  // tab and 0xAE.
  Bytes bytes = {2, 8, 0, 0, 1, 0, 3, 1, 'M', 'a', 'k', 'e', 'r', 0, 'a', '\t', 0xAE, 0, 0};
  // Type 2, length 8, handle 0; the area holds string numbers 1, 0, 3 and 1 at 0x04..0x07. Number
  // 0, and number 3 with only two strings, both leave their field empty. Number 1, used twice,
  // fills two fields with the same text.
  std::unique_ptr<SmbiosInfo> info = parse(bytes);
  EXPECT_EQ(info->baseboard_manufacturer, "Maker");
  EXPECT_EQ(info->baseboard_product, "");
  EXPECT_EQ(info->baseboard_version, "");
  EXPECT_EQ(info->baseboard_serial_number, "Maker");

  // A later structure replaces what it supplies; the strings of one
  // structure never reach another's fields; the walk goes on past type 127.
  SmbiosTableBuilder table;
  table.begin(2, 8).set_string(0x04, "First").set_string(0x05, "P1");
  table.begin(127, 4);
  // String number 2 points past this structure's one-string set. The product field gets nothing
  // from it and keeps "P1" from the earlier structure, rather than picking up another structure's
  // second string.
  table.begin(2, 8).set_string(0x04, "Second").set_byte(0x05, 2);
  info = parse(table.bytes());
  EXPECT_EQ(info->baseboard_manufacturer, "Second");
  EXPECT_EQ(info->baseboard_product, "P1");
}

TEST(SmbiosTest, MalformedTablesEndTheWalk) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* vendor;  // bios_vendor afterwards
    size_t devices;
  } cases[] = {
      {"empty", {}, "", 0},
      {"header cut", {0, 0x18, 0}, "", 0},
      {"length below 4", {0, 2, 0, 0, 0, 0, 17, 4, 0, 0, 0, 0}, "", 0},
      {"length 0", {0, 0, 0, 0, 0, 0}, "", 0},
      {"formatted area past the end", {17, 4, 0, 0, 0, 0, 17, 0x28, 0, 0, 0x10}, "", 1},
      {"no string set", {0, 5, 0, 0, 1}, "", 0},
      {"string without NUL", {0, 5, 0, 0, 1, 'A', 'c', 'm'}, "Acm", 0},
      {"set not closed", {0, 5, 0, 0, 1, 'A', 0}, "A", 0},
      {"one NUL after no strings", {0, 5, 0, 0, 1, 0}, "", 0},
      {"end structure cut", {0, 5, 0, 0, 1, 'V', 0, 0, 127, 4}, "V", 0},
  };
  // Each case ends the walk at a different point, and vendor shows what was read before the end. A
  // string cut off by the end of the data still counts ("Acm"). A formatted area that runs past
  // the end drops only that structure, so the first type 17 structure is still a device.
  for (const Case& c : cases) {
    std::unique_ptr<SmbiosInfo> info = parse(c.bytes);
    EXPECT_EQ(info->bios_vendor, c.vendor) << c.name;
    EXPECT_EQ(info->memory_devices.size(), c.devices) << c.name;
  }
  // A null pointer with a nonzero length still returns a record, and it has no devices.
  EXPECT_TRUE(parse_smbios(nullptr, 100)->memory_devices.empty());
}

TEST(SmbiosTest, CachesTheHostRecord) {
  HostFixture laptop("laptop");  // no raw table: built from /sys/class/dmi/id
  const SmbiosInfo* info = smbios_info();
  ASSERT_NE(info, nullptr);
  // The second call returns the same pointer, so the record is built once and reused.
  EXPECT_EQ(smbios_info(), info);
  EXPECT_EQ(info->bios_vendor, "Acme Computers");
  EXPECT_EQ(info->bios_version, "N3AET72W (1.37 )");
  EXPECT_EQ(info->bios_release_date, "05/12/2023");
  EXPECT_EQ(info->bios_major_release, 1);
  EXPECT_EQ(info->bios_minor_release, 37);
  EXPECT_EQ(info->system_manufacturer, "Acme Computers");
  EXPECT_EQ(info->system_product_name, "Travel Notebook 14 G3");
  EXPECT_EQ(info->baseboard_product, "8A4F");
  EXPECT_EQ(info->baseboard_serial_number, "");
  EXPECT_EQ(info->chassis_manufacturer, "Acme Computers");
  EXPECT_EQ(info->chassis_type, 10);

  // The raw table, when readable, wins over the decoded files.
  HostFixture server("server");
  SmbiosTableBuilder table;
  table.begin(3, 9).set_string(0x04, "Raw Case Maker").set_byte(0x05, 0x17);
  // The raw table replaces the file values wholly. bios_vendor is empty because the table has no
  // type 0 structure, and 0x17 gives chassis_type 23. smbios_info now reflects the new fixture,
  // not the record obtained under the laptop one.
  server.write("/sys/firmware/dmi/tables/DMI", table.bytes());
  info = smbios_info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->chassis_manufacturer, "Raw Case Maker");
  EXPECT_EQ(info->chassis_type, 23);
  EXPECT_EQ(info->bios_vendor, "");

  // A machine without DMI: a fetch without data, an all-empty record.
  HostFixture empty;
  info = smbios_info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->chassis_type, 0);
  EXPECT_EQ(info->bios_vendor, "");
  {
    // A host root that does not exist makes smbios_info return null, whereas the empty fixture
    // yields an all-empty record.
    ScopedHostRoot missing("/nonexistent-orvalis-root");
    EXPECT_EQ(smbios_info(), nullptr);
  }
}

TEST(SmbiosTest, Dump) {
  HostFixture host;
  std::ostringstream none;
  {
    ScopedHostRoot missing("/nonexistent-orvalis-root");
    // Without any readable table, the dump writes nothing at all.
    dump_smbios(none);
  }
  EXPECT_EQ(none.str(), "");

  Bytes bytes;
  // 21 bytes in all: one full row of 16 and a short row of 5.
  for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<uint8_t>('A' + i));
  for (int b : {0x00, 0x7F, 0x20, 0x39, 0xFF}) bytes.push_back(static_cast<uint8_t>(b));
  host.write("/sys/firmware/dmi/tables/DMI", bytes);
  std::ostringstream out;
  dump_smbios(out);
  // Rows are 16 bytes each, with a 4-digit hex offset and lowercase hex bytes. A short row is
  // padded so the text column lines up. 0x00, 0x7F and 0xFF show as '.', and a blank line closes
  // the dump.
  EXPECT_EQ(out.str(),
            "0000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
            "0010 00 7f 20 39 ff                                   ...9.\n"
            "\n");
  // The dump leaves std::ios::left set on the caller's stream.
  EXPECT_TRUE(out.flags() & std::ios::left);
}

}  // namespace
}  // namespace gadget
