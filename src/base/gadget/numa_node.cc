/*
 * Reads NUMA node facts from sysfs: the highest node number from the possible list, else the
 * online list, and whether one node's directory exists.
 */
#include "base/gadget/numa_node.h"

#include <string>
#include <vector>

#include "base/gadget/host.h"

namespace gadget {

std::optional<int> numa_highest_node_number() {
  for (const char* list : {"/sys/devices/system/node/possible", "/sys/devices/system/node/online"}) {
    std::optional<std::string> text = read_host_text(list);
    // An unreadable or unparsable possible list falls through to the online list.
    if (!text) continue;
    std::optional<std::vector<int>> nodes = parse_cpu_list(*text);  // the same list syntax
    if (nodes) return nodes->back();
  }
  return std::nullopt;
}

bool numa_node_present(int node) {
  return node >= 0 && host_directory_exists("/sys/devices/system/node/node" + std::to_string(node));
}

}  // namespace gadget
