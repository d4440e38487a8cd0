// workload_overhead: what the timed run loop records per inference against a
// bare ONNX Runtime loop over the same model bytes, for every workload of the
// archive.
//
// The workload side is the real thing: the workload made by its factory and
// set up as the driver does, then Workload::run with one block's count of
// iterations and no minimum run time; its figures are the per-iteration
// times the run loop itself records (what the score is made from), over the
// items each iteration ran the model for. The bare
// side is a session made straight from the model asset's bytes with ONNX
// Runtime's default settings (the interpreter's CPU settings too, so both
// use the same intra-op threads), tensors over preallocated memory, Run.
// The sides take turns in blocks within one process and the first runs of
// each block are not counted; figures are medians over the counted runs.
// Workloads this build cannot set up are listed as such.

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "bench.h"
#include "ort_loops.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/inference/interpreter.h"
#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/inference_workload.h"
#include "tarvo/workload/workload_factories.h"
#include "tarvo/workload_id.h"
#include "tarvo/workload_settings.h"

namespace {

ONNXTensorElementDataType onnx_type(int data_type) {
  switch (data_type) {
    case tarvo::kDataTypeInt32:
      return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32;
    case tarvo::kDataTypeFloat16:
      return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16;
    case tarvo::kDataTypeInt8:
      return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8;
    default:
      return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
  }
}

// The bare loop's tensors, shaped and sized as the interpreter describes the
// model. Dynamic dimensions become 1.
std::vector<bench::TensorSpec> specs_of(const std::vector<tarvo::TensorDescription>& descriptions,
                                        tarvo::Interpreter* interpreter) {
  std::vector<bench::TensorSpec> specs;
  for (const tarvo::TensorDescription& d : descriptions) {
    tarvo::TensorBuffer buffer(d, interpreter);
    bench::TensorSpec spec{d.name(), {}, onnx_type(d.data_type()), static_cast<size_t>(buffer.bytes())};
    for (int dimension : d.shape()) spec.shape.push_back(dimension < 0 ? 1 : dimension);
    specs.push_back(spec);
  }
  return specs;
}

}  // namespace

ORVALIS_BENCH(workload_overhead) {
  base::set_min_log_level(base::LOG_FATAL);
  base::AssetManager::instance().load_archive("tarvo.vlix");
  base::AssetManager::instance().load_archive("tarvo-workload.vlix");
  tarvo::OrtEnvOwner env;
  bench::check(tarvo::onnx_api()->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "bench", env.out()));

  constexpr int kBlocks = 10, kRuns = 12, kSkipped = 2;
  static const std::atomic<bool> never{false};
  fmt::print("{:<30} {:>12} {:>12} {:>8}  {}\n", "workload (median of runs)", "bare", "run loop", "ratio",
             "bare against bare");
  for (int id : tarvo::all_workload_ids()) {
    tarvo::WorkloadSettings settings;
    settings.framework_id = tarvo::kFrameworkONNX;
    settings.backend_id = 1;
    settings.device_index = 0;
    settings.cores = bench::machine_cores();
    settings.iterations = kRuns;
    settings.minimum_runtime = 0;
    settings.stop = &never;
    std::unique_ptr<tarvo::Workload> workload = tarvo::workload_factory(id)(1, id, &settings);
    auto* inference = dynamic_cast<tarvo::InferenceWorkload*>(workload.get());
    if (inference == nullptr || !workload->setup()) {
      fmt::print("{:<30} not available in this build\n", tarvo::workload_name(id));
      continue;
    }
    const std::string model = inference->model_name();
    const std::string bytes = base::AssetManager::instance().get(model)->to_string();
    tarvo::InterpreterOptions options;
    options.model_asset = model;
    options.framework = tarvo::kFrameworkONNX;
    options.backend = 1;
    options.device = 0;
    options.cores = settings.cores;
    options.data_type = static_cast<int>(tarvo::workload_data_type(id));
    std::unique_ptr<tarvo::Interpreter> described = tarvo::create_interpreter(options);
    described->initialize();
    const auto inputs = specs_of(described->input_descriptions(), described.get());
    const auto outputs = specs_of(described->output_descriptions(), described.get());
    described.reset();
    bench::BareLoop bare(env.get(), bytes, inputs, outputs, settings.cores);
    bench::BareLoop control(env.get(), bytes, inputs, outputs, settings.cores);

    std::vector<double> bare_times, loop_times, control_times, floor_times;
    for (int block = 0; block < kBlocks; ++block) {
      // Alternate which side goes first, so neither always follows the other.
      auto bare_block = [&](bench::BareLoop& loop, std::vector<double>& into) {
        for (int r = 0; r < kRuns; ++r) {
          const double s = bench::seconds_of([&] { loop.run(); });
          if (r >= kSkipped) into.push_back(s);
        }
      };
      auto loop_block = [&] {
        const tarvo::WorkloadResult result = workload->run();
        // An iteration may run the model over several items (pictures,
        // sentences): the time per inference is the iteration's over its items.
        for (size_t r = kSkipped; r < result.runtimes.size() && r < result.work.size(); ++r)
          if (result.work[r] > 0)
            loop_times.push_back(result.runtimes[r] / static_cast<double>(result.work[r]));
      };
      if (block % 2 == 0) {
        bare_block(bare, bare_times);
        loop_block();
      } else {
        loop_block();
        bare_block(bare, bare_times);
      }
      bare_block(control, control_times);
      bare_block(bare, floor_times);
    }
    const double b = bench::median(bare_times), w = bench::median(loop_times);
    fmt::print("{:<30} {:>9.3f} ms {:>9.3f} ms {:>8.4f}  {:.4f}\n", tarvo::workload_name(id), b * 1e3,
               w * 1e3, w / b, bench::median(control_times) / bench::median(floor_times));
  }
}
