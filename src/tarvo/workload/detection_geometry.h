// The box geometry the object and face detection workloads share: boxes with
// their area, clamping and intersection over union (IoU), detections, greedy
// per-class non-maximum suppression, and the F1 score that turns one image's
// predictions and references into an accuracy.
//
// Coordinates are fractions of the image: x of the width growing to the
// right, y of the height growing downwards; (x1, y1) is the top-left corner,
// (x2, y2) the bottom-right one. Nothing is enforced: a box may be empty or
// inverted. An IoU that is not a number (two boxes without area) counts as
// no overlap everywhere: it suppresses nothing and matches nothing.
//
// Everything here is a pure function of its arguments.

#ifndef TARVO_WORKLOAD_DETECTION_GEOMETRY_H_
#define TARVO_WORKLOAD_DETECTION_GEOMETRY_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tarvo/parallel_for.h"

namespace tarvo {

struct BoundingBox {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;

  // (x2 - x1) * (y2 - y1), unclamped: negative for a box inverted in one axis.
  float area() const;
  // Holds both x into [min_x, max_x] and both y into [min_y, max_y]; a box
  // wholly outside collapses onto the nearest edge.
  void clamp(float min_x, float min_y, float max_x, float max_y);
  // Intersection over union, symmetric; identical boxes of positive area
  // give exactly 1, two boxes of zero area give NaN.
  float iou(const BoundingBox& other) const;
};

// "[x1, y1, x2, y2]" in the stream's float format.
std::ostream& operator<<(std::ostream& out, const BoundingBox& box);

struct Detection {
  BoundingBox box;
  float score = 0.0f;
  int32_t class_id = 0;
};

// Greedy suppression per class: the detections ordered by class ascending
// and, within a class, by score descending (a NaN score last); the best of
// the remaining is kept and every remaining detection of its class whose IoU
// with it is at least `iou_threshold` is dropped. Returns the kept ones in
// that order. No score threshold and no limit on the count.
std::vector<Detection> non_max_suppression(std::vector<Detection> detections, float iou_threshold);

// The F1 score of one image's predictions against its references, in [0, 1].
// Each reference in list order takes the unmatched prediction of its class
// with the highest IoU of at least 0.75 (the first on a tie); m matches give
// P = m / references, R = m / predictions and F1 = 2PR / (P + R). No
// references, or no match, give 0.
float detection_f1_score(const std::vector<Detection>& references, const std::vector<Detection>& predictions);

// The mean F1 over `pictures`, each picture's references against its
// predictions (a picture missing from either map counts with an empty list).
// The terms are summed in picture order, so the result does not depend on
// how the pictures were shared out. No pictures give 0, never 0/0.
template <class DetectionMap>
double mean_detection_f1_score(const std::vector<std::string>& pictures, const DetectionMap& references,
                               const DetectionMap& predictions) {
  if (pictures.empty()) return 0.0;
  const std::vector<Detection> none;
  std::vector<float> terms(pictures.size());
  parallel_for(static_cast<int>(pictures.size()), [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const std::string& name = pictures[static_cast<size_t>(i)];
      auto reference = references.find(name);
      auto predicted = predictions.find(name);
      terms[static_cast<size_t>(i)] =
          detection_f1_score(reference == references.end() ? none : reference->second,
                             predicted == predictions.end() ? none : predicted->second);
    }
  });
  float sum = 0.0f;
  for (float term : terms) sum += term;
  return static_cast<double>(sum / static_cast<float>(pictures.size()));
}

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_DETECTION_GEOMETRY_H_
