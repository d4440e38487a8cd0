// Workload: the base of every benchmark workload, and Workload::run, the one
// place where the benchmark measures time.
//
// The driver makes a workload through the factory table (workload_factories.h),
// calls setup, and when that succeeded calls run once, reads the returned
// WorkloadResult and deletes the workload. Subclasses supply the timed pass
// (run_iteration) and the accuracy check (validate); run is the same loop for
// all of them:
//
//   * it runs at least settings->iterations iterations and at least
//     settings->minimum_runtime milliseconds of timed work, whichever takes
//     longer;
//   * only run_iteration is timed; validation, logging and bookkeeping lie
//     outside the timed interval;
//   * it validates once at an iteration drawn uniformly from the first
//     `iterations`, and past those at each iteration with probability 2%;
//   * it reads the stop flag before every iteration and ends, aborted, when it
//     is set or an iteration fails.
//
// The generator of the schedule is one process-wide MT19937 seeded once from
// the operating system's random device; every run continues its sequence.
// One run is under way at a time, so it is not locked.

#ifndef TARVO_WORKLOAD_WORKLOAD_H_
#define TARVO_WORKLOAD_WORKLOAD_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/asset_cache.h"
#include "base/asset_manager.h"
#include "tarvo/workload_settings.h"

namespace tarvo {

// What Workload::run returns.
struct WorkloadResult {
  // Seconds of each completed timed iteration, in iteration order.
  std::vector<double> runtimes;
  // Items each completed iteration processed; as long as `runtimes`.
  std::vector<int64_t> work;
  // The value of each validation, 0 to 1, in call order.
  std::vector<double> accuracy;
  // The stop flag or a failed iteration ended the loop.
  bool aborted = false;
  // The workload's fallback flag (no workload of this system sets it).
  bool fallback = false;
};

class Workload {
 public:
  // `settings` is not owned and must outlive the workload. `dir` is the
  // workload's asset directory ("workload/text-classification/"); an empty
  // one writes the FATAL record "Assert failed: dir.empty() == false. " and
  // construction goes on.
  Workload(int section_id, int workload_id, const WorkloadSettings* settings, const std::string& dir);
  Workload(const Workload&) = delete;
  Workload& operator=(const Workload&) = delete;
  virtual ~Workload();

  // The timed loop described above. Exceptions of run_iteration and validate
  // pass through to the caller. Call only after setup returned true.
  virtual WorkloadResult run();

  // Prepares the model and its inputs; false when that failed (the driver
  // then records the workload as aborted and does not run it).
  [[nodiscard]] virtual bool setup() { return true; }
  // One timed pass over the prepared inputs; sets `items` to the number of
  // items processed. False when the pass failed.
  [[nodiscard]] virtual bool run_iteration(int64_t& items) = 0;
  // Scores the outputs of the iteration just run: 0 to 1.
  virtual double validate() = 0;
  // Called once after the loop.
  virtual void finish() {}

  int section_id() const { return section_id_; }
  int workload_id() const { return workload_id_; }
  virtual bool is_inference() const = 0;

  // The generator of the validation schedule. Seeding it is for tests that
  // need a known schedule; nothing else touches it.
  static std::mt19937& random_generator();

 protected:
  base::AssetManager* asset_manager_;
  base::AssetCache assets_;
  int section_id_;
  int workload_id_;
  const WorkloadSettings* settings_;
  bool fallback_ = false;
  std::string directory_;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_WORKLOAD_H_
