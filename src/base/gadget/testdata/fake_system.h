// FakeSystem: a provider whose every answer the test sets, and which records
// the questions it is asked, for the tests of the metric registry and the
// metric nodes. ScopedMetricRegistry installs one for a test's life.

#ifndef BASE_GADGET_TESTDATA_FAKE_SYSTEM_H_
#define BASE_GADGET_TESTDATA_FAKE_SYSTEM_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/gadget/system_metrics.h"
#include "base/gadget/testdata/test_processor.h"
#include "base/gadget/windows_system.h"

namespace gadget::testdata {

// One cluster's answers, read field by field by the cluster_* overrides. A value-initialized one
// (all zeros) is what any index outside the list gets.
struct FakeCluster {
  int cores = 0;
  int threads = 0;
  int performance_level = 0;
  int64_t minimum_frequency = 0;
  int64_t maximum_frequency = 0;
};

// Answers of a made-up laptop; tests change what they look at.
struct FakeAnswers {
  std::string platform = "Linux x86 (64-bit)";
  std::string compiler = "GCC 12.2.0 ";
  std::string compiler_name = "GCC";
  std::string os = "Debian GNU/Linux 12 (bookworm) (64-bit)";
  std::string os_release_id = "12";
  std::string kernel;
  std::string model = "Maker Laptop 14";
  std::string motherboard = "Maker Board A";
  std::string bios = "Maker 1.2.3";
  std::string chassis_manufacturer = "Maker";
  int chassis_type = 10;
  std::string processor_name = "Test CPU 8000";
  std::string processor_brand = "Test(R) CPU 8000 @ 3.20GHz";
  std::string processor_identifier = "GenuineIntel Family 6 Model 151 Stepping 2";
  std::string memory_type = "DDR5";
  // The defaults agree with one another: 1 processor, 8 cores and 16 threads, the same counts as
  // the single default cluster below.
  int processors = 1;
  int cores = 8;
  int threads = 16;
  // 3200000000 Hz is the 3.20 GHz that the default brand string names.
  int64_t cpu_frequency = 3200000000;
  int64_t processor_frequency = 3200000000;
  int numa_nodes = 0;
  int l1i_cache_size = 32768;
  int l1d_cache_size = 49152;
  int l2_cache_size = 1310720;
  int l3_cache_size = 25165824;
  int l4_cache_size = 0;
  uint32_t l1i_cache_count = 8;
  uint32_t l1d_cache_count = 8;
  uint32_t l2_cache_count = 8;
  uint32_t l3_cache_count = 1;
  uint32_t l4_cache_count = 1;
  int64_t bus_frequency = 100000000;
  // 17179869184 is 16 × 2^30 bytes.
  int64_t memory_size = 17179869184;
  std::string northbridge;
  std::string southbridge;
  std::string processor_codename;
  std::string processor_package;
  int64_t processor_stock_frequency = 0;
  int64_t bus_stock_frequency = 0;
  float cpu_minimum_multiplier = 8.75f;
  float cpu_maximum_multiplier = 0.0f;
  std::string power_plan = "balanced";
  int64_t memory_channels = 0;
  int64_t memory_cas_latency = 0;
  int64_t memory_ras_to_cas_delay = 0;
  int64_t memory_ras_precharge = 0;
  int64_t memory_cycle_time = 0;
  int64_t memory_bank_cycle_time = 0;
  int64_t memory_command_rate = 0;
  int64_t memory_transfer_rate = 0;
  int64_t memory_clock_frequency = 0;
  // One cluster: 8 cores, 16 threads, performance level 1, and both frequencies 0.
  std::vector<FakeCluster> clusters = {{8, 16, 1, 0, 0}};
  // Answered by cluster_count(); clusters.size() unless set.
  int64_t cluster_count = -1;
  std::vector<std::string> gpu_names = {"Test Graphics"};
  int64_t gpu_core_count = 0;
  bool metric_117_value = false;
  std::string computer_name = "testhost";
  std::string network_adapters = "001122334455";
};

// Every override records the question in calls and then answers from answers, read at call time.
// The WindowsSystem base gets test_processor()'s description: silent CPUID and counts of 1 thread,
// 1 core and 1 package.
class FakeSystem : public WindowsSystem {
 public:
  // A test may pass its answers here or edit the public answers member later; each override reads
  // the member at call time.
  explicit FakeSystem(FakeAnswers answers = {})
      : WindowsSystem(test_processor()), answers(std::move(answers)) {}

  FakeAnswers answers;
  // Every question asked, in order: the operation's name, with the cluster
  // index in brackets ("cluster_cores[1]").
  mutable std::vector<std::string> calls;
  // The operation that throws std::runtime_error instead of answering.
  std::string failing;

// #op stringizes the method name, so the recorded name, the overridden method and the answers
// field must all share one name. FAKE_ANSWER(int, cores) records "cores" and returns
// answers.cores.
#define FAKE_ANSWER(type, op) \
  type op() const override {  \
    ask(#op);                 \
    return answers.op;        \
  }
  // Each line defines one override; a new question needs a FakeAnswers field spelled like the
  // method.
  FAKE_ANSWER(std::string, platform)
  FAKE_ANSWER(std::string, compiler)
  FAKE_ANSWER(std::string, compiler_name)
  FAKE_ANSWER(std::string, os)
  FAKE_ANSWER(std::string, os_release_id)
  FAKE_ANSWER(std::string, kernel)
  FAKE_ANSWER(std::string, model)
  FAKE_ANSWER(std::string, motherboard)
  FAKE_ANSWER(std::string, bios)
  FAKE_ANSWER(std::string, chassis_manufacturer)
  FAKE_ANSWER(int, chassis_type)
  FAKE_ANSWER(std::string, processor_name)
  FAKE_ANSWER(std::string, processor_brand)
  FAKE_ANSWER(std::string, processor_identifier)
  FAKE_ANSWER(std::string, memory_type)
  FAKE_ANSWER(int, processors)
  FAKE_ANSWER(int, cores)
  FAKE_ANSWER(int, threads)
  FAKE_ANSWER(int64_t, cpu_frequency)
  FAKE_ANSWER(int64_t, processor_frequency)
  FAKE_ANSWER(int, numa_nodes)
  FAKE_ANSWER(int, l1i_cache_size)
  FAKE_ANSWER(int, l1d_cache_size)
  FAKE_ANSWER(int, l2_cache_size)
  FAKE_ANSWER(int, l3_cache_size)
  FAKE_ANSWER(int, l4_cache_size)
  FAKE_ANSWER(uint32_t, l1i_cache_count)
  FAKE_ANSWER(uint32_t, l1d_cache_count)
  FAKE_ANSWER(uint32_t, l2_cache_count)
  FAKE_ANSWER(uint32_t, l3_cache_count)
  FAKE_ANSWER(uint32_t, l4_cache_count)
  FAKE_ANSWER(int64_t, bus_frequency)
  FAKE_ANSWER(int64_t, memory_size)
  FAKE_ANSWER(std::string, northbridge)
  FAKE_ANSWER(std::string, southbridge)
  FAKE_ANSWER(std::string, processor_codename)
  FAKE_ANSWER(std::string, processor_package)
  FAKE_ANSWER(int64_t, processor_stock_frequency)
  FAKE_ANSWER(int64_t, bus_stock_frequency)
  FAKE_ANSWER(float, cpu_minimum_multiplier)
  FAKE_ANSWER(float, cpu_maximum_multiplier)
  FAKE_ANSWER(std::string, power_plan)
  FAKE_ANSWER(int64_t, memory_channels)
  FAKE_ANSWER(int64_t, memory_cas_latency)
  FAKE_ANSWER(int64_t, memory_ras_to_cas_delay)
  FAKE_ANSWER(int64_t, memory_ras_precharge)
  FAKE_ANSWER(int64_t, memory_cycle_time)
  FAKE_ANSWER(int64_t, memory_bank_cycle_time)
  FAKE_ANSWER(int64_t, memory_command_rate)
  FAKE_ANSWER(int64_t, memory_transfer_rate)
  FAKE_ANSWER(int64_t, memory_clock_frequency)
  FAKE_ANSWER(std::vector<std::string>, gpu_names)
  FAKE_ANSWER(int64_t, gpu_core_count)
  FAKE_ANSWER(bool, metric_117_value)
  FAKE_ANSWER(std::string, computer_name)
  FAKE_ANSWER(std::string, network_adapters)
#undef FAKE_ANSWER

  uint64_t cluster_count() const override {
    ask("cluster_count");
    // A negative cluster_count means the answer is the list size. With the default -1 and one
    // listed cluster the answer is 1. Setting 3 with one listed cluster answers 3, and indices 1
    // and 2 then read empty clusters.
    return static_cast<uint64_t>(answers.cluster_count >= 0 ? answers.cluster_count
                                                            : static_cast<int64_t>(answers.clusters.size()));
  }
  std::string cluster_description(int index) const override {
    ask(fmt::format("cluster_description[{}]", index));
    // Built from the index alone, for any index, even one outside the list: index 2 gives "cluster
    // 2".
    return fmt::format("cluster {}", index);
  }
// Like FAKE_ANSWER, but it records the index in brackets and reads the field through cluster(), so
// an index outside the list answers 0.
#define FAKE_CLUSTER_ANSWER(type, op, field) \
  type op(int index) const override {        \
    ask(fmt::format(#op "[{}]", index));     \
    return cluster(index).field;             \
  }
  // With the defaults, cluster_cores(0) records "cluster_cores[0]" and returns 8.
  FAKE_CLUSTER_ANSWER(int, cluster_cores, cores)
  FAKE_CLUSTER_ANSWER(int, cluster_threads, threads)
  FAKE_CLUSTER_ANSWER(int, cluster_performance_level, performance_level)
  FAKE_CLUSTER_ANSWER(int64_t, cluster_minimum_frequency, minimum_frequency)
  FAKE_CLUSTER_ANSWER(int64_t, cluster_maximum_frequency, maximum_frequency)
#undef FAKE_CLUSTER_ANSWER

 private:
  void ask(const std::string& op) const {
    // Recording comes before the failure check, so a question that throws still appears in calls.
    calls.push_back(op);
    if (op == failing) throw std::runtime_error("fake provider failure in " + op);
  }
  // Clusters the answers do not list are empty.
  FakeCluster cluster(int index) const {
    // Returns a copy; a negative index or one past the end gives the zeroed FakeCluster.
    return index >= 0 && static_cast<size_t>(index) < answers.clusters.size() ? answers.clusters[index]
                                                                              : FakeCluster{};
  }
};

// Gives the test an empty, unbuilt registry whose provider is `system`, and
// gives the registry and the provider of before back at the end.
class ScopedMetricRegistry {
 public:
  // reset_system_metrics returns the provider that was installed before, and the destructor
  // reinstalls it.
  explicit ScopedMetricRegistry(WindowsSystem* system) : former_(internal::reset_system_metrics(system)) {}
  ~ScopedMetricRegistry() { internal::reset_system_metrics(former_); }
  // Copying is deleted so only one object restores the former provider.
  ScopedMetricRegistry(const ScopedMetricRegistry&) = delete;
  ScopedMetricRegistry& operator=(const ScopedMetricRegistry&) = delete;

 private:
  WindowsSystem* former_;
};

}  // namespace gadget::testdata

#endif  // BASE_GADGET_TESTDATA_FAKE_SYSTEM_H_
