/*
 * Holds one process-wide, read-only table of processor-feature flags and answers questions about
 * it. instance() fills the table on its first call from detect_processor_features(), whose body
 * comes from the x86-64 or ARM64 rules of the build, and each static accessor reads one fixed slot
 * of that table. flag() reads any slot of any table, including tables that tests build from
 * recorded answers.
 */
#include "base/gadget/processor/processor_features.h"

namespace base {

// The range check comes first, so an index of -1 or 26 returns false instead of reading outside
// the array.
bool ProcessorFeatures::flag(int index) const { return index >= 0 && index < kFlagCount && flags_[index]; }

const ProcessorFeatures& ProcessorFeatures::instance() {
  // Built once, never freed: accelerated code may still ask while static
  // objects are destroyed at exit. One guard serves every accessor.
  static const ProcessorFeatures* const table = new ProcessorFeatures(detect_processor_features());
  return *table;
}

// Each accessor indexes the table with a fixed slot number, so these numbers must match the slot
// order that processor_feature_flags fills in each build.
bool ProcessorFeatures::has_aes() { return instance().flags_[0]; }
bool ProcessorFeatures::has_pclmulqdq() { return instance().flags_[1]; }
bool ProcessorFeatures::has_vaes_avx512() { return instance().flags_[2]; }
bool ProcessorFeatures::has_vaes_avx2() { return instance().flags_[3]; }
// Slots 4 and 5 have no accessor and can be read only through flag().
bool ProcessorFeatures::has_sse3() { return instance().flags_[6]; }
bool ProcessorFeatures::has_sse41() { return instance().flags_[7]; }
bool ProcessorFeatures::has_avx() { return instance().flags_[8]; }
bool ProcessorFeatures::has_avx2() { return instance().flags_[9]; }
bool ProcessorFeatures::has_avx_vnni() { return instance().flags_[10]; }
bool ProcessorFeatures::has_avx512f() { return instance().flags_[11]; }
bool ProcessorFeatures::has_avx512_vnni() { return instance().flags_[12]; }
bool ProcessorFeatures::has_avx512_fp16() { return instance().flags_[13]; }
bool ProcessorFeatures::has_fma() { return instance().flags_[14]; }
bool ProcessorFeatures::has_amx() { return instance().flags_[15]; }
bool ProcessorFeatures::has_sha() { return instance().flags_[16]; }
bool ProcessorFeatures::has_arm_neon() { return instance().flags_[17]; }
bool ProcessorFeatures::has_arm_sha1() { return instance().flags_[18]; }
bool ProcessorFeatures::has_arm_crc32() { return instance().flags_[19]; }
bool ProcessorFeatures::has_arm_dotprod() { return instance().flags_[20]; }
bool ProcessorFeatures::has_arm_i8mm() { return instance().flags_[21]; }
bool ProcessorFeatures::has_arm_atomics() { return instance().flags_[22]; }

}  // namespace base
