// ProcessorDescription: the system's record of the processor, read once when
// it is constructed: vendor, identifier, brand string, name, logical-processor,
// core and package counts, maximum clock and cache geometry. Afterwards it is
// only read. How the processor is identified depends on the build's processor:
//
//   x86-64 (processor_description_x86_64.cc): CPUID. Identifier "GenuineIntel
//     Family 6 Model 151 Stepping 2", the brand string, the name of the brand
//     in the device database (else the brand as read, padding blanks
//     kept), caches from CPUID.
//   ARM64 (processor_description_arm64.cc): identify_from_wmi. The vendor,
//     identifier and brand of Win32_Processor (Manufacturer, Description,
//     Name), the name equal to the brand, no caches.
//
// The maximum clock is the management class Win32_Processor's MaxClockSpeed
// (the host's cpufreq limit); without one, the highest clock of CPUID leaf
// 0x16, else the highest "cpu MHz" of /proc/cpuinfo; else 0.
//
// The files of processor/ keep the namespace of their users: base for the
// CPUID source, topology, counts and feature table that the whole system
// sizes itself by, gadget for the description and its decoders, which only
// the system information reads.

#ifndef BASE_GADGET_PROCESSOR_PROCESSOR_DESCRIPTION_H_
#define BASE_GADGET_PROCESSOR_PROCESSOR_DESCRIPTION_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/gadget/processor/cpuid.h"
#include "base/gadget/processor/cpuid_decode.h"

namespace gadget {

enum ProcessorVendor : int {
  kProcessorVendorAMD = 0,      // "AuthenticAMD"
  kProcessorVendorIntel = 2,    // "GenuineIntel"
  kProcessorVendorCentaur = 4,  // "CentaurHauls"
  kProcessorVendorOther = 5,    // any other vendor id
};

// The vendor of a CPUID vendor id.
ProcessorVendor processor_vendor(std::string_view vendor_id);

// The Name property of Win32_Processor, from a query of its own; empty when
// the query fails or the property is absent.
std::string wmi_processor_name();

// The highest "cpu MHz" of a /proc/cpuinfo text, rounded to whole MHz; 0 when
// it names none.
int64_t cpuinfo_max_mhz(std::string_view cpuinfo);

// Where a description reads the processor. The default reads this machine;
// tests give recorded CPUID answers and counts.
struct ProcessorSources {
  // CPUID answers; null for this processor's.
  const base::CpuidSource* cpuid = nullptr;
  // Adds threads, cores and packages to three zeroed counts; empty for this
  // machine's (windows_get_processor_counts).
  std::function<bool(int* threads, int* cores, int* packages)> counts;
};

class ProcessorDescription {
 public:
  // Reads this machine. Throws std::runtime_error when the device database
  // fails.
  ProcessorDescription();
  explicit ProcessorDescription(ProcessorSources sources);

  ProcessorVendor vendor() const { return vendor_; }
  const std::string& identifier() const { return identifier_; }
  // The brand string as the processor reports it, blanks included.
  const std::string& brand() const { return brand_; }
  const std::string& name() const { return name_; }
  // Hz; 0 when no source states one.
  int64_t max_frequency() const { return max_frequency_; }
  // Each at least 1.
  int threads() const { return threads_; }
  int cores() const { return cores_; }
  int packages() const { return packages_; }
  // Per CacheLevel: bytes, and logical processors per cache (0: not reported).
  const std::array<uint32_t, kCacheLevels>& cache_size() const { return cache_size_; }
  const std::array<uint32_t, kCacheLevels>& cache_sharing() const { return cache_sharing_; }

  // Caches of a level per package: threads per package divided by the
  // level's sharing; 1 when the sharing is unknown or exceeds the threads.
  uint32_t l1i_cache_count() const { return caches_per_package(cache_sharing_[kCacheL1Instruction]); }
  uint32_t l1d_cache_count() const { return caches_per_package(cache_sharing_[kCacheL1Data]); }
  uint32_t l2_cache_count() const { return caches_per_package(cache_sharing_[kCacheL2]); }
  uint32_t l3_cache_count() const { return caches_per_package(cache_sharing_[kCacheL3]); }
  uint32_t l4_cache_count() const { return caches_per_package(cache_sharing_[kCacheL4]); }

  // A level's sharing, or the threads per package when it is unknown (0).
  uint32_t cache_sharing(uint32_t sharing) const { return sharing ? sharing : threads_per_package(); }
  uint32_t l1i_cache_sharing() const { return cache_sharing(cache_sharing_[kCacheL1Instruction]); }
  uint32_t l1d_cache_sharing() const { return cache_sharing(cache_sharing_[kCacheL1Data]); }
  uint32_t l2_cache_sharing() const { return cache_sharing(cache_sharing_[kCacheL2]); }
  uint32_t l3_cache_sharing() const { return cache_sharing(cache_sharing_[kCacheL3]); }
  uint32_t l4_cache_sharing() const { return cache_sharing(cache_sharing_[kCacheL4]); }

  // Caches per package for a sharing count: 1 when it is 0 or exceeds the
  // threads per package, else threads per package divided by it.
  uint32_t caches_per_package(uint32_t sharing) const;

  // Read the counts, or the caches, again. The ARM64 build knows no caches:
  // every size and sharing is 0.
  void read_counts();
  void read_caches();
  // Reads the maximum clock again.
  void read_max_frequency();

  // Fills the record from the management class Win32_Processor, one query
  // for each text: the vendor of its Manufacturer (compared as
  // processor_vendor does), the identifier from its Description, brand and
  // name from wmi_processor_name (two queries); then the counts and the
  // maximum clock from their own sources; every cache 0. A failed query or an
  // absent property gives the empty text (vendor: other). Nothing throws.
  void identify_from_wmi();

 private:
  // Identifies the processor by the rules of the build's processor (above).
  void identify();

  uint32_t threads_per_package() const;

  const base::CpuidSource& cpuid() const { return *sources_.cpuid; }

  ProcessorSources sources_;  // cpuid never null

  ProcessorVendor vendor_ = kProcessorVendorOther;
  std::string identifier_;
  std::string brand_;
  std::string name_;
  int64_t max_frequency_ = 0;
  int threads_ = 0;
  int cores_ = 0;
  int packages_ = 0;
  std::array<uint32_t, kCacheLevels> cache_size_{};
  std::array<uint32_t, kCacheLevels> cache_sharing_{};
};

}  // namespace gadget

#endif  // BASE_GADGET_PROCESSOR_PROCESSOR_DESCRIPTION_H_
