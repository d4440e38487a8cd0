#include "tarvo/workload/workload.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "base/logging.h"
#include "base/timer.h"

namespace tarvo {
namespace {

// Chance that an iteration past the minimum count is validated.
constexpr double kExtraValidationChance = 0.02;

// A real number in [0, 1) from two outputs of the generator, the first as the
// low half of a 64-bit value.
double next_unit_real(std::mt19937& generator) {
  double low = static_cast<double>(generator());
  double high = static_cast<double>(generator());
  return (low + high * 4294967296.0) / 18446744073709551616.0;
}

bool stop_requested(const WorkloadSettings& settings) {
  return settings.stop != nullptr && settings.stop->load(std::memory_order_acquire);
}

}  // namespace

Workload::Workload(int section_id, int workload_id, const WorkloadSettings* settings, const std::string& dir)
    : asset_manager_(&base::AssetManager::instance()),
      assets_(*asset_manager_),
      section_id_(section_id),
      workload_id_(workload_id),
      settings_(settings),
      directory_(dir) {
  BASE_ASSERT(dir.empty() == false);
}

Workload::~Workload() = default;

std::mt19937& Workload::random_generator() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

WorkloadResult Workload::run() {
  WorkloadResult result;
  base::Timer overall;
  overall.start();

  std::mt19937& generator = random_generator();
  // A count of 0 would leave no iteration to validate (and no range to draw
  // from): at least one iteration always runs.
  const uint32_t count = std::max<uint32_t>(settings_->iterations, 1);
  const uint32_t validation_iteration = std::uniform_int_distribution<uint32_t>(0, count - 1)(generator);

  result.fallback = fallback_;
  const double minimum = settings_->minimum_runtime * 0.001;
  uint32_t i = 0;
  double total = 0.0;
  while (i < count || total < minimum) {
    if (stop_requested(*settings_)) {
      result.aborted = true;
      break;
    }

    base::Timer timer;
    int64_t items = 0;
    timer.start();
    bool ok = run_iteration(items);
    timer.stop();
    if (!ok) {
      result.aborted = true;
      break;
    }

    const double seconds = timer.elapsed();
    result.runtimes.push_back(seconds);
    result.work.push_back(items);
    if (i == validation_iteration || (i >= count && next_unit_real(generator) < kExtraValidationChance)) {
      result.accuracy.push_back(validate());
    }
    LOG(INFO) << "workload " << workload_id() << " iteration " << i << " " << seconds << "s running";

    total += seconds;
    ++i;
  }

  LOG(INFO) << fmt::format("workload {} validation iteration {}", workload_id(), validation_iteration);
  LOG(INFO) << fmt::format("workload {} executed {} iterations {:.4f}s total runtime", workload_id(), i,
                           total);
  finish();
  overall.stop();
  LOG(INFO) << "workload " << workload_id() << " " << overall.elapsed() << "s";
  return result;
}

}  // namespace tarvo
