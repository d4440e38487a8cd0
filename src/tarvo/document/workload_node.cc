/*
 * Describes one workload's result to the generic document code and renders it for reports.
 * elements() hands the base Node a table that pairs each key with a member pointer.
 * template_context() adds a whole-percent accuracy to the base template context. text_line()
 * writes the workload's two lines of the text report, with a bar scaled against the document's
 * highest score. Every field is filled through the header's setters before any of these methods
 * reads it.
 */
#include "tarvo/document/workload_node.h"

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>

#include <fmt/core.h>

#include "base/string_util.h"
#include "tarvo/saturated_cast.h"

namespace tarvo {
namespace {

using base::kElementDouble;
using base::kElementDoubleArray;
using base::kElementInt32;
using base::kElementInt64Array;
using base::kElementString;
using base::make_node_element;

// The longest bar text_line draws: a score equal to max_score gets exactly this many '|'.
constexpr int kMaxBars = 40;

}  // namespace

const std::vector<base::NodeElement>& WorkloadNode::elements() const {
  // This table is built once, on the first call, and shared by every WorkloadNode. The four
  // entries that pass excluded_from_checksum=true are the clocks, workload_runtime and adjustment.
  static const std::vector<base::NodeElement> table = {
      make_node_element<kElementString>("name", &WorkloadNode::workload_name_),
      make_node_element<kElementInt32>("id", &WorkloadNode::id_),
      make_node_element<kElementInt32>("unit", &WorkloadNode::unit_),
      make_node_element<kElementInt32>("score", &WorkloadNode::score_),
      make_node_element<kElementInt32>("graph_width", &WorkloadNode::graph_width_),
      make_node_element<kElementDouble>("factory_clock", &WorkloadNode::factory_clock_, /*optional=*/false,
                                        /*excluded_from_checksum=*/true),
      make_node_element<kElementDouble>("factory_runtime", &WorkloadNode::factory_runtime_),
      make_node_element<kElementDouble>("workload_clock", &WorkloadNode::workload_clock_, /*optional=*/false,
                                        /*excluded_from_checksum=*/true),
      make_node_element<kElementDouble>("workload_runtime", &WorkloadNode::workload_runtime_,
                                        /*optional=*/false, /*excluded_from_checksum=*/true),
      make_node_element<kElementDouble>("runtime", &WorkloadNode::runtime_),
      make_node_element<kElementDouble>("rate", &WorkloadNode::rate_),
      make_node_element<kElementString>("rate_string", &WorkloadNode::rate_string_),
      make_node_element<kElementDoubleArray>("runtimes", &WorkloadNode::runtimes_),
      make_node_element<kElementInt64Array>("work", &WorkloadNode::work_),
      make_node_element<kElementDoubleArray>("accuracy", &WorkloadNode::accuracy_),
      make_node_element<kElementDouble>("adjustment", &WorkloadNode::adjustment_, /*optional=*/false,
                                        /*excluded_from_checksum=*/true),
      make_node_element<kElementInt32>("fallback", &WorkloadNode::fallback_),
  };
  // The table is a function-local static, so the returned reference stays valid for the rest of
  // the program.
  return table;
}

std::unique_ptr<mustache::HashMap> WorkloadNode::template_context() const {
  // The base context is extended, not replaced; the percentage below is the only key added here.
  std::unique_ptr<mustache::HashMap> context = Node::template_context();
  // With no validation the key is left out entirely rather than set to an empty value.
  if (!accuracy_.empty()) {
    // Only the first validation is shown.
    const int32_t percent = saturated_int32(accuracy_.front() * 100.0);
    context->set("accuracy_percent", new mustache::Value<std::string>(fmt::format("{}%", percent)));
  }
  return context;
}

std::string WorkloadNode::name() const { return "workload"; }

std::string WorkloadNode::text_line(float max_score) const {
  // Computed in single precision, as the bars always were; a score at or
  // below 0 (or a maximum that is no positive number) draws nothing.
  const float bars =
      max_score > 0 ? static_cast<float>(score_) * static_cast<float>(kMaxBars) / max_score : 0.0f;
  // The clamp sets the bar's range: a negative score gives 0 bars. A score above max_score would
  // exceed 40 and is cut to 40. For example, 2147483647 against 1 saturates, then clamps to 40.
  const int32_t count = std::clamp(saturated_int32(bars), 0, kMaxBars);
  std::ostringstream out;
  // The classic locale keeps the global locale from adding digit grouping to the score.
  out.imbue(std::locale::classic());
  // The name may come from a file: nothing in it may act on a terminal.
  out << "  " << std::setw(20) << base::terminal_text(workload_name_) << "\n";
  // Eleven blanks plus a width of 7 end the score at column 18. A wider score, such as ten digits,
  // pushes the bar right. The separating blank is written even when the bar is empty.
  out << std::string(11, ' ') << std::setw(7) << score_ << ' ' << std::string(static_cast<size_t>(count), '|')
      << "\n";
  return out.str();
}

}  // namespace tarvo
