/*
 * On x86-64, identification comes from CPUID. The leaf-1 signature is decoded with AMD's rule for
 * AMD and Intel's for every other vendor. The name comes from the device database, or is the raw
 * brand when the database has no match. Caches are read after the counts, because the AMD path
 * needs packages and threads.
 */
#include "base/gadget/processor/processor_description.h"

#include <fmt/format.h>

#include "base/gadget/db/cpu_model.h"

namespace gadget {

void ProcessorDescription::identify() {
  const std::string vendor_id = cpuid_vendor_id(cpuid());
  vendor_ = processor_vendor(vendor_id);

  uint32_t regs[4];
  cpuid().cpuid(regs, 1);
  const ProcessorSignature signature =
      vendor_id == "AuthenticAMD" ? decode_signature_amd(regs[0]) : decode_signature_intel(regs[0]);
  identifier_ = fmt::format("{} Family {} Model {} Stepping {}", vendor_id, signature.family, signature.model,
                            signature.stepping);

  brand_ = cpuid_brand_string(cpuid());
  std::shared_ptr<CPUModel> model = CPUModel::from_brand(brand_);
  // With no database match, the brand as read is kept as the name, padding blanks included.
  name_ = model ? model->name_ : brand_;

  read_counts();
  read_max_frequency();
  // This must follow read_counts, because the AMD cache reader takes packages_ and threads_.
  read_caches();
}

void ProcessorDescription::read_caches() {
  CacheGeometry geometry;
  // Every vendor other than AMD, Centaur and unknown included, takes the Intel cache path.
  if (vendor_ == kProcessorVendorAMD)
    read_caches_amd(cpuid(), static_cast<uint32_t>(packages_), static_cast<uint32_t>(threads_), geometry);
  else
    read_caches_intel(cpuid(), geometry);
  for (int level = 0; level < kCacheLevels; ++level) {
    cache_size_[level] = geometry.levels[level].size;
    cache_sharing_[level] = geometry.levels[level].sharing;
  }
}

}  // namespace gadget
