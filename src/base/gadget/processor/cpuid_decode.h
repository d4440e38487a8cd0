// Decoders of the processor's CPUID answers: vendor, brand, signature and the
// cache geometry. Each reads its answers through a CpuidSource, so recorded
// tables of other processors drive them as well as the processor at hand.

#ifndef BASE_GADGET_PROCESSOR_CPUID_DECODE_H_
#define BASE_GADGET_PROCESSOR_CPUID_DECODE_H_

#include <cstdint>
#include <string>

#include "base/gadget/processor/cpuid.h"

namespace gadget {

// The cache levels, in the order every cache table of the system uses.
enum CacheLevel : int {
  kCacheL1Instruction = 0,
  kCacheL1Data = 1,
  kCacheL2 = 2,
  kCacheL3 = 3,
  kCacheL4 = 4,
};
inline constexpr int kCacheLevels = 5;

// Size in bytes and the number of logical processors that share one cache,
// per level; 0 where the processor reports nothing.
struct CacheGeometry {
  struct Level {
    uint32_t size = 0;
    uint32_t sharing = 0;
  };
  Level levels[kCacheLevels];
};

struct ProcessorSignature {
  uint32_t family = 0;
  uint32_t model = 0;
  uint32_t stepping = 0;
};

// The 12 characters of leaf 0 in the order EBX, EDX, ECX, cut at a NUL.
std::string cpuid_vendor_id(const base::CpuidSource& cpuid);

// The brand string of the leaves 0x80000002 to 0x80000004, each 16-byte piece
// cut at its first NUL; blanks stay. Empty when the processor's highest
// extended leaf is below 0x80000004.
std::string cpuid_brand_string(const base::CpuidSource& cpuid);

// Family, model and stepping of leaf 1's EAX. AMD's rule adds the extended
// family and model only to family 15; Intel's adds the extended model to
// families 6 and 15, and makes family 15 the extended family plus 15.
ProcessorSignature decode_signature_amd(uint32_t eax);
ProcessorSignature decode_signature_intel(uint32_t eax);

// The cache geometry of an Intel (or other non-AMD) processor: the
// deterministic leaf 4 when the processor has it, else the descriptors of
// leaf 2 (sizes only). Fills `geometry` level by level.
void read_caches_intel(const base::CpuidSource& cpuid, CacheGeometry& geometry);

// The cache geometry of an AMD processor from the leaves 0x80000005 and
// 0x80000006 (sizes) and 0x8000001D (sharing); without 0x8000001D the L1 and L2
// caches count as private and the L3 as shared by threads / packages. An L3
// shared by fewer than all threads is reported per sharing group.
void read_caches_amd(const base::CpuidSource& cpuid, uint32_t packages, uint32_t threads,
                     CacheGeometry& geometry);

// Sets one level's size for a leaf-2 cache descriptor byte it knows; every
// other byte is ignored.
void apply_cache_descriptor(uint8_t descriptor, CacheGeometry& geometry);

// The highest clock the processor states in leaf 0x16, in MHz; 0 when it has
// no such leaf or states none.
uint32_t cpuid_max_frequency_mhz(const base::CpuidSource& cpuid);

}  // namespace gadget

#endif  // BASE_GADGET_PROCESSOR_CPUID_DECODE_H_
