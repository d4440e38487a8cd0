// ProcessorFeatures: the process-wide table of 26 processor-feature flags
// that picks accelerated code at run time. The table is filled once, by the
// first accessor call, by the rules of the processor the program is built
// for; it never changes afterwards and is never freed, so later calls read it
// without a lock.
//
//   flags  x86-64 build (processor_features_x86_64.h)  ARM64 build (processor_features_arm64.h)
//   0-16   AES ... SHA extensions, from CPUID           false
//   17-22  false                                       NEON, SHA-1, CRC32, dot product, I8MM,
//                                                      LSE atomics
//   23-25  false                                       false
//
// The x86-64 build reads flag 16 (SHA-1) and flags 9 and 7 (gray
// conversion); the ARM64 build reads flag 18 (SHA-1) only.

#ifndef BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_H_
#define BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_H_

#include <array>

namespace base {

class ProcessorFeatures {
 public:
  static constexpr int kFlagCount = 26;
  using Flags = std::array<bool, kFlagCount>;

  // A table of the given flags. The process-wide table holds this
  // processor's; tests build tables from recorded answers.
  explicit ProcessorFeatures(const Flags& flags) : flags_(flags) {}

  // Flag `index` (0 to 25) of this table; false for any other index.
  bool flag(int index) const;

  // The accessors of the process-wide table.
  static bool has_aes();
  static bool has_pclmulqdq();
  static bool has_vaes_avx512();
  static bool has_vaes_avx2();
  static bool has_sse3();
  static bool has_sse41();
  static bool has_avx();
  static bool has_avx2();
  static bool has_avx_vnni();
  static bool has_avx512f();
  static bool has_avx512_vnni();
  static bool has_avx512_fp16();
  static bool has_fma();
  static bool has_amx();
  static bool has_sha();
  // Flags 17 to 22, of the ARM64 build: Advanced SIMD (NEON), the SHA-1
  // instructions, CRC32, the dot-product instructions, the 8-bit integer
  // matrix multiply (I8MM) and the large-system-extension atomics. Always
  // false on x86-64.
  static bool has_arm_neon();
  static bool has_arm_sha1();
  static bool has_arm_crc32();
  static bool has_arm_dotprod();
  static bool has_arm_i8mm();
  static bool has_arm_atomics();

  // The process-wide table, built by the first call. A build that throws
  // (no memory) leaves no table; the next call builds again.
  static const ProcessorFeatures& instance();

 private:
  Flags flags_;
};

// The flags of the processor this code runs on, by the rules of the build's
// processor. Asks the processor (and the system) every time it is called.
ProcessorFeatures::Flags detect_processor_features();

}  // namespace base

#endif  // BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_H_
