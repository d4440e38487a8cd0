// The metric registry: the value of every machine metric (ids 1 to 118 of
// system_metric_catalogue.h) on this machine.
//
// The first lookup builds the registry in one pass: it takes the process's
// provider (WindowsSystem::instance), asks it every question in a fixed
// order and stores each answer under its metric id, as a text, or as an
// integer with its display text (format_metric_value). Later lookups read the
// stored values and never ask the provider again.
//
// An id is present only when the build stored it: ids without a producer
// (4, 40, 85, 10000, ...) and the metrics stored only when non-zero (75,
// 76, 87, 91, 92 and the cluster frequencies) are absent otherwise, and
// clusters and graphics names beyond what the provider reports get no
// entries. Every other metric is stored whatever the answer: an empty text,
// a lone blank, 0 (a processor clock of "0 MHz") and negative numbers
// included. Screens decide what of it a person sees
// (shown_metric_text, system_metric_catalogue.h).
//
// Not thread-safe and without a lock: the registry is built and read by one
// thread at a time (the thread that parses the options, then the one that
// runs the benchmark). After the build the values are only read.

#ifndef BASE_GADGET_SYSTEM_METRICS_H_
#define BASE_GADGET_SYSTEM_METRICS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gadget {

class WindowsSystem;

// The value of one metric: an integer, and a text that is the provider's
// text (integer 0) or the integer's display text.
struct SystemMetric {
  SystemMetric() = default;
  // A text metric.
  explicit SystemMetric(std::string text) : value(std::move(text)) {}

  int64_t ivalue = 0;
  std::string value;
};

// Builds the registry when it is not built. True with the metric copied into
// `out` when the registry holds `id`; false with `out` untouched otherwise.
// An exception of the provider's construction or of one of its answers
// leaves the build unfinished and passes to the caller; the next lookup
// builds again.
[[nodiscard]] bool get_system_metric(int32_t id, SystemMetric& out);
// The id's text, or "" when the registry lacks it; builds when needed.
std::string system_metric_value(int32_t id);
// The id's integer, or 0 when the registry lacks it; builds when needed.
int64_t system_metric_ivalue(int32_t id);

// Asks the provider (creating it when there is none) and stores every answer,
// replacing the entries of ids already held, then marks the registry built.
// Ids this build does not store keep what an earlier build stored.
void build_system_metrics();

namespace internal {

// For tests: empties the registry, marks it not built and makes `provider`
// (may be null) the process's provider without building. Returns the former
// provider, which the caller owns again.
WindowsSystem* reset_system_metrics(WindowsSystem* provider);

// The clock range in MHz from clock samples and the processor's maximum
// clock in Hz: the lowest sample and the highest, each widened to include
// the maximum clock (rounded to MHz). Without samples both are that clock.
std::pair<int64_t, int64_t> sampled_clock_range(const std::vector<int>& samples_mhz,
                                                int64_t max_frequency_hz);

}  // namespace internal

}  // namespace gadget

#endif  // BASE_GADGET_SYSTEM_METRICS_H_
