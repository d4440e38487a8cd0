/*
 * Checks that the ministat delegate prints one rate per iteration after the first. A node with one
 * iteration, a node with none and a null pointer print nothing, so every expected line comes from
 * the twenty-iteration node.
 */
#include "tarvo/console/ministat_output_delegate.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/workload_node.h"

namespace tarvo {
namespace {

TEST(MinistatOutputDelegateTest, RatesOfEveryIterationButTheFirst) {
  base::ScopedRef<WorkloadNode> node(new WorkloadNode());
  for (int i = 0; i < 20; ++i) {
    // Runtimes are 0.125, 0.25, 0.375 and so on, each with 3 units of work. Iteration 1 gives 3 /
    // 0.25 = 12 and iteration 2 gives 3 / 0.375 = 8, the first two expected lines.
    node->runtimes().push_back(0.125 * (i + 1));
    node->work().push_back(3);
  }
  base::ScopedRef<WorkloadNode> single(new WorkloadNode());
  single->runtimes() = {0.5};
  single->work() = {1};
  base::ScopedRef<WorkloadNode> aborted(new WorkloadNode());

  std::ostringstream out;
  MinistatOutputDelegate delegate(out);
  base::ScopedRef<BenchmarkDocument> document(new BenchmarkDocument());
  delegate.benchmark_start(document.get());
  // Only one iteration, which is skipped as the warm-up, so it contributes no line.
  delegate.workload_finish(single.get());
  // Neither runtimes nor work counts, so the loop never starts.
  delegate.workload_finish(aborted.get());
  delegate.workload_finish(nullptr);
  delegate.workload_finish(node.get());
  delegate.benchmark_finish(document.get());
  // 19 numbers for 20 iterations: 3 / (0.125 * (i + 1)) from i = 1.
  EXPECT_EQ(out.str(),
            "12\n8\n6\n4.8\n4\n3.42857\n3\n2.66667\n2.4\n2.18182\n2\n1.84615\n1.71429\n1.6\n1.5\n1.41176\n"
            "1.33333\n1.26316\n1.2\n");
}

}  // namespace
}  // namespace tarvo
