// WorkloadSettings: the choices the benchmark driver hands to one workload.
// The driver makes a record for every workload from its run settings,
// resolves the framework, backend and device to real ids, points `stop` at
// its cancel flag, and keeps the record alive while the workload exists; the
// workload holds a pointer to const and only reads it.

#ifndef TARVO_WORKLOAD_SETTINGS_H_
#define TARVO_WORKLOAD_SETTINGS_H_

#include <atomic>
#include <cstdint>
#include <string>

namespace tarvo {

// The defaults, in one place, for the driver's "0 or negative means the
// default" rules.
inline constexpr uint32_t kDefaultWorkloadIterations = 5;
inline constexpr int32_t kDefaultWorkloadGap = 1000;              // milliseconds
inline constexpr double kDefaultWorkloadMinimumRuntime = 1000.0;  // milliseconds

struct WorkloadSettings {
  // Framework, backend and device index as the device catalogue numbers
  // them; -1 (the default) until the driver resolves them.
  int32_t framework_id = -1;
  int32_t backend_id = -1;
  int32_t device_index = -1;
  // The minimum number of timed iterations.
  uint32_t iterations = kDefaultWorkloadIterations;
  // Physical processor cores; passed on to the interpreter options.
  int32_t cores = 1;
  // The driver's cancel flag, written by another thread in backend mode;
  // null when nothing can cancel. Read with acquire order before every
  // iteration.
  const std::atomic<bool>* stop = nullptr;
  // A model file given by the user, replacing the archive's; empty for none.
  std::string model_path;
  // Write the validation files, and the visualization and prediction
  // pictures, into the current directory.
  bool save_validation = false;
  bool save_visualization = false;
  // Pause after the workload, milliseconds (the driver's business).
  int32_t workload_gap = kDefaultWorkloadGap;
  // The minimum total of timed seconds, in milliseconds.
  double minimum_runtime = kDefaultWorkloadMinimumRuntime;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_SETTINGS_H_
