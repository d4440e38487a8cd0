/*
 * Writes the console's running report of a run to a stream it does not own. Its one piece of
 * state, running_line_, marks a live workload name left open on the current line. workload_start
 * sets it only on a terminal. error and benchmark_finish first close that line with a break, while
 * workload_finish returns to the line start with a carriage return so that the result line
 * overwrites the name.
 */
#include "tarvo/console/console_output_delegate.h"

#include <fmt/core.h>

#include "base/string_table.h"
#include "base/string_util.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/workload_node.h"

namespace tarvo {

void ConsoleOutputDelegate::end_running_line() {
  // With no open line nothing is written, so repeated calls add no blank lines.
  if (!running_line_) return;
  *out_ << "\n";
  running_line_ = false;
}

void ConsoleOutputDelegate::error(const std::string& title, const std::string& message) {
  end_running_line();
  *out_ << title << std::endl << std::endl << message << std::endl;
}

void ConsoleOutputDelegate::benchmark_start(BenchmarkDocument* document) {
  if (!document) return;
  const std::string text = document->sysinfo_text();
  // Written raw, not through ConsoleWriter, so the system text keeps its own line breaks.
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void ConsoleOutputDelegate::benchmark_finish(BenchmarkDocument* document) {
  if (!document) return;
  end_running_line();
  base::StringTable& texts = base::StringTable::instance();
  const struct {
    const char* label;
    int32_t score;
  } scores[] = {
      {base::text_key("document_f32_score"), document->f32_score()},
      {base::text_key("document_f16_score"), document->f16_score()},
      {base::text_key("document_i8_score"), document->i8_score()},
  };
  *out_ << std::endl << texts.format("document_title_summary") << "\n";
  // The label is padded to 28 columns and the score right-aligned in 6. For example, "Half
  // Precision Score" and 300 give "  Half Precision Score" padded to 28, then "   300".
  for (const auto& score : scores)
    *out_ << fmt::format("  {}{:>6}", base::pad(texts.format(score.label), 28, true), score.score)
          << std::endl;
}

void ConsoleOutputDelegate::workload_start(int32_t /*workload_id*/, const std::string& name) {
  if (!live_) return;
  // A name from an earlier workload still open gets its line break before the new name.
  end_running_line();
  *out_ << "  " << name << " ..." << std::flush;
  running_line_ = true;
}

void ConsoleOutputDelegate::workload_finish(WorkloadNode* node) {
  if (!node) return;
  // The result line takes the running line's place.
  if (running_line_) *out_ << "\r";
  // Cleared even when nothing was open, because the result line ends with its own break.
  running_line_ = false;
  // Only the first validation is shown, as in the reports.
  const double accuracy = node->accuracy().empty() ? 0.0 : node->accuracy().front();
  *out_ << fmt::format("  {:<28} {:>7} {:>15} {:>10.1f}% Accuracy", node->workload_name(), node->score(),
                       node->rate_string(), 100.0 * accuracy)
        << std::endl;
}

}  // namespace tarvo
