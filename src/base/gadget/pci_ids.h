// Names of PCI devices from the host's PCI ID list (the pci.ids file that
// /usr/share/misc or /usr/share/hwdata holds).

#ifndef BASE_GADGET_PCI_IDS_H_
#define BASE_GADGET_PCI_IDS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace gadget {

// The names a pci.ids text gives a vendor and one of its devices, as
// "Vendor Device"; "Vendor Device 1234" (the id in four hex digits) when it
// knows only the vendor; "" when it knows neither.
std::string lookup_pci_name(std::string_view pci_ids, uint16_t vendor, uint16_t device);

// The same from the host's list; "" when there is none.
std::string pci_device_name(uint16_t vendor, uint16_t device);

}  // namespace gadget

#endif  // BASE_GADGET_PCI_IDS_H_
