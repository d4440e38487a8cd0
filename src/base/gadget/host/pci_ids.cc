#include "base/gadget/host/pci_ids.h"

#include <fmt/format.h>

#include "base/gadget/host/host.h"

namespace gadget {
namespace {

// The list is about 1.3 MB.
constexpr size_t kPciIdsLimit = 16 << 20;

// "xxxx  name" with a lower-case hex id equal to `id`: the name, else "".
std::string_view name_if(std::string_view entry, std::string_view id) {
  if (entry.size() < 7 || entry.substr(0, 4) != id || entry.substr(4, 2) != "  ") return {};
  return entry.substr(6);
}

}  // namespace

std::string lookup_pci_name(std::string_view pci_ids, uint16_t vendor, uint16_t device) {
  std::string vendor_id = fmt::format("{:04x}", vendor);
  std::string device_id = fmt::format("{:04x}", device);
  std::string vendor_name;
  // Vendor lines start at column 0, their device lines with one tab,
  // subsystem lines with two; '#' starts a comment.
  for (size_t start = 0; start < pci_ids.size();) {
    size_t end = pci_ids.find('\n', start);
    if (end == std::string_view::npos) end = pci_ids.size();
    std::string_view line = pci_ids.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() != '\t') {
      if (!vendor_name.empty()) break;  // past our vendor's devices
      vendor_name = std::string(name_if(line, vendor_id));
      continue;
    }
    if (vendor_name.empty() || line.size() < 2 || line[1] == '\t') continue;
    std::string_view name = name_if(line.substr(1), device_id);
    if (!name.empty()) return vendor_name + " " + std::string(name);
  }
  if (vendor_name.empty()) return std::string();
  return vendor_name + " Device " + device_id;
}

std::string read_host_pci_ids() {
  std::string text;
  if (!read_host_file("/usr/share/misc/pci.ids", &text, kPciIdsLimit) &&
      !read_host_file("/usr/share/hwdata/pci.ids", &text, kPciIdsLimit)) {
    return std::string();
  }
  return text;
}

}  // namespace gadget
