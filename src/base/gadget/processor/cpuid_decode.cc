/*
 * Turns raw CPUID answers, read through a CpuidSource, into a vendor id, a brand string, a
 * family/model/stepping triple, a per-level cache geometry and a stated top clock. The vendor and
 * brand decoders copy register bytes into text and cut it at NULs. The signature decoders pick bit
 * fields out of leaf 1's EAX. For Intel, the cache readers walk the subleaves of leaf 4, or on
 * processors without it look up the leaf-2 descriptor bytes in kDescriptors. For AMD they take
 * sizes from two extended leaves and sharing from the topology leaf. Each reader that needs a
 * higher leaf first checks the highest leaf the processor reports.
 */
#include "base/gadget/processor/cpuid_decode.h"

#include <cstdint>
#include <cstring>

namespace gadget {
namespace {

// Leaf 0 also answers the highest basic leaf in EAX, which read_caches_intel and
// cpuid_max_frequency_mhz compare against before asking leaf 4 or 0x16.
constexpr uint32_t kLeafVendor = 0;
constexpr uint32_t kLeafSignature = 1;
constexpr uint32_t kLeafDescriptors = 2;
constexpr uint32_t kLeafDeterministicCaches = 4;
constexpr uint32_t kLeafFrequency = 0x16;
// Leaf 0x80000000 answers the highest extended leaf in EAX; cpuid_brand_string and read_caches_amd
// gate their extended reads on it.
constexpr uint32_t kLeafExtendedMax = 0x80000000;
constexpr uint32_t kLeafBrandFirst = 0x80000002;
constexpr uint32_t kLeafBrandLast = 0x80000004;
constexpr uint32_t kLeafAmdL1 = 0x80000005;
constexpr uint32_t kLeafAmdL2L3 = 0x80000006;
constexpr uint32_t kLeafAmdCacheTopology = 0x8000001D;

// A processor that never reports the end of its cache list still ends the
// walk: no processor has anywhere near this many caches.
constexpr uint32_t kMaxCacheSubleaves = 64;

uint32_t bits(uint32_t value, int low, int high) {
  const int width = high - low + 1;
  // Shifting 1u by 32 is undefined in C++, so a width of 32 takes the full mask directly. For
  // bits(eax, 8, 11) the width is 4 and the mask 0xF.
  const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1);
  return (value >> low) & mask;
}

// The level a deterministic cache leaf describes, from the low byte of its
// EAX (type in bits 0-4, level in bits 5-7); -1 for anything else.
int level_of_cache_entry(uint32_t eax) {
  // Only the low byte is matched, so the sharing and other upper fields of EAX never change the
  // level. Any value not listed gives -1, which both cache walkers skip.
  switch (eax & 0xFF) {
    case 0x21:
      return kCacheL1Data;
    case 0x22:
      return kCacheL1Instruction;
    case 0x43:
      return kCacheL2;
    case 0x63:
      return kCacheL3;
    case 0x83:
      return kCacheL4;
    default:
      return -1;
  }
}

uint32_t cache_type(uint32_t eax) { return bits(eax, 0, 4); }
// The field holds the sharing count minus one, so a raw 1 means two logical processors share the
// cache.
uint32_t cache_sharing(uint32_t eax) { return bits(eax, 14, 25) + 1; }

// A cache size in bytes as the geometry holds it: sizes beyond uint32 (only
// bogus answers, such as some hypervisors give, come near) stop at its
// largest value instead of wrapping.
uint32_t held_size(uint64_t bytes) { return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes); }

void append_register(std::string& text, uint32_t value) {
  char bytes[4];
  // memcpy puts the register's bytes into the text in host memory order, rather than extracting
  // characters by shifting.
  std::memcpy(bytes, &value, 4);
  text.append(bytes, 4);
}

// The text up to its first NUL.
std::string cut_at_nul(std::string text) {
  // Only the first NUL matters: anything after it is dropped, and text with no NUL comes back
  // whole.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// One row of kDescriptors: a leaf-2 descriptor byte, the level it sets and that level's size in
// KB.
struct Descriptor {
  uint8_t code;
  CacheLevel level;
  uint32_t kilobytes;
};

// The leaf-2 descriptors that name a cache size.
constexpr Descriptor kDescriptors[] = {
    {0x06, kCacheL1Instruction, 8},  {0x08, kCacheL1Instruction, 16}, {0x09, kCacheL1Instruction, 32},
    {0x30, kCacheL1Instruction, 32}, {0x0A, kCacheL1Data, 8},         {0x66, kCacheL1Data, 8},
    {0x0C, kCacheL1Data, 16},        {0x0D, kCacheL1Data, 16},        {0x60, kCacheL1Data, 16},
    {0x67, kCacheL1Data, 16},        {0x0E, kCacheL1Data, 24},        {0x2C, kCacheL1Data, 32},
    {0x68, kCacheL1Data, 32},        {0x41, kCacheL2, 128},           {0x79, kCacheL2, 128},
    {0x21, kCacheL2, 256},           {0x42, kCacheL2, 256},           {0x7A, kCacheL2, 256},
    {0x82, kCacheL2, 256},           {0x43, kCacheL2, 512},           {0x7B, kCacheL2, 512},
    {0x7F, kCacheL2, 512},           {0x80, kCacheL2, 512},           {0x83, kCacheL2, 512},
    {0x86, kCacheL2, 512},           {0x44, kCacheL2, 1024},          {0x76, kCacheL2, 1024},
    {0x78, kCacheL2, 1024},          {0x7C, kCacheL2, 1024},          {0x84, kCacheL2, 1024},
    {0x87, kCacheL2, 1024},          {0x45, kCacheL2, 2048},          {0x7D, kCacheL2, 2048},
    {0x85, kCacheL2, 2048},          {0x48, kCacheL2, 3072},          {0x49, kCacheL2, 4096},
    {0x4E, kCacheL2, 6144},          {0x22, kCacheL3, 512},           {0xD0, kCacheL3, 512},
    {0x23, kCacheL3, 1024},          {0xD1, kCacheL3, 1024},          {0xD6, kCacheL3, 1024},
    {0xDC, kCacheL3, 1536},          {0x25, kCacheL3, 2048},          {0xD2, kCacheL3, 2048},
    {0xD7, kCacheL3, 2048},          {0xE2, kCacheL3, 2048},          {0xDD, kCacheL3, 3072},
    {0x29, kCacheL3, 4096},          {0x46, kCacheL3, 4096},          {0xD8, kCacheL3, 4096},
    {0xE3, kCacheL3, 4096},          {0x4A, kCacheL3, 6144},          {0xDE, kCacheL3, 6144},
    {0x47, kCacheL3, 8192},          {0x4B, kCacheL3, 8192},          {0xE4, kCacheL3, 8192},
    {0x4C, kCacheL3, 12288},         {0xEA, kCacheL3, 12288},         {0x4D, kCacheL3, 16384},
    {0xEB, kCacheL3, 18432},         {0xEC, kCacheL3, 24576},
};

void read_descriptor_caches(const base::CpuidSource& cpuid, CacheGeometry& geometry) {
  uint32_t regs[4];
  cpuid.cpuid(regs, kLeafDescriptors);
  // The low byte of the first EAX is how many times leaf 2 must be asked; a count of 0 reads
  // nothing.
  const uint32_t readings = regs[0] & 0xFF;
  for (uint32_t reading = 0; reading < readings; ++reading) {
    // The first reading is reused and each later one asks leaf 2 again. Its descriptors overwrite
    // any earlier size for the same level, so the last one wins.
    if (reading > 0) cpuid.cpuid(regs, kLeafDescriptors);
    for (int r = 0; r < 4; ++r) {
      if (regs[r] & 0x80000000u) continue;  // this register holds no descriptors
      // Byte 0 of EAX is the reading count, not a descriptor, so EAX starts at byte 1; the other
      // registers give all four bytes.
      for (int byte = r == 0 ? 1 : 0; byte < 4; ++byte)
        apply_cache_descriptor(static_cast<uint8_t>(regs[r] >> (8 * byte)), geometry);
    }
  }
}

}  // namespace

std::string cpuid_vendor_id(const base::CpuidSource& cpuid) {
  uint32_t regs[4];
  cpuid.cpuid(regs, kLeafVendor);
  std::string vendor;
  // The twelve characters come from EBX, EDX and ECX in that order, not in register-number order.
  append_register(vendor, regs[1]);
  append_register(vendor, regs[3]);
  append_register(vendor, regs[2]);
  // A NUL in any register ends the id there, so the result can be shorter than 12 characters.
  return cut_at_nul(vendor);
}

std::string cpuid_brand_string(const base::CpuidSource& cpuid) {
  uint32_t regs[4];
  cpuid.cpuid(regs, kLeafExtendedMax);
  // A processor whose highest extended answer is below 0x80000004 gets an empty brand instead of
  // reading leaves it does not report.
  if (regs[0] < kLeafBrandLast) return std::string();
  std::string brand;
  for (uint32_t leaf = kLeafBrandFirst; leaf <= kLeafBrandLast; ++leaf) {
    cpuid.cpuid(regs, leaf);
    std::string piece;
    for (uint32_t value : regs) append_register(piece, value);
    // Each 16-byte piece is cut separately, so NUL padding in one piece does not drop the pieces
    // after it; blanks are kept.
    brand += cut_at_nul(piece);
  }
  return brand;
}

ProcessorSignature decode_signature_amd(uint32_t eax) {
  ProcessorSignature s{bits(eax, 8, 11), bits(eax, 4, 7), bits(eax, 0, 3)};
  // AMD widens only family 15. For example, EAX 0x00A20F10 gives family 15 + 10 = 25, model 1 + (2
  // << 4) = 33 and stepping 0.
  if (s.family == 15) {
    s.family += bits(eax, 20, 27);
    s.model += bits(eax, 16, 19) << 4;
  }
  return s;
}

ProcessorSignature decode_signature_intel(uint32_t eax) {
  ProcessorSignature s{bits(eax, 8, 11), bits(eax, 4, 7), bits(eax, 0, 3)};
  // EAX 0x000906A3 gives family 6, model 10 + (9 << 4) = 154 and stepping 3. The base family is
  // tested here before the next line replaces it; in the other order, family 15 would become 25
  // and miss the model widening.
  if (s.family == 6 || s.family == 15) s.model += bits(eax, 16, 19) << 4;
  if (s.family == 15) s.family = bits(eax, 20, 27) + 15;
  return s;
}

void apply_cache_descriptor(uint8_t descriptor, CacheGeometry& geometry) {
  for (const Descriptor& d : kDescriptors) {
    // This is a linear search. The first matching row sets that level's size in bytes and returns;
    // a byte matching no row leaves the geometry unchanged, and sharing is never touched.
    if (d.code != descriptor) continue;
    geometry.levels[d.level].size = d.kilobytes * 1024;
    return;
  }
}

void read_caches_intel(const base::CpuidSource& cpuid, CacheGeometry& geometry) {
  uint32_t regs[4];
  cpuid.cpuid(regs, kLeafVendor);
  // Below basic leaf 4 there is no deterministic cache leaf, so only descriptor sizes are filled
  // and sharing stays 0.
  if (regs[0] < kLeafDeterministicCaches) {
    read_descriptor_caches(cpuid, geometry);
    return;
  }
  for (uint32_t subleaf = 0; subleaf < kMaxCacheSubleaves; ++subleaf) {
    cpuid.cpuidex(regs, kLeafDeterministicCaches, subleaf);
    // Cache type 0 ends the list; kMaxCacheSubleaves stops the walk when it never comes.
    if (cache_type(regs[0]) == 0) break;
    const int level = level_of_cache_entry(regs[0]);
    // An entry with an unknown level is skipped without ending the walk.
    if (level < 0) continue;
    // Each field holds its count minus one. For example, 12 ways, 1 partition, 64-byte lines and
    // 64 sets give 12 * 1 * 64 * 64 = 49152 bytes, 48 KB.
    const uint64_t ways = bits(regs[1], 22, 31) + 1;
    const uint64_t partitions = bits(regs[1], 12, 21) + 1;
    const uint64_t line_size = bits(regs[1], 0, 11) + 1;
    const uint64_t sets = uint64_t{regs[2]} + 1;
    // At most 2^32 bytes a set and 2^32 sets: held before the product could
    // leave uint64.
    const uint64_t set_bytes = ways * partitions * line_size;
    // Comparing sets with UINT32_MAX / set_bytes decides the cap before multiplying; set_bytes is
    // at least 1, so the division is defined. A level listed twice keeps the later entry.
    geometry.levels[level].size = sets > UINT32_MAX / set_bytes ? UINT32_MAX : held_size(set_bytes * sets);
    geometry.levels[level].sharing = cache_sharing(regs[0]);
  }
}

void read_caches_amd(const base::CpuidSource& cpuid, uint32_t packages, uint32_t threads,
                     CacheGeometry& geometry) {
  uint32_t regs[4];
  cpuid.cpuid(regs, kLeafExtendedMax);
  // Without bit 31 the answer is not an extended leaf number, so it counts as no extended leaves
  // and every extended read below is skipped.
  const uint32_t max_leaf = (regs[0] & 0x80000000u) ? regs[0] : 0;

  if (max_leaf >= kLeafAmdL1) {
    cpuid.cpuid(regs, kLeafAmdL1);
    // Both L1 sizes are bits 24-31 in KB: the instruction cache in EDX, the data cache in ECX.
    geometry.levels[kCacheL1Instruction].size = bits(regs[3], 24, 31) * 1024;
    geometry.levels[kCacheL1Data].size = bits(regs[2], 24, 31) * 1024;
  }
  if (max_leaf >= kLeafAmdL2L3) {
    cpuid.cpuid(regs, kLeafAmdL2L3);
    geometry.levels[kCacheL2].size = bits(regs[2], 16, 31) * 1024;
    // The L3 field counts 512 KB units and is multiplied in 64 bits before holding. A field of
    // 16383 units, about 8 GB, becomes UINT32_MAX.
    geometry.levels[kCacheL3].size = held_size(uint64_t{bits(regs[3], 18, 31)} * 512 * 1024);
  }

  // Without the topology leaf, a package count of 0 is taken as 1. With 16 threads on 2 packages,
  // the L3 sharing is 16 / 2 = 8.
  if (max_leaf < kLeafAmdCacheTopology) {
    geometry.levels[kCacheL1Data].sharing = 1;
    geometry.levels[kCacheL1Instruction].sharing = 1;
    geometry.levels[kCacheL2].sharing = 1;
    geometry.levels[kCacheL3].sharing = threads / (packages ? packages : 1);
  } else {
    for (uint32_t subleaf = 0; subleaf < kMaxCacheSubleaves; ++subleaf) {
      cpuid.cpuidex(regs, kLeafAmdCacheTopology, subleaf);
      if (cache_type(regs[0]) == 0) break;
      const int level = level_of_cache_entry(regs[0]);
      // L4 entries get no sharing here, matching the sizes, which are only read for L1 to L3.
      if (level < 0 || level == kCacheL4) continue;
      geometry.levels[level].sharing = cache_sharing(regs[0]);
    }
  }

  // Each group of threads that shares an L3 has its own; report one group's.
  const uint32_t l3_sharing = geometry.levels[kCacheL3].sharing;
  // The size read is the whole chip's L3; dividing by the number of sharing groups gives one
  // group's share. For example, 64 MB shared by 16 of 32 threads is divided by 2, giving 32 MB. A
  // sharing above the thread count keeps the full size.
  if (l3_sharing >= 2) geometry.levels[kCacheL3].size /= l3_sharing > threads ? 1 : threads / l3_sharing;
}

uint32_t cpuid_max_frequency_mhz(const base::CpuidSource& cpuid) {
  uint32_t regs[4];
  cpuid.cpuid(regs, kLeafVendor);
  // Leaf 0x16 is asked only when the highest basic leaf reaches it; the maximum clock is EBX bits
  // 0-15.
  if (regs[0] < kLeafFrequency) return 0;
  cpuid.cpuid(regs, kLeafFrequency);
  return bits(regs[1], 0, 15);
}

}  // namespace gadget
