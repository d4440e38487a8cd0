/*
 * Checks the console delegate's output against exact text in three situations: a full run over the
 * report fixture with one added section, the live terminal mode with its carriage returns, and
 * events with a null document or node. The suite loads the program archive once, because the
 * summary title and score labels come from the string table.
 */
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
  // The added name is 30 characters, 2 over its 28-column field, so that line's score column and
  // everything after it shift two places right.
  testing::add_section(*document, 1, "AI",
                       {{1111, "A workload name of 30 letters!", 7, 1.0, 1.0, "1.00 IPS", {1.0}}});
  std::ostringstream out;
  // Not live, so workload_start prints nothing and only result lines appear.
  ConsoleOutputDelegate delegate(out);

  // The progress calls reach the delegate without changing the expected text.
  delegate.progress(0.0f);
  delegate.benchmark_start(document.get());
  EXPECT_EQ(out.str(), document->sysinfo_text());
  // The buffer is emptied so that the next expectation covers only the workload and summary lines.
  out.str("");

  for (const base::Node* section : document->sections())
    for (base::Node* workload : static_cast<const SectionNode*>(section)->workloads()) {
      // The name "ignored" never shows, because a non-live delegate takes each line's name from
      // the node.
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

TEST_F(ConsoleOutputDelegateTest, OnATerminalTheRunningWorkloadShowsUntilItsResult) {
  base::ScopedRef<BenchmarkDocument> document = testing::report_fixture();
  const auto& workloads = static_cast<const SectionNode*>(document->sections()[0])->workloads();
  auto* first = static_cast<WorkloadNode*>(workloads[0]);
  auto* second = static_cast<WorkloadNode*>(workloads[1]);
  const std::string first_line =
      "  Image Classification (SP)       1200        80.0 IPS       98.7% Accuracy\n";
  const std::string second_line =
      "  Image Classification (HP)        300       1.23 MIPS        0.0% Accuracy\n";

  std::ostringstream out;
  ConsoleOutputDelegate live(out, /*live=*/true);
  // On a terminal the name appears at once, followed by " ..." and no line break.
  live.workload_start(1111, "Image Classification (SP)");
  // Shown at once, the line left open.
  EXPECT_EQ(out.str(), "  Image Classification (SP) ...");
  live.workload_finish(first);
  live.progress(0.5f);
  live.workload_start(1112, "Image Classification (HP)");
  live.workload_finish(second);
  EXPECT_EQ(out.str(), "  Image Classification (SP) ...\r" + first_line +
                           "  Image Classification (HP) ...\r" + second_line);
  // Each result line covers the name line it replaces.
  EXPECT_GT(first_line.size(), std::string("  Image Classification (SP) ...").size());

  // A message while a workload runs begins on a line of its own.
  out.str("");
  // An error while a name is open closes that line with a break before its title.
  live.workload_start(1113, "Image Classification (Q)");
  live.error("Title", "The message.");
  EXPECT_EQ(out.str(), "  Image Classification (Q) ...\nTitle\n\nThe message.\n");

  // Not on a terminal: the result lines alone, as a pipe or a file keeps them.
  std::ostringstream piped;
  // The same calls on a non-live delegate leave only the result line, with no name or carriage
  // return.
  ConsoleOutputDelegate plain(piped, /*live=*/false);
  plain.workload_start(1111, "Image Classification (SP)");
  plain.workload_finish(first);
  EXPECT_EQ(piped.str(), first_line);
}

TEST_F(ConsoleOutputDelegateTest, ErrorsAndEventsWithoutADocument) {
  std::ostringstream out;
  ConsoleOutputDelegate delegate(out);
  delegate.benchmark_start(nullptr);
  delegate.workload_finish(nullptr);
  delegate.benchmark_finish(nullptr);
  // The delegate does not override task or section events, so they add nothing.
  delegate.task_start(1);
  delegate.section_start(1, "AI");
  EXPECT_EQ(out.str(), "");
  delegate.error("Title", "The message.");
  EXPECT_EQ(out.str(), "Title\n\nThe message.\n");
}

}  // namespace
}  // namespace tarvo
