// ProcessorFeatures: the process-wide table of 26 processor-feature flags
// that picks accelerated code at run time (SHA-1 reads flag 16, the gray
// conversion flags 9 and 7). The table is filled once, by the first accessor
// call, from CPUID and XGETBV; it never changes afterwards and is never
// freed, so later calls read it without a lock.
//
//   flag  accessor          test (max leaf = EAX of leaf 0; xstate as in cpuid.h)
//    0    has_aes           max leaf != 0; leaf 1 ECX bit 25
//    1    has_pclmulqdq     max leaf != 0; leaf 1 ECX bit 1
//    2    has_vaes_avx512   xstate(0x6), xstate(0xE0); max leaf >= 7; leaf 7 EBX bit 16;
//                           leaf 7 EBX bits 31, 17, 30 and ECX bit 9
//    3    has_vaes_avx2     xstate(0x6); max leaf >= 7; leaf 7 EBX bit 5; leaf 7 ECX bit 9
//    4    (none)            SSE: max leaf != 0; leaf 1 EDX bit 25
//    5    (none)            SSE2: max leaf != 0; leaf 1 EDX bit 26
//    6    has_sse3          max leaf != 0; leaf 1 ECX bit 0
//    7    has_sse41         max leaf != 0; leaf 1 ECX bit 19
//    8    has_avx           xstate(0x6); max leaf != 0; leaf 1 ECX bit 28
//    9    has_avx2          xstate(0x6); max leaf >= 7; leaf 7 EBX bit 5
//   10    has_avx_vnni      xstate(0x6); max leaf >= 7; leaf 7 subleaf 1 EAX bit 4
//   11    has_avx512f       xstate(0x6), xstate(0xE0); max leaf >= 7; leaf 7 EBX bit 16
//   12    has_avx512_vnni   xstate(0x6), xstate(0xE0); max leaf >= 7; leaf 7 ECX bit 11
//   13    has_avx512_fp16   xstate(0x6), xstate(0xE0); max leaf >= 7; leaf 7 EDX bit 23
//   14    has_fma           xstate(0x6); max leaf != 0; leaf 1 ECX bit 12
//   15    has_amx           xstate(0x60000); max leaf >= 7; leaf 7 EDX bits 24 and 25
//   16    has_sha           max leaf >= 7; leaf 7 EBX bit 29
//   17-25                   flags of the ARM64 build; false here
//
// FMA needs the AVX register state like every other AVX feature: its
// instructions use the YMM registers.

#ifndef BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_H_
#define BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_H_

#include "base/gadget/processor/cpuid.h"

namespace base {

class ProcessorFeatures {
 public:
  static constexpr int kFlagCount = 26;

  // A table filled from `source`. The process-wide table uses the processor
  // itself; tests pass recorded answers.
  explicit ProcessorFeatures(const CpuidSource& source);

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
  // Flags 17, 18 and 19 of the ARM64 build: NEON, the SHA-1 instructions and
  // CRC32. Always false on x86-64.
  static bool has_arm_neon();
  static bool has_arm_sha1();
  static bool has_arm_crc32();

  // The process-wide table, built by the first call.
  static const ProcessorFeatures& instance();

 private:
  bool flags_[kFlagCount] = {};
};

// The test of each flag, on its own.
bool processor_has_aes(const CpuidSource& source);
bool processor_has_pclmulqdq(const CpuidSource& source);
bool processor_has_vaes_avx512(const CpuidSource& source);
bool processor_has_vaes_avx2(const CpuidSource& source);
bool processor_has_sse(const CpuidSource& source);
bool processor_has_sse2(const CpuidSource& source);
bool processor_has_sse3(const CpuidSource& source);
bool processor_has_sse41(const CpuidSource& source);
bool processor_has_avx(const CpuidSource& source);
bool processor_has_avx2(const CpuidSource& source);
bool processor_has_avx_vnni(const CpuidSource& source);
bool processor_has_avx512f(const CpuidSource& source);
bool processor_has_avx512_vnni(const CpuidSource& source);
bool processor_has_avx512_fp16(const CpuidSource& source);
bool processor_has_fma(const CpuidSource& source);
bool processor_has_amx(const CpuidSource& source);
bool processor_has_sha(const CpuidSource& source);
// The tests of flags 17 to 25, features an x86-64 processor never has.
bool processor_has_arm_feature(const CpuidSource& source);

}  // namespace base

#endif  // BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_H_
