#include "tarvo/console/console_output_delegate.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/report_fixtures.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"

namespace tarvo {
namespace {

class ConsoleOutputDelegateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
};

TEST_F(ConsoleOutputDelegateTest, PrintsARunAsItGoes) {
  base::ScopedRef<BenchmarkDocument> document = testing::report_fixture();
  testing::add_section(*document, 1, "AI",
                       {{1111, "A workload name of 30 letters!", 7, 1.0, 1.0, "1.00 IPS", {1.0}}});
  std::ostringstream out;
  ConsoleOutputDelegate delegate(out);

  delegate.progress(0.0f);
  delegate.benchmark_start(document.get());
  EXPECT_EQ(out.str(), document->sysinfo_text());
  out.str("");

  for (const base::Node* section : document->sections())
    for (base::Node* workload : static_cast<const SectionNode*>(section)->workloads()) {
      delegate.workload_start(static_cast<WorkloadNode*>(workload)->id(), "ignored");
      delegate.workload_finish(static_cast<WorkloadNode*>(workload));
      delegate.progress(0.5f);
    }
  delegate.benchmark_finish(document.get());
  EXPECT_EQ(out.str(),
            // The first validation only; an aborted workload shows 0, no rate
            // and 0.0%; a name longer than its field pushes the line right.
            "  Image Classification (SP)       1200        80.0 IPS       98.7% Accuracy\n"
            "  Image Classification (HP)        300       1.23 MIPS        0.0% Accuracy\n"
            "  Image Classification (Q)           0                        0.0% Accuracy\n"
            "  A workload name of 30 letters!       7        1.00 IPS      100.0% Accuracy\n"
            "\n"
            "Benchmark Summary\n"
            "  Single Precision Score        1200\n"
            "  Half Precision Score           300\n"
            "  Quantized Score                  1\n");
}

TEST_F(ConsoleOutputDelegateTest, ErrorsAndEventsWithoutADocument) {
  std::ostringstream out;
  ConsoleOutputDelegate delegate(out);
  delegate.benchmark_start(nullptr);
  delegate.workload_finish(nullptr);
  delegate.benchmark_finish(nullptr);
  delegate.task_start(1);
  delegate.section_start(1, "AI");
  EXPECT_EQ(out.str(), "");
  delegate.error("Title", "The message.");
  EXPECT_EQ(out.str(), "Title\n\nThe message.\n");
}

}  // namespace
}  // namespace tarvo
