// The x86-64 build's processor-feature rules: each flag of ProcessorFeatures
// from CPUID and XGETBV.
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

#ifndef BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_X86_64_H_
#define BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_X86_64_H_

#include "base/gadget/processor/cpuid.h"
#include "base/gadget/processor/processor_features.h"

namespace base {

// The flags of a processor that answers as `source` does.
ProcessorFeatures::Flags processor_feature_flags(const CpuidSource& source);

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

#endif  // BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_X86_64_H_
