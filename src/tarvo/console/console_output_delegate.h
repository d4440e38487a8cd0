// ConsoleOutputDelegate: the console's running report of a benchmark run.
//
// It prints, as the run goes: the system information when the run starts
// (BenchmarkDocument::sysinfo_text), one line per finished workload
//
//   "  " name (28, left) " " score (7) " " rate text (15) " " accuracy (10.1) "% Accuracy"
//
// with the first validation's accuracy (0.0 without one), and the score
// summary when the run ends: the summary title, then the single-precision,
// half-precision and quantized scores, each "  " + label (28, left) + score
// (6). A longer field is written whole and never cut. An error event prints
// its title, an empty line and its message. Lines are flushed as they end.
// Events without a document or node print nothing.
//
// On a terminal (`live`) a workload that starts shows "  " + its name +
// " ..." at once, without a line break, and its result line then writes
// over it from the start of the line (a result line is always the longer).
// Written to a pipe or a file, the output is the same without them, so a
// saved console output holds only the result lines.

#ifndef TARVO_CONSOLE_CONSOLE_OUTPUT_DELEGATE_H_
#define TARVO_CONSOLE_CONSOLE_OUTPUT_DELEGATE_H_

#include <ostream>
#include <string>

#include "tarvo/benchmark_delegate.h"

namespace tarvo {

class ConsoleOutputDelegate : public BenchmarkDelegate {
 public:
  // `out` (the standard output) is not owned and must outlive the delegate;
  // `live` says whether it is a terminal.
  explicit ConsoleOutputDelegate(std::ostream& out, bool live = false) : out_(&out), live_(live) {}

  void error(const std::string& title, const std::string& message) override;
  void benchmark_start(BenchmarkDocument* document) override;
  void benchmark_finish(BenchmarkDocument* document) override;
  void workload_start(int32_t workload_id, const std::string& name) override;
  void workload_finish(WorkloadNode* node) override;

 private:
  // Ends the line of a running workload's name, when one stands open.
  void end_running_line();

  std::ostream* out_;
  bool live_;
  // The running workload's name stands on the current line.
  bool running_line_ = false;
};

}  // namespace tarvo

#endif  // TARVO_CONSOLE_CONSOLE_OUTPUT_DELEGATE_H_
