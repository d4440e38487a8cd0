// WorkloadNode: the result of one workload run in a result document: its
// name and id, the times of its creation and run, its iterations, its rate,
// accuracy and score.
//
// Fields, in element order (the order of the JSON members, the binary tags
// and the checksum text; never reorder):
//
//   key               kind     meaning
//   name              string   display name of the workload
//   id                int32    workload id; its last digit is the precision
//   unit              int32    unit of the work counts: 1 inferences
//   score             int32    the workload's score
//   graph_width       int32    width of its bar in the HTML report, 0 to 100
//   factory_clock     double   process clock when its creation began (*)
//   factory_runtime   double   seconds taken by creation and setup
//   workload_clock    double   process clock when its run began (*)
//   workload_runtime  double   seconds the whole run took (*)
//   runtime           double   the shortest timed iteration, in seconds
//   rate              double   work of the first iteration / runtime
//   rate_string       string   the rate as display text
//   runtimes          doubles  seconds of each timed iteration
//   work              int64s   items processed by each timed iteration
//   accuracy          doubles  result of each validation, 0 to 1
//   adjustment        double   the accuracy factor applied to the score (*)
//   fallback          int32    1 when the run fell back, else 0
//
// (*) marked excluded from the checksum; doubles never enter it anyway, so
// the checksum covers name, id, unit, score, graph_width, rate_string, work
// and fallback. A workload whose setup or run failed keeps only its name, id
// and unit.

#ifndef TARVO_DOCUMENT_WORKLOAD_NODE_H_
#define TARVO_DOCUMENT_WORKLOAD_NODE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/document/node.h"

namespace tarvo {

class WorkloadNode : public base::Node {
 public:
  // Everything empty or 0; the driver or a decoder fills it.
  WorkloadNode() = default;

  const std::vector<base::NodeElement>& elements() const override;
  // The elements of kinds 1, 4 and 5, and, when there is at least one
  // validation, "accuracy_percent": the first accuracy as a whole percentage
  // ("98%").
  std::unique_ptr<mustache::HashMap> template_context() const override;
  // "workload".
  std::string name() const override;

  // The two lines of the text report: the name right-aligned in 20
  // columns after two blanks, then the score right-aligned in 7 columns
  // after eleven blanks and a bar of up to 40 '|' scaled against
  // `max_score`, the highest workload score of the document (at least 1).
  // A score at or below 0 has no bar.
  virtual std::string text_line(float max_score) const;

  const std::string& workload_name() const { return workload_name_; }
  void set_workload_name(std::string name) { workload_name_ = std::move(name); }
  int32_t id() const { return id_; }
  void set_id(int32_t id) { id_ = id; }
  int32_t unit() const { return unit_; }
  void set_unit(int32_t unit) { unit_ = unit; }
  int32_t score() const { return score_; }
  void set_score(int32_t score) { score_ = score; }
  int32_t graph_width() const { return graph_width_; }
  void set_graph_width(int32_t graph_width) { graph_width_ = graph_width; }

  double factory_clock() const { return factory_clock_; }
  double factory_runtime() const { return factory_runtime_; }
  // When creation began (process clock) and how long creation and setup
  // took, in seconds.
  void set_factory_times(double clock, double runtime) {
    factory_clock_ = clock;
    factory_runtime_ = runtime;
  }
  double workload_clock() const { return workload_clock_; }
  double workload_runtime() const { return workload_runtime_; }
  // When the run began (process clock) and how long it took, in seconds.
  void set_workload_times(double clock, double runtime) {
    workload_clock_ = clock;
    workload_runtime_ = runtime;
  }

  double runtime() const { return runtime_; }
  void set_runtime(double runtime) { runtime_ = runtime; }
  double rate() const { return rate_; }
  void set_rate(double rate) { rate_ = rate; }
  const std::string& rate_string() const { return rate_string_; }
  void set_rate_string(std::string rate_string) { rate_string_ = std::move(rate_string); }

  std::vector<double>& runtimes() { return runtimes_; }
  const std::vector<double>& runtimes() const { return runtimes_; }
  std::vector<int64_t>& work() { return work_; }
  const std::vector<int64_t>& work() const { return work_; }
  std::vector<double>& accuracy() { return accuracy_; }
  const std::vector<double>& accuracy() const { return accuracy_; }

  double adjustment() const { return adjustment_; }
  void set_adjustment(double adjustment) { adjustment_ = adjustment; }
  int32_t fallback() const { return fallback_; }
  void set_fallback(bool fallback) { fallback_ = fallback ? 1 : 0; }

 private:
  std::string workload_name_;
  int32_t id_ = 0;
  int32_t unit_ = 0;
  int32_t score_ = 0;
  int32_t graph_width_ = 0;
  double factory_clock_ = 0.0;
  double factory_runtime_ = 0.0;
  double workload_clock_ = 0.0;
  double workload_runtime_ = 0.0;
  double runtime_ = 0.0;
  double rate_ = 0.0;
  std::string rate_string_;
  std::vector<double> runtimes_;
  std::vector<int64_t> work_;
  std::vector<double> accuracy_;
  double adjustment_ = 0.0;
  int32_t fallback_ = 0;
};

}  // namespace tarvo

#endif  // TARVO_DOCUMENT_WORKLOAD_NODE_H_
