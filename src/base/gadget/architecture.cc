/*
 * Maps architecture ids to names and backend program file names. The native id is picked at
 * compile time from the processor macros, and unknown ids throw through BASE_CHECK.
 */
#include "base/gadget/architecture.h"

#include "base/error.h"

namespace gadget {

std::string architecture_name(int architecture) {
  switch (architecture) {
    case kArchitectureAArch64:
      return "aarch64";
    case kArchitectureX86_64:
      return "x86_64";
    case kArchitectureAVX2:
      return "avx2";
    case kArchitectureRISCV64:
      return "riscv64";
    default:
      // Throws a CheckException naming "false", so the return after the switch is never reached
      // for an unknown id.
      BASE_CHECK(false);
  }
  return std::string();
}

int native_architecture() {
#if defined(__aarch64__)
  return kArchitectureAArch64;
#elif defined(__x86_64__)
  return kArchitectureX86_64;
#elif defined(__riscv) && __riscv_xlen == 64
  return kArchitectureRISCV64;
#else
#error "no backend architecture for this processor"
#endif
}

std::string backend_program_name(int architecture) {
  // Id 0 is swapped for the build's own architecture first, so it never reaches architecture_name
  // from here.
  if (architecture == kArchitectureNative) architecture = native_architecture();
  return "tarvo_" + architecture_name(architecture);
}

}  // namespace gadget
