// tarvo_avx2, the console program built for processors with AVX2 and FMA,
// runs a short real workload: the quantized face detection, one iteration.
// Built into the tests only where the build makes tarvo_avx2; skipped, with
// the reason, on a processor without AVX2 or FMA, where it cannot run.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/document/platform_node.h"
#include "base/gadget/processor/processor_features.h"
#include "base/refcountable.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using ::testing::EndsWith;

TEST(Avx2ProgramTest, RunsAWorkloadToItsAccuracy) {
  if (!base::ProcessorFeatures::has_avx2() || !base::ProcessorFeatures::has_fma())
    GTEST_SKIP() << "this processor lacks AVX2 or FMA, which tarvo_avx2 is built for";

  test_support::TempDir dir;
  const std::string result = dir.file("result.json");
  const test_support::ProgramResult run = test_support::run_program(
      "tarvo_avx2", {"--workload", "1153", "--iterations", "1", "--workload-gap", "0",
                     "--workload-minimum-runtime", "0", "--no-upload", "--export-json", result});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  base::ScopedRef<BenchmarkDocument> document = BenchmarkDocument::load(result);
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->genuine());
  ASSERT_NE(document->platform(), nullptr);
  EXPECT_EQ(document->platform()->architecture(), "x86_64");
  // The platform metric names the build: "Linux AVX2".
  EXPECT_THAT(document->metric_value(1), EndsWith(" AVX2"));

  ASSERT_EQ(document->sections().size(), 1u);
  const auto& workloads = static_cast<const SectionNode*>(document->sections()[0])->workloads();
  ASSERT_EQ(workloads.size(), 1u);
  const auto* workload = static_cast<const WorkloadNode*>(workloads[0]);
  EXPECT_EQ(workload->id(), 1153);
  EXPECT_EQ(workload->adjustment(), 1.0) << "the accuracy was not met";
  EXPECT_GT(workload->score(), 0);
}

}  // namespace
}  // namespace tarvo
