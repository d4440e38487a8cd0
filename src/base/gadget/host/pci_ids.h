// Names of PCI devices from the host's PCI ID list (the pci.ids file that
// /usr/share/misc or /usr/share/hwdata holds).

#ifndef BASE_GADGET_HOST_PCI_IDS_H_
#define BASE_GADGET_HOST_PCI_IDS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace gadget {

// The names a pci.ids text gives a vendor and one of its devices, as
// "Vendor Device"; "Vendor Device 1234" (the id in four hex digits) when it
// knows only the vendor; "" when it knows neither.
std::string lookup_pci_name(std::string_view pci_ids, uint16_t vendor, uint16_t device);

// The host's list (/usr/share/misc/pci.ids, else /usr/share/hwdata/pci.ids);
// "" when there is none. Read it once for a run of look-ups.
std::string read_host_pci_ids();

}  // namespace gadget

#endif  // BASE_GADGET_HOST_PCI_IDS_H_
