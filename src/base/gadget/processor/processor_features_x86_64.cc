/*
 * Computes the x86-64 flags from CPUID answers and the enabled register state. kFlagTests holds
 * one test function per slot, in slot order, and processor_feature_flags runs them all against a
 * CpuidSource. Each test combines a max-leaf check with register bits and, for the AVX family and
 * AMX, an xstate check. Every test takes the source as a parameter, so recorded tables and the
 * live processor_cpuid() take the same path.
 */
#include "base/gadget/processor/processor_features_x86_64.h"

namespace base {
namespace {

// Indexes into the four-word answer in the order EAX, EBX, ECX, EDX; the register arguments below
// depend on this order.
enum Register { kEax = 0, kEbx = 1, kEcx = 2, kEdx = 3 };

constexpr uint32_t bit(int n) { return 1u << n; }

// Reads leaf 0 EAX anew on every call. Nothing is cached, so a single flag may read CPUID several
// times.
uint32_t max_leaf(const CpuidSource& source) {
  uint32_t r[4];
  source.cpuid(r, 0);
  return r[kEax];
}

// Every bit of `mask` set in register `reg` of a fresh reading of the leaf.
bool leaf_has(const CpuidSource& source, uint32_t leaf, uint32_t subleaf, Register reg, uint32_t mask) {
  uint32_t r[4];
  source.cpuidex(r, leaf, subleaf);
  // All mask bits must be set: with mask bits 24|25, a register that shows only bit 24 gives
  // false.
  return (r[reg] & mask) == mask;
}

// A feature of leaf 1: max leaf not 0, then the bits.
bool leaf1_has(const CpuidSource& source, Register reg, uint32_t mask) {
  return max_leaf(source) != 0 && leaf_has(source, 1, 0, reg, mask);
}

// A feature of leaf 7 (subleaf 0 or 1): max leaf at least 7, then the bits.
bool leaf7_has(const CpuidSource& source, uint32_t subleaf, Register reg, uint32_t mask) {
  return max_leaf(source) >= 7 && leaf_has(source, 7, subleaf, reg, mask);
}

constexpr uint32_t kAvxState = 0x6;
constexpr uint32_t kAvx512State = 0xE0;
constexpr uint32_t kAmxState = 0x60000;

// Both masks must pass. With XCR0 0x60007, the mask 0x6 passes but 0xE0 finds none of its bits, so
// every AVX-512 flag is false while AVX2 stays true.
bool avx512_state(const CpuidSource& source) {
  return xstate_enabled(source, kAvxState) && xstate_enabled(source, kAvx512State);
}

using FlagTest = bool (*)(const CpuidSource&);

// Slot order is flag order, since entry i fills flags[i], so inserting or moving an entry shifts
// the slot of every accessor. Entries 17 to 25 always return false here.
constexpr FlagTest kFlagTests[ProcessorFeatures::kFlagCount] = {
    processor_has_aes,         processor_has_pclmulqdq,   processor_has_vaes_avx512,
    processor_has_vaes_avx2,   processor_has_sse,         processor_has_sse2,
    processor_has_sse3,        processor_has_sse41,       processor_has_avx,
    processor_has_avx2,        processor_has_avx_vnni,    processor_has_avx512f,
    processor_has_avx512_vnni, processor_has_avx512_fp16, processor_has_fma,
    processor_has_amx,         processor_has_sha,         processor_has_arm_feature,
    processor_has_arm_feature, processor_has_arm_feature, processor_has_arm_feature,
    processor_has_arm_feature, processor_has_arm_feature, processor_has_arm_feature,
    processor_has_arm_feature, processor_has_arm_feature,
};

}  // namespace

bool processor_has_aes(const CpuidSource& s) { return leaf1_has(s, kEcx, bit(25)); }
bool processor_has_pclmulqdq(const CpuidSource& s) { return leaf1_has(s, kEcx, bit(1)); }

bool processor_has_vaes_avx512(const CpuidSource& s) {
  // The later leaf-7 reads skip the max-leaf check only because leaf7_has has already required max
  // leaf >= 7, and && stops at the first false.
  return avx512_state(s) && leaf7_has(s, 0, kEbx, bit(16)) &&
         leaf_has(s, 7, 0, kEbx, bit(31) | bit(17) | bit(30)) && leaf_has(s, 7, 0, kEcx, bit(9));
}

bool processor_has_vaes_avx2(const CpuidSource& s) {
  return xstate_enabled(s, kAvxState) && leaf7_has(s, 0, kEbx, bit(5)) && leaf_has(s, 7, 0, kEcx, bit(9));
}

bool processor_has_sse(const CpuidSource& s) { return leaf1_has(s, kEdx, bit(25)); }
bool processor_has_sse2(const CpuidSource& s) { return leaf1_has(s, kEdx, bit(26)); }
bool processor_has_sse3(const CpuidSource& s) { return leaf1_has(s, kEcx, bit(0)); }
bool processor_has_sse41(const CpuidSource& s) { return leaf1_has(s, kEcx, bit(19)); }
bool processor_has_avx(const CpuidSource& s) {
  return xstate_enabled(s, kAvxState) && leaf1_has(s, kEcx, bit(28));
}
bool processor_has_avx2(const CpuidSource& s) {
  return xstate_enabled(s, kAvxState) && leaf7_has(s, 0, kEbx, bit(5));
}

bool processor_has_avx_vnni(const CpuidSource& s) {
  return xstate_enabled(s, kAvxState) && leaf7_has(s, 1, kEax, bit(4));
}

bool processor_has_avx512f(const CpuidSource& s) { return avx512_state(s) && leaf7_has(s, 0, kEbx, bit(16)); }
bool processor_has_avx512_vnni(const CpuidSource& s) {
  return avx512_state(s) && leaf7_has(s, 0, kEcx, bit(11));
}
bool processor_has_avx512_fp16(const CpuidSource& s) {
  return avx512_state(s) && leaf7_has(s, 0, kEdx, bit(23));
}
bool processor_has_fma(const CpuidSource& s) {
  return xstate_enabled(s, kAvxState) && leaf1_has(s, kEcx, bit(12));
}

bool processor_has_amx(const CpuidSource& s) {
  return xstate_enabled(s, kAmxState) && leaf7_has(s, 0, kEdx, bit(24) | bit(25));
}

// SHA has no xstate check, so it stays true when the OS saves no AVX state.
bool processor_has_sha(const CpuidSource& s) { return leaf7_has(s, 0, kEbx, bit(29)); }
bool processor_has_arm_feature(const CpuidSource&) { return false; }

ProcessorFeatures::Flags processor_feature_flags(const CpuidSource& source) {
  ProcessorFeatures::Flags flags{};
  // Every slot is evaluated, including the constant-false ones, each against fresh readings of the
  // source.
  for (int i = 0; i < ProcessorFeatures::kFlagCount; ++i) flags[i] = kFlagTests[i](source);
  return flags;
}

ProcessorFeatures::Flags detect_processor_features() { return processor_feature_flags(processor_cpuid()); }

}  // namespace base
