/*
 * Builds SystemMetricNode values and fills a document's metric list from the metric registry.
 * Every text passes through set_value, so a node holds either printable text or none.
 * collect_system_metrics appends one node for each machine id the registry holds.
 * refresh_system_metrics rewrites only the dynamic ids inside the document's update bracket,
 * reusing the first node of each id and appending any missing one through append_metric, which
 * hands each new node's reference to the document.
 */
#include "base/gadget/system_metric_node.h"

#include <utility>

#include "base/document/document.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metrics.h"
#include "base/gadget/windows_system.h"
#include "base/refcountable.h"
#include "base/string_util.h"

namespace gadget {
namespace {

// Appends a new node for `id` to the document's metrics and returns it; the
// document holds its one reference.
SystemMetricNode* append_metric(base::Document& document, int32_t id) {
  // The scoped reference frees the node if push_back throws; once the node is in the list, release
  // gives the reference over to the document.
  base::ScopedRef<SystemMetricNode> node(new SystemMetricNode());
  node->set_id(id);
  document.metrics().push_back(node.get());
  return node.release();
}

}  // namespace

// The text goes through set_value so that a constructed node follows the same printable-text rule
// as one that is filled later.
SystemMetricNode::SystemMetricNode(int32_t id, std::string text) : id_(id) { set_value(std::move(text)); }

// The integer keeps the raw number and the text is its formatted form, e.g. 16 in
// kMetricFormatInteger gives "16".
SystemMetricNode::SystemMetricNode(int32_t id, int64_t value, MetricFormat format) : id_(id), ivalue_(value) {
  set_value(format_metric_value(value, format));
}

const std::vector<base::NodeElement>& SystemMetricNode::elements() const {
  // A single static table shared by every node; its entries point to members, not to one node's
  // fields.
  static const std::vector<base::NodeElement> table = {
      base::make_node_element<base::kElementInt32>("id", &SystemMetricNode::id_),
      base::make_node_element<base::kElementString>("value", &SystemMetricNode::value_),
      base::make_node_element<base::kElementInt64>("ivalue", &SystemMetricNode::ivalue_),
  };
  return table;
}

std::string SystemMetricNode::name() const { return "metric"; }

void SystemMetricNode::set_value(std::string text) {
  // A text with any non-printable byte is dropped whole rather than filtered: "Test CPU\t" is
  // stored as "".
  if (base::is_printable(text))
    value_ = std::move(text);
  else
    value_.clear();
}

void collect_system_metrics(base::Document& document) {
  // The system identifier is set before any metric, and the tests show it is empty when the fake
  // has no network adapters.
  document.set_system_uuid(WindowsSystem::instance()->machine_id());
  for (int32_t id = kFirstMachineMetric; id <= kLastMachineMetric; ++id) {
    SystemMetric metric;
    // An id the registry does not hold gets no node at all; the fake, for example, has no id 4, so
    // 3 is followed by 5.
    if (!get_system_metric(id, metric)) continue;
    SystemMetricNode* node = append_metric(document, id);
    // The printable rule applies here too, so a registry text holding a tab becomes empty while
    // its integer is still stored.
    node->set_value(std::move(metric.value));
    node->set_ivalue(metric.ivalue);
  }
}

const std::vector<int32_t>& dynamic_metric_ids() {
  // Built once on first use; this order is also the order in which missing nodes are appended.
  static const std::vector<int32_t> ids = {
      kMetricProcessorBrand,
      kMetricProcessorCodename,
      kMetricProcessorPackage,
      kMetricProcessorFrequency,
      kMetricProcessorStockFrequency,
      kMetricBusFrequency,
      kMetricBusStockFrequency,
      kMetricMemorySize,
      kMetricMemoryType,
      kMetricMemoryClockFrequency,
      kMetricMemoryChannels,
      kMetricMemoryCasLatency,
      kMetricMemoryRasToCasDelay,
      kMetricMemoryRasPrecharge,
      kMetricMemoryCycleTime,
      kMetricMemoryBankCycleTime,
      kMetricMemoryCommandRate,
      kMetricNorthbridge,
      kMetricSouthbridge,
      kMetricCpuMinimumMultiplier,
      kMetricCpuMaximumMultiplier,
      kMetricCpuMinimumFrequency,
      kMetricCpuMaximumFrequency,
      kMetricMemoryTransferRate,
      kMetricCpuFrequencyMhz,
  };
  return ids;
}

void refresh_system_metrics(base::Document& document) {
  // All the reads and writes below happen between begin_update and end_update, which the header
  // ties to resealing a genuine document.
  document.begin_update();
  for (int32_t id : dynamic_metric_ids()) {
    // A node of another kind that tells the same id is left alone, and a
    // metric node is appended.
    auto* node = dynamic_cast<SystemMetricNode*>(document.find_metric(id));
    // A new node starts as id plus empty text and 0, and is filled like any other node below.
    if (!node) node = append_metric(document, id);
    SystemMetric metric;
    // Every dynamic id is in the registry; one that were not would read as
    // no value, an empty text and 0.
    (void)get_system_metric(id, metric);
    // The value is moved into the node, so the local metric is not read again after this.
    node->set_value(std::move(metric.value));
    node->set_ivalue(metric.ivalue);
  }
  document.end_update();
}

}  // namespace gadget
