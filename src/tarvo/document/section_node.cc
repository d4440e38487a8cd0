/*
 * Gives SectionNode its serialized field table and its score rule. The table names each field for
 * reading and writing a document. compute_scores sorts the workloads by the precision that
 * workload_data_type reads from each id, then stores a geometric mean for each precision that has
 * workloads. The section holds one reference per workload and drops them in the destructor.
 */
#include "tarvo/document/section_node.h"

#include <cmath>

#include "tarvo/document/workload_node.h"
#include "tarvo/error.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/saturated_cast.h"
#include "tarvo/workload_id.h"

namespace tarvo {
namespace {

using base::kElementInt32;
using base::kElementNodeArray;
using base::kElementString;
using base::make_node_element;

// The geometric mean of `scores` as the product's n-th root, truncated
// toward zero; a product beyond the double range saturates.
int32_t geometric_mean(const std::vector<double>& scores) {
  // Callers pass a non-empty list. For example, {2, 3} gives the square root of 6, 2.449, stored
  // as 2; {2000, 2000, 2000} gives 8e9 to a power just under one third, 1999.999999999999, stored
  // as 1999.
  double product = 1.0;
  for (double score : scores) product *= score;
  return saturated_int32(std::pow(product, 1.0 / static_cast<double>(scores.size())));
}

}  // namespace

SectionNode::~SectionNode() { release_nodes(workloads_); }

const std::vector<base::NodeElement>& SectionNode::elements() const {
  // Built once and shared by every SectionNode, since its entries point at members rather than at
  // one object; when workloads are read, each child is created through new_node<WorkloadNode>.
  static const std::vector<base::NodeElement> table = {
      make_node_element<kElementString>("name", &SectionNode::section_name_),
      make_node_element<kElementInt32>("id", &SectionNode::id_),
      make_node_element<kElementInt32>("score", &SectionNode::score_),
      make_node_element<kElementInt32>("f32_score", &SectionNode::f32_score_),
      make_node_element<kElementInt32>("f16_score", &SectionNode::f16_score_),
      make_node_element<kElementInt32>("i8_score", &SectionNode::i8_score_),
      make_node_element<kElementNodeArray>("workloads", &SectionNode::workloads_, /*optional=*/false,
                                           /*excluded_from_checksum=*/false, &base::new_node<WorkloadNode>),
  };
  return table;
}

std::string SectionNode::name() const { return "section"; }

void SectionNode::compute_scores() {
  // Scores are gathered first and stored only after the loop, so a workload of unknown precision
  // throws before any of the three scores changes.
  std::vector<double> f32, f16, i8;
  for (const base::Node* node : workloads_) {
    const auto* workload = static_cast<const WorkloadNode*>(node);
    // A failed or worthless run still counts, as 1.
    const double score = workload->score() < 2 ? 1.0 : static_cast<double>(workload->score());
    // As the tests use them, ids ending in 1, 2 or 3 pick single, half or quantized precision.
    switch (workload_data_type(workload->id())) {
      case kDataTypeFloat32:
        f32.push_back(score);
        break;
      case kDataTypeFloat16:
        f16.push_back(score);
        break;
      case kDataTypeInt8:
        i8.push_back(score);
        break;
      default:
        TARVO_CHECK(false && "Unsupported data type");
    }
  }
  // A precision with no workloads keeps its old value, so a later call after adding workloads of
  // one precision changes only that score.
  if (!f32.empty()) f32_score_ = geometric_mean(f32);
  if (!f16.empty()) f16_score_ = geometric_mean(f16);
  if (!i8.empty()) i8_score_ = geometric_mean(i8);
}

}  // namespace tarvo
