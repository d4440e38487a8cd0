/*
 * Lists network interfaces from /sys/class/net under the host root. Each interface directory gives
 * an index, an ARP hardware type and a physical address, and the presence of device or wireless
 * subdirectories. if_type_of maps the hardware type to an IANA interface type. When the directory
 * is absent on the live machine, the link-layer entries of getifaddrs stand in with fewer details.
 * Both sources return interfaces in name order.
 */
#include "base/gadget/host/network_interface.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/gadget/host/host.h"
#include "base/string_util.h"

namespace gadget {
namespace {

constexpr char kNetDir[] = "/sys/class/net/";
// ARPHRD_IEEE80211, ARPHRD_IEEE80211_PRISM and ARPHRD_IEEE80211_RADIOTAP.
constexpr int64_t kFirstArpIeee80211 = 801;
constexpr int64_t kLastArpIeee80211 = 803;

// Wi-Fi drivers report ARPHRD_ETHER, so the wireless flag, from a wireless or phy80211 directory,
// is what turns such an interface into kIfTypeIeee80211.
int32_t if_type_of(int64_t arp_type, bool wireless) {
  if (arp_type == ARPHRD_ETHER) return wireless ? kIfTypeIeee80211 : kIfTypeEthernet;
  if (arp_type >= kFirstArpIeee80211 && arp_type <= kLastArpIeee80211) return kIfTypeIeee80211;
  if (arp_type == ARPHRD_LOOPBACK) return kIfTypeLoopback;
  if (arp_type == ARPHRD_NONE || arp_type == ARPHRD_TUNNEL || arp_type == ARPHRD_TUNNEL6 ||
      arp_type == ARPHRD_SIT || arp_type == ARPHRD_IPGRE) {
    return kIfTypeTunnel;
  }
  return kIfTypeOther;
}

// "aa:bb:cc:dd:ee:ff" to its bytes; empty for any other text.
std::vector<uint8_t> parse_address(const std::string& text) {
  std::vector<uint8_t> bytes;
  // Empty pieces are kept, so "aa::bb" or a trailing ':' fails the check that every piece is
  // exactly two hex digits.
  for (const std::string& piece : base::split_any(text, ":", /*keep_empty=*/true)) {
    std::optional<uint64_t> byte = piece.size() == 2 ? parse_hex(piece) : std::nullopt;
    if (!byte) return {};
    bytes.push_back(static_cast<uint8_t>(*byte));
  }
  return bytes;
}

std::optional<NetworkInterface> read_interface(const std::string& name) {
  const std::string dir = kNetDir + name + "/";
  std::optional<int64_t> index = read_host_integer(dir + "ifindex");
  std::optional<int64_t> arp_type = read_host_integer(dir + "type");
  // An interface needs a positive index that fits uint32 and a readable type; otherwise it is
  // skipped rather than reported half-filled.
  if (!index || *index <= 0 || *index > UINT32_MAX || !arp_type) return std::nullopt;
  NetworkInterface interface;
  interface.name = name;
  interface.if_index = static_cast<uint32_t>(*index);
  const bool wireless = host_directory_exists(dir + "wireless") || host_directory_exists(dir + "phy80211");
  interface.if_type = if_type_of(*arp_type, wireless);
  interface.is_virtual = !host_directory_exists(dir + "device");
  std::optional<int64_t> length = read_host_integer(dir + "addr_len");
  if (length && *length > 0) {
    interface.address = parse_address(read_host_text(dir + "address").value_or(std::string()));
    // The address is kept only when its byte count matches addr_len: addr_len 6 with
    // "aa:bb:cc:dd:ee:ff" keeps six bytes, while an unreadable or malformed address leaves it
    // empty.
    if (interface.address.size() != static_cast<size_t>(*length)) interface.address.clear();
  }
  return interface;
}

// The link-layer entries of getifaddrs: one per interface, up or down.
std::vector<NetworkInterface> interfaces_from_getifaddrs() {
  std::vector<NetworkInterface> interfaces;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return interfaces;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    NetworkInterface interface;
    interface.name = entry->ifa_name;
    interface.if_index = static_cast<uint32_t>(link->sll_ifindex);
    // getifaddrs gives no wireless or device information, so here is_virtual stays false and a
    // Wi-Fi interface comes out as Ethernet.
    interface.if_type = if_type_of(link->sll_hatype, /*wireless=*/false);
    // sll_halen is clamped to the size of sll_addr so the copy stays inside the structure.
    size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
    interface.address.assign(link->sll_addr, link->sll_addr + length);
    interfaces.push_back(std::move(interface));
  }
  ::freeifaddrs(list);
  // The same name comparison that list_host_directory sorts with, so both sources return the same
  // order.
  std::sort(interfaces.begin(), interfaces.end(),
            [](const NetworkInterface& a, const NetworkInterface& b) { return a.name < b.name; });
  return interfaces;
}

}  // namespace

std::vector<NetworkInterface> network_interfaces() {
  if (!host_directory_exists(kNetDir)) {
    // Only the live machine has a second source; a fixture tree without the
    // directory has no interfaces.
    if (host_root().empty()) return interfaces_from_getifaddrs();
    return {};
  }
  std::vector<NetworkInterface> interfaces;
  for (const std::string& name : list_host_directory(kNetDir)) {
    if (std::optional<NetworkInterface> interface = read_interface(name))
      interfaces.push_back(std::move(*interface));
  }
  return interfaces;
}

}  // namespace gadget
