/*
 * Builds the ARM64 flags from the kernel's hardware-capability words and from instruction-set
 * attribute register 1. processor_feature_flags copies five capability bits straight into flags 17
 * to 22. Flag 21 comes from cpu_feature_from_registry, which walks every processor of a
 * ProcessorRegisterSource and compares one register field with its registry_cpu_features row.
 * LinuxProcessorRegisters is the live source; tests pass their own.
 */
#include "base/gadget/processor/processor_features_arm64.h"

#include <asm/hwcap.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace base {
namespace {

constexpr char kIsar1ValueName[] = "CP 4031";
constexpr int kI8mmShift = 52;

// The field of `value` that `feature` describes.
uint64_t field_of(uint64_t value, const RegistryCpuFeature& feature) {
  // The shift is masked to 0-63 before it is used, so a shift of 64 or more is never applied. For
  // the I8MM row (shift 52, width 4) the mask is 0xF, so 1<<52 yields 1 and 2<<52 yields 2.
  const uint64_t shifted = value >> (static_cast<uint32_t>(feature.shift) & 63u);
  if (feature.width <= 0) return 0;
  // A 64-bit width would overflow the mask shift below, so such a field is returned unmasked.
  if (feature.width >= 64) return shifted;
  return shifted & ((uint64_t{1} << feature.width) - 1);
}

class LinuxProcessorRegisters : public ProcessorRegisterSource {
 public:
  int processor_count() const override {
    const long count = sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? static_cast<int>(count) : 0;
  }

  bool read_value(int index, const std::string& value_name, uint64_t* value) const override {
    // Only the one register name in the table is answered. Any other name, including the empty
    // name of an unknown feature id, reads as absent.
    if (index < 0 || index >= processor_count() || value_name != kIsar1ValueName) return false;
    // Without HWCAP_CPUID the register is rebuilt from AT_HWCAP2, so only its I8MM field can be
    // set.
    if ((getauxval(AT_HWCAP) & HWCAP_CPUID) != 0) {
      // The kernel emulates the read for user programs.
      uint64_t isar1;
      asm volatile("mrs %0, ID_AA64ISAR1_EL1" : "=r"(isar1));
      *value = isar1;
    } else {
      *value = arm_isar1_from_hwcaps(getauxval(AT_HWCAP2));
    }
    return true;
  }
};

}  // namespace

const std::map<int32_t, RegistryCpuFeature> registry_cpu_features = {
    {kArmFeatureI8mm, RegistryCpuFeature{kIsar1ValueName, kI8mmShift, 4, 1}},
};

const ProcessorRegisterSource& processor_registers() {
  // It holds no state and is constructed on the first call; every caller shares it.
  static const LinuxProcessorRegisters registers;
  return registers;
}

uint64_t arm_isar1_from_hwcaps(uint64_t hwcap2) {
  return (hwcap2 & HWCAP2_I8MM) != 0 ? uint64_t{1} << kI8mmShift : 0;
}

bool cpu_feature_from_registry(int32_t feature_id) {
  return cpu_feature_from_registry(feature_id, processor_registers());
}

bool cpu_feature_from_registry(int32_t feature_id, const ProcessorRegisterSource& registers) {
  auto row = registry_cpu_features.find(feature_id);
  const RegistryCpuFeature feature = row != registry_cpu_features.end() ? row->second : RegistryCpuFeature{};
  const int count = registers.processor_count();
  for (int i = 0; i < count; ++i) {
    uint64_t value = 0;
    if (!registers.read_value(i, feature.value_name, &value)) return false;
    if (field_of(value, feature) != feature.expected) return false;
  }
  return true;
}

ProcessorFeatures::Flags processor_feature_flags(const ArmFeatureSources& sources) {
  ProcessorFeatures::Flags flags{};
  flags[17] = (sources.hwcap & HWCAP_ASIMD) != 0;
  flags[18] = (sources.hwcap & HWCAP_SHA1) != 0;
  flags[19] = (sources.hwcap & HWCAP_CRC32) != 0;
  flags[20] = (sources.hwcap & HWCAP_ASIMDDP) != 0;
  // With no register source, flag 21 stays false and nothing is read.
  flags[21] = sources.registers != nullptr && cpu_feature_from_registry(kArmFeatureI8mm, *sources.registers);
  flags[22] = (sources.hwcap & HWCAP_ATOMICS) != 0;
  return flags;
}

ProcessorFeatures::Flags detect_processor_features() {
  return processor_feature_flags({getauxval(AT_HWCAP), getauxval(AT_HWCAP2), &processor_registers()});
}

}  // namespace base
