// The result document's two wire forms: a full benchmark document (30
// workload nodes, the inference and machine metrics, a browser node) written
// and read as JSON text and in the binary form, through the document's own
// entry points. Decoding includes what every load does: the strict checks,
// the range checks and the checksum verification (SHA-1), which is also
// timed on its own line. Two shapes: the minimum of 5 timed iterations per
// workload, and the iterations one second at each workload's baseline rate
// makes (the run loop's default minimum run time). Each figure is the best
// of 200 runs.

#include <string>

#include <fmt/core.h>

#include "base/asset_manager.h"
#include "base/file_path.h"
#include "base/platform_directory.h"
#include "bench.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/sample_document.h"

namespace {

using tarvo::BenchmarkDocument;
using Doc = base::ScopedRef<BenchmarkDocument>;

void report(const char* what, double seconds, size_t bytes) {
  fmt::print("{:<24} {:9.1f} us/document {:9.1f} MB/s\n", what, seconds * 1e6, bytes / seconds / 1e6);
}

void measure(const char* shape_name, const tarvo::testing::SampleShape& shape) {
  Doc document = tarvo::testing::sample_document(shape);
  const std::string binary = document->binary();
  const std::string json = document->json();
  constexpr int kRepeats = 200;

  const double binary_encode = bench::best_seconds(kRepeats, [&] { bench::keep(document->binary()); });
  const double binary_decode = bench::best_seconds(kRepeats, [&] {
    Doc copy(BenchmarkDocument::from_binary(binary));
    bench::keep(copy);
  });
  const double json_encode = bench::best_seconds(kRepeats, [&] { bench::keep(document->json()); });
  const double json_decode = bench::best_seconds(kRepeats, [&] {
    Doc copy(BenchmarkDocument::from_json(json));
    bench::keep(copy);
  });
  const double verify = bench::best_seconds(kRepeats, [&] { document->verify(); });

  Doc from_binary(BenchmarkDocument::from_binary(binary));
  Doc from_json(BenchmarkDocument::from_json(json));
  const bool genuine = from_binary && from_binary->genuine() && from_json && from_json->genuine();
  size_t iterations = 0;
  for (const base::Node* section : document->sections())
    for (const base::Node* node : static_cast<const tarvo::SectionNode*>(section)->workloads())
      iterations += static_cast<const tarvo::WorkloadNode*>(node)->runtimes().size();

  fmt::print(
      "document ({}): {} metrics, {} workloads, {} iterations; binary {} bytes, JSON {} bytes; round trips "
      "{}; best of {}\n",
      shape_name, document->metrics().size(), shape.workloads, iterations, binary.size(), json.size(),
      genuine ? "genuine" : "NOT GENUINE", kRepeats);
  report("binary encode", binary_encode, binary.size());
  report("binary decode", binary_decode, binary.size());
  report("JSON encode", json_encode, json.size());
  report("JSON parse + decode", json_decode, json.size());
  fmt::print("{:<24} {:9.1f} us/document\n", "verify (SHA-1)", verify * 1e6);
}

}  // namespace

ORVALIS_BENCH(document_encoding) {
  // Rate texts carry the localized unit, as in a real document.
  base::AssetManager::instance().load_archive(
      base::FilePath::join(base::platform_directory(base::kProgramDirectory), "tarvo.vlix"));
  measure("5 iterations each", {.workloads = 30, .metrics = 118, .iterations = 5});
  measure("1 s at the baseline rates", {.workloads = 30, .metrics = 118, .iterations = 0});
}
