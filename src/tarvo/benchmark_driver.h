// BenchmarkDriver: runs the benchmark and builds its result document.
//
//   ConsoleOutputDelegate delegate(std::cout);
//   BenchmarkDriver driver(&delegate);
//   base::ScopedRef<BenchmarkDocument> document = driver.run_default_section(settings);
//
// For the selected sections and workloads, in the chosen order, the driver
// makes each workload through the factory table, times its creation with
// setup and its run, scores the result (score.h) into a WorkloadNode, and
// reports to its delegate, on the calling thread, in this order:
//
//   progress(0)
//   benchmark_start(document with identity and system metrics)
//   per workload that has a factory: workload_start, workload_finish, progress
//   benchmark_finish(sealed document)       also after a cancel
//
// Progress is the count of finished workloads over one plus the number of
// workload ids of the selected sections, so a full run ends at 30/31. A
// workload whose setup fails or whose run comes back aborted keeps a node
// with only its name, id and unit (score 0). After each workload the driver
// pauses for the gap (not after a cancel). Each section's precision scores
// are geometric means of its workload scores; the document takes the first
// section's.
//
// Cancel: cancel() may be called from any thread at any time. The running
// workload sees it before its next iteration and ends aborted; the driver
// sees it after that workload, stops, still finishes and seals the document
// for benchmark_finish, then releases it and returns null.
//
// Exceptions of the catalogue, the system information, a factory or a
// workload leave run() (the document made so far is released).

#ifndef TARVO_BENCHMARK_DRIVER_H_
#define TARVO_BENCHMARK_DRIVER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "base/refcountable.h"
#include "tarvo/benchmark_settings.h"
#include "tarvo/workload/workload_factories.h"
#include "tarvo/workload_settings.h"

namespace tarvo {

class BenchmarkDelegate;
class BenchmarkDocument;
class WorkloadNode;

// Suspends the calling thread for `milliseconds`; 0 or less returns at once.
void sleep_milliseconds(int32_t milliseconds);

// A draw from 0 to `last`, uniform over the 32-bit outputs of `next`: with
// k = last + 1 and m = 2^32 - 1, an output r gives r mod k when r / k < m / k
// or when m mod k is k - 1; any other r is drawn again.
uint32_t draw_index(const std::function<uint32_t()>& next, uint32_t last);

// Workload order 2: for i from 1 to n - 1, j = draw_index(next, i), and
// entries i and j change places when j differs from i. The driver draws from
// an mt19937 seeded once a section with the calendar clock in seconds.
std::vector<int> shuffle_workloads(std::vector<int> ids, const std::function<uint32_t()>& next);

class BenchmarkDriver {
 public:
  // Finds the factory of a workload id; null when the id has none.
  using FactoryLookup = WorkloadFactory (*)(int workload_id);
  // The pause after a workload, in milliseconds.
  using Pause = void (*)(int32_t milliseconds);

  // `delegate` is required, not owned, and must outlive the driver. The
  // factories come from the workload table (workload_factory) and the pause
  // is sleep_milliseconds; tests pass their own.
  explicit BenchmarkDriver(BenchmarkDelegate* delegate, FactoryLookup lookup = nullptr,
                           Pause pause = nullptr);
  BenchmarkDriver(const BenchmarkDriver&) = delete;
  BenchmarkDriver& operator=(const BenchmarkDriver&) = delete;

  // Section 1 with all its workloads.
  [[nodiscard]] base::ScopedRef<BenchmarkDocument> run_default_section(const BenchmarkSettings& settings);
  // The sections with all workloads of the first (smallest) section id.
  [[nodiscard]] base::ScopedRef<BenchmarkDocument> run_sections(const std::set<int>& section_ids,
                                                                const BenchmarkSettings& settings);
  // The run described above over the workload ids of `workload_ids` (ids
  // without a factory are skipped without an event). Returns the sealed
  // document, or null after a cancel. The section set must not be empty (a
  // broken invariant stops the process).
  [[nodiscard]] base::ScopedRef<BenchmarkDocument> run(const std::set<int>& section_ids,
                                                       const std::set<int>& workload_ids,
                                                       const BenchmarkSettings& settings);
  // The run of a command line's --section and --workload choices: the
  // default section when no section is chosen, all workloads of the
  // sections when no workload is.
  [[nodiscard]] base::ScopedRef<BenchmarkDocument> run_selected(const std::set<int>& section_ids,
                                                                const std::set<int>& workload_ids,
                                                                const BenchmarkSettings& settings);
  // One workload's node; null when the id has no factory.
  [[nodiscard]] base::ScopedRef<WorkloadNode> run_workload(int section_id, int workload_id,
                                                           const WorkloadSettings* settings);

  // Any thread. Never cleared: a driver serves one run.
  void cancel() { cancel_.store(true, std::memory_order_release); }
  bool cancelled() const { return cancel_.load(std::memory_order_acquire); }

 private:
  // The workload ids of one section in run order.
  std::vector<int> ordered_workloads(const std::set<int>& workload_ids, int32_t order) const;
  void report_progress();

  int32_t total_ = 0;
  int32_t count_ = 0;
  BenchmarkDelegate* delegate_;
  std::atomic<bool> cancel_{false};
  FactoryLookup lookup_;
  Pause pause_;
};

}  // namespace tarvo

#endif  // TARVO_BENCHMARK_DRIVER_H_
