/*
 * Builds the settings a desktop benchmark run hands to its driver, and the error dialog's title
 * and body for a run that ended with neither a document nor a cancellation.
 */
#include "tarvo/windows/main_window_run.h"

namespace tarvo {

BenchmarkSettings desktop_run_settings(int framework, int backend, int device) {
  BenchmarkSettings settings;
  settings.framework_id = framework;
  settings.backend_id = backend;
  settings.device_index = device;
  settings.architecture = 0;
  settings.iterations = 0;
  settings.workload_order = kWorkloadOrderForward;
  settings.workload_gap = -1;
  settings.workload_minimum_runtime = -1;
  return settings;
}

RunFailureText run_failure_text(uint32_t state_code) {
  base::StringTable& texts = base::StringTable::instance();
  std::string name = texts.format("inference_benchmark");
  // The code shows as eight lowercase hex digits with zero padding: 0x0F00FF0F reads "0x0f00ff0f".
  return {texts.format("benchmark_error_title", name),
          texts.format("benchmark_error_body", name, fmt::format("0x{:08x}", state_code))};
}

}  // namespace tarvo
