/*
 * Identifies an ARM processor from cpuinfo text. records_of splits the text into one record of the
 * five CPU numbers per processor. arm_processor_identity names the maker from the first record's
 * implementer. It then appends each distinct implementer-and-part pair's name in order of first
 * appearance. Finally it formats a description from the first record's architecture, part, variant
 * and revision. Codes missing from the name tables are shown as hex.
 */
#include "base/gadget/processor/arm_processor_identity.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "base/gadget/host/host.h"
#include "base/string_util.h"

namespace gadget {
namespace {

struct Implementer {
  uint32_t code;
  const char* name;
};

// Searched linearly; a code not listed is shown in hex by implementer_name.
constexpr Implementer kImplementers[] = {
    {0x41, "ARM"},       {0x42, "Broadcom"}, {0x43, "Cavium"},    {0x46, "Fujitsu"},
    {0x48, "HiSilicon"}, {0x4E, "NVIDIA"},   {0x50, "APM"},       {0x51, "Qualcomm"},
    {0x53, "Samsung"},   {0x61, "Apple"},    {0x6D, "Microsoft"}, {0xC0, "Ampere"},
};

struct Part {
  uint32_t implementer;
  uint32_t part;
  const char* name;
};

// A part number is matched together with its implementer, so both fields must agree.
constexpr Part kParts[] = {
    {0x41, 0xD03, "Cortex-A53"},  {0x41, 0xD04, "Cortex-A35"},  {0x41, 0xD05, "Cortex-A55"},
    {0x41, 0xD07, "Cortex-A57"},  {0x41, 0xD08, "Cortex-A72"},  {0x41, 0xD09, "Cortex-A73"},
    {0x41, 0xD0A, "Cortex-A75"},  {0x41, 0xD0B, "Cortex-A76"},  {0x41, 0xD0C, "Neoverse-N1"},
    {0x41, 0xD0D, "Cortex-A77"},  {0x41, 0xD40, "Neoverse-V1"}, {0x41, 0xD41, "Cortex-A78"},
    {0x41, 0xD44, "Cortex-X1"},   {0x41, 0xD46, "Cortex-A510"}, {0x41, 0xD47, "Cortex-A710"},
    {0x41, 0xD48, "Cortex-X2"},   {0x41, 0xD49, "Neoverse-N2"}, {0x41, 0xD4B, "Cortex-A78C"},
    {0x41, 0xD4F, "Neoverse-V2"}, {0x41, 0xD80, "Cortex-A520"}, {0x41, 0xD81, "Cortex-A720"},
    {0x41, 0xD82, "Cortex-X4"},   {0x51, 0x001, "Oryon"},       {0xC0, 0xAC3, "Ampere-1"},
    {0xC0, 0xAC4, "Ampere-1a"},
};

// One processor's numbers; a field the record lacks stays unset.
struct Record {
  std::optional<uint32_t> implementer, architecture, variant, part, revision;
};

// "0x41" or "8".
std::optional<uint32_t> parse_number(const std::string& text) {
  std::optional<uint64_t> value;
  // Hex needs the 0x prefix; any other text must be a non-negative decimal. Anything above
  // UINT32_MAX counts as unreadable.
  if (base::starts_with(text, "0x") || base::starts_with(text, "0X"))
    value = parse_hex(std::string_view(text).substr(2));
  else if (std::optional<int64_t> decimal = parse_decimal(text); decimal && *decimal >= 0)
    value = static_cast<uint64_t>(*decimal);
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::vector<Record> records_of(std::string_view cpuinfo) {
  // Starts with one empty record, so fields before the first blank line have somewhere to go.
  std::vector<Record> records(1);
  for (const std::string& line : base::split(cpuinfo, '\n')) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      // A blank line closes a record only once it has a part number. Blank lines before that do
      // not split one processor, and a leftover empty record is removed below.
      if (base::trim(line).empty() && records.back().part) records.emplace_back();
      continue;
    }
    const std::string key = base::trim(line.substr(0, colon));
    // A value that fails to parse still overwrites the field, leaving it unset.
    const std::optional<uint32_t> value = parse_number(base::trim(line.substr(colon + 1)));
    Record& r = records.back();
    if (key == "CPU implementer")
      r.implementer = value;
    else if (key == "CPU architecture")
      r.architecture = value;
    else if (key == "CPU variant")
      r.variant = value;
    else if (key == "CPU part")
      r.part = value;
    else if (key == "CPU revision")
      r.revision = value;
  }
  // Every kept record has both implementer and part, which the dereferences below rely on.
  std::erase_if(records, [](const Record& r) { return !r.implementer || !r.part; });
  return records;
}

std::string implementer_name(uint32_t code) {
  for (const Implementer& i : kImplementers)
    if (i.code == code) return i.name;
  return fmt::format("Implementer 0x{:02x}", code);
}

std::string part_name(uint32_t implementer, uint32_t part) {
  for (const Part& p : kParts)
    if (p.implementer == implementer && p.part == part) return p.name;
  return fmt::format("part 0x{:03x}", part);
}

}  // namespace

std::optional<ArmProcessorIdentity> arm_processor_identity(std::string_view cpuinfo) {
  const std::vector<Record> records = records_of(cpuinfo);
  // Text with no complete record gives nullopt.
  if (records.empty()) return std::nullopt;
  const Record& first = records.front();

  ArmProcessorIdentity identity;
  identity.manufacturer = implementer_name(*first.implementer);
  identity.name = identity.manufacturer;
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  for (const Record& r : records) {
    const std::pair<uint32_t, uint32_t> kind{*r.implementer, *r.part};
    // Example: four records of ARM part 0xD03 followed by four of 0xD08 give "ARM Cortex-A53 +
    // Cortex-A72".
    if (std::find(seen.begin(), seen.end(), kind) != seen.end()) continue;
    identity.name += (seen.empty() ? " " : " + ") + part_name(kind.first, kind.second);
    seen.push_back(kind);
  }
  // An absent architecture counts as 8 and fills both the ARMv and the Family number.
  const uint32_t architecture = first.architecture.value_or(8);
  // Variant goes above the 8 revision bits, so variant 1 and revision 4 give 0x104, printed "104".
  // Part 0xD08 prints as model "D08".
  identity.description =
      fmt::format("ARMv{} (64-bit) Family {} Model {:X} Revision {:X}", architecture, architecture,
                  *first.part, (first.variant.value_or(0) << 8) | first.revision.value_or(0));
  return identity;
}

}  // namespace gadget
