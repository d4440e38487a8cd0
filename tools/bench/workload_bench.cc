// workload_latency: every workload built so far, at SP, HP and Q, through
// ONNX Runtime's CPU provider as the benchmark runs it (the archive beside
// the program, the workload's own setup and run_iteration, ONNX Runtime's
// default thread pool: one thread per core the process may use, so
// `taskset -c 0,1 orvalis_bench workload_latency` measures two threads).
//
// For each workload: milliseconds per inference (one timed iteration over
// all its inputs, divided by the number of inputs), median and best of the
// timed iterations after one untimed warm-up, then the accuracy of one
// validation.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <fmt/core.h>

#include "base/asset_manager.h"
#include "base/file_path.h"
#include "base/logging.h"
#include "base/platform_directory.h"
#include "bench.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/workload/workload.h"
#include "tarvo/workload/workload_factories.h"
#include "tarvo/workload_id.h"

namespace {

constexpr int kIterations = 10;

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}

}  // namespace

ORVALIS_BENCH(workload_latency) {
  base::set_min_log_level(base::LOG_ERROR);
  base::AssetManager::instance().load_archive(
      base::FilePath::join(base::platform_directory(base::kProgramDirectory), "tarvo-workload.vlix"));
  fmt::print("{} usable cores; ms per inference over {} iterations (median, best), accuracy\n",
             usable_cores(), kIterations);

  tarvo::WorkloadSettings settings;
  settings.framework_id = tarvo::kFrameworkONNX;
  settings.backend_id = 1;
  settings.device_index = 0;
  for (int id : tarvo::all_workload_ids()) {
    std::unique_ptr<tarvo::Workload> workload = tarvo::workload_factory(id)(1, id, &settings);
    if (!workload->is_inference()) continue;  // not built yet
    if (!workload->setup()) {
      fmt::print("{:<32} setup failed\n", tarvo::workload_name(id));
      continue;
    }
    int64_t items = 0;
    if (!workload->run_iteration(items) || items <= 0) {
      fmt::print("{:<32} run failed\n", tarvo::workload_name(id));
      continue;
    }
    std::vector<double> per_item;
    for (int i = 0; i < kIterations; ++i) {
      auto start = std::chrono::steady_clock::now();
      bool ok = workload->run_iteration(items);
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (!ok) break;
      per_item.push_back(took.count() * 1e3 / static_cast<double>(items));
    }
    if (per_item.empty()) continue;
    std::sort(per_item.begin(), per_item.end());
    fmt::print("{:<32} {:8.2f} {:8.2f}   {:.4f}\n", tarvo::workload_name(id), per_item[per_item.size() / 2],
               per_item.front(), workload->validate());
  }
}
