// Small result documents for the tests of the reports: a plain one whose
// reports are checked as exact text, and a hostile twin of the same shape
// whose every text from the document or the machine is markup, quotes,
// ampersands, commas or line breaks. Header only.

#ifndef TARVO_DOCUMENT_REPORT_FIXTURES_H_
#define TARVO_DOCUMENT_REPORT_FIXTURES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/gadget/system_metric_node.h"
#include "base/json_value.h"
#include "base/refcountable.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"

namespace tarvo::testing {

struct MetricSpec {
  int32_t id;
  std::string value;
  int64_t ivalue = 0;
};

// A document with exactly these metrics, in order, and no sections.
inline base::ScopedRef<BenchmarkDocument> document_with_metrics(const std::vector<MetricSpec>& metrics) {
  base::ScopedRef<BenchmarkDocument> document(new BenchmarkDocument());
  for (const MetricSpec& spec : metrics) {
    auto* metric = new gadget::SystemMetricNode(spec.id, spec.value);
    metric->set_ivalue(spec.ivalue);
    document->metrics().push_back(metric);
  }
  return document;
}

struct WorkloadSpec {
  WorkloadSpec(int32_t id, std::string name, int32_t score = 0, double runtime = 0.0, double rate = 0.0,
               std::string rate_string = std::string(), std::vector<double> accuracy = {})
      : id(id),
        name(std::move(name)),
        score(score),
        runtime(runtime),
        rate(rate),
        rate_string(std::move(rate_string)),
        accuracy(std::move(accuracy)) {}

  int32_t id;
  std::string name;
  int32_t score;
  double runtime;
  double rate;
  std::string rate_string;
  std::vector<double> accuracy;
};

// Appends a section with these workloads and its scores computed.
inline void add_section(BenchmarkDocument& document, int32_t id, const std::string& name,
                        const std::vector<WorkloadSpec>& workloads) {
  base::ScopedRef<SectionNode> section(new SectionNode());
  section->set_id(id);
  section->set_section_name(name);
  for (const WorkloadSpec& spec : workloads) {
    auto* node = new WorkloadNode();
    node->set_id(spec.id);
    node->set_unit(1);
    node->set_workload_name(spec.name);
    node->set_score(spec.score);
    node->set_runtime(spec.runtime);
    node->set_rate(spec.rate);
    node->set_rate_string(spec.rate_string);
    node->accuracy() = spec.accuracy;
    section->workloads().push_back(node);
  }
  section->compute_scores();
  document.sections().push_back(section.release());
}

// The texts that differ between the two fixtures.
struct FixtureTexts {
  std::string framework, backend, device, date, section;
  std::vector<std::string> workloads;  // three
  std::vector<std::string> rates;      // two
  std::vector<std::string> metrics;    // platform, os, model, processor name, base clock, memory type
};

inline FixtureTexts plain_texts() {
  return {"ONNX",
          "CPU",
          "Test Processor 8C",
          "2024-05-06 07:08:09 +0200",
          "AI",
          {"Image Classification (SP)", "Image Classification (HP)", "Image Classification (Q)"},
          {"80.0 IPS", "1.23 MIPS"},
          {"Linux x86 (64-bit)", "Debian GNU/Linux 12", "Test Laptop 13", "Test Processor 8C", "3.30 GHz",
           "DDR5"}};
}

inline FixtureTexts hostile_texts() {
  return {"<b>ONNX</b>",
          "CPU\" onmouseover=\"alert(1)",
          "Ryzen 'quoted' & <i>co</i>",
          "<script>alert(\"date\")</script>",
          "AI</h2><h1>x",
          {"<script>alert(1)</script>", "Name, with \"quotes\", commas",
           "Line\nbreak & <img src=x onerror=alert(2)>"},
          {"<u>80 IPS</u>", "1.23 M & more"},
          {"Linux <style>*{display:none}</style>", "OS ' \" & <!-- x", "Model & Co <iframe src=//x>",
           "</table><script>x</script>", "3.30 &lt;GHz&gt;", "DDR5\" style=\"x"}};
}

// One section ("AI", id 1) of three workloads: SP scored 1200 with two
// validations, HP scored 300 without one, and an aborted Q workload (score
// 0, no rate); a machine of eight cores with four memory timings.
inline base::ScopedRef<BenchmarkDocument> report_fixture(const FixtureTexts& texts = plain_texts()) {
  const std::vector<std::string>& m = texts.metrics;
  base::ScopedRef<BenchmarkDocument> document = document_with_metrics({
      {1, m[0]},
      {3, m[1]},
      {5, m[2]},
      {9, m[3]},
      {12, "16", 16},
      {13, "8", 8},
      {14, "1", 1},
      {15, m[4], 3'300'000'000},
      {30, m[5]},
      {77, "16", 16},
      {78, "18", 18},
      {79, "18", 18},
      {80, "38", 38},
      {82, "2", 2},
  });
  document->set_framework(3, texts.framework);
  document->set_backend(1, texts.backend);
  document->set_device(0, texts.device);
  document->set_date(texts.date);
  add_section(*document, 1, texts.section,
              {{1111, texts.workloads[0], 1200, 0.0125, 80.0, texts.rates[0], {0.987, 0.5}},
               {1112, texts.workloads[1], 300, 1.5e-05, 1234567.8, texts.rates[1]},
               {1113, texts.workloads[2]}});
  document->compute_scores();
  document->seal();
  return document;
}

// The hostile twin, read back from JSON text as a loaded document is, with
// its identity texts (version, branch, commit, UUIDs) made hostile too.
inline base::ScopedRef<BenchmarkDocument> hostile_report_fixture() {
  base::ScopedRef<BenchmarkDocument> document = report_fixture(hostile_texts());
  base::JSONValue root = base::JSONValue::parse_text(document->json());
  root.object_set("version", base::JSONValue::make_string("Orvalis AI <svg onload=alert(3)>"));
  root.object_set("branch", base::JSONValue::make_string("main\" autofocus onfocus=\"alert(4)"));
  root.object_set("commit", base::JSONValue::make_string("&#x3C;script&#x3E;"));
  root.object_set("uuid", base::JSONValue::make_string("'><a href=//x>uuid</a>"));
  return BenchmarkDocument::from_json(root.dump());
}

}  // namespace tarvo::testing

#endif  // TARVO_DOCUMENT_REPORT_FIXTURES_H_
