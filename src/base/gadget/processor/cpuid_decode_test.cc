#include "base/gadget/processor/cpuid_decode.h"

#include <string>

#include <gtest/gtest.h>

#include "base/gadget/testdata/recorded_cpuid.h"

namespace gadget {
namespace {

using base::CpuidTable;
using testdata::recorded;

constexpr uint32_t KB = 1024;
constexpr uint32_t MB = 1024 * 1024;

struct Expected {
  uint32_t size[kCacheLevels];
  uint32_t sharing[kCacheLevels];
};

void expect_geometry(const CacheGeometry& geometry, const Expected& expected) {
  for (int level = 0; level < kCacheLevels; ++level) {
    EXPECT_EQ(geometry.levels[level].size, expected.size[level]) << "size of level " << level;
    EXPECT_EQ(geometry.levels[level].sharing, expected.sharing[level]) << "sharing of level " << level;
  }
}

TEST(CpuidDecodeTest, IdentifiesRecordedProcessors) {
  struct Case {
    const char* name;
    const testdata::Entries& entries;
    std::string vendor;
    std::string brand;
    ProcessorSignature signature;
  } cases[] = {
      {"i5-12400",
       testdata::kIntelCoreI5_12400,
       "GenuineIntel",
       "12th Gen Intel(R) Core(TM) i5-12400",
       {6, 151, 2}},
      {"5950X",
       testdata::kAmdRyzen9_5950X,
       "AuthenticAMD",
       "AMD Ryzen 9 5950X 16-Core Processor" + std::string(12, ' '),
       {25, 33, 0}},
      {"Pentium 4",
       testdata::kIntelPentium4_Northwood,
       "GenuineIntel",
       std::string(14, ' ') + "Intel(R) Pentium(R) 4 CPU 2.80GHz",
       {15, 2, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpuidTable cpuid = recorded(c.entries);
    EXPECT_EQ(cpuid_vendor_id(cpuid), c.vendor);
    EXPECT_EQ(cpuid_brand_string(cpuid), c.brand);
    uint32_t regs[4];
    cpuid.cpuid(regs, 1);
    ProcessorSignature s =
        c.vendor == "AuthenticAMD" ? decode_signature_amd(regs[0]) : decode_signature_intel(regs[0]);
    EXPECT_EQ(s.family, c.signature.family);
    EXPECT_EQ(s.model, c.signature.model);
    EXPECT_EQ(s.stepping, c.signature.stepping);
  }
}

TEST(CpuidDecodeTest, SignatureRules) {
  struct Case {
    uint32_t eax;
    bool amd;
    uint32_t family, model, stepping;
  } cases[] = {
      // Extended model 9, family 6, model 10, stepping 3.
      {0x000906A3, false, 6, 154, 3},
      {0x000906A3, true, 6, 10, 3},  // AMD's rule ignores the extended model below family 15
      // Extended family 10, extended model 2, family 15, model 1, stepping 0.
      {0x00A20F10, true, 25, 33, 0},
      {0x00A20F10, false, 25, 33, 0},
      // Family 5 takes no extended fields under either rule.
      {0x0FF5054C, false, 5, 4, 12},
      {0x0FF5054C, true, 5, 4, 12},
  };
  for (const Case& c : cases) {
    ProcessorSignature s = c.amd ? decode_signature_amd(c.eax) : decode_signature_intel(c.eax);
    EXPECT_EQ(s.family, c.family) << std::hex << c.eax << " amd " << c.amd;
    EXPECT_EQ(s.model, c.model) << std::hex << c.eax << " amd " << c.amd;
    EXPECT_EQ(s.stepping, c.stepping) << std::hex << c.eax << " amd " << c.amd;
  }
}

TEST(CpuidDecodeTest, VendorAndBrandEdges) {
  // A vendor id with a NUL ends there.
  CpuidTable cpuid = recorded({{0, 0, 1, 0x756E6547, 0x00000000, 0x49656E69}});
  EXPECT_EQ(cpuid_vendor_id(cpuid), "GenuineI");

  // Without the third brand leaf the brand is empty.
  CpuidTable old = recorded(testdata::kIntelPentium4_Northwood);
  old.set(0x80000000, 0, 0x80000003, 0, 0, 0);
  EXPECT_EQ(cpuid_brand_string(old), "");
  EXPECT_EQ(cpuid_vendor_id(CpuidTable()), "");
}

TEST(CpuidDecodeTest, IntelDeterministicCaches) {
  CpuidTable cpuid = recorded(testdata::kIntelCoreI5_12400);
  CacheGeometry geometry;
  read_caches_intel(cpuid, geometry);
  expect_geometry(geometry, {{32 * KB, 48 * KB, 1280 * KB, 18 * MB, 0}, {2, 2, 2, 32, 0}});
}

TEST(CpuidDecodeTest, IntelDescriptorCaches) {
  CpuidTable cpuid = recorded(testdata::kIntelPentium4_Northwood);
  CacheGeometry geometry;
  read_caches_intel(cpuid, geometry);
  expect_geometry(geometry, {{0, 8 * KB, 512 * KB, 0, 0}, {0, 0, 0, 0, 0}});

  // Two readings: the later descriptor of a level wins; a register with bit
  // 31 set holds none, and byte 0 of EAX is the count, not a descriptor.
  CpuidTable twice = recorded({{0, 0, 2, 0, 0, 0}, {2, 0, 0x00000602, 0x80000043, 0x00007D41, 0x00000000}});
  geometry = CacheGeometry();
  read_caches_intel(twice, geometry);
  expect_geometry(geometry, {{8 * KB, 0, 2048 * KB, 0, 0}, {0, 0, 0, 0, 0}});
}

TEST(CpuidDecodeTest, CacheDescriptors) {
  struct Case {
    uint8_t descriptor;
    int level;  // -1: ignored
    uint32_t kilobytes;
  } cases[] = {
      {0x06, kCacheL1Instruction, 8},
      {0x30, kCacheL1Instruction, 32},
      {0x0A, kCacheL1Data, 8},
      {0x0E, kCacheL1Data, 24},
      {0x68, kCacheL1Data, 32},
      {0x41, kCacheL2, 128},
      {0x21, kCacheL2, 256},
      {0x86, kCacheL2, 512},
      {0x87, kCacheL2, 1024},
      {0x48, kCacheL2, 3072},
      {0x4E, kCacheL2, 6144},
      {0x22, kCacheL3, 512},
      {0xDC, kCacheL3, 1536},
      {0xDD, kCacheL3, 3072},
      {0x4D, kCacheL3, 16384},
      {0xEB, kCacheL3, 18432},
      {0xEC, kCacheL3, 24576},
      {0x00, -1, 0},
      {0x40, -1, 0},
      {0x70, -1, 0},
      {0xFF, -1, 0},
  };
  for (const Case& c : cases) {
    CacheGeometry geometry;
    apply_cache_descriptor(c.descriptor, geometry);
    for (int level = 0; level < kCacheLevels; ++level) {
      EXPECT_EQ(geometry.levels[level].size, level == c.level ? c.kilobytes * KB : 0)
          << std::hex << int{c.descriptor} << " level " << level;
      EXPECT_EQ(geometry.levels[level].sharing, 0u);
    }
  }
}

TEST(CpuidDecodeTest, AmdCaches) {
  CpuidTable cpuid = recorded(testdata::kAmdRyzen9_5950X);
  CacheGeometry geometry;
  read_caches_amd(cpuid, 1, 32, geometry);
  // 64 MB of L3 in two complexes of 16 threads: 32 MB each.
  expect_geometry(geometry, {{32 * KB, 32 * KB, 512 * KB, 32 * MB, 0}, {2, 2, 2, 16, 0}});

  // Without leaf 0x8000001D, 16 threads on 2 packages: the L3 is shared by 8.
  cpuid.set(0x80000000, 0, 0x80000008, 0, 0, 0);
  geometry = CacheGeometry();
  read_caches_amd(cpuid, 2, 16, geometry);
  expect_geometry(geometry, {{32 * KB, 32 * KB, 512 * KB, 32 * MB, 0}, {1, 1, 1, 8, 0}});

  // An L3 shared by more threads than there are keeps its size.
  geometry = CacheGeometry();
  read_caches_amd(cpuid, 1, 4, geometry);
  EXPECT_EQ(geometry.levels[kCacheL3].sharing, 4u);
  EXPECT_EQ(geometry.levels[kCacheL3].size, 64 * MB / 1);

  // No extended leaves: nothing but the private-cache sharing.
  geometry = CacheGeometry();
  read_caches_amd(CpuidTable(), 1, 8, geometry);
  expect_geometry(geometry, {{0, 0, 0, 0, 0}, {1, 1, 1, 8, 0}});
}

// Sizes that uint32 cannot hold, as a hypervisor may make up, stop at its
// largest value instead of wrapping.
TEST(CpuidDecodeTest, BogusCacheSizesAreHeld) {
  // Leaf 4: 1024 ways, 1024 partitions, 4096-byte lines, 2^32 sets; then a
  // level of exactly 4 GB.
  CpuidTable intel = recorded({{0, 0, 4, 0, 0, 0},
                               {4, 0, 0x121, 0xFFFFFFFF, 0xFFFFFFFF, 0},
                               {4, 1, 0x143, 0x00000FFF, 0x000FFFFF, 0},
                               {4, 2, 0, 0, 0, 0}});
  CacheGeometry geometry;
  read_caches_intel(intel, geometry);
  EXPECT_EQ(geometry.levels[kCacheL1Data].size, UINT32_MAX);
  EXPECT_EQ(geometry.levels[kCacheL2].size, UINT32_MAX);

  // Leaf 0x80000006: an L3 of 16383 * 512 KB, about 8 GB.
  CpuidTable amd = recorded({{0x80000000, 0, 0x80000006, 0, 0, 0}, {0x80000006, 0, 0, 0, 0, 0xFFFC0000}});
  geometry = CacheGeometry();
  read_caches_amd(amd, 1, 1, geometry);
  EXPECT_EQ(geometry.levels[kCacheL3].size, UINT32_MAX);
}

// A processor whose cache list never ends.
class EndlessCaches : public base::CpuidSource {
 public:
  void cpuidex(uint32_t regs[4], uint32_t leaf, uint32_t) const override {
    regs[0] = leaf == 0 ? 4 : leaf == 0x80000000 ? 0x8000001D : 0x4121;
    regs[1] = regs[2] = regs[3] = 0;
  }
  uint64_t xgetbv0() const override { return 0; }
};

TEST(CpuidDecodeTest, EndlessCacheListEnds) {
  CacheGeometry intel;
  read_caches_intel(EndlessCaches(), intel);
  EXPECT_EQ(intel.levels[kCacheL1Data].sharing, 2u);
  CacheGeometry amd;
  read_caches_amd(EndlessCaches(), 1, 2, amd);
  EXPECT_EQ(amd.levels[kCacheL1Data].sharing, 2u);
}

TEST(CpuidDecodeTest, MaxFrequencyLeaf) {
  EXPECT_EQ(cpuid_max_frequency_mhz(recorded(testdata::kIntelCoreI5_12400)), 4400u);
  EXPECT_EQ(cpuid_max_frequency_mhz(recorded(testdata::kIntelPentium4_Northwood)), 0u);
}

TEST(CpuidDecodeTest, ThisProcessorAnswers) {
#if defined(__x86_64__)
  EXPECT_EQ(cpuid_vendor_id(base::processor_cpuid()).size(), 12u);
#endif
  CacheGeometry geometry;
  read_caches_intel(base::processor_cpuid(), geometry);  // whatever it reports, it ends
}

}  // namespace
}  // namespace gadget
