// Document tree costs: the checksum of a result-sized document (118 metric
// nodes), and its JSON text written and read back.

#include <fmt/core.h>

#include "base/document/json_encoder.h"
#include "base/document/test_nodes.h"
#include "bench.h"

namespace {

using base::testing::TestDocument;
using base::testing::TestLeafNode;

// 118 leaf metrics with ids 1 to 118, plus 1000 reals of 0.125; seal comes only after all content
// is in place.
base::ScopedRef<TestDocument> result_sized_document() {
  base::ScopedRef<TestDocument> document(new TestDocument());
  for (int id = 1; id <= 118; ++id)
    document->metrics().push_back(new TestLeafNode(id, fmt::format("value of metric {} with some text", id)));
  document->doubles_.assign(1000, 0.125);
  document->seal();
  return document;
}

}  // namespace

ORVALIS_BENCH(document_json) {
  base::ScopedRef<TestDocument> document = result_sized_document();
  // The text is encoded once outside the timings, so every decode run parses the same text and its
  // size can be printed.
  std::string text = document->json();
  constexpr int kRepeats = 200;

  double checksum = bench::best_seconds(kRepeats, [&] { bench::keep(document->checksum()); });
  double encode = bench::best_seconds(kRepeats, [&] { bench::keep(document->json()); });
  // A fresh document is made per run, so its allocation counts along with parse, decode and
  // verify.
  double decode = bench::best_seconds(kRepeats, [&] {
    base::ScopedRef<TestDocument> copy(new TestDocument());
    // ok is only kept so the call stays; a failed decode is not reported.
    bool ok = base::JSONEncoder::decode_node(copy.get(), base::JSONValue::parse_text(text));
    copy->verify();
    bench::keep(ok);
  });
  fmt::print("document: 118 metric nodes, 1000 reals, JSON text {} bytes; best of {}\n", text.size(),
             kRepeats);
  // Each figure is the best single call of 200, times 1e6 for microseconds.
  fmt::print("checksum            {:8.1f} us\n", checksum * 1e6);
  fmt::print("encode to JSON text {:8.1f} us\n", encode * 1e6);
  fmt::print("parse+decode+verify {:8.1f} us\n", decode * 1e6);
}
