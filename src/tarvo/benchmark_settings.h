// BenchmarkSettings: the choices of one benchmark run, and the per-workload
// record (WorkloadSettings) that the driver derives from them.
//
// The console program builds the settings from its options (Flags); the
// desktop program fills them directly. Both resolve the framework, backend
// and device to real ids from the device catalogue (inference_device.h):
// -1 means the default, which is framework 3 (ONNX), its backend 1 (CPU)
// and the first device of that pair.
//
// Defaults in one place (workload_settings.h): 0 iterations mean 5, and a
// negative gap or minimum run time means 1000 ms.

#ifndef TARVO_BENCHMARK_SETTINGS_H_
#define TARVO_BENCHMARK_SETTINGS_H_

#include <cstdint>
#include <string>

#include "tarvo/workload_settings.h"

namespace tarvo {

struct Flags;

// The orders in which a section's workloads run (BenchmarkSettings and
// Flags::workload_order, which stay int32: a value outside these runs as
// kWorkloadOrderForward).
enum WorkloadOrder : int32_t {
  kWorkloadOrderForward = 0,  // ascending workload ids
  kWorkloadOrderReverse = 1,  // descending
  kWorkloadOrderRandom = 2,   // shuffled, seeded once a section by the clock
};

struct BenchmarkSettings {
  // Every id -1 (the defaults, unresolved), no model file, order 0 and the
  // default gap and minimum run time.
  BenchmarkSettings() = default;
  // Copies the options and resolves the three ids in order: framework, then
  // its backend, then the pair's device. A pair without devices throws the
  // catalogue's tarvo::CheckException.
  explicit BenchmarkSettings(const Flags& flags);

  // The architecture of the backend program the desktop program starts; 0
  // is the build's own. Nothing in this program reads it.
  int32_t architecture = 0;
  // Minimum timed iterations of every workload; 0 for the workload default.
  uint32_t iterations = 0;
  int32_t framework_id = -1;
  int32_t backend_id = -1;
  int32_t device_index = -1;
  // A model file replacing the archive's; empty for none.
  std::string model_path;
  bool save_validation = false;
  bool save_visualization = false;
  // A WorkloadOrder; any other value runs forward.
  int32_t workload_order = kWorkloadOrderForward;
  // Milliseconds; negative for the default.
  int32_t workload_gap = -1;
  int32_t workload_minimum_runtime = -1;
};

// Replaces each -1 id by its catalogue default: the framework first, then
// the backend of that framework, then the pair's first device. A pair
// without devices throws the catalogue's tarvo::CheckException.
void resolve_inference_ids(int32_t* framework_id, int32_t* backend_id, int32_t* device_index);

// The record the driver hands to one workload: the settings' choices with
// the ids resolved, the defaults applied (0 iterations become 5, a negative
// gap or minimum run time 1000 ms), the physical core count read afresh
// (system metric 13; 1 when the machine does not tell) and no stop flag.
WorkloadSettings make_workload_settings(const BenchmarkSettings& settings);

}  // namespace tarvo

#endif  // TARVO_BENCHMARK_SETTINGS_H_
