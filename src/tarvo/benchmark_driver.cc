/*
 * Runs benchmark sections and builds their result document, reporting each step to a delegate.
 * run_selected picks the default section, whole sections, or chosen workloads, and all three paths
 * end in run(). run() fills in the settings and system metrics, runs each workload through
 * run_workload in the chosen order, gathers the nodes into section nodes, then scores and seals
 * the document. total_ and count_ carry progress across calls, and each workload's settings point
 * at cancel_ so a cancel reaches it. draw_index and shuffle_workloads turn any 32-bit source into
 * an unbiased shuffle for the random order.
 */
#include "tarvo/benchmark_driver.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metric_node.h"
#include "base/logging.h"
#include "base/random.h"
#include "base/refcountable.h"
#include "base/string_util.h"
#include "base/timer.h"
#include "tarvo/benchmark_delegate.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"
#include "tarvo/inference/device_discovery.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/inference/inference_device.h"
#include "tarvo/inference/openvino_runtime.h"
#include "tarvo/score.h"
#include "tarvo/workload/workload.h"
#include "tarvo/workload_id.h"

namespace tarvo {
namespace {

constexpr int kDefaultSection = 1;

}  // namespace

// A zero or negative gap returns at once.
void sleep_milliseconds(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Rejection keeps the draw uniform over 0 to last. With range 3, kMax/3 is 1431655765 and kMax%3
// is 0, so only r = 4294967295 is redrawn and the 4294967295 accepted values split evenly. When
// kMax%range equals range-1, as with range 2, every r is accepted.
uint32_t draw_index(const std::function<uint32_t()>& next, uint32_t last) {
  constexpr uint32_t kMax = 0xffffffffu;
  const uint32_t range = last + 1;
  for (;;) {
    const uint32_t r = next();
    if (r / range < kMax / range || kMax % range == range - 1) return r % range;
  }
}

// Swaps each position i, from the second on, with a uniform pick in [0, i]; with uniform draws
// every order is equally likely, and lists of zero or one id come back unchanged.
std::vector<int> shuffle_workloads(std::vector<int> ids, const std::function<uint32_t()>& next) {
  for (size_t i = 1; i < ids.size(); ++i) {
    const size_t j = draw_index(next, static_cast<uint32_t>(i));
    if (j != i) std::swap(ids[i], ids[j]);
  }
  return ids;
}

// A null lookup falls back to the registered workload factories and a null pause to a real sleep,
// so a caller may pass its own.
BenchmarkDriver::BenchmarkDriver(BenchmarkDelegate* delegate, FactoryLookup lookup, Pause pause)
    : delegate_(delegate),
      lookup_(lookup != nullptr ? lookup : &workload_factory),
      pause_(pause != nullptr ? pause : &sleep_milliseconds) {
  BASE_RUNTIME_ASSERT(delegate_ != nullptr);
}

base::ScopedRef<BenchmarkDocument> BenchmarkDriver::run_default_section(const BenchmarkSettings& settings) {
  return run_sections({kDefaultSection}, settings);
}

base::ScopedRef<BenchmarkDocument> BenchmarkDriver::run_sections(const std::set<int>& section_ids,
                                                                 const BenchmarkSettings& settings) {
  BASE_RUNTIME_ASSERT(!section_ids.empty());
  // std::set is ordered, so the workloads come from the lowest section id, and run() applies that
  // single set to every section.
  return run(section_ids, workload_ids(*section_ids.begin()), settings);
}

base::ScopedRef<BenchmarkDocument> BenchmarkDriver::run_selected(const std::set<int>& section_ids,
                                                                 const std::set<int>& workload_ids,
                                                                 const BenchmarkSettings& settings) {
  // No section chosen means the default section; sections without chosen workloads take the
  // workloads of the lowest section.
  if (section_ids.empty()) return run_default_section(settings);
  if (workload_ids.empty()) return run_sections(section_ids, settings);
  return run(section_ids, workload_ids, settings);
}

base::ScopedRef<BenchmarkDocument> BenchmarkDriver::run(const std::set<int>& section_ids,
                                                        const std::set<int>& workload_ids,
                                                        const BenchmarkSettings& settings) {
  BASE_RUNTIME_ASSERT(!section_ids.empty());

  // total_ counts one step more than the workloads, so progress after the last workload stays
  // below 1: one section of 3 workloads reports 0.25, 0.5 and 0.75. It counts each section's
  // listed workloads, not those in workload_ids.
  total_ = 1;
  for (int section_id : section_ids) total_ += static_cast<int32_t>(tarvo::workload_ids(section_id).size());
  count_ = 0;
  delegate_->progress(0.0f);

  base::ScopedRef<BenchmarkDocument> document(new BenchmarkDocument());
  const std::string framework = framework_name(settings.framework_id);
  const std::string backend = backend_name(settings.framework_id, settings.backend_id);
  const std::string device = device_name(settings.framework_id, settings.backend_id, settings.device_index);
  document->set_framework(settings.framework_id, framework);
  document->set_backend(settings.backend_id, backend);
  document->set_device(settings.device_index, device);
  document->set_date(base::current_time_string());
  document->set_clock(base::process_timer().elapsed());

  document->metrics().push_back(new gadget::SystemMetricNode(gadget::kMetricInferenceFramework, framework));
  document->metrics().push_back(new gadget::SystemMetricNode(gadget::kMetricInferenceBackend, backend));
  // An empty device name adds no device metric.
  if (!device.empty())
    document->metrics().push_back(new gadget::SystemMetricNode(gadget::kMetricInferenceDevice, device));
  gadget::collect_system_metrics(*document);
  if (settings.framework_id == kFrameworkOpenVINO && openvino_is_npu_device(settings.device_index)) {
    // The NPU's driver version, from a core of its own.
    if (std::unique_ptr<OpenVINOProbe> probe = make_openvino_probe()) {
      const uint32_t version = probe->npu_driver_version(openvino_device_id(settings.device_index));
      document->metrics().push_back(new gadget::SystemMetricNode(gadget::kMetricInferenceDriverVersion,
                                                                 base::trim(std::to_string(version))));
    }
  }

  // Delegates get the document with its settings and metrics before any workload runs.
  delegate_->benchmark_start(document.get());

  // run_timer covers only the section loop, not the metric collection above.
  base::Timer run_timer;
  run_timer.start();
  for (int section_id : section_ids) {
    base::ScopedRef<SectionNode> section(new SectionNode());
    section->set_id(section_id);
    section->set_section_name(section_name(section_id));

    for (int workload_id : ordered_workloads(workload_ids, settings.workload_order)) {
      WorkloadSettings workload_settings = make_workload_settings(settings);
      workload_settings.stop = &cancel_;
      // A workload without a factory is skipped: no node, no events and no progress step.
      if (lookup_(workload_id) == nullptr) continue;

      section->workloads().push_back(run_workload(section_id, workload_id, &workload_settings).release());
      report_progress();

      // On a cancel, the interrupted workload keeps its node and progress step and the gap is
      // skipped; the section is still scored and added before the outer loop ends.
      if (cancelled()) break;
      pause_(workload_settings.workload_gap);
    }

    section->compute_scores();
    document->sections().push_back(section.release());
    if (cancelled()) break;
  }
  run_timer.stop();

  // Scores are computed before seal; only the runtime is set after it.
  document->compute_scores();
  document->seal();
  // A double, outside the checksum: the document stays genuine.
  document->set_runtime(run_timer.elapsed());

  // benchmark_finish gets the sealed document even after a cancel, but the caller then receives
  // null.
  delegate_->benchmark_finish(document.get());
  if (cancelled()) return nullptr;
  return document;
}

base::ScopedRef<WorkloadNode> BenchmarkDriver::run_workload(int section_id, int workload_id,
                                                            const WorkloadSettings* settings) {
  const WorkloadFactory factory = lookup_(workload_id);
  // run() calls this only for ids whose lookup is non-null.
  if (factory == nullptr) return nullptr;
  base::ScopedRef<WorkloadNode> node(new WorkloadNode());
  node->set_id(workload_id);
  node->set_unit(kUnitInferences);
  node->set_workload_name(workload_name(workload_id));

  delegate_->workload_start(workload_id, node->workload_name());

  const double factory_clock = base::process_timer().elapsed();
  // factory_timer covers both building the workload and its setup.
  base::Timer factory_timer;
  factory_timer.start();
  std::unique_ptr<Workload> workload = factory(section_id, workload_id, settings);
  WorkloadResult result;
  // A failed setup marks the result aborted, so run is skipped and the node keeps only its id,
  // unit and name, with no times or score.
  if (!workload->setup()) result.aborted = true;
  factory_timer.stop();
  LOG(INFO) << "factory " << workload_id << " " << factory_timer.elapsed() << "s";

  const double workload_clock = base::process_timer().elapsed();
  base::Timer workload_timer;
  workload_timer.start();
  // The run's result replaces the default one whole, its aborted flag included.
  if (!result.aborted) result = workload->run();
  workload_timer.stop();
  LOG(INFO) << "workload " << workload_id << " " << workload_timer.elapsed() << "s";

  if (!result.aborted) {
    node->set_factory_times(factory_clock, factory_timer.elapsed());
    node->set_workload_times(workload_clock, workload_timer.elapsed());
    node->runtimes() = result.runtimes;
    node->work() = result.work;
    node->accuracy() = result.accuracy;
    node->set_fallback(result.fallback);
    score_workload(*node);
  }

  // The delegate receives the node while the workload still exists; the workload is destroyed
  // right after.
  delegate_->workload_finish(node.get());
  workload.reset();
  return node;
}

std::vector<int> BenchmarkDriver::ordered_workloads(const std::set<int>& workload_ids, int32_t order) const {
  std::vector<int> ids(workload_ids.begin(), workload_ids.end());
  // The set yields ascending ids: {1,2,3} becomes {3,2,1} when reversed, is shuffled for the
  // random order, and stays ascending for any other order value.
  if (order == kWorkloadOrderReverse) {
    std::reverse(ids.begin(), ids.end());
  } else if (order == kWorkloadOrderRandom) {
    // Seeded once a section from the calendar clock in seconds.
    std::mt19937 engine(static_cast<uint32_t>(std::time(nullptr)));
    // Sections shuffled within the same second share a seed and the same ids, so they get the same
    // order.
    ids = shuffle_workloads(std::move(ids), [&engine] { return static_cast<uint32_t>(engine()); });
  }
  return ids;
}

void BenchmarkDriver::report_progress() {
  // A total below 1 reports 0 without counting; run() sets total_ to at least 1.
  if (total_ < 1) {
    delegate_->progress(0.0f);
    return;
  }
  ++count_;
  // The second of 3 workloads in one section reports 2/4 = 0.5.
  delegate_->progress(static_cast<float>(count_) / static_cast<float>(total_));
}

}  // namespace tarvo
