// CPUID answers recorded on three real processors, for the tests of the
// decoders and of the processor description. Only the leaves those read are
// kept; every other question answers zeros, as on the processors themselves
// for the cache-list subleaf after the last cache.

#ifndef BASE_GADGET_TESTDATA_RECORDED_CPUID_H_
#define BASE_GADGET_TESTDATA_RECORDED_CPUID_H_

#include <cstdint>
#include <vector>

#include "base/gadget/processor/cpuid.h"

namespace gadget::testdata {

struct Entry {
  uint32_t leaf, subleaf;
  uint32_t eax, ebx, ecx, edx;
};
using Entries = std::vector<Entry>;

// A table that answers the recorded leaves.
inline base::CpuidTable recorded(const Entries& entries) {
  base::CpuidTable table;
  for (const Entry& e : entries) table.set(e.leaf, e.subleaf, e.eax, e.ebx, e.ecx, e.edx);
  return table;
}

// 12th Gen Intel Core i5-12400: 6 cores, 12 threads; deterministic cache
// leaf 4; base 2500 MHz, maximum 4400 MHz in leaf 0x16.
inline const Entries kIntelCoreI5_12400 = {
    {0x00000000, 0, 0x00000020, 0x756E6547, 0x6C65746E, 0x49656E69},
    {0x00000001, 0, 0x00090672, 0x00200800, 0x7FFAFBBF, 0xBFEBFBFF},
    {0x00000002, 0, 0x00FEFF01, 0x000000F0, 0x00000000, 0x00000000},
    {0x00000004, 0, 0x3C004121, 0x02C0003F, 0x0000003F, 0x00000000},
    {0x00000004, 1, 0x3C004122, 0x01C0003F, 0x0000003F, 0x00000000},
    {0x00000004, 2, 0x3C004143, 0x0240003F, 0x000007FF, 0x00000000},
    {0x00000004, 3, 0x3C07C163, 0x0200003F, 0x00007FFF, 0x00000004},
    {0x00000007, 0, 0x00000001, 0xF3BFA7EB, 0x98C05FEE, 0xFC984510},
    {0x00000016, 0, 0x000009C4, 0x00001130, 0x00000064, 0x00000000},
    {0x80000000, 0, 0x80000008, 0x00000000, 0x00000000, 0x00000000},
    {0x80000001, 0, 0x00000000, 0x00000000, 0x00000121, 0x2C100000},
    {0x80000002, 0, 0x68743231, 0x6E654720, 0x746E4920, 0x52286C65},
    {0x80000003, 0, 0x6F432029, 0x54286572, 0x6920294D, 0x32312D35},
    {0x80000004, 0, 0x00303034, 0x00000000, 0x00000000, 0x00000000},
    {0x80000006, 0, 0x00000000, 0x00000000, 0x05007040, 0x00000000},
};

// AMD Ryzen 9 5950X: 16 cores, 32 threads; caches in 0x80000005/6, their
// sharing in 0x8000001D (an L3 per 8-core complex of 16 threads).
inline const Entries kAmdRyzen9_5950X = {
    {0x00000000, 0, 0x00000010, 0x68747541, 0x444D4163, 0x69746E65},
    {0x00000001, 0, 0x00A20F10, 0x00200800, 0x7ED8320B, 0x178BFBFF},
    {0x00000007, 0, 0x00000000, 0x219C97A9, 0x0040068C, 0x00000010},
    {0x80000000, 0, 0x80000023, 0x68747541, 0x444D4163, 0x69746E65},
    {0x80000001, 0, 0x00A20F10, 0x20000000, 0x75C237FF, 0x2FD3FBFF},
    {0x80000002, 0, 0x20444D41, 0x657A7952, 0x2039206E, 0x30353935},
    {0x80000003, 0, 0x36312058, 0x726F432D, 0x72502065, 0x7365636F},
    {0x80000004, 0, 0x20726F73, 0x20202020, 0x20202020, 0x00202020},
    {0x80000005, 0, 0xFF40FF40, 0xFF40FF40, 0x20080140, 0x20080140},
    {0x80000006, 0, 0x48002200, 0x68004200, 0x02006140, 0x02009140},
    {0x8000001D, 0, 0x00004121, 0x01C0003F, 0x0000003F, 0x00000000},
    {0x8000001D, 1, 0x00004122, 0x01C0003F, 0x0000003F, 0x00000000},
    {0x8000001D, 2, 0x00004143, 0x01C0003F, 0x000003FF, 0x00000002},
    {0x8000001D, 3, 0x0003C163, 0x03C0003F, 0x00007FFF, 0x00000001},
};

// Intel Pentium 4 2.80 GHz (Northwood): highest basic leaf 2, so its caches
// come from the leaf-2 descriptors (0x66: 8 KB L1 data, 0x7B: 512 KB L2); its
// brand string is padded with leading blanks.
inline const Entries kIntelPentium4_Northwood = {
    {0x00000000, 0, 0x00000002, 0x756E6547, 0x6C65746E, 0x49656E69},
    {0x00000001, 0, 0x00000F29, 0x00020809, 0x00004400, 0xBFEBFBFF},
    {0x00000002, 0, 0x665B5001, 0x00000000, 0x00000000, 0x007B7040},
    {0x80000000, 0, 0x80000004, 0x00000000, 0x00000000, 0x00000000},
    {0x80000002, 0, 0x20202020, 0x20202020, 0x20202020, 0x6E492020},
    {0x80000003, 0, 0x286C6574, 0x50202952, 0x69746E65, 0x52286D75},
    {0x80000004, 0, 0x20342029, 0x20555043, 0x30382E32, 0x007A4847},
};

}  // namespace gadget::testdata

#endif  // BASE_GADGET_TESTDATA_RECORDED_CPUID_H_
