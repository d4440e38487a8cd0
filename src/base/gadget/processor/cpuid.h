// The processor's identification instructions, CPUID and XGETBV, behind a
// replaceable source so that the rules built on them can be tested with
// recorded answers. processor_cpuid() is the processor this code runs on;
// CpuidTable answers from a table.

#ifndef BASE_GADGET_PROCESSOR_CPUID_H_
#define BASE_GADGET_PROCESSOR_CPUID_H_

#include <cstdint>
#include <map>
#include <utility>

namespace base {

// A source of CPUID and XGETBV answers. Registers come in the order EAX,
// EBX, ECX, EDX.
class CpuidSource {
 public:
  virtual ~CpuidSource() = default;

  // CPUID with `leaf` in EAX and `subleaf` in ECX.
  virtual void cpuidex(uint32_t registers[4], uint32_t leaf, uint32_t subleaf) const = 0;
  // XGETBV with 0 in ECX: the XCR0 register. Only meaningful (and on a real
  // processor only allowed) when CPUID leaf 1 reports OSXSAVE.
  virtual uint64_t xgetbv0() const = 0;

  // CPUID with 0 in ECX.
  void cpuid(uint32_t registers[4], uint32_t leaf) const { cpuidex(registers, leaf, 0); }
};

// The processor this code runs on. Outside x86 every answer is 0.
const CpuidSource& processor_cpuid();

// Recorded answers: leaves that were not set answer four zeros.
class CpuidTable : public CpuidSource {
 public:
  void set(uint32_t leaf, uint32_t subleaf, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx);
  void set_xcr0(uint64_t xcr0) { xcr0_ = xcr0; }

  void cpuidex(uint32_t registers[4], uint32_t leaf, uint32_t subleaf) const override;
  uint64_t xgetbv0() const override { return xcr0_; }

 private:
  struct Registers {
    uint32_t r[4];
  };
  std::map<std::pair<uint32_t, uint32_t>, Registers> leaves_;
  uint64_t xcr0_ = 0;
};

// CPUID on this processor, with 0 or `subleaf` in ECX.
void cpuid(uint32_t registers[4], int leaf);
void cpuidex(uint32_t registers[4], int leaf, int subleaf);

// True when CPUID leaf 0 reports a maximum basic leaf other than 0, leaf 1
// reports OSXSAVE (ECX bit 27), and every bit of `mask` is set in the low 32
// bits of XCR0: the operating system saves those register states. Masks in
// use: 0x6 (SSE and AVX), 0xE0 (AVX-512 opmask and upper ZMM), 0x60000 (AMX
// tile configuration and data).
bool xstate_enabled(uint32_t mask);
bool xstate_enabled(const CpuidSource& source, uint32_t mask);

}  // namespace base

#endif  // BASE_GADGET_PROCESSOR_CPUID_H_
