/*
 * Turns a workload's timed run into its rate, rate text, accuracy factor, score and bar width.
 * score_workload() drives the chain: it picks the shortest runtime, divides the first iteration's
 * work by it and formats the rate. It then looks up the baseline by id, averages the accuracy into
 * a factor, scores against the baseline and derives the width, writing each result into the node.
 * The metric prefixes are read from the localized string table once and then cached, so those
 * texts must be loaded before the first rate_string() call.
 */
#include "tarvo/score.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "base/logging.h"
#include "base/string_table.h"
#include "tarvo/document/workload_node.h"
#include "tarvo/error.h"
#include "tarvo/saturated_cast.h"

namespace tarvo {
namespace {

constexpr double kScoreScale = 1500.0;
// score_scale() * 0.1, rounded: the score of one step of the bar.
constexpr int32_t kScorePerWidthStep = 150;
constexpr int32_t kMaxGraphWidth = 100;

// Reference rates in inferences per second, by workload: the three
// precisions of a workload (ids ending in 1, 2 and 3) share one.
constexpr std::array<std::pair<int32_t, double>, 10> kBaselineRates = {{
    {111, 278.9534003164208},   // Image Classification
    {112, 24.31609357638157},   // Image Segmentation
    {113, 1.7502504691120633},  // Pose Estimation
    {114, 118.980809112277},    // Object Detection
    {115, 17.823260600037802},  // Face Detection
    {116, 11.556602345042633},  // Depth Estimation
    {117, 1.9282714404829755},  // Style Transfer
    {118, 55.38796398753602},   // Image Super-Resolution
    {121, 2002.1259641287631},  // Text Classification
    {122, 25.837988735155736},  // Machine Translation
}};

// The metric prefixes of rate texts, index i for a factor of 1000^i.
const std::vector<std::string>& rate_prefixes() {
  static const std::vector<std::string> prefixes = [] {
    base::StringTable& table = base::StringTable::instance();
    return std::vector<std::string>{
        std::string(),
        table.format("prefix_kilo"),
        table.format("prefix_mega"),
        table.format("prefix_giga"),
        table.format("prefix_tera"),
        table.format("prefix_peta"),
        table.format("prefix_exa"),
        table.format("prefix_zetta"),
        table.format("prefix_yotta"),
    };
  }();
  return prefixes;
}

}  // namespace

double score_scale() { return kScoreScale; }

double baseline_rate(int32_t workload_id) {
  // For example, 1112 gives precision 2 and workload 111, so 278.95. 1110 and 1119 fail here, and
  // negative ids give a negative remainder and fail too.
  const int32_t precision = workload_id % 10;
  if (precision < 1 || precision > 3) return 0.0;
  for (const auto& [workload, rate] : kBaselineRates)
    if (workload == workload_id / 10) return rate;
  return 0.0;
}

std::string rate_string(double rate, int32_t unit) {
  const std::vector<std::string>& prefixes = rate_prefixes();
  size_t prefix = 0;
  // Stops at the last prefix, so 2.5e27 ends as 2500 with yotta, while 1500 becomes 1.5 with kilo.
  while (rate >= 1000.0 && prefix + 1 < prefixes.size()) {
    rate *= 0.001;
    ++prefix;
  }
  // Chosen before rounding: 999.96 prints as 1000.0 with no prefix, and exactly 10 prints as
  // 10.00.
  const int digits = rate > 10.0 ? 1 : 2;
  std::string text = fmt::format("{:.{}f} {}", rate, digits, prefixes[prefix]);
  if (unit == kUnitInferences) text += base::StringTable::instance().format("unit_inferences_sec");
  return text;
}

double accuracy_factor(double mean) {
  if (std::isnan(mean)) return 0.0;
  if (mean > 0.99) return 1.0;
  if (mean < 0.01) return 0.0;
  // Gives 0.5 at mean 0.5 and is symmetric about it, so the factors for 0.99 and 0.01 add up to 1.
  return 0.5 * std::tanh(6.0 * mean - 3.0) + 0.5;
}

int32_t workload_score(double rate, double factor, double baseline) {
  // The negated comparison makes a NaN baseline score 0 as well.
  if (!(baseline > 0.0)) return 0;
  return saturated_int32(std::round(rate * factor * kScoreScale / baseline));
}

int32_t graph_width_for_score(int32_t score) {
  // Integer division truncates toward zero, e.g. -500 gives -3 before the clamp raises it to 0,
  // and 1500 gives 10.
  return std::clamp(score / kScorePerWidthStep, 0, kMaxGraphWidth);
}

void score_workload(WorkloadNode& node) {
  TARVO_CHECK(!node.runtimes().empty() && !node.work().empty());
  node.set_runtime(*std::min_element(node.runtimes().begin(), node.runtimes().end()));
  // The work of the first timed iteration, whichever iteration was fastest.
  double rate = static_cast<double>(node.work().front()) / node.runtime();
  if (!(node.runtime() > 0.0) || !std::isfinite(rate)) {
    LOG(WARNING) << "Workload " << node.id() << ": shortest iteration of " << node.runtime()
                 << "s gives no measurable rate";
    rate = 0.0;
  }
  node.set_rate(rate);
  node.set_rate_string(rate_string(rate, node.unit()));

  const double baseline = baseline_rate(node.id());
  // Ids without a baseline return before the accuracy step, so they may have no accuracy values.
  if (!(baseline > 0.0)) {
    node.set_adjustment(0.0);
    node.set_score(0);
    node.set_graph_width(0);
    return;
  }
  const std::vector<double>& accuracy = node.accuracy();
  if (accuracy.empty()) throw CheckException("node->accuracy_.size() != 0", __FILE__, __LINE__);
  double sum = 0.0;
  for (double value : accuracy) sum += value;
  const double factor = accuracy_factor(sum / static_cast<double>(accuracy.size()));
  node.set_adjustment(factor);
  node.set_score(workload_score(rate, factor, baseline));
  node.set_graph_width(graph_width_for_score(node.score()));
}

}  // namespace tarvo
