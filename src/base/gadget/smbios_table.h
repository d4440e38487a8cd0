// The SMBIOS structure table: a walk over its structures, a builder that
// writes one from field values, and the host's copy of it.
//
// Each structure is a formatted area that starts with a 4-byte header
// (type, length of the formatted area including the header, handle as a
// little-endian word) and is followed by its string set: NUL-terminated
// strings, ended by one more NUL; a structure without strings ends in two
// NULs. A string field of the formatted area holds a string number, 1 for the
// first string of the set, 0 for none.

#ifndef BASE_GADGET_SMBIOS_TABLE_H_
#define BASE_GADGET_SMBIOS_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gadget {

// One structure as the walk sees it; valid during the visit only.
struct SmbiosStructure {
  uint8_t type = 0;
  const uint8_t* formatted = nullptr;  // the formatted area, header included
  uint8_t length = 0;                  // its length, at least 4
  std::vector<std::string> strings;    // the string set, bytes outside 0x20..0x7E as '?'

  // The byte, little-endian word or double word at `offset` of the formatted
  // area; 0 when the area is too short to hold it.
  uint8_t byte(size_t offset) const;
  uint16_t word(size_t offset) const;
  uint32_t dword(size_t offset) const;
  // The string whose number stands at `offset`; null when the area is too
  // short, the number is 0 or the set has no such string.
  const std::string* string_at(size_t offset) const;
};

// Visits the structures from offset 0 in table order. The walk ends at the
// end of the data (not at a type 127 structure), and early, without reading
// past the data, at a header that does not fit, at a length byte below 4,
// at a formatted area that runs past the data (none of these structures is
// visited), and after a string set cut off by the end of the data (that
// structure is visited with the strings read so far).
void walk_smbios(const uint8_t* data, size_t length,
                 const std::function<void(const SmbiosStructure&)>& visit);

// Writes a structure table from field values:
//
//   SmbiosTableBuilder table;
//   table.begin(0, 0x18).set_string(0x04, "Vendor").set_byte(0x14, 2);
//   table.begin(127, 4);
//   std::vector<uint8_t> bytes = table.bytes();
//
// Handles are numbered from 0 in order; an empty text leaves string number 0.
class SmbiosTableBuilder {
 public:
  // Starts a structure whose formatted area is `length` bytes (at least 4),
  // zero-filled after its header.
  SmbiosTableBuilder& begin(uint8_t type, uint8_t length);
  // Set fields of the structure begun last; offsets beyond its area are
  // ignored.
  SmbiosTableBuilder& set_byte(size_t offset, uint8_t value);
  SmbiosTableBuilder& set_word(size_t offset, uint16_t value);
  SmbiosTableBuilder& set_dword(size_t offset, uint32_t value);
  SmbiosTableBuilder& set_string(size_t offset, std::string_view text);

  std::vector<uint8_t> bytes() const;

 private:
  struct Pending {
    std::vector<uint8_t> formatted;
    std::vector<std::string> strings;
  };
  std::vector<Pending> structures_;
};

// The host's structure table: /sys/firmware/dmi/tables/DMI; when that cannot
// be read (only root may read it) or is empty, a table of types 0, 1, 2 and 3
// built from the readable files of /sys/class/dmi/id; empty when neither
// gives anything.
std::vector<uint8_t> read_host_smbios_table();

}  // namespace gadget

#endif  // BASE_GADGET_SMBIOS_TABLE_H_
