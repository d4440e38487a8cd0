/*
 * Implements the box arithmetic and the two consumers built on BoundingBox::iou.
 * non_max_suppression sorts a copy of the detections by class and score, then drops the same-class
 * boxes that overlap a kept one. detection_f1_score gives each reference the best free prediction
 * and turns the match count into an F1 score. A NaN IoU fails every >= comparison, so it neither
 * suppresses nor matches.
 */
#include "tarvo/workload/detection_geometry.h"

#include <algorithm>
#include <cmath>

namespace tarvo {
namespace {

// The IoU at or above which a prediction can match a reference.
constexpr float kMatchIoU = 0.75f;

// Class ascending, then score descending; NaN scores after every number so
// that the order stays a strict weak ordering.
bool suppression_order(const Detection& a, const Detection& b) {
  if (a.class_id != b.class_id) return a.class_id < b.class_id;
  // Two NaN scores compare as equivalent, and std::sort is not stable, so their relative order is
  // unspecified.
  if (std::isnan(a.score) || std::isnan(b.score)) return !std::isnan(a.score) && std::isnan(b.score);
  return a.score > b.score;
}

}  // namespace

float BoundingBox::area() const { return (x2 - x1) * (y2 - y1); }

void BoundingBox::clamp(float min_x, float min_y, float max_x, float max_y) {
  // Inner min, then outer max: x1 = 1.2 clamped to [0, 1] becomes min(1, 1.2) = 1, then max(0, 1)
  // = 1.
  x1 = std::max(min_x, std::min(max_x, x1));
  x2 = std::max(min_x, std::min(max_x, x2));
  y1 = std::max(min_y, std::min(max_y, y1));
  y2 = std::max(min_y, std::min(max_y, y2));
}

float BoundingBox::iou(const BoundingBox& other) const {
  // A negative overlap means the boxes are disjoint, so it becomes 0; boxes that only touch edges
  // give an intersection of 0 and an IoU of 0.
  float width = std::max(0.0f, std::min(x2, other.x2) - std::max(x1, other.x1));
  float height = std::max(0.0f, std::min(y2, other.y2) - std::max(y1, other.y1));
  float intersection = width * height;
  // Union = both areas minus the shared part. The unit box against [0.5, 0, 1.5, 1] gives 0.5 / (1
  // + 1 - 0.5) = 1/3.
  return intersection / (area() + other.area() - intersection);
}

std::ostream& operator<<(std::ostream& out, const BoundingBox& box) {
  return out << "[" << box.x1 << ", " << box.y1 << ", " << box.x2 << ", " << box.y2 << "]";
}

std::vector<Detection> non_max_suppression(std::vector<Detection> detections, float iou_threshold) {
  // Sorts the by-value copy, so the caller's vector is left unchanged.
  std::sort(detections.begin(), detections.end(), suppression_order);
  std::vector<Detection> kept;
  std::vector<bool> removed(detections.size(), false);
  for (size_t i = 0; i < detections.size(); ++i) {
    if (removed[i]) continue;
    const Detection& best = detections[i];
    kept.push_back(best);
    // The list is grouped by class: only the rest of this class can go.
    for (size_t j = i + 1; j < detections.size() && detections[j].class_id == best.class_id; ++j) {
      // At or above the threshold is removed, so an IoU equal to the threshold suppresses.
      if (!removed[j] && detections[j].box.iou(best.box) >= iou_threshold) removed[j] = true;
    }
  }
  return kept;
}

float detection_f1_score(const std::vector<Detection>& references,
                         const std::vector<Detection>& predictions) {
  // With no references the score is 0, whatever the predictions are.
  if (references.empty()) return 0.0f;
  std::vector<bool> matched(predictions.size(), false);
  int matches = 0;
  for (const Detection& reference : references) {
    int best = -1;
    float best_iou = 0.0f;
    for (size_t p = 0; p < predictions.size(); ++p) {
      // Skipping matched predictions lets each prediction serve at most one reference.
      if (matched[p] || predictions[p].class_id != reference.class_id) continue;
      float iou = reference.box.iou(predictions[p].box);
      // The strict > keeps the earlier prediction when two have equal IoU.
      if (iou >= kMatchIoU && (best < 0 || iou > best_iou)) {
        best = static_cast<int>(p);
        best_iou = iou;
      }
    }
    if (best >= 0) {
      matched[static_cast<size_t>(best)] = true;
      ++matches;
    }
  }
  // Returns early because an empty prediction list always ends here, which avoids 0/0 below.
  if (matches == 0) return 0.0f;
  float of_references = static_cast<float>(matches) / static_cast<float>(references.size());
  float of_predictions = static_cast<float>(matches) / static_cast<float>(predictions.size());
  // Example: 2 matches, 3 references and 2 predictions give 2/3 and 1, so F1 = 2 * (2/3) / (5/3) =
  // 0.8.
  return (2.0f * of_predictions * of_references) / (of_predictions + of_references);
}

}  // namespace tarvo
