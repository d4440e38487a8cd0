/*
 * Holds the build-independent part of ProcessorDescription. The constructors fill in any missing
 * sources, then call the build's identify, which reads everything once. read_counts raises each
 * count to at least 1. read_max_frequency tries WMI first, then CPUID, then /proc/cpuinfo. The
 * cache helpers divide the threads of one package by a level's sharing.
 */
#include "base/gadget/processor/processor_description.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "base/gadget/host/host.h"
#include "base/gadget/processor/processor_counts.h"
#include "base/gadget/wmi/wmi.h"
#include "base/string_util.h"

namespace gadget {
namespace {

constexpr int64_t kHertzPerMegahertz = 1000000;

}  // namespace

// A failed query returns empty, and operator[] on a missing Name inserts and returns an empty
// string.
std::string wmi_processor_name() {
  std::map<std::string, std::string> properties;
  if (!wmi::query_string_properties("Win32_Processor", properties, wmi::kNamespaceCimv2)) return {};
  return properties["Name"];
}

// Exact, case-sensitive match: "GenuineIntel " with a trailing blank is Other.
ProcessorVendor processor_vendor(std::string_view vendor_id) {
  if (vendor_id == "AuthenticAMD") return kProcessorVendorAMD;
  if (vendor_id == "GenuineIntel") return kProcessorVendorIntel;
  if (vendor_id == "CentaurHauls") return kProcessorVendorCentaur;
  return kProcessorVendorOther;
}

int64_t cpuinfo_max_mhz(std::string_view cpuinfo) {
  // No processor runs anywhere near this; a larger figure is no clock.
  constexpr double kMaxMhz = 1e9;
  double highest = 0;
  for (const std::string& line : base::split(cpuinfo, '\n')) {
    const size_t colon = line.find(':');
    // Only lines whose trimmed key is exactly "cpu MHz" count; "cpu mhz" and "CPU MHz" do not.
    if (colon == std::string::npos || base::trim(line.substr(0, colon)) != "cpu MHz") continue;
    const std::string value = base::trim(line.substr(colon + 1));
    char* end = nullptr;
    const double mhz = std::strtod(value.c_str(), &end);
    // The whole value must parse, so "12x" is skipped. !(mhz < kMaxMhz) also rejects NaN and inf.
    // A negative value never beats the starting 0.
    if (end == value.c_str() || *end != '\0' || !(mhz < kMaxMhz)) continue;
    if (mhz > highest) highest = mhz;
  }
  // 800.4, 4700.5 and 1200 give 4700.5, which rounds to 4701.
  return std::llround(highest);
}

ProcessorDescription::ProcessorDescription() : ProcessorDescription(ProcessorSources()) {}

ProcessorDescription::ProcessorDescription(ProcessorSources sources) : sources_(std::move(sources)) {
  // Defaults must be in place before identify(), which reads cpuid() and counts through sources_.
  if (sources_.cpuid == nullptr) sources_.cpuid = &base::processor_cpuid();
  if (!sources_.counts) sources_.counts = base::windows_get_processor_counts;

  identify();
}

void ProcessorDescription::read_counts() {
  // The source adds to what it is given, so the counts must be zeroed first.
  threads_ = cores_ = packages_ = 0;
  sources_.counts(&threads_, &cores_, &packages_);
  // Every count is at least 1, whatever the source said.
  if (threads_ < 1) threads_ = 1;
  if (cores_ < 1) cores_ = 1;
  if (packages_ < 1) packages_ = 1;
}

void ProcessorDescription::read_max_frequency() {
  std::map<std::string, int64_t> properties;
  if (wmi::query_integer_properties("Win32_Processor", properties, wmi::kNamespaceCimv2)) {
    const int64_t mhz = properties["MaxClockSpeed"];
    if (mhz > 0) {
      max_frequency_ = mhz * kHertzPerMegahertz;
      return;
    }
  }
  const uint32_t leaf_mhz = cpuid_max_frequency_mhz(cpuid());
  if (leaf_mhz > 0) {
    // Widening before the multiply keeps large clocks from overflowing 32 bits: 4400 MHz gives
    // 4'400'000'000 Hz, above the uint32 range.
    max_frequency_ = int64_t{leaf_mhz} * kHertzPerMegahertz;
    return;
  }
  std::string cpuinfo;
  max_frequency_ =
      read_host_file("/proc/cpuinfo", &cpuinfo) ? cpuinfo_max_mhz(cpuinfo) * kHertzPerMegahertz : 0;
}

void ProcessorDescription::identify_from_wmi() {
  // A failed query leaves the map empty: an unknown vendor, no identifier.
  std::map<std::string, std::string> vendor;
  (void)wmi::query_string_properties("Win32_Processor", vendor, wmi::kNamespaceCimv2);
  vendor_ = processor_vendor(vendor["Manufacturer"]);
  std::map<std::string, std::string> description;
  (void)wmi::query_string_properties("Win32_Processor", description, wmi::kNamespaceCimv2);
  identifier_ = description["Description"];
  brand_ = wmi_processor_name();
  name_ = wmi_processor_name();
  read_counts();
  read_max_frequency();
  cache_size_.fill(0);
  cache_sharing_.fill(0);
}

uint32_t ProcessorDescription::threads_per_package() const {
  // Integer division truncates: 12 threads over 1 package is 12.
  return static_cast<uint32_t>(threads_) / static_cast<uint32_t>(packages_);
}

uint32_t ProcessorDescription::caches_per_package(uint32_t sharing) const {
  const uint32_t threads = threads_per_package();
  // With 12 threads, a sharing of 2 gives 6 caches; a sharing of 32 or 0 gives 1.
  if (sharing == 0 || threads < sharing) return 1;
  return threads / sharing;
}

}  // namespace gadget
