// SmbiosInfo: the fields the system keeps from the firmware's SMBIOS
// structures of types 0 (BIOS), 1 (system), 2 (baseboard), 3 (chassis) and
// 17 (memory device), parsed once per process and cached.
//
// A field is kept when the structure's length reaches past it; a numeric
// field that is not kept is 0, a string field that is not kept stays as it
// was (empty, or what an earlier structure of the same type gave it).

#ifndef BASE_GADGET_SMBIOS_H_
#define BASE_GADGET_SMBIOS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gadget {

// One type 17 structure.
struct SmbiosMemoryDevice {
  uint8_t length = 0;              // the formatted area's length: the fields it reaches
  uint16_t size = 0;               // 0x0C, raw (bit 15: kilobytes; 0x7FFF: see extended size)
  uint8_t device_form_factor = 0;  // 0x0E
  std::string device_locator;      // 0x10
  std::string bank_locator;        // 0x11
  uint8_t memory_type = 0;         // 0x12
  uint16_t type_detail = 0;        // 0x13
  uint16_t speed = 0;              // 0x15
  std::string manufacturer;        // 0x17
  uint32_t extended_size = 0;      // 0x1C, megabytes in bits 0-30
};

// A memory device's size in bytes: 0 for an empty slot; nullopt when it is
// unknown (0xFFFF, or 0x7FFF in a structure too short for the extended size).
std::optional<uint64_t> memory_device_bytes(const SmbiosMemoryDevice& device);

struct SmbiosInfo {
  std::string bios_vendor;                                          // type 0, 0x04
  std::string bios_version;                                         // type 0, 0x05
  std::string bios_release_date;                                    // type 0, 0x08
  uint8_t bios_major_release = 0;                                   // type 0, 0x14
  uint8_t bios_minor_release = 0;                                   // type 0, 0x15
  std::string baseboard_manufacturer;                               // type 2, 0x04
  std::string baseboard_product;                                    // type 2, 0x05
  std::string baseboard_version;                                    // type 2, 0x06
  std::string baseboard_serial_number;                              // type 2, 0x07
  std::string chassis_manufacturer;                                 // type 3, 0x04
  uint8_t chassis_type = 0;                                         // type 3, 0x05 without the lock bit
  std::vector<std::unique_ptr<SmbiosMemoryDevice>> memory_devices;  // every type 17, in table order
  std::string system_manufacturer;                                  // type 1, 0x04
  std::string system_product_name;                                  // type 1, 0x05
};

// Parses a structure table (walk_smbios's rules). Never fails: an empty or
// unreadable table gives an all-empty record. The caller owns the record.
std::unique_ptr<SmbiosInfo> parse_smbios(const uint8_t* data, uint32_t length);

// The record of the machine's table, fetched through wmi::raw_smbios_tables
// and parsed at the first call that fetches successfully; null while the
// fetch fails (each call tries again). Lives until the process ends (or the
// host root changes). Not thread-safe: used on the thread that reads the
// machine description.
const SmbiosInfo* smbios_info();

// A hexadecimal dump of a freshly fetched table: one line of up to 16 bytes
// per 16 offsets ("0010 " + hex column of 48 + " " + ASCII column), then an
// empty line; nothing when the fetch fails. Leaves the stream left-adjusted.
void dump_smbios(std::ostream& out);

}  // namespace gadget

#endif  // BASE_GADGET_SMBIOS_H_
