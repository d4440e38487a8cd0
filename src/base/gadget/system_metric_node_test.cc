/*
 * Tests metric nodes and the two fill operations against a fake system provider that is installed
 * in the registry for each test's lifetime. MetricDocument is a minimal document whose metrics
 * array decodes into SystemMetricNode, so collected documents can be sealed, encoded, decoded and
 * compared. The tests cover the printable-text rule, collection order and the system identifier,
 * JSON and binary round trips, and a refresh that touches only the dynamic ids and reseals only a
 * genuine document.
 */
#include "base/gadget/system_metric_node.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/document/binary_encoder.h"
#include "base/document/document.h"
#include "base/document/json_encoder.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metrics.h"
#include "base/gadget/testdata/fake_system.h"
#include "base/json_value.h"
#include "base/refcountable.h"
#include "testing/english_texts.h"

namespace gadget {
namespace {

using testdata::FakeAnswers;
using testdata::FakeSystem;
using testdata::ScopedMetricRegistry;

// A document whose metrics are metric nodes.
class MetricDocument : public base::Document {
 public:
  MetricDocument() : Document(1, 1) {}

  const std::vector<base::NodeElement>& elements() const override {
    // The table is built once by the lambda: the base document's elements, then the system
    // identifier, then the metrics array.
    static const std::vector<base::NodeElement> table = [] {
      std::vector<base::NodeElement> elements = document_elements();
      elements.push_back(
          base::make_node_element<base::kElementString>("system_uuid", &MetricDocument::system_uuid_));
      // new_node<SystemMetricNode> is the factory the decoders use for each array entry, so the
      // decoded metrics are metric nodes that the static_casts below can rely on.
      elements.push_back(base::make_node_element<base::kElementNodeArray>(
          "metrics", &MetricDocument::metrics_, false, false, &base::new_node<SystemMetricNode>));
      return elements;
    }();
    return table;
  }
  std::string name() const override { return "document"; }
  std::string checksum_salt() const override { return "metric-test"; }
  std::string upload_host() const override { return {}; }
  std::string upload_path() const override { return {}; }
  std::string csv() const override { return {}; }
  std::string html() const override { return {}; }
};

// at() throws on an index past the end; the cast assumes every metric is a SystemMetricNode, which
// holds for this document.
SystemMetricNode* metric_at(base::Document& document, size_t index) {
  return static_cast<SystemMetricNode*>(document.metrics().at(index));
}

// Ids in list order, so the tests can compare both which ids are present and their order.
std::vector<int32_t> metric_ids(base::Document& document) {
  std::vector<int32_t> ids;
  for (base::Node* node : document.metrics()) ids.push_back(static_cast<SystemMetricNode*>(node)->id());
  return ids;
}

class SystemMetricNodeTest : public test_support::EnglishTextsTest {};

TEST_F(SystemMetricNodeTest, KeepsOnlyPrintableTexts) {
  struct Case {
    std::string text;
    std::string stored;
  } cases[] = {
      {"Test CPU 8000", "Test CPU 8000"},
      {"", ""},
      {"~ !\"#", "~ !\"#"},
      {"Test CPU\t", ""},
      {"line\nbreak", ""},
      {"caf\xc3\xa9", ""},  // printable ASCII only
      {"\x80", ""},
      {std::string("a\0b", 3), ""},
  };
  // Each text is stored either whole or as empty, and a text node's integer is always 0.
  for (const Case& c : cases) {
    base::ScopedRef<SystemMetricNode> node(new SystemMetricNode(kMetricProcessorName, c.text));
    EXPECT_EQ(node->value(), c.stored);
    EXPECT_EQ(node->ivalue(), 0);
  }

  base::ScopedRef<SystemMetricNode> numeric(new SystemMetricNode(kMetricThreads, 16, kMetricFormatInteger));
  EXPECT_EQ(numeric->id(), 12);
  EXPECT_EQ(numeric->value(), "16");
  EXPECT_EQ(numeric->ivalue(), 16);
  EXPECT_EQ(numeric->metric_id(), 12);
  EXPECT_EQ(numeric->name(), "metric");
  // The expected checksum text is the three elements in table order, 12, 16 and 16, written
  // together.
  EXPECT_EQ(numeric->checksum_text(), "121616");
  EXPECT_EQ(base::JSONEncoder::encode_node(*numeric).dump(),
            "{\n  \"id\": 12,\n  \"value\": \"16\",\n  \"ivalue\": 16\n}");
}

TEST_F(SystemMetricNodeTest, CollectsTheRegistryInIdOrder) {
  FakeAnswers answers;
  // The tab makes the registry's processor name fail the printable rule.
  answers.processor_name = "Test CPU\t";  // not printable: the node's text is empty
  FakeSystem fake(answers);
  ScopedMetricRegistry registry(&fake);

  base::ScopedRef<MetricDocument> holder(new MetricDocument());
  MetricDocument& document = *holder;
  // A node that is present before collection, used to show that collection appends and does not
  // replace.
  document.metrics().push_back(new SystemMetricNode(kMetricInferenceFramework, "ONNX"));
  collect_system_metrics(document);

  EXPECT_EQ(document.system_uuid(), fake.machine_id());
  // Only the length is checked here; the identifier itself comes from the fake.
  EXPECT_EQ(document.system_uuid().size(), 40u);

  const std::vector<int32_t> ids = metric_ids(document);
  // At least the pre-existing node and one collected node.
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids.front(), kMetricInferenceFramework);  // the nodes held before stay first
  std::vector<int32_t> expected = {kMetricInferenceFramework};
  SystemMetric metric;
  for (int32_t id = kFirstMachineMetric; id <= kLastMachineMetric; ++id)
    if (get_system_metric(id, metric)) expected.push_back(id);
  EXPECT_EQ(ids, expected);
  // Trace: expected is 10000, 1, 2, 3, 5, ..., so index 3 holds id 3 and index 4 holds id 5,
  // because the fake has no id 4.
  EXPECT_EQ(ids[3], kMetricOs);
  EXPECT_EQ(ids[4], kMetricModel);  // no node for 4

  // Starts at 1 to skip the pre-existing node, which did not come from the registry.
  for (size_t i = 1; i < ids.size(); ++i) {
    const SystemMetricNode* node = metric_at(document, i);
    ASSERT_TRUE(get_system_metric(node->id(), metric));
    EXPECT_EQ(node->ivalue(), metric.ivalue) << "id " << node->id();
    // The processor name is left out here because its registry text was cleared by the printable
    // rule.
    if (node->id() != kMetricProcessorName) {
      EXPECT_EQ(node->value(), metric.value) << "id " << node->id();
    }
  }
  auto* name = static_cast<SystemMetricNode*>(document.find_metric(kMetricProcessorName));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->value(), "");
  EXPECT_EQ(name->ivalue(), 0);
  auto* threads = static_cast<SystemMetricNode*>(document.find_metric(kMetricThreads));
  ASSERT_NE(threads, nullptr);
  EXPECT_EQ(threads->ivalue(), 16);
  EXPECT_EQ(document.find_metric(4), nullptr);
}

// Without network adapters the fake gives no machine identifier, yet the metrics are still
// collected.
TEST_F(SystemMetricNodeTest, NoNetworkAddressGivesNoSystemIdentifier) {
  FakeAnswers answers;
  answers.network_adapters = "";
  FakeSystem fake(answers);
  ScopedMetricRegistry registry(&fake);
  base::ScopedRef<MetricDocument> holder(new MetricDocument());
  MetricDocument& document = *holder;
  collect_system_metrics(document);
  EXPECT_EQ(document.system_uuid(), "");
  EXPECT_FALSE(document.metrics().empty());
}

TEST_F(SystemMetricNodeTest, CollectedDocumentRoundTripsThroughJsonAndBinary) {
  FakeSystem fake;
  ScopedMetricRegistry registry(&fake);
  base::ScopedRef<MetricDocument> holder(new MetricDocument());
  MetricDocument& document = *holder;
  collect_system_metrics(document);
  // Sealing before encoding means the JSON carries the checksum that the decoded copy is checked
  // against.
  document.seal();
  const std::string text = document.json();

  base::ScopedRef<MetricDocument> decoded_holder(new MetricDocument());
  MetricDocument& decoded = *decoded_holder;
  ASSERT_TRUE(base::JSONEncoder::decode_node(&decoded, base::JSONValue::parse_text(text)));
  decoded.verify();
  EXPECT_TRUE(decoded.genuine());
  EXPECT_EQ(decoded.checksum(), document.checksum());
  // Re-encoding the decoded document must give the same text, so nothing is lost or reordered by a
  // round trip.
  EXPECT_EQ(decoded.json(), text);
  auto* cores = static_cast<SystemMetricNode*>(decoded.find_metric(kMetricCores));
  ASSERT_NE(cores, nullptr);
  EXPECT_EQ(cores->value(), "8");
  EXPECT_EQ(cores->ivalue(), 8);

  base::ScopedRef<MetricDocument> binary(new MetricDocument());
  // The binary form decodes to the same document, which is shown by its JSON matching the
  // original's.
  ASSERT_TRUE(base::BinaryEncoder::decode(document.binary(), binary.get()));
  EXPECT_TRUE(binary->genuine());
  EXPECT_EQ(binary->json(), text);
}

// A refresh sets the dynamic metrics from the registry and nothing else, and
// seals the document again.
TEST_F(SystemMetricNodeTest, RefreshChangesOnlyTheDynamicMetrics) {
  FakeSystem before;
  FakeAnswers changed;
  changed.os = "Other OS";                       // not dynamic
  changed.processor_brand = "Test(R) CPU 9000";  // 8
  changed.memory_size = 34359738368;             // 29
  changed.memory_transfer_rate = 5600;           // 87, absent before
  changed.cpu_frequency = 2400000000;            // 15 and 89
  FakeSystem after(changed);
  // Collection reads the unchanged fake; the changed one is installed only for the refresh.
  ScopedMetricRegistry registry(&before);

  base::ScopedRef<MetricDocument> holder(new MetricDocument());
  MetricDocument& document = *holder;
  collect_system_metrics(document);
  // Drop 89 and add a second node for 8.
  auto& metrics = document.metrics();
  for (auto it = metrics.begin(); it != metrics.end(); ++it) {
    if (static_cast<SystemMetricNode*>(*it)->id() == kMetricCpuFrequencyMhz) {
      (*it)->release();
      metrics.erase(it);
      break;
    }
  }
  metrics.push_back(new SystemMetricNode(kMetricProcessorBrand, "second"));
  // Sealed after the edits, so the document counts as genuine when the refresh starts.
  document.seal();
  const std::string sealed_checksum = document.checksum();
  const std::vector<int32_t> ids_before = metric_ids(document);

  // Switches the provider the registry reads, so the refresh sees the changed answers.
  WindowsSystem::set_instance(&after);
  refresh_system_metrics(document);

  document.verify();
  EXPECT_TRUE(document.genuine());
  // The refresh reseals with the new values, so the checksum changes while the document stays
  // genuine.
  EXPECT_NE(document.checksum(), sealed_checksum);

  // The missing dynamic ids are appended in refresh order, after every node.
  std::vector<int32_t> expected_ids = ids_before;
  // Dynamic ids missing before the refresh, 87 and the dropped 89 among them, are expected at the
  // end in refresh order.
  for (int32_t id : dynamic_metric_ids())
    if (std::find(ids_before.begin(), ids_before.end(), id) == ids_before.end()) expected_ids.push_back(id);
  EXPECT_EQ(metric_ids(document), expected_ids);
  EXPECT_EQ(expected_ids.back(), kMetricCpuFrequencyMhz);

  auto text_of = [&](int32_t id) {
    return static_cast<SystemMetricNode*>(document.find_metric(id))->value();
  };
  auto ivalue_of = [&](int32_t id) {
    return static_cast<SystemMetricNode*>(document.find_metric(id))->ivalue();
  };
  // Id 3 changed in the fake but is not dynamic, so it keeps its collected text.
  EXPECT_EQ(text_of(kMetricOs), "Debian GNU/Linux 12 (bookworm) (64-bit)");
  EXPECT_EQ(text_of(kMetricProcessorBrand), "Test(R) CPU 9000");
  // The second node for id 8 was the last node before the refresh and keeps "second", because only
  // the first node of an id is updated.
  EXPECT_EQ(metric_at(document, ids_before.size() - 1)->value(), "second");  // only the first node of an id
  EXPECT_EQ(ivalue_of(kMetricMemorySize), 34359738368);
  EXPECT_EQ(text_of(kMetricMemoryTransferRate), "5600 MT/s");
  // 2,400,000,000 Hz in the fake reads as 2400 for the MHz metric.
  EXPECT_EQ(ivalue_of(kMetricCpuFrequencyMhz), 2400);
  EXPECT_EQ(ivalue_of(kMetricProcessorFrequency), 2400000000);
  // An id the registry lacks gets an empty node.
  EXPECT_EQ(text_of(kMetricMemoryChannels), "");
  EXPECT_EQ(ivalue_of(kMetricMemoryChannels), 0);

  // A document changed after sealing is refreshed but keeps its checksum.
  metric_at(document, 0)->set_value("tampered");
  // The checksum as stored, read from the encoded form before the second refresh.
  const std::string stored = base::JSONValue::parse_text(document.json()).object_get("checksum").get_string();
  refresh_system_metrics(document);
  EXPECT_FALSE(document.genuine());
  // The second refresh does not reseal a document that is not genuine, so the stored checksum is
  // unchanged.
  EXPECT_EQ(base::JSONValue::parse_text(document.json()).object_get("checksum").get_string(), stored);
}

}  // namespace
}  // namespace gadget
