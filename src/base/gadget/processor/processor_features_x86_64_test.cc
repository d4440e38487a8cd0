/*
 * Tests the x86-64 rules on recorded CPUID tables and on this processor. everything() records a
 * processor with every bit a flag needs, and takes the max leaf, XCR0 and extra leaf-1 ECX bits as
 * adjustable inputs. The table-driven tests remove one input at a time and compare the full
 * 26-digit flag string. The last test compares the live accessors with the flags the kernel lists
 * in /proc/cpuinfo.
 */
#include "base/gadget/processor/processor_features_x86_64.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/gadget/processor/cpuid.h"

namespace base {
namespace {

// Leaf 1 ECX bit 27. Passing 0 as leaf1_ecx_extra drops it, which the tests expect to make every
// xstate check false.
constexpr uint32_t kOsxsave = 1u << 27;

// A recorded processor with every feature of the table: leaf 1 with SSE to
// AVX, FMA, AES and PCLMULQDQ; leaf 7 with AVX2, AVX-512, VAES, SHA, AMX;
// leaf 7.1 with AVX-VNNI; XCR0 saving SSE, AVX, AVX-512 and AMX state.
CpuidTable everything(uint32_t max_leaf = 0x20, uint64_t xcr0 = 0x600E7,
                      uint32_t leaf1_ecx_extra = kOsxsave) {
  CpuidTable t;
  // The arguments are leaf, subleaf, then EAX, EBX, ECX, EDX. The rules read only EAX of leaf 0,
  // the max leaf.
  t.set(0, 0, max_leaf, 0x756E6547, 0x6C65746E, 0x49656E69);
  // Bits 0, 1, 12, 19, 25 and 28 are the SSE3, PCLMULQDQ, FMA, SSE4.1, AES and AVX bits as the
  // rules test them.
  uint32_t ecx1 = (1u << 0) | (1u << 1) | (1u << 12) | (1u << 19) | (1u << 25) | (1u << 28) | leaf1_ecx_extra;
  uint32_t edx1 = (1u << 25) | (1u << 26);
  t.set(1, 0, 0x806F8, 0, ecx1, edx1);
  // EBX carries the AVX2, AVX-512F, DQ, SHA, BW and VL bits; ECX below carries VAES and
  // AVX512-VNNI, and EDX carries AVX512-FP16 and the two AMX bits.
  uint32_t ebx7 = (1u << 5) | (1u << 16) | (1u << 17) | (1u << 29) | (1u << 30) | (1u << 31);
  uint32_t ecx7 = (1u << 9) | (1u << 11);
  uint32_t edx7 = (1u << 23) | (1u << 24) | (1u << 25);
  t.set(7, 0, 1, ebx7, ecx7, edx7);
  t.set(7, 1, 1u << 4, 0, 0, 0);
  t.set_xcr0(xcr0);
  return t;
}

std::string flags_of(const ProcessorFeatures& features) {
  std::string out;
  for (int i = 0; i < ProcessorFeatures::kFlagCount; ++i) out += features.flag(i) ? '1' : '0';
  return out;
}

TEST(ProcessorFeaturesTest, TableRulesOnRecordedProcessors) {
  struct Case {
    const char* name;
    CpuidTable table;
    // Flags 0 to 25, one digit each.
    const char* flags;
  } cases[] = {
      {"everything", everything(), "11111111111111111000000000"},
      // Leaf 7 data present but not announced: every leaf-7 flag is false.
      {"max leaf 6", everything(6), "11001111100000100000000000"},
      {"max leaf 0", everything(0), "00000000000000000000000000"},
      // The OS saves no AVX state: no AVX flag, FMA included; SHA stays.
      {"xcr0 without AVX", everything(0x20, 0x3), "11001111000000001000000000"},
      {"no OSXSAVE", everything(0x20, 0x600E7, 0), "11001111000000001000000000"},
      // AVX state but no AVX-512 state.
      {"xcr0 without AVX-512", everything(0x20, 0x60007), "11011111111000111000000000"},
      {"xcr0 without AMX", everything(0x20, 0xE7), "11111111111111101000000000"},
      {"empty", CpuidTable(), "00000000000000000000000000"},
  };
  // With max leaf 6, only the leaf-1 flags survive, AVX and FMA included:
  // "11001111100000100000000000" has 1s at slots 0, 1, 4 to 8, and 14.
  for (const Case& c : cases)
    EXPECT_EQ(flags_of(ProcessorFeatures(processor_feature_flags(c.table))), c.flags) << c.name;
}

TEST(ProcessorFeaturesTest, CompoundFlagsNeedEveryBit) {
  struct Case {
    const char* name;
    uint32_t leaf, subleaf, reg, clear;
    int flag;
  } cases[] = {
      {"AMX without AMX-INT8", 7, 0, 3, 1u << 25, 15},
      {"AMX without AMX-TILE", 7, 0, 3, 1u << 24, 15},
      {"VAES-512 without AVX512VL", 7, 0, 1, 1u << 31, 2},
      {"VAES-512 without AVX512BW", 7, 0, 1, 1u << 30, 2},
      {"VAES-512 without AVX512DQ", 7, 0, 1, 1u << 17, 2},
      {"VAES-512 without VAES", 7, 0, 2, 1u << 9, 2},
      {"VAES-256 without VAES", 7, 0, 2, 1u << 9, 3},
      {"VAES-256 without AVX2", 7, 0, 1, 1u << 5, 3},
      {"AVX-VNNI", 7, 1, 0, 1u << 4, 10},
  };
  for (const Case& c : cases) {
    // Starts from the full table, clears one bit in one register and writes the leaf back; reg
    // indexes EAX=0 through EDX=3.
    CpuidTable table = everything();
    uint32_t r[4];
    table.cpuidex(r, c.leaf, c.subleaf);
    r[c.reg] &= ~c.clear;
    table.set(c.leaf, c.subleaf, r[0], r[1], r[2], r[3]);
    EXPECT_FALSE(ProcessorFeatures(processor_feature_flags(table)).flag(c.flag)) << c.name;
    // The unmodified table sets the same flag, so the false result above comes from the cleared
    // bit alone.
    EXPECT_TRUE(ProcessorFeatures(processor_feature_flags(everything())).flag(c.flag)) << c.name;
  }
}

TEST(ProcessorFeaturesTest, XstateNeedsMaxLeafOsxsaveAndEveryMaskBit) {
  EXPECT_TRUE(xstate_enabled(everything(), 0x6));
  EXPECT_TRUE(xstate_enabled(everything(), 0x600E0));
  // 0x5 lacks bit 1 of the mask 0x6, so a partly saved state is not enough.
  EXPECT_FALSE(xstate_enabled(everything(0x20, 0x5), 0x6));
  EXPECT_FALSE(xstate_enabled(everything(0x20, 0x7, 0), 0x6));
  EXPECT_FALSE(xstate_enabled(everything(0), 0x6));
  // Only the low 32 bits of XCR0 count.
  EXPECT_FALSE(xstate_enabled(everything(0x20, uint64_t{0x6} << 32), 0x6));
}

// The flags of this processor as the kernel reports them.
std::set<std::string> cpuinfo_flags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test, and only the first "flags" line, the first
    // processor's, is used.
    if (line.rfind("flags", 0) != 0) continue;
    // If the line had no ':', find would give npos, and npos + 1 wraps to 0, so the whole line
    // would be split.
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string w; words >> w;) flags.insert(w);
    return flags;
  }
  // A missing file or a missing flags line gives an empty set, which the test below treats as a
  // reason to skip.
  return {};
}

TEST(ProcessorFeaturesTest, ThisProcessorAgreesWithTheKernel) {
  std::set<std::string> flags = cpuinfo_flags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags";
  auto has = [&](const char* name) { return flags.count(name) == 1; };
  // Only these ten accessors are compared with the kernel's list; VAES, AVX-VNNI, AVX512-FP16 and
  // AMX are not.
  EXPECT_EQ(ProcessorFeatures::has_aes(), has("aes"));
  EXPECT_EQ(ProcessorFeatures::has_pclmulqdq(), has("pclmulqdq"));
  // The kernel names SSE3 "pni" and the SHA extensions "sha_ni".
  EXPECT_EQ(ProcessorFeatures::has_sse3(), has("pni"));
  EXPECT_EQ(ProcessorFeatures::has_sse41(), has("sse4_1"));
  EXPECT_EQ(ProcessorFeatures::has_avx(), has("avx"));
  EXPECT_EQ(ProcessorFeatures::has_avx2(), has("avx2"));
  EXPECT_EQ(ProcessorFeatures::has_fma(), has("fma"));
  EXPECT_EQ(ProcessorFeatures::has_avx512f(), has("avx512f"));
  EXPECT_EQ(ProcessorFeatures::has_avx512_vnni(), has("avx512_vnni"));
  EXPECT_EQ(ProcessorFeatures::has_sha(), has("sha_ni"));
  EXPECT_FALSE(ProcessorFeatures::has_arm_neon());
  EXPECT_FALSE(ProcessorFeatures::has_arm_sha1());
  EXPECT_FALSE(ProcessorFeatures::has_arm_crc32());
  EXPECT_FALSE(ProcessorFeatures::has_arm_dotprod());
  EXPECT_FALSE(ProcessorFeatures::has_arm_i8mm());
  EXPECT_FALSE(ProcessorFeatures::has_arm_atomics());
  // The cached table must be one object and must equal a fresh detection, so detection must give
  // the same answer each time it runs.
  EXPECT_EQ(&ProcessorFeatures::instance(), &ProcessorFeatures::instance());
  EXPECT_EQ(flags_of(ProcessorFeatures::instance()),
            flags_of(ProcessorFeatures(detect_processor_features())));
}

}  // namespace
}  // namespace base
