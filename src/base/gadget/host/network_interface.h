// The host's network interfaces: /sys/class/net under the host root
// (host.h), one directory per interface of the machine's network namespace,
// connected or not. Where /sys/class/net cannot be read on the live machine,
// the list comes from getifaddrs.

#ifndef BASE_GADGET_HOST_NETWORK_INTERFACE_H_
#define BASE_GADGET_HOST_NETWORK_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace gadget {

// NetworkInterface::if_type: the interface-type numbers of the IANA table.
inline constexpr int32_t kIfTypeOther = 1;
inline constexpr int32_t kIfTypeEthernet = 6;
inline constexpr int32_t kIfTypeLoopback = 24;
inline constexpr int32_t kIfTypeIeee80211 = 71;
inline constexpr int32_t kIfTypeTunnel = 131;

struct NetworkInterface {
  std::string name;  // "enp3s0", "wlan0"
  uint32_t if_index = 0;
  int32_t if_type = kIfTypeOther;
  // No device behind it: bridges, virtual Ethernet pairs, tunnels, bonds.
  bool is_virtual = false;
  std::vector<uint8_t> address;  // the physical address; empty when it has none
};

// The interfaces in name order; empty when none can be read.
std::vector<NetworkInterface> network_interfaces();

}  // namespace gadget

#endif  // BASE_GADGET_HOST_NETWORK_INTERFACE_H_
