/*
 * On ARM64, identification comes only from WMI, and no caches are reported.
 */
#include "base/gadget/processor/processor_description.h"

namespace gadget {

void ProcessorDescription::identify() { identify_from_wmi(); }

void ProcessorDescription::read_caches() {
  cache_size_.fill(0);
  cache_sharing_.fill(0);
}

}  // namespace gadget
