// The host's NUMA nodes under the host root (host.h):
// /sys/devices/system/node/possible (else online) for the node numbers the
// machine may have, and one nodeN directory per node that is present. A
// kernel without NUMA support has neither.

#ifndef BASE_GADGET_HOST_NUMA_NODE_H_
#define BASE_GADGET_HOST_NUMA_NODE_H_

#include <optional>
#include <vector>

namespace gadget {

// The highest node number; nullopt when the node list cannot be read.
std::optional<int> numa_highest_node_number();

// The numbers of the present nodes (the nodeN directories), ascending; one
// listing of the node directory.
std::vector<int> numa_present_nodes();

}  // namespace gadget

#endif  // BASE_GADGET_HOST_NUMA_NODE_H_
