// The ARM64 build's processor-feature rules: the flags of ProcessorFeatures
// from the kernel's hardware capabilities (getauxval AT_HWCAP and AT_HWCAP2)
// and from the processors' identification registers.
//
//   flag  accessor          source
//    0-16                   false: the x86 features
//   17    has_arm_neon      HWCAP_ASIMD
//   18    has_arm_sha1      HWCAP_SHA1
//   19    has_arm_crc32     HWCAP_CRC32
//   20    has_arm_dotprod   HWCAP_ASIMDDP
//   21    has_arm_i8mm      cpu_feature_from_registry(kArmFeatureI8mm)
//   22    has_arm_atomics   HWCAP_ATOMICS
//   23-25                   false
//
// Flag 20 is taken before flag 21. Nothing here fails or logs: a register
// that cannot be read makes its flag false.

#ifndef BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_ARM64_H_
#define BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_ARM64_H_

#include <cstdint>
#include <map>
#include <string>

#include "base/gadget/processor/processor_features.h"

namespace base {

// The identification register values of each logical processor, by the
// names under which processors publish them: "CP 4031" is ID_AA64ISAR1_EL1
// (instruction-set attribute register 1), named by its system-register
// encoding (op0 & 1, op1, CRn, CRm, op2 packed as 1.3.4.4.3 bits).
class ProcessorRegisterSource {
 public:
  virtual ~ProcessorRegisterSource() = default;

  // The number of logical processors; 0 when unknown.
  virtual int processor_count() const = 0;
  // The 64-bit value `value_name` of processor `index` into *value; false
  // when that processor has no such value.
  virtual bool read_value(int index, const std::string& value_name, uint64_t* value) const = 0;
};

// This machine. Linux publishes no per-processor register values: where the
// kernel lets programs read the ID registers (HWCAP_CPUID), every processor
// answers the register as the kernel reports it, the value that holds for
// all of them; elsewhere the fields are made from the hardware capabilities
// (arm_isar1_from_hwcaps).
const ProcessorRegisterSource& processor_registers();

// ID_AA64ISAR1_EL1 as far as the hardware capabilities tell it: the I8MM
// field (bits 52 to 55) 1 when AT_HWCAP2 has HWCAP2_I8MM, every other bit 0.
uint64_t arm_isar1_from_hwcaps(uint64_t hwcap2);

// One feature that every processor's register value must show.
struct RegistryCpuFeature {
  std::string value_name;
  // The field: `width` bits from bit `shift` (taken modulo 64) up.
  int32_t shift = 0;
  int32_t width = 0;
  uint64_t expected = 0;
};

// The 8-bit integer matrix multiply: ID_AA64ISAR1_EL1.I8MM == 1.
inline constexpr int32_t kArmFeatureI8mm = 32;

// The features by id: {32: "CP 4031", shift 52, width 4, expected 1}. Built
// before main and only read afterwards.
extern const std::map<int32_t, RegistryCpuFeature> registry_cpu_features;

// True when every logical processor's value holds the feature's field, in
// processor order; the first processor without the value or with another
// field decides false. No processors at all is true. An id without a row
// tests an empty value name, which no processor has.
bool cpu_feature_from_registry(int32_t feature_id);
bool cpu_feature_from_registry(int32_t feature_id, const ProcessorRegisterSource& registers);

// What the table is built from: the two capability words and the registers.
struct ArmFeatureSources {
  uint64_t hwcap = 0;
  uint64_t hwcap2 = 0;
  const ProcessorRegisterSource* registers = nullptr;
};

// The flags of a processor that answers as `sources` do.
ProcessorFeatures::Flags processor_feature_flags(const ArmFeatureSources& sources);

}  // namespace base

#endif  // BASE_GADGET_PROCESSOR_PROCESSOR_FEATURES_ARM64_H_
