/*
 * Reads the NUMA node layout under the host root. It reuses parse_cpu_list for the node-list
 * syntax and the host directory helpers for the nodeN entries.
 */
#include "base/gadget/host/numa_node.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/gadget/host/host.h"

namespace gadget {

std::optional<int> numa_highest_node_number() {
  for (const char* list : {"/sys/devices/system/node/possible", "/sys/devices/system/node/online"}) {
    std::optional<std::string> text = read_host_text(list);
    if (!text) continue;
    std::optional<std::vector<int>> nodes = parse_cpu_list(*text);  // the same list syntax
    // parse_cpu_list returns ascending numbers, so back() is the highest; a malformed possible
    // list falls through to online.
    if (nodes) return nodes->back();
  }
  return std::nullopt;
}

std::vector<int> numa_present_nodes() {
  constexpr std::string_view kNodeDir = "/sys/devices/system/node/";
  std::vector<int> nodes;
  for (const std::string& name : list_host_directory(kNodeDir)) {
    if (!name.starts_with("node")) continue;
    // "node" and the number as the kernel spells it: no sign, no leading 0.
    std::optional<int64_t> number = parse_decimal(std::string_view(name).substr(4));
    // The round trip refuses names such as "node01" and "node+1", which parse_decimal reads as 1.
    if (!number || *number < 0 || *number >= kMaxCpuListEntries || "node" + std::to_string(*number) != name)
      continue;
    if (host_directory_exists(std::string(kNodeDir) + name)) nodes.push_back(static_cast<int>(*number));
  }
  // Listing order is byte-wise and puts node10 before node2, so the numbers are sorted again.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

}  // namespace gadget
