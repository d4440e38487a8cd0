/*
 * Fills SmbiosInfo from an SMBIOS structure table: parse_smbios lets walk_smbios split the bytes
 * into structures and copies chosen fields of types 0 to 3 and 17 by offset. smbios_info fetches
 * the table through wmi::raw_smbios_tables, parses it and caches the record together with the host
 * generation it was built under. dump_smbios fetches afresh and prints the raw bytes without
 * parsing.
 */
#include "base/gadget/smbios.h"

#include <fmt/format.h>

#include "base/gadget/host/host.h"
#include "base/gadget/smbios_table.h"
#include "base/gadget/wmi/wmi.h"

namespace gadget {
namespace {

// Gives the field the string whose number stands at `offset`, when the
// structure has it.
void take_string(const SmbiosStructure& structure, size_t offset, std::string* field) {
  // A string number of 0, or one beyond the structure's string set, leaves the field as it was.
  if (const std::string* text = structure.string_at(offset)) *field = *text;
}

// The cache. The record stays for the process; a new host root (tests)
// replaces it.
std::unique_ptr<SmbiosInfo>& cached_info() {
  static std::unique_ptr<SmbiosInfo> info;
  return info;
}
// The host generation the cached record was parsed under; a different current generation makes
// smbios_info fetch again.
uint64_t g_info_generation = 0;

// Owns the raw bytes of one fetch.
struct RawTable {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  RawTable() = default;
  RawTable(const RawTable&) = delete;
  RawTable& operator=(const RawTable&) = delete;
  // The fetched buffer is released with delete[] on every return path of the functions that hold a
  // RawTable.
  ~RawTable() { delete[] data; }
};

}  // namespace

std::unique_ptr<SmbiosInfo> parse_smbios(const uint8_t* data, uint32_t length) {
  auto info = std::make_unique<SmbiosInfo>();
  // A null table gives an empty record rather than null, so callers need no null check.
  if (data == nullptr) return info;
  walk_smbios(data, length, [&info](const SmbiosStructure& s) {
    switch (s.type) {
      case 0:
        take_string(s, 0x04, &info->bios_vendor);
        take_string(s, 0x05, &info->bios_version);
        take_string(s, 0x08, &info->bios_release_date);
        info->bios_major_release = s.byte(0x14);
        info->bios_minor_release = s.byte(0x15);
        break;
      case 1:
        take_string(s, 0x04, &info->system_manufacturer);
        take_string(s, 0x05, &info->system_product_name);
        break;
      case 2:
        take_string(s, 0x04, &info->baseboard_manufacturer);
        take_string(s, 0x05, &info->baseboard_product);
        take_string(s, 0x06, &info->baseboard_version);
        take_string(s, 0x07, &info->baseboard_serial_number);
        break;
      case 3:
        take_string(s, 0x04, &info->chassis_manufacturer);
        // For example, a raw 0x83 keeps 0x03.
        info->chassis_type = static_cast<uint8_t>(s.byte(0x05) & 0x7F);  // bit 7: chassis lock
        break;
      case 17: {
        auto device = std::make_unique<SmbiosMemoryDevice>();
        device->length = s.length;
        device->size = s.word(0x0C);
        device->device_form_factor = s.byte(0x0E);
        take_string(s, 0x10, &device->device_locator);
        take_string(s, 0x11, &device->bank_locator);
        device->memory_type = s.byte(0x12);
        device->type_detail = s.word(0x13);
        device->speed = s.word(0x15);
        take_string(s, 0x17, &device->manufacturer);
        device->extended_size = s.dword(0x1C);
        info->memory_devices.push_back(std::move(device));
        break;
      }
      default:
        break;
    }
  });
  return info;
}

std::optional<uint64_t> memory_device_bytes(const SmbiosMemoryDevice& device) {
  constexpr uint16_t kUnknown = 0xFFFF;
  constexpr uint16_t kSeeExtendedSize = 0x7FFF;
  constexpr uint8_t kExtendedSizeEnd = 0x20;
  if (device.size == kUnknown) return std::nullopt;
  if (device.size == kSeeExtendedSize) {
    // The extended size is a dword at 0x1C that ends at 0x20; a shorter structure has no such
    // field, so the size is unknown rather than 0.
    if (device.length < kExtendedSizeEnd) return std::nullopt;
    return static_cast<uint64_t>(device.extended_size & 0x7FFFFFFFu) << 20;
  }
  // Worked example: 0x8200 has bit 15 set, so it is 0x200 = 512 kilobytes, 524288 bytes; 0x0400
  // without it is 1024 megabytes.
  if (device.size & 0x8000) return static_cast<uint64_t>(device.size & 0x7FFF) << 10;  // kilobytes
  return static_cast<uint64_t>(device.size) << 20;
}

const SmbiosInfo* smbios_info() {
  std::unique_ptr<SmbiosInfo>& info = cached_info();
  if (info && g_info_generation == host_generation()) return info.get();
  // A stale record is dropped before fetching, so a failed fetch returns null and the next call
  // tries again.
  info.reset();

  RawTable raw;
  if (!wmi::raw_smbios_tables(&raw.data, &raw.length)) return nullptr;
  info = parse_smbios(raw.data, raw.length);
  g_info_generation = host_generation();
  return info.get();
}

void dump_smbios(std::ostream& out) {
  RawTable raw;
  if (!wmi::raw_smbios_tables(&raw.data, &raw.length)) return;
  out << std::left;
  for (uint64_t offset = 0; offset < raw.length; offset += 16) {
    // The last line holds only the bytes left, for example 4 of them for a 36-byte table.
    uint64_t count = raw.length - offset < 16 ? raw.length - offset : 16;
    std::string hex;
    std::string ascii;
    for (uint64_t i = 0; i < count; ++i) {
      uint8_t byte = raw.data[offset + i];
      hex += fmt::format("{:02x} ", byte);
      bool alphanumeric =
          (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
      ascii += alphanumeric ? static_cast<char>(byte) : '.';
    }
    // 48 is 16 bytes times the 3 characters of each hex entry, so a short final line still lines
    // up its ASCII column.
    out << fmt::format("{:04x} {:<48} {}", offset, hex, ascii) << std::endl;
  }
  out << std::endl;
}

}  // namespace gadget
