// The processor architectures that backend programs are built for, their
// names, and the file name of the backend program of each:
//
//   id  enumerator             name       backend program
//   0   kArchitectureNative    (none)     that of native_architecture()
//   1   kArchitectureAArch64   "aarch64"  tarvo_aarch64
//   2   kArchitectureX86_64    "x86_64"   tarvo_x86_64
//   3   kArchitectureAVX2      "avx2"     tarvo_avx2
//   4   kArchitectureRISCV64   "riscv64"  tarvo_riscv64
//
// The ids travel in settings and stay as numbered.

#ifndef BASE_GADGET_ARCHITECTURE_H_
#define BASE_GADGET_ARCHITECTURE_H_

#include <string>

namespace gadget {

enum Architecture : int {
  kArchitectureNative = 0,
  kArchitectureAArch64 = 1,
  kArchitectureX86_64 = 2,
  kArchitectureAVX2 = 3,
  kArchitectureRISCV64 = 4,
};

// The name of an architecture id of 1 to 4; any other id, 0 included,
// throws base::CheckException ("false").
std::string architecture_name(int architecture);

// The architecture this program was built for: 2 (x86_64) on x86-64, also
// in the AVX2 build, whose backend is chosen explicitly; 1 on ARM64.
int native_architecture();

// The backend program's file name: "tarvo_" + the architecture's name, the
// native one for id 0. Throws as architecture_name for an unknown id.
std::string backend_program_name(int architecture);

}  // namespace gadget

#endif  // BASE_GADGET_ARCHITECTURE_H_
