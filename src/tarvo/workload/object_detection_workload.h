// ObjectDetectionWorkload: workloads 1141 (SP), 1142 (HP) and 1143 (Q).
//
// A single-shot detector ("mobilenetv1_ssd") over the fixed anchor boxes of
// anchors.json in "workload/object-detection/" finds objects in the
// pictures that images.json lists. Setup decodes every picture once into
// its own input tensor (v * 2/255 - 1 for float inputs); one timed
// iteration runs the model once per picture. The model has two outputs,
// told apart by shape: box offsets [1, n, 4] (four per anchor) and class
// confidences [1, n, L] (one per label, background first). Validation
// decodes every anchor and class from 1 whose confidence reaches 0.79 into a
// box, suppresses same-class boxes overlapping by 0.15 or more, and scores
// each picture's boxes against its references in validation.json by F1 at
// an overlap of 0.75; the accuracy is the mean over the pictures. With
// save_validation the boxes, classes, labels and scores (confidence x 100)
// go to "object-detection-<id>-validation.json" in the current directory,
// in the layout of validation.json; with save_visualization each picture
// with its boxes goes to "<picture>_prediction.png" there: per detection a
// one-pixel outline in its class's colour and a tag with its label and
// score (two significant digits).
//
// Setup refuses (false, with an ERROR record) a model without one input and
// two outputs of those shapes, anchors fewer or more than the model's
// boxes, confidence rows of another length than the label list, and a
// picture whose size or channels differ from the model's input.

#ifndef TARVO_WORKLOAD_OBJECT_DETECTION_WORKLOAD_H_
#define TARVO_WORKLOAD_OBJECT_DETECTION_WORKLOAD_H_

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/detection_geometry.h"
#include "tarvo/workload/inference_workload.h"
#include "tarvo/workload/prediction_drawing.h"

namespace tarvo {

// The detections of one picture: every anchor d and class c from 1 (0 is
// the background) whose confidence confs[d][c] is not below `threshold`
// gives the anchor moved and scaled by transforms[d] (centre offsets times
// 0.1 of the anchor's size, size offsets through exp(0.2 t)), clamped to
// the unit square, with the score confidence x 100 and class c; in anchor
// order, then class order. Lists of unequal length write a FATAL record and
// only their common length is decoded.
std::vector<Detection> decode_detections(const std::vector<std::array<float, 4>>& transforms,
                                         const std::vector<BoundingBox>& anchors,
                                         const std::vector<std::vector<float>>& confs, float threshold);

// The colour of class `class_id` among `label_count` labels in the
// prediction pictures, opaque: the hue class_id x 300 / label_count degrees
// at full saturation and value, so the classes spread from red towards
// magenta and never wrap back to red. Channels are truncated to bytes.
Rgba detection_class_colour(int32_t class_id, size_t label_count);

// A score as the picture tags print it: two significant digits in the
// default floating-point notation (87.3 gives "87", 99.5 "1e+02").
std::string detection_score_text(float score);

class ObjectDetectionWorkload : public InferenceWorkload {
 public:
  // Reads the anchors when the archives hold anchors.json (none otherwise,
  // which setup refuses); a malformed one throws the JSON layer's
  // std::runtime_error.
  ObjectDetectionWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~ObjectDetectionWorkload() override;

  [[nodiscard]] bool setup() override;
  [[nodiscard]] bool run_iteration(int64_t& items) override;
  double validate() override;
  const ModelTable& models() const override;

  // anchors.json: one [x1, y1, x2, y2] per anchor, in unit coordinates.
  std::vector<BoundingBox> load_anchors();
  // validation.json: picture name to its reference detections, each list by
  // class ascending, then score descending.
  std::map<std::string, std::vector<Detection>> load_references();
  // Draws each picture's detections over it and writes the pictures into
  // the current directory (prediction_drawing.h); validate's last step
  // before scoring with save_visualization. Detections are drawn in list
  // order, later ones over earlier ones; a picture missing from the map is
  // written without boxes.
  void write_predictions(std::map<std::string, std::vector<Detection>> predictions);

 protected:
  // The part of setup after the interpreter is loaded.
  [[nodiscard]] bool prepare_tensors();

  std::vector<std::shared_ptr<TensorBuffer>> inputs_;
  std::vector<std::shared_ptr<TensorBuffer>> transform_outputs_;
  std::vector<std::shared_ptr<TensorBuffer>> confidence_outputs_;
  std::vector<std::vector<Detection>> detections_;
  std::vector<BoundingBox> anchors_;
  float score_threshold_ = 0.79f;
  float iou_threshold_ = 0.15f;
  int width_ = 0;
  int height_ = 0;

 private:
  // Whether the interpreter's first output holds the box offsets.
  bool transforms_first() const;
  void write_validation(const std::map<std::string, std::vector<Detection>>& predictions,
                        const std::vector<std::string>& labels) const;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_OBJECT_DETECTION_WORKLOAD_H_
