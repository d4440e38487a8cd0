// A result document shaped like one a real run makes, for tests and
// benchmarks: the inference metrics and machine metrics, a browser node, and
// section 1 with its workloads scored by the real rules. Header only.

#ifndef TARVO_DOCUMENT_SAMPLE_DOCUMENT_H_
#define TARVO_DOCUMENT_SAMPLE_DOCUMENT_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/core.h>

#include "base/document/browser_node.h"
#include "base/gadget/system_metric_node.h"
#include "base/refcountable.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"
#include "tarvo/score.h"
#include "tarvo/workload_id.h"

namespace tarvo::testing {

struct SampleShape {
  // The first this many workloads of section 1, in id order.
  int workloads = 30;
  // Metrics 1 to this many after the three inference metrics.
  int metrics = 118;
  // Timed iterations per workload: 0 takes as many as one second at the
  // workload's baseline rate gives (at least 5), as the run loop's minimum
  // run time makes them.
  int iterations = 5;
};

// A sealed, genuine document of the given shape, the same on every call
// except for its UUID.
inline base::ScopedRef<BenchmarkDocument> sample_document(const SampleShape& shape = SampleShape()) {
  base::ScopedRef<BenchmarkDocument> document(new BenchmarkDocument());
  document->set_framework(3, "ONNX");
  document->set_backend(1, "CPU");
  document->set_device(0, "AMD Ryzen 7 7840U w/ Radeon 780M Graphics");
  document->set_date("2024-05-06 07:08:09 +0200");
  document->set_clock(0.0421875);
  document->set_system_uuid("4c4c4544-0042-3510-8052-b4c04f4e3332");
  auto& metrics = document->metrics();
  metrics.push_back(new gadget::SystemMetricNode(10000, "ONNX"));
  metrics.push_back(new gadget::SystemMetricNode(10001, "CPU"));
  metrics.push_back(new gadget::SystemMetricNode(10027, "AMD Ryzen 7 7840U w/ Radeon 780M Graphics"));
  for (int32_t id = 1; id <= shape.metrics; ++id) {
    auto* metric = new gadget::SystemMetricNode(id, fmt::format("value of metric {}", id));
    metric->set_ivalue(int64_t{id} * 1000003);
    metrics.push_back(metric);
  }
  auto* browser = new base::BrowserNode();
  browser->set_url("https://results.orvalis.example/ai/v1/1234");
  document->set_browser(browser);

  base::ScopedRef<SectionNode> section(new SectionNode());
  section->set_id(1);
  section->set_section_name(section_name(1));
  int index = 0;
  for (int32_t id : workload_ids(1)) {
    if (index++ >= shape.workloads) break;
    base::ScopedRef<WorkloadNode> node(new WorkloadNode());
    node->set_id(id);
    node->set_unit(kUnitInferences);
    node->set_workload_name(workload_name(id));
    node->set_factory_times(1.5 * index, 0.25);
    node->set_workload_times(1.5 * index + 0.25, 1.125);
    // Close to the baseline rate, a little faster for later precisions.
    const double seconds = 1.0 / (baseline_rate(id) * (1.0 + 0.05 * (id % 10)));
    const int iterations = shape.iterations > 0
                               ? shape.iterations
                               : std::max(5, static_cast<int>(std::lround(baseline_rate(id))));
    for (int i = 0; i < iterations; ++i) {
      node->runtimes().push_back(seconds * (1.0 + 0.001 * ((i * 7) % 11)));
      node->work().push_back(1);
    }
    node->accuracy() = {0.9921875, 0.984375, 1.0};
    score_workload(*node);
    section->workloads().push_back(node.release());
  }
  section->compute_scores();
  document->sections().push_back(section.release());
  document->compute_scores();
  document->seal();
  document->set_runtime(47.25);
  return document;
}

}  // namespace tarvo::testing

#endif  // TARVO_DOCUMENT_SAMPLE_DOCUMENT_H_
