/*
 * Builds BenchmarkSettings from the command-line Flags and derives the WorkloadSettings each
 * workload receives. Ids left at -1 are replaced by defaults in the order framework, backend,
 * device, because each default depends on the ids before it. make_workload_settings resolves the
 * ids a second time, so settings not built from Flags still get concrete ids. It also swaps zero
 * iterations and negative times for the defaults and leaves the stop pointer null for the caller
 * to fill in.
 */
#include "tarvo/benchmark_settings.h"

#include <limits>

#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metrics.h"
#include "tarvo/console/flags.h"
#include "tarvo/inference/inference_device.h"

namespace tarvo {

BenchmarkSettings::BenchmarkSettings(const Flags& flags)
    : iterations(flags.iterations),
      framework_id(flags.framework_id),
      backend_id(flags.backend_id),
      device_index(flags.device_index),
      model_path(flags.model_path),
      save_validation(flags.save_validation),
      save_visualization(flags.save_visualization),
      workload_order(flags.workload_order),
      workload_gap(flags.workload_gap),
      workload_minimum_runtime(flags.workload_minimum_runtime) {
  // Resolving here can throw when the chosen pair has no devices; the tests expect this for
  // framework 4.
  resolve_inference_ids(&framework_id, &backend_id, &device_index);
}

void resolve_inference_ids(int32_t* framework_id, int32_t* backend_id, int32_t* device_index) {
  // Only -1 means "not chosen"; any other value is kept as given. The backend default needs the
  // framework id and the device default needs both, so this order is required.
  if (*framework_id == -1) *framework_id = default_framework();
  if (*backend_id == -1) *backend_id = default_backend(*framework_id);
  if (*device_index == -1) *device_index = default_device(*framework_id, *backend_id);
}

WorkloadSettings make_workload_settings(const BenchmarkSettings& settings) {
  WorkloadSettings workload;
  workload.framework_id = settings.framework_id;
  workload.backend_id = settings.backend_id;
  workload.device_index = settings.device_index;
  resolve_inference_ids(&workload.framework_id, &workload.backend_id, &workload.device_index);

  // An iteration count of 0 means the default, so a workload never gets 0 iterations from here.
  workload.iterations = settings.iterations == 0 ? kDefaultWorkloadIterations : settings.iterations;
  const int64_t cores = gadget::system_metric_ivalue(gadget::kMetricCores);
  // The core count falls back to 1 when the metric is 0 or less or does not fit in int32_t, so
  // workloads always see at least one core.
  workload.cores =
      cores > 0 && cores <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(cores) : 1;
  workload.stop = nullptr;
  workload.model_path = settings.model_path;
  workload.save_validation = settings.save_validation;
  workload.save_visualization = settings.save_visualization;
  // Only negative values fall back to the defaults; a gap of 0 is kept and means no pause.
  workload.workload_gap = settings.workload_gap < 0 ? kDefaultWorkloadGap : settings.workload_gap;
  workload.minimum_runtime = settings.workload_minimum_runtime < 0
                                 ? kDefaultWorkloadMinimumRuntime
                                 : static_cast<double>(settings.workload_minimum_runtime);
  return workload;
}

}  // namespace tarvo
