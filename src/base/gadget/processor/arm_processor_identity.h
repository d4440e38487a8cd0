// The identity of an ARM processor from the kernel's /proc/cpuinfo, whose
// records name it only by numbers: "CPU implementer" (the maker's code),
// "CPU architecture", "CPU variant", "CPU part" and "CPU revision". The maker
// and core names come from a table of well-known codes; an unknown code is
// shown as its number.
//
//   CPU implementer : 0x41           manufacturer  "ARM"
//   CPU architecture: 8              name          "ARM Cortex-A72"
//   CPU variant     : 0x0            description   "ARMv8 (64-bit) Family 8 Model D08 Revision 3"
//   CPU part        : 0xd08
//   CPU revision    : 3
//
// A machine with cores of several kinds names each kind once, in the order
// of the processors: "ARM Cortex-A55 + Cortex-A76". The description is the
// first processor's.

#ifndef BASE_GADGET_PROCESSOR_ARM_PROCESSOR_IDENTITY_H_
#define BASE_GADGET_PROCESSOR_ARM_PROCESSOR_IDENTITY_H_

#include <optional>
#include <string>
#include <string_view>

namespace gadget {

struct ArmProcessorIdentity {
  std::string manufacturer;
  std::string name;
  std::string description;
};

// The identity of the processors of a /proc/cpuinfo text; nullopt when the
// text has no ARM records (no "CPU implementer" with a "CPU part").
std::optional<ArmProcessorIdentity> arm_processor_identity(std::string_view cpuinfo);

}  // namespace gadget

#endif  // BASE_GADGET_PROCESSOR_ARM_PROCESSOR_IDENTITY_H_
