// SectionNode: one benchmark section in a result document: its name and id,
// its scores per precision and its workloads (WorkloadNode).
//
// Fields, in element order (never reorder; none is optional, all enter the
// checksum):
//
//   key         kind        meaning
//   name        string      display name of the section
//   id          int32       section id
//   score       int32       overall score: nothing computes it, so it stays 0
//                           unless read from a file
//   f32_score   int32       geometric mean of the single-precision scores
//   f16_score   int32       geometric mean of the half-precision scores
//   i8_score    int32       geometric mean of the quantized scores
//   workloads   node array  WorkloadNode children in run order
//
// The section holds one reference to each workload; appending a node to
// workloads() hands over the caller's reference.

#ifndef TARVO_DOCUMENT_SECTION_NODE_H_
#define TARVO_DOCUMENT_SECTION_NODE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/document/node.h"

namespace tarvo {

class SectionNode : public base::Node {
 public:
  // Everything empty or 0.
  SectionNode() = default;
  // Releases every workload.
  ~SectionNode() override;

  const std::vector<base::NodeElement>& elements() const override;
  // "section".
  std::string name() const override;

  // Sets each precision's score to the geometric mean of its workloads'
  // scores (each counted as at least 1), truncated toward zero; a precision
  // without workloads keeps its score, and the overall score is not
  // touched. A workload id whose last digit names no precision throws
  // tarvo::CheckException before any score changes.
  virtual void compute_scores();

  const std::string& section_name() const { return section_name_; }
  void set_section_name(std::string name) { section_name_ = std::move(name); }
  int32_t id() const { return id_; }
  void set_id(int32_t id) { id_ = id; }
  int32_t score() const { return score_; }
  int32_t f32_score() const { return f32_score_; }
  int32_t f16_score() const { return f16_score_; }
  int32_t i8_score() const { return i8_score_; }

  // WorkloadNode children only.
  base::NodeArray& workloads() { return workloads_; }
  const base::NodeArray& workloads() const { return workloads_; }

 private:
  std::string section_name_;
  int32_t id_ = 0;
  int32_t score_ = 0;
  int32_t f32_score_ = 0;
  int32_t f16_score_ = 0;
  int32_t i8_score_ = 0;
  base::NodeArray workloads_;
};

}  // namespace tarvo

#endif  // TARVO_DOCUMENT_SECTION_NODE_H_
