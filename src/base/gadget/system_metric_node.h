// SystemMetricNode: one system metric in a document (its id, display text and
// integer), and the two operations that fill a document's metrics from the
// metric registry (system_metrics.h).
//
// A node's fields are its element table, in this order:
//   "id"      int32   the metric id (system_metric_catalogue.h)
//   "value"   string  the display text: empty or printable ASCII only
//   "ivalue"  int64   the integer (0 for text metrics)
// so its JSON form is {"id": 12, "value": "16", "ivalue": 16} and its XML tag
// is "metric".

#ifndef BASE_GADGET_SYSTEM_METRIC_NODE_H_
#define BASE_GADGET_SYSTEM_METRIC_NODE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/document/node.h"
#include "base/gadget/metric_format.h"

namespace base {
class Document;
}  // namespace base

namespace gadget {

class SystemMetricNode : public base::Node {
 public:
  // Id 0, an empty text and 0; the decoders fill it.
  SystemMetricNode() = default;
  // A text metric: set_value(text), integer 0.
  SystemMetricNode(int32_t id, std::string text);
  // A numeric metric: set_value of the value's text in `format`, then the
  // value as the integer.
  SystemMetricNode(int32_t id, int64_t value, MetricFormat format);

  const std::vector<base::NodeElement>& elements() const override;
  // "metric".
  std::string name() const override;
  std::optional<int32_t> metric_id() const override { return id_; }

  int32_t id() const { return id_; }
  void set_id(int32_t id) { id_ = id; }
  const std::string& value() const { return value_; }
  // Stores the text when every byte is printable ASCII (the empty text
  // included), an empty text otherwise.
  void set_value(std::string text);
  int64_t ivalue() const { return ivalue_; }
  void set_ivalue(int64_t ivalue) { ivalue_ = ivalue; }

 private:
  int32_t id_ = 0;
  std::string value_;
  int64_t ivalue_ = 0;
};

// Fills a new document with the machine's description: the provider's
// machine identifier as the document's system identifier, then one metric
// node per id from 1 to 118 that the registry holds, in ascending order,
// after the nodes the document already has. Neither seals nor verifies. The
// registry's exceptions pass to the caller.
void collect_system_metrics(base::Document& document);

// The metrics that can change while the program runs, in refresh order.
const std::vector<int32_t>& dynamic_metric_ids();

// Sets each dynamic metric of the document (sealed or not) from the
// registry, between begin_update and end_update: the first node of each id
// is updated, a missing one is appended, and an id the registry lacks gets an
// empty text and 0. A document that was genuine is sealed again; one that
// was not keeps its old checksum.
void refresh_system_metrics(base::Document& document);

}  // namespace gadget

#endif  // BASE_GADGET_SYSTEM_METRIC_NODE_H_
