/*
 * Runs CPUID and XGETBV on x86 through a source object, answering zeros elsewhere, and answers
 * recorded leaves from a map for tests. processor_cpuid() returns the one real source; the free
 * cpuid, cpuidex and one-argument xstate_enabled forward to it. xstate_enabled asks a source for
 * leaf 0, then leaf 1, and only then reads XCR0.
 */
#include "base/gadget/processor/cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace base {
namespace {

class ProcessorCpuid : public CpuidSource {
 public:
  void cpuidex(uint32_t registers[4], uint32_t leaf, uint32_t subleaf) const override {
#if defined(__x86_64__) || defined(__i386__)
    // __cpuid_count fills EAX, EBX, ECX and EDX in that order, matching the array.
    __cpuid_count(leaf, subleaf, registers[0], registers[1], registers[2], registers[3]);
#else
    (void)leaf;
    (void)subleaf;
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
#endif
  }

  uint64_t xgetbv0() const override {
#if defined(__x86_64__) || defined(__i386__)
    uint32_t low, high;
    // XGETBV with 0 in ECX returns XCR0 split across EDX (high half) and EAX (low half).
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
#else
    return 0;
#endif
  }
};

// The OSXSAVE flag in ECX of CPUID leaf 1.
constexpr uint32_t kOsxsave = 1u << 27;

}  // namespace

const CpuidSource& processor_cpuid() {
  // Built once on first use and shared by every caller.
  static const ProcessorCpuid source;
  return source;
}

void CpuidTable::set(uint32_t leaf, uint32_t subleaf, uint32_t eax, uint32_t ebx, uint32_t ecx,
                     uint32_t edx) {
  // Setting the same leaf and subleaf again replaces the earlier answer.
  leaves_[{leaf, subleaf}] = Registers{{eax, ebx, ecx, edx}};
}

void CpuidTable::cpuidex(uint32_t registers[4], uint32_t leaf, uint32_t subleaf) const {
  auto it = leaves_.find({leaf, subleaf});
  for (int i = 0; i < 4; ++i) registers[i] = it == leaves_.end() ? 0 : it->second.r[i];
}

void cpuid(uint32_t registers[4], int leaf) { processor_cpuid().cpuidex(registers, leaf, 0); }

void cpuidex(uint32_t registers[4], int leaf, int subleaf) {
  processor_cpuid().cpuidex(registers, leaf, subleaf);
}

bool xstate_enabled(uint32_t mask) { return xstate_enabled(processor_cpuid(), mask); }

bool xstate_enabled(const CpuidSource& source, uint32_t mask) {
  uint32_t r[4];
  source.cpuid(r, 0);
  // A maximum basic leaf of 0 means leaf 1 cannot be asked.
  if (r[0] == 0) return false;
  source.cpuid(r, 1);
  if ((r[2] & kOsxsave) == 0) return false;
  // XCR0 is read only after OSXSAVE is seen, and only its low 32 bits are compared: mask 0x6
  // passes with XCR0 0x7 but fails with 0x3.
  uint32_t xcr0 = static_cast<uint32_t>(source.xgetbv0());
  return (xcr0 & mask) == mask;
}

}  // namespace base
