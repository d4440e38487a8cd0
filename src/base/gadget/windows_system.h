// WindowsSystem: the system-information provider of this machine. It
// answers the operating system, model, board, memory, graphics, network,
// battery, power and brightness questions through the management classes
// (wmi.h), the battery records (battery.h) and the host layer's power,
// network, NUMA and CPU-set sources, all read under the host root (host.h),
// so that a test pointed at a fixture tree sees that tree's machine.
//
// The construction reads the processor description (unless one is given)
// and the CPU sets; every other answer is asked anew at each call. A failed
// query is never an error: the answer is the one that stands for "not
// known" (see BaseSystem).

#ifndef BASE_GADGET_WINDOWS_SYSTEM_H_
#define BASE_GADGET_WINDOWS_SYSTEM_H_

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/gadget/base_system.h"

namespace gadget {

class WindowsSystem;
namespace internal {
WindowsSystem* reset_system_metrics(WindowsSystem* provider);
}  // namespace internal

// One adapter that may name the machine (Ethernet or 802.11 with a physical
// address), as the primary-address choice sorts them.
struct NetworkAdapter {
  uint32_t if_index = 0;
  int32_t if_type = 0;  // 6 Ethernet, 71 IEEE 802.11
  std::string description;
  std::string address;      // the physical address in lower-case hex
  bool is_virtual = false;  // no device behind it: sorts after every real one
};

// The battery chemistry names by the management class's Chemistry code.
const std::map<int, std::string>& battery_chemistry_names();

class WindowsSystem : public BaseSystem {
 public:
  // The process's provider, created and stored by the first call and never
  // destroyed. Not locked. Exceptions of the construction pass to the caller
  // and leave no provider stored. (The metric registry, system_metrics.cc,
  // owns the provider and defines these three.)
  static WindowsSystem* instance();
  // A new provider of this machine, not stored; the caller owns it.
  static WindowsSystem* create();
  // Makes `system` the process's provider (the former one is left as it is)
  // and builds the metric registry again at once.
  static void set_instance(WindowsSystem* system);

  // Reads this machine's processor description and CPU sets. Exceptions of
  // the processor description's device-database lookup leave the
  // constructor.
  WindowsSystem();
  // Takes a ready processor description; reads the CPU sets.
  explicit WindowsSystem(ProcessorDescription description);
  ~WindowsSystem() override;

  // Fills the cluster members from the CPU-set information; true when it
  // could be read. Without it there are no clusters (cluster_count() 0).
  [[nodiscard]] bool read_cpu_sets();

  bool available() const override;
  // The distribution's name (os-release), else the kernel's name and
  // release; then " (64-bit)".
  std::string os() const override;
  // os-release's VERSION_ID; "" without one.
  std::string os_release_id() const override;
  // Maker and model: "Unknown" when the class cannot be read (a host without
  // DMI data) or names neither, "Generic" when both are firmware
  // placeholders ("To Be Filled By O.E.M."), else maker, a blank and model
  // (a placeholder reads as empty).
  std::string model() const override;
  // Board maker, a blank and product (a lone blank when the board names
  // neither); "Unknown" when the class cannot be read.
  std::string motherboard() const override;
  // One cluster per efficiency class, in ascending class order: on a
  // machine with two kinds of cores the small ones (class 0) are cluster 0.
  // The performance level is the class.
  uint64_t cluster_count() const override;
  int cluster_performance_level(int index) const override;
  int cluster_cores(int index) const override;
  int cluster_threads(int index) const override;
  int numa_nodes() const override;
  // The installed memory modules' capacity in bytes; the physical memory the
  // system reports when no module can be read.
  int64_t memory_size() const override;
  // The first module's memory type name; "" for a code without a name.
  std::string memory_type() const override;
  std::vector<std::string> gpu_names() const override;
  // The physical address of the first adapter in this order: real before
  // virtual, Ethernet before 802.11, then by description, then by index.
  std::string network_adapters() const override;
  int battery_saver() const override;
  int battery_percent() const override;
  int battery_state() const override;
  std::string battery_chemistry() const override;
  int battery_voltage() const override;
  int64_t battery_cycle_count() const override;
  int64_t display_brightness() const override;
  bool on_battery() const override;
  bool has_battery() const override;
  // Levels above 100 are refused without any call; a failed management call
  // is logged at ERROR and answers false.
  [[nodiscard]] bool set_display_brightness(uint64_t level) override;
  // Keeping the machine awake is not offered here: false.
  [[nodiscard]] bool keep_awake(bool on) override;

  // True when the machine is ARM64.
  virtual bool native_arm64() const;
  virtual std::string processor_codename() const;
  virtual std::string processor_package() const;
  virtual int reserved_81() const;
  // Hz.
  virtual int64_t processor_stock_frequency() const;
  virtual int64_t bus_stock_frequency() const;
  virtual float cpu_minimum_multiplier() const;
  virtual float cpu_maximum_multiplier() const;
  // The active power scheme's name; "" when it cannot be read.
  virtual std::string power_plan() const;
  // processor_frequency(), Hz.
  virtual int64_t cpu_frequency() const;
  virtual std::string northbridge() const;
  virtual std::string southbridge() const;
  // Does nothing.
  virtual void tick();
  // Starts a thread that calls tick() once a second for the life of the
  // process; std::system_error when it cannot be started.
  virtual void start_ticker();

 private:
  friend WindowsSystem* internal::reset_system_metrics(WindowsSystem* provider);

  static WindowsSystem* instance_;

  // Distinct efficiency classes, ascending: entry i describes cluster i.
  std::vector<int> efficiency_classes_;
  // Class -> distinct cores and distinct logical processors of its CPU sets.
  std::unordered_map<int, int> cores_by_class_;
  std::unordered_map<int, int> threads_by_class_;
};

}  // namespace gadget

#endif  // BASE_GADGET_WINDOWS_SYSTEM_H_
