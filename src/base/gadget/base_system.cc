/*
 * Gives system information queries their base answers. Processor and cache queries read the stored
 * ProcessorDescription, and bios, chassis_manufacturer and chassis_type read smbios_info() with a
 * fallback when it is null. Most remaining queries return fixed empty, zero, -1 or false values. A
 * few build text: platform and compiler come from compile-time macros, cluster_description
 * combines per-cluster queries, machine_id hashes network_adapters, and computer_name asks the OS
 * for the host name.
 */
#include "base/gadget/base_system.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "base/crypto/sha1.h"
#include "base/gadget/metric_format.h"
#include "base/gadget/smbios.h"
#include "base/string_table.h"

namespace gadget {
namespace {

// Mixed into the machine identifier so that it does not show the network
// address. The same in every build: changing it changes every machine's
// identifier in stored results.
constexpr char kMachineIdSalt[] = "6b1f0d93a2c84e57b0e9d3f6a7c25e18";

// Two levels are needed so that an argument such as __clang_major__ is expanded to its number
// before # turns it into text; a single level would stringify the macro's name.
#define ORVALIS_STRINGIFY_(x) #x
#define ORVALIS_STRINGIFY(x) ORVALIS_STRINGIFY_(x)

#if defined(__clang__)
constexpr char kCompilerName[] = "Clang";
// Adjacent literals join at compile time into "major.minor.patch".
constexpr char kCompilerVersion[] = ORVALIS_STRINGIFY(__clang_major__) "." ORVALIS_STRINGIFY(
    __clang_minor__) "." ORVALIS_STRINGIFY(__clang_patchlevel__);
#elif defined(__GNUC__)
constexpr char kCompilerName[] = "GCC";
constexpr char kCompilerVersion[] = ORVALIS_STRINGIFY(__GNUC__) "." ORVALIS_STRINGIFY(
    __GNUC_MINOR__) "." ORVALIS_STRINGIFY(__GNUC_PATCHLEVEL__);
#else
#error "unknown compiler"
#endif

}  // namespace

std::string platform_name() { return "Linux"; }

// The text is chosen at compile time: AArch64 builds first, then builds with AVX2 enabled, and
// "x86 (64-bit)" for any other build.
std::string architecture_text() {
#if defined(__aarch64__)
  return "AArch64";
#elif defined(__AVX2__)
  return "AVX2";
#else
  return "x86 (64-bit)";
#endif
}

BaseSystem::BaseSystem() = default;

BaseSystem::BaseSystem(ProcessorDescription description) : processor_description_(std::move(description)) {}

BaseSystem::~BaseSystem() = default;

// For example, "Linux x86 (64-bit)" on an x86-64 build without AVX2.
std::string BaseSystem::platform() const { return platform_name() + " " + architecture_text(); }

std::string BaseSystem::compiler() const { return std::string(kCompilerName) + " " + kCompilerVersion + " "; }

std::string BaseSystem::compiler_name() const { return kCompilerName; }

std::string BaseSystem::os() const { return {}; }

std::string BaseSystem::os_release_id() const { return {}; }

std::string BaseSystem::kernel() const { return {}; }

std::string BaseSystem::model() const { return {}; }

std::string BaseSystem::model_id() const { return {}; }

std::string BaseSystem::motherboard() const { return {}; }

std::string BaseSystem::bios() const {
  // Without SMBIOS data the result is empty; otherwise it is the vendor and the version joined by
  // a space.
  const SmbiosInfo* info = smbios_info();
  if (info == nullptr) return {};
  return info->bios_vendor + " " + info->bios_version;
}

std::string BaseSystem::chassis_manufacturer() const {
  const SmbiosInfo* info = smbios_info();
  return info != nullptr ? info->chassis_manufacturer : std::string();
}

int BaseSystem::chassis_type() const {
  const SmbiosInfo* info = smbios_info();
  // Falls back to the fixed 2 when there is no SMBIOS data.
  return info != nullptr ? info->chassis_type : 2;
}

std::string BaseSystem::processor_name() const { return processor_description_.name(); }

std::string BaseSystem::processor_brand() const { return processor_description_.brand(); }

std::string BaseSystem::processor_identifier() const { return processor_description_.identifier(); }

int BaseSystem::threads() const { return processor_description_.threads(); }

int BaseSystem::cores() const { return processor_description_.cores(); }

// Reports the description's package count.
int BaseSystem::processors() const { return processor_description_.packages(); }

uint64_t BaseSystem::cluster_count() const { return 1; }

std::string BaseSystem::cluster_description(int index) const {
  // Going through int64_t to uint64_t turns a negative index into a huge value that fails the
  // bound; with cluster_count() of 1, only index 0 gets past this check.
  if (static_cast<uint64_t>(static_cast<int64_t>(index)) >= cluster_count()) return {};
  const int cores = cluster_cores(index);
  base::StringTable& texts = base::StringTable::instance();
  // The core count, a space, then the singular or plural word from the string table, picked by
  // choose_plural from the same count.
  std::string text = std::to_string(cores) + " " +
                     choose_plural(static_cast<uint64_t>(static_cast<int64_t>(cores)),
                                   texts.format("sysinfo_core"), texts.format("sysinfo_cores"));
  const int64_t frequency = cluster_maximum_frequency(index);
  // The frequency is appended only when it is nonzero, and here cluster_maximum_frequency returns
  // 0, so no " @ " part is added.
  if (frequency != 0) text += " @ " + format_metric_value(frequency, kMetricFormatHertz);
  return text;
}

int BaseSystem::cluster_performance_level(int /*index*/) const { return 0; }

int BaseSystem::cluster_cores(int /*index*/) const { return 0; }

int BaseSystem::cluster_threads(int /*index*/) const { return 0; }

int BaseSystem::reserved_25() const { return 0; }

int BaseSystem::reserved_26() const { return 0; }

int BaseSystem::reserved_27() const { return 0; }

int BaseSystem::reserved_28() const { return 0; }

int64_t BaseSystem::cluster_minimum_frequency(int /*index*/) const { return 0; }

int64_t BaseSystem::cluster_maximum_frequency(int /*index*/) const { return 0; }

// The three counts are passed as packages, cores and threads, in that order.
std::string BaseSystem::processor_summary() const {
  const int thread_count = threads();
  const int core_count = cores();
  const int package_count = processors();
  return processor_summary_text(package_count, core_count, thread_count);
}

int BaseSystem::numa_nodes() const { return 0; }

int64_t BaseSystem::processor_frequency() const { return processor_description_.max_frequency(); }

int BaseSystem::reserved_34() const { return 0; }

int BaseSystem::l1i_cache_size() const {
  // cache_size() is indexed by cache level, and the value is narrowed to int.
  return static_cast<int>(processor_description_.cache_size()[kCacheL1Instruction]);
}

int BaseSystem::l1d_cache_size() const {
  return static_cast<int>(processor_description_.cache_size()[kCacheL1Data]);
}

int BaseSystem::l2_cache_size() const {
  return static_cast<int>(processor_description_.cache_size()[kCacheL2]);
}

int BaseSystem::l3_cache_size() const {
  return static_cast<int>(processor_description_.cache_size()[kCacheL3]);
}

int BaseSystem::l4_cache_size() const {
  return static_cast<int>(processor_description_.cache_size()[kCacheL4]);
}

uint32_t BaseSystem::l1i_cache_count() const { return processor_description_.l1i_cache_count(); }

uint32_t BaseSystem::l1d_cache_count() const { return processor_description_.l1d_cache_count(); }

uint32_t BaseSystem::l2_cache_count() const { return processor_description_.l2_cache_count(); }

uint32_t BaseSystem::l3_cache_count() const { return processor_description_.l3_cache_count(); }

uint32_t BaseSystem::l4_cache_count() const { return processor_description_.l4_cache_count(); }

int64_t BaseSystem::bus_frequency() const { return 0; }

int64_t BaseSystem::memory_size() const { return 0; }

std::string BaseSystem::memory_type() const { return {}; }

int64_t BaseSystem::memory_clock_frequency() const { return 0; }

int64_t BaseSystem::memory_transfer_rate() const { return 0; }

int64_t BaseSystem::memory_channels() const { return 0; }

int64_t BaseSystem::memory_cas_latency() const { return 0; }

int64_t BaseSystem::memory_ras_to_cas_delay() const { return 0; }

int64_t BaseSystem::memory_ras_precharge() const { return 0; }

int64_t BaseSystem::memory_cycle_time() const { return 0; }

int64_t BaseSystem::memory_bank_cycle_time() const { return 0; }

int64_t BaseSystem::memory_command_rate() const { return 0; }

std::vector<std::string> BaseSystem::gpu_names() const { return {}; }

int64_t BaseSystem::gpu_core_count() const { return 0; }

std::string BaseSystem::network_adapters() const { return {}; }

std::string BaseSystem::machine_id() const {
  const std::string address = network_adapters();
  // With no adapter text the identifier is empty, so the salt is never hashed alone;
  // network_adapters here always returns empty.
  if (address.empty()) return {};
  // SHA-1 in hex of the salt followed by the address text.
  return base::sha1_hex(kMachineIdSalt + address);
}

int BaseSystem::battery_saver() const { return 0; }

int BaseSystem::reserved_62() const { return -1; }

int BaseSystem::reserved_63() const { return 0; }

int BaseSystem::reserved_64() const { return 0; }

int BaseSystem::battery_percent() const { return -1; }

int BaseSystem::battery_state() const { return 0; }

std::string BaseSystem::battery_chemistry() const { return {}; }

int BaseSystem::reserved_68() const { return 0; }

int BaseSystem::battery_voltage() const { return 0; }

int64_t BaseSystem::battery_cycle_count() const { return -1; }

int64_t BaseSystem::display_brightness() const { return -1; }

bool BaseSystem::on_battery() const { return false; }

bool BaseSystem::has_battery() const { return false; }

bool BaseSystem::set_display_brightness(uint64_t /*level*/) { return false; }

bool BaseSystem::keep_awake(bool /*on*/) { return false; }

bool BaseSystem::metric_117_value() const { return false; }

std::string BaseSystem::computer_name() const {
  // The buffer starts zeroed; gethostname may leave a truncated name unterminated, so the last
  // byte is forced to NUL before conversion, and a failed call gives an empty name.
  char name[256] = {};
  if (::gethostname(name, sizeof(name)) != 0) return {};
  name[sizeof(name) - 1] = '\0';
  return name;
}

}  // namespace gadget
