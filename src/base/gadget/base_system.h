// BaseSystem: the one question-and-answer interface about the machine. Every
// fact is one virtual operation with a default answer that stands for "not
// known" (an empty text, 0 or -1, false, an empty list); a platform provider
// (WindowsSystem) overrides what its platform can tell.
//
// The base class itself answers what needs no platform query: the platform
// and compiler texts, the BIOS and chassis facts of the SMBIOS record, every
// processor fact from the ProcessorDescription it owns, the cluster and
// processor summary texts, the machine identifier and the computer name.
//
// Each operation is a query of its own: none depends on another having been
// called, none keeps its result, and none throws for a failed system query.
// Not thread-safe: one thread at a time asks.

#ifndef BASE_GADGET_BASE_SYSTEM_H_
#define BASE_GADGET_BASE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/gadget/processor/processor_description.h"

namespace gadget {

// "Linux", the platform's name.
std::string platform_name();
// The architecture text of this build: "x86 (64-bit)", "AVX2" in the build
// for AVX2 processors, "AArch64" on ARM64.
std::string architecture_text();

class BaseSystem {
 public:
  virtual ~BaseSystem();

  BaseSystem(const BaseSystem&) = delete;
  BaseSystem& operator=(const BaseSystem&) = delete;

  // True for a provider that can ask its platform.
  virtual bool available() const = 0;

  // platform_name(), a blank and architecture_text().
  virtual std::string platform() const;
  // The compiler's name, a blank, its version and a trailing blank
  // ("GCC 12.2.0 ").
  virtual std::string compiler() const;
  virtual std::string compiler_name() const;
  virtual std::string os() const;
  virtual std::string os_release_id() const;
  virtual std::string kernel() const;
  virtual std::string model() const;
  virtual std::string model_id() const;
  virtual std::string motherboard() const;
  // The SMBIOS record's BIOS vendor, a blank and its version (a lone blank
  // when the record names neither); "" without a record.
  virtual std::string bios() const;
  // The SMBIOS record's chassis maker and type; "" and 2 without a record.
  virtual std::string chassis_manufacturer() const;
  virtual int chassis_type() const;

  // Processor facts, copied from the description read at construction.
  virtual std::string processor_name() const;
  virtual std::string processor_brand() const;
  virtual std::string processor_identifier() const;
  virtual int threads() const;
  virtual int cores() const;
  virtual int processors() const;

  // Clusters of cores of one kind, counted from 0. Callers keep the index
  // below cluster_count(); only cluster_description checks it.
  virtual uint64_t cluster_count() const;
  // "8 Cores @ 3.20 GHz" (the clock part when the maximum is known); "" for
  // an index at or above cluster_count(), negative ones included.
  virtual std::string cluster_description(int index) const;
  virtual int cluster_performance_level(int index) const;
  virtual int cluster_cores(int index) const;
  virtual int cluster_threads(int index) const;
  virtual int reserved_25() const;
  virtual int reserved_26() const;
  virtual int reserved_27() const;
  virtual int reserved_28() const;
  // Hz.
  virtual int64_t cluster_minimum_frequency(int index) const;
  virtual int64_t cluster_maximum_frequency(int index) const;

  // processor_summary_text of processors(), cores() and threads().
  virtual std::string processor_summary() const;
  virtual int numa_nodes() const;
  // The description's maximum clock, Hz.
  virtual int64_t processor_frequency() const;
  virtual int reserved_34() const;

  // Cache sizes in bytes and caches per package.
  virtual int l1i_cache_size() const;
  virtual int l1d_cache_size() const;
  virtual int l2_cache_size() const;
  virtual int l3_cache_size() const;
  virtual int l4_cache_size() const;
  virtual uint32_t l1i_cache_count() const;
  virtual uint32_t l1d_cache_count() const;
  virtual uint32_t l2_cache_count() const;
  virtual uint32_t l3_cache_count() const;
  virtual uint32_t l4_cache_count() const;
  // Hz.
  virtual int64_t bus_frequency() const;

  // Bytes.
  virtual int64_t memory_size() const;
  virtual std::string memory_type() const;
  // MHz and MT/s.
  virtual int64_t memory_clock_frequency() const;
  virtual int64_t memory_transfer_rate() const;
  virtual int64_t memory_channels() const;
  virtual int64_t memory_cas_latency() const;
  virtual int64_t memory_ras_to_cas_delay() const;
  virtual int64_t memory_ras_precharge() const;
  virtual int64_t memory_cycle_time() const;
  virtual int64_t memory_bank_cycle_time() const;
  virtual int64_t memory_command_rate() const;

  virtual std::vector<std::string> gpu_names() const;
  virtual int64_t gpu_core_count() const;

  // The primary network adapter's physical address in hex; "" when none.
  virtual std::string network_adapters() const;
  // 40 lower-case hex digits of the SHA-1 of a fixed salt followed by
  // network_adapters(): stable per machine without showing the address. ""
  // when there is no address.
  virtual std::string machine_id() const;

  // Battery and power. 0, -1 and "" mean "not known".
  virtual int battery_saver() const;  // 1 off, 2 on
  virtual int reserved_62() const;
  virtual int reserved_63() const;
  virtual int reserved_64() const;
  virtual int battery_percent() const;  // 0..100
  virtual int battery_state() const;    // 1 charging, 3 discharging, 4 on AC
  virtual std::string battery_chemistry() const;
  virtual int reserved_68() const;
  virtual int battery_voltage() const;  // millivolts
  virtual int64_t battery_cycle_count() const;
  virtual int64_t display_brightness() const;  // percent
  virtual bool on_battery() const;
  virtual bool has_battery() const;
  // Sets the display's brightness in percent; true when it was set.
  [[nodiscard]] virtual bool set_display_brightness(uint64_t level);
  // Keeps the machine and display awake (on) or lets them sleep again; true
  // when the request was taken.
  [[nodiscard]] virtual bool keep_awake(bool on);

  virtual bool metric_117_value() const;
  // The host name; "" when it cannot be read.
  virtual std::string computer_name() const;

 protected:
  // Reads this machine's processor description; its exceptions (a failing
  // device database) leave the constructor.
  BaseSystem();
  // Takes a description that is already filled.
  explicit BaseSystem(ProcessorDescription description);

  ProcessorDescription processor_description_;
};

}  // namespace gadget

#endif  // BASE_GADGET_BASE_SYSTEM_H_
