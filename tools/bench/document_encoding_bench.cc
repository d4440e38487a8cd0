// The document's two wire forms: a result-sized document (120 metric nodes,
// 100 workload-sized children) written and read in the binary form and as
// JSON text. Decoding fills a new document; verifying its checksum (SHA-1,
// the same for both forms) is timed on its own line.

#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/document/binary_encoder.h"
#include "base/document/browser_node.h"
#include "base/document/document.h"
#include "base/document/json_encoder.h"
#include "base/document/platform_node.h"
#include "base/json_value.h"
#include "bench.h"

namespace {

using base::kElementDouble;
using base::kElementDoubleArray;
using base::kElementInt32;
using base::kElementInt64;
using base::kElementInt64Array;
using base::kElementNode;
using base::kElementNodeArray;
using base::kElementString;
using base::make_node_element;
using base::new_node;
using base::Node;
using base::NodeElement;

// A system metric: id, display text, integer.
class MetricNode : public Node {
 public:
  const std::vector<NodeElement>& elements() const override {
    static const std::vector<NodeElement> table = {
        make_node_element<kElementInt32>("id", &MetricNode::id_),
        make_node_element<kElementString>("value", &MetricNode::value_),
        make_node_element<kElementInt64>("ivalue", &MetricNode::ivalue_),
    };
    return table;
  }
  std::string name() const override { return "metric"; }

  int32_t id_ = 0;
  std::string value_;
  int64_t ivalue_ = 0;
};

// The shape of one workload's results: names, scores, clocks, and the time,
// work and accuracy of each iteration.
class WorkloadNode : public Node {
 public:
  const std::vector<NodeElement>& elements() const override {
    static const std::vector<NodeElement> table = {
        make_node_element<kElementString>("name", &WorkloadNode::name_),
        make_node_element<kElementInt32>("id", &WorkloadNode::id_),
        make_node_element<kElementInt32>("unit", &WorkloadNode::unit_),
        make_node_element<kElementInt32>("score", &WorkloadNode::score_),
        make_node_element<kElementInt32>("graph_width", &WorkloadNode::graph_width_),
        make_node_element<kElementDouble>("factory_clock", &WorkloadNode::factory_clock_, false, true),
        make_node_element<kElementDouble>("factory_runtime", &WorkloadNode::factory_runtime_),
        make_node_element<kElementDouble>("workload_clock", &WorkloadNode::workload_clock_, false, true),
        make_node_element<kElementDouble>("workload_runtime", &WorkloadNode::workload_runtime_, false, true),
        make_node_element<kElementDouble>("runtime", &WorkloadNode::runtime_),
        make_node_element<kElementDouble>("rate", &WorkloadNode::rate_),
        make_node_element<kElementString>("rate_string", &WorkloadNode::rate_string_),
        make_node_element<kElementDoubleArray>("runtimes", &WorkloadNode::runtimes_),
        make_node_element<kElementInt64Array>("work", &WorkloadNode::work_),
        make_node_element<kElementDoubleArray>("accuracy", &WorkloadNode::accuracy_),
        make_node_element<kElementDouble>("adjustment", &WorkloadNode::adjustment_, false, true),
        make_node_element<kElementInt32>("fallback", &WorkloadNode::fallback_),
    };
    return table;
  }
  std::string name() const override { return "workload"; }

  std::string name_;
  int32_t id_ = 0, unit_ = 0, score_ = 0, graph_width_ = 0;
  double factory_clock_ = 0, factory_runtime_ = 0, workload_clock_ = 0, workload_runtime_ = 0;
  double runtime_ = 0, rate_ = 0;
  std::string rate_string_;
  std::vector<double> runtimes_;
  std::vector<int64_t> work_;
  std::vector<double> accuracy_;
  double adjustment_ = 0;
  int32_t fallback_ = 0;
};

class BenchDocument : public base::Document {
 public:
  BenchDocument() : Document(1, 1) {}
  ~BenchDocument() override { release_nodes(workloads_); }

  const std::vector<NodeElement>& elements() const override {
    static const std::vector<NodeElement> table = [] {
      std::vector<NodeElement> elements = document_elements();
      std::vector<NodeElement> own = {
          make_node_element<kElementString>("system_uuid", &BenchDocument::system_uuid_),
          make_node_element<kElementNodeArray>("metrics", &BenchDocument::metrics_, false, false,
                                               &new_node<MetricNode>),
          make_node_element<kElementNode>("browser", &BenchDocument::browser_, true, false,
                                          &new_node<base::BrowserNode>),
          make_node_element<kElementNode>("platform", &BenchDocument::platform_, true, false,
                                          &new_node<base::PlatformNode>),
          make_node_element<kElementNodeArray>("workloads", &BenchDocument::workloads_, false, false,
                                               &new_node<WorkloadNode>),
      };
      elements.insert(elements.end(), own.begin(), own.end());
      return elements;
    }();
    return table;
  }
  std::string name() const override { return "bench"; }
  std::string checksum_salt() const override { return std::string(); }
  std::string upload_host() const override { return std::string(); }
  std::string upload_path() const override { return std::string(); }
  std::string csv() const override { return std::string(); }
  std::string html() const override { return std::string(); }

  base::NodeArray workloads_;
};

base::ScopedRef<BenchDocument> result_sized_document() {
  base::ScopedRef<BenchDocument> document(new BenchDocument());
  document->set_system_uuid("4c4c4544-0042-3510-8052-b4c04f4e3332");
  for (int id = 1; id <= 120; ++id) {
    auto* metric = new MetricNode();
    metric->id_ = id;
    metric->value_ = fmt::format("value of metric {} with some text", id);
    metric->ivalue_ = int64_t{1} << (id % 40);
    document->metrics().push_back(metric);
  }
  for (int i = 0; i < 100; ++i) {
    auto* workload = new WorkloadNode();
    workload->name_ = fmt::format("Image Classification (SP) {}", i);
    workload->id_ = 100 + i;
    workload->unit_ = 1;
    workload->score_ = 1500 + i;
    workload->graph_width_ = i % 100;
    workload->factory_clock_ = 1.25 * i;
    workload->factory_runtime_ = 0.3183098861837907;
    workload->workload_clock_ = 2.5 * i;
    workload->workload_runtime_ = 1.0471975511965976;
    workload->runtime_ = 0.0027182818284590451;
    workload->rate_ = 367.87944117144233;
    workload->rate_string_ = "367.9 IPS";
    for (int k = 0; k < 20; ++k) {
      workload->runtimes_.push_back(0.0027 + k * 1e-6);
      workload->work_.push_back(1);
    }
    workload->accuracy_.assign(5, 0.9921875);
    workload->adjustment_ = 1.0;
    document->workloads_.push_back(workload);
  }
  document->seal();
  return document;
}

void report(const char* what, double seconds, size_t bytes) {
  fmt::print("{:<24} {:9.1f} us/document {:9.1f} MB/s\n", what, seconds * 1e6, bytes / seconds / 1e6);
}

}  // namespace

ORVALIS_BENCH(document_encoding) {
  base::ScopedRef<BenchDocument> document = result_sized_document();
  const std::string binary = document->binary();
  const std::string json = document->json();
  constexpr int kRepeats = 200;

  const double binary_encode = bench::best_seconds(kRepeats, [&] { bench::keep(document->binary()); });
  const double binary_decode = bench::best_seconds(kRepeats, [&] {
    base::ScopedRef<BenchDocument> copy(new BenchDocument());
    base::Pickle view(binary.data(), binary.size());
    base::Pickle::Iterator iterator = nullptr;
    bench::keep(base::BinaryEncoder::decode_node(copy.get(), view, iterator));
  });
  const double json_encode = bench::best_seconds(kRepeats, [&] { bench::keep(document->json()); });
  const double json_decode = bench::best_seconds(kRepeats, [&] {
    base::ScopedRef<BenchDocument> copy(new BenchDocument());
    bench::keep(base::JSONEncoder::decode_node(copy.get(), base::JSONValue::parse_text(json)));
  });
  const double verify = bench::best_seconds(kRepeats, [&] { document->verify(); });

  base::ScopedRef<BenchDocument> check(new BenchDocument());
  const bool genuine = base::BinaryEncoder::decode(binary, check.get()) && check->genuine();

  fmt::print("document: 120 metrics, 100 workloads; binary {} bytes, JSON {} bytes; binary round trip {}\n",
             binary.size(), json.size(), genuine ? "genuine" : "NOT GENUINE");
  report("binary encode", binary_encode, binary.size());
  report("binary decode", binary_decode, binary.size());
  report("JSON encode", json_encode, json.size());
  report("JSON parse + decode", json_decode, json.size());
  fmt::print("{:<24} {:9.1f} us/document\n", "verify (SHA-1)", verify * 1e6);
}
