/*
 * Reads SMBIOS structure tables and builds synthetic ones. SmbiosStructure's accessors read
 * little-endian fields from a structure's formatted area and return 0 for any field past its
 * length, and walk_smbios splits a table into such structures and their string sets, stopping at
 * the first malformed or cut-off one. SmbiosTableBuilder assembles structures in the same layout,
 * which read_host_smbios_table uses when the raw DMI table cannot be read and the kernel's decoded
 * identification files must stand in.
 */
#include "base/gadget/smbios_table.h"

#include <optional>

#include "base/gadget/host/host.h"

namespace gadget {
namespace {

// SMBIOS tables of real machines are a few kilobytes; this is far above.
constexpr size_t kSmbiosTableLimit = 4 << 20;

// Bytes outside printable ASCII become '?' in the decoded strings.
char printable_or_mark(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?'; }

}  // namespace

uint8_t SmbiosStructure::byte(size_t offset) const { return offset < length ? formatted[offset] : 0; }

uint16_t SmbiosStructure::word(size_t offset) const {
  // The length < 2 test keeps length - 2 from wrapping; with length 0x10, offset 0x0F fails since
  // 15 > 14, because its high byte would lie past the end.
  if (length < 2 || offset > length - 2u) return 0;
  return static_cast<uint16_t>(formatted[offset] | (formatted[offset + 1] << 8));
}

uint32_t SmbiosStructure::dword(size_t offset) const {
  if (length < 4 || offset > length - 4u) return 0;
  return static_cast<uint32_t>(formatted[offset]) | (static_cast<uint32_t>(formatted[offset + 1]) << 8) |
         (static_cast<uint32_t>(formatted[offset + 2]) << 16) |
         (static_cast<uint32_t>(formatted[offset + 3]) << 24);
}

const std::string* SmbiosStructure::string_at(size_t offset) const {
  uint8_t number = byte(offset);
  // String numbers are 1-based with 0 meaning no string, so number 1 is strings[0].
  if (number == 0 || number > strings.size()) return nullptr;
  return &strings[number - 1u];
}

void walk_smbios(const uint8_t* data, size_t length,
                 const std::function<void(const SmbiosStructure&)>& visit) {
  size_t position = 0;
  while (position < length) {
    size_t room = length - position;
    if (room < 4) return;
    uint8_t structure_length = data[position + 1];
    // A length under 4 could not hold the type, length and handle; one beyond the remaining bytes
    // would read past the table.
    if (structure_length < 4 || structure_length > room) return;

    SmbiosStructure structure;
    structure.type = data[position];
    structure.formatted = data + position;
    structure.length = structure_length;

    size_t at = position + structure_length;
    // A formatted area that ends the data is visited with no strings and ends the walk.
    if (at >= length) {  // no room for a string set
      visit(structure);
      return;
    }
    // An empty string set is two NULs, hence the step of 2.
    if (data[at] == 0) {
      visit(structure);
      position = at + 2;
      continue;
    }
    for (;;) {
      std::string text;
      while (at < length && data[at] != 0) text += printable_or_mark(data[at++]);
      structure.strings.push_back(std::move(text));
      if (at >= length || at + 1 >= length) {  // cut off: no NUL, or nothing after it
        visit(structure);
        return;
      }
      ++at;  // past the string's NUL
      // A second NUL right after a string's NUL ends the set; for "A\0B\0\0" the loop reads A,
      // then B, and stops on the last NUL, which position then steps past.
      if (data[at] == 0) break;
    }
    visit(structure);
    position = at + 1;
  }
}

SmbiosTableBuilder& SmbiosTableBuilder::begin(uint8_t type, uint8_t length) {
  Pending pending;
  // Lengths under 4 are raised to 4 so the header always fits, and byte 1 records the size
  // actually used.
  pending.formatted.assign(length < 4 ? 4 : length, 0);
  // The handle is the structure's index in the builder, stored little-endian in bytes 2 and 3.
  uint16_t handle = static_cast<uint16_t>(structures_.size());
  pending.formatted[0] = type;
  pending.formatted[1] = static_cast<uint8_t>(pending.formatted.size());
  pending.formatted[2] = static_cast<uint8_t>(handle & 0xFF);
  pending.formatted[3] = static_cast<uint8_t>(handle >> 8);
  structures_.push_back(std::move(pending));
  return *this;
}

SmbiosTableBuilder& SmbiosTableBuilder::set_byte(size_t offset, uint8_t value) {
  // Writes made before any begin, or past the current structure's formatted area, are dropped.
  if (!structures_.empty() && offset < structures_.back().formatted.size()) {
    structures_.back().formatted[offset] = value;
  }
  return *this;
}

SmbiosTableBuilder& SmbiosTableBuilder::set_word(size_t offset, uint16_t value) {
  set_byte(offset, static_cast<uint8_t>(value & 0xFF));
  return set_byte(offset + 1, static_cast<uint8_t>(value >> 8));
}

SmbiosTableBuilder& SmbiosTableBuilder::set_dword(size_t offset, uint32_t value) {
  set_word(offset, static_cast<uint16_t>(value & 0xFFFF));
  return set_word(offset + 2, static_cast<uint16_t>(value >> 16));
}

SmbiosTableBuilder& SmbiosTableBuilder::set_string(size_t offset, std::string_view text) {
  // Empty text stores string number 0, meaning none, instead of adding an empty string.
  if (structures_.empty() || text.empty()) return set_byte(offset, 0);
  std::vector<std::string>& strings = structures_.back().strings;
  strings.emplace_back(text);
  return set_byte(offset, static_cast<uint8_t>(strings.size()));
}

std::vector<uint8_t> SmbiosTableBuilder::bytes() const {
  std::vector<uint8_t> table;
  for (const Pending& structure : structures_) {
    table.insert(table.end(), structure.formatted.begin(), structure.formatted.end());
    for (const std::string& text : structure.strings) {
      table.insert(table.end(), text.begin(), text.end());
      table.push_back(0);
    }
    // Either way the structure ends in two NULs: no strings gives 00 00, and the single string "A"
    // gives 'A' 00 00.
    if (structure.strings.empty()) table.push_back(0);
    table.push_back(0);
  }
  return table;
}

std::vector<uint8_t> read_host_smbios_table() {
  std::string raw;
  // The raw table is used only when it reads and is not empty; its size is capped at
  // kSmbiosTableLimit.
  if (read_host_file("/sys/firmware/dmi/tables/DMI", &raw, kSmbiosTableLimit) && !raw.empty()) {
    return std::vector<uint8_t>(raw.begin(), raw.end());
  }

  // The kernel's decoded copy of the identification structures.
  bool any = false;
  auto field = [&any](const char* name) {
    std::optional<std::string> text = read_host_text(std::string("/sys/class/dmi/id/") + name);
    // Records whether any id file was readable; if none was, no synthetic table is returned.
    any = any || text.has_value();
    return text.value_or(std::string());
  };
  SmbiosTableBuilder table;
  table.begin(0, 0x18)
      .set_string(0x04, field("bios_vendor"))
      .set_string(0x05, field("bios_version"))
      .set_string(0x08, field("bios_date"));
  // bios_release is "major.minor".
  std::string release = field("bios_release");
  size_t dot = release.find('.');
  if (dot != std::string::npos) {
    std::optional<int64_t> major = parse_decimal(std::string_view(release).substr(0, dot));
    std::optional<int64_t> minor = parse_decimal(std::string_view(release).substr(dot + 1));
    // For "5.17", bytes 0x14 and 0x15 get 5 and 17; without a dot, or with a part outside 0-255,
    // both stay 0.
    if (major && minor && *major >= 0 && *major <= 0xFF && *minor >= 0 && *minor <= 0xFF) {
      table.set_byte(0x14, static_cast<uint8_t>(*major)).set_byte(0x15, static_cast<uint8_t>(*minor));
    }
  }
  table.begin(1, 0x08)
      .set_string(0x04, field("sys_vendor"))
      .set_string(0x05, field("product_name"))
      .set_string(0x06, field("product_version"))
      .set_string(0x07, field("product_serial"));
  table.begin(2, 0x08)
      .set_string(0x04, field("board_vendor"))
      .set_string(0x05, field("board_name"))
      .set_string(0x06, field("board_version"))
      .set_string(0x07, field("board_serial"));
  // A chassis type that is unreadable or outside 1 to 0x7F falls back to 2 below.
  std::optional<int64_t> chassis_type = parse_decimal(field("chassis_type"));
  table.begin(3, 0x09)
      .set_string(0x04, field("chassis_vendor"))
      .set_byte(0x05, chassis_type && *chassis_type > 0 && *chassis_type <= 0x7F
                          ? static_cast<uint8_t>(*chassis_type)
                          : 2)  // 2: unknown
      .set_string(0x06, field("chassis_version"))
      .set_string(0x07, field("chassis_serial"));
  // Type 127 of length 4 is the SMBIOS end-of-table structure.
  table.begin(127, 4);
  if (!any) return {};
  return table.bytes();
}

}  // namespace gadget
