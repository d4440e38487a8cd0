// MinistatOutputDelegate: the bare per-iteration rates of a run, for
// statistics tools. For each finished workload it prints the rate of every
// timed iteration after the first (work / seconds of that iteration), one
// number a line in the stream's default form (six significant digits); a
// workload with fewer than two iterations prints nothing. Nothing else is
// printed.

#ifndef TARVO_CONSOLE_MINISTAT_OUTPUT_DELEGATE_H_
#define TARVO_CONSOLE_MINISTAT_OUTPUT_DELEGATE_H_

#include <ostream>

#include "tarvo/benchmark_delegate.h"

namespace tarvo {

class MinistatOutputDelegate : public BenchmarkDelegate {
 public:
  // `out` (the standard output) is not owned and must outlive the delegate.
  explicit MinistatOutputDelegate(std::ostream& out) : out_(&out) {}

  void workload_finish(WorkloadNode* node) override;

 private:
  std::ostream* out_;
};

}  // namespace tarvo

#endif  // TARVO_CONSOLE_MINISTAT_OUTPUT_DELEGATE_H_
