// FaceDetectionWorkload: workloads 1151 (SP), 1152 (HP) and 1153 (Q).
//
// A single-shot face detector ("retinaface") over a fixed grid of 16800
// anchors (80 x 80 cells of 8 pixels with anchors of 16 and 32 pixels, 40 x
// 40 of 16 with 64 and 128, 20 x 20 of 32 with 256 and 512) finds faces in
// the pictures that images.json in "workload/face-detection/" lists. Setup
// decodes every picture once into its own input tensor (v * 2/255 - 1 for
// float inputs). The model has three outputs, told apart by shape: box
// offsets [1, 16800, 4], scores [1, 16800, 2] (the second is the face
// score) and landmarks [1, 16800, 10], which are bound to every run and
// never read. One timed iteration runs the model once per picture and, also
// timed, turns each picture's outputs into faces: the anchors whose face
// score reaches 0.85 are moved by their offsets, and faces overlapping a
// better one by 0.4 or more are suppressed. Validation scores each
// picture's faces of the latest iteration against its references in
// validation.json by F1 at an overlap of 0.75; the accuracy is the mean
// over the pictures. With save_validation the faces go to
// "face_detection_<id>.json" in the current directory, in the layout of
// validation.json; with save_visualization each picture with a green
// one-pixel outline around each face goes to "<picture>_prediction.png"
// there.
//
// Setup throws tarvo::CheckException for a model without one input and
// three outputs of those shapes, and refuses (false, with an ERROR record)
// an input that is not [1, height, width, channels] and a picture whose
// size or channels differ from it.

#ifndef TARVO_WORKLOAD_FACE_DETECTION_WORKLOAD_H_
#define TARVO_WORKLOAD_FACE_DETECTION_WORKLOAD_H_

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/detection_geometry.h"
#include "tarvo/workload/inference_workload.h"

namespace tarvo {

// The anchors of the grid for an input of `width` x `height` pixels, in
// output order: level by level, row by row, column by column, size by size;
// in unit coordinates, not clamped.
std::vector<BoundingBox> face_anchors(int width, int height);

// The faces of one picture: every anchor i whose face score confs[i] is not
// below `threshold`, its centre moved by 0.1 x offset x its size and its
// size scaled by exp(0.2 x offset), clamped to the unit square, with that
// score and class 1; in anchor order. Lists of unequal length write a FATAL
// record and only their common length is decoded.
std::vector<Detection> decode_face_detections(const std::vector<std::array<float, 4>>& transforms,
                                              const std::vector<BoundingBox>& anchors,
                                              const std::vector<float>& confs, float threshold);

class FaceDetectionWorkload : public InferenceWorkload {
 public:
  FaceDetectionWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~FaceDetectionWorkload() override;

  [[nodiscard]] bool setup() override;
  [[nodiscard]] bool run_iteration(int64_t& items) override;
  double validate() override;
  const ModelTable& models() const override;

  // validation.json: picture name to its reference faces (class 1, score
  // from "confidence"), in file order.
  std::unordered_map<std::string, std::vector<Detection>> load_references();
  // Writes face_detection_<id>.json from the faces of every picture.
  void write_validation(std::unordered_map<std::string, std::vector<Detection>> predictions);
  // Draws each picture's faces over it and writes the pictures into the
  // current directory (prediction_drawing.h); a picture missing from the
  // map is written without boxes.
  void write_predictions(std::unordered_map<std::string, std::vector<Detection>> predictions);

 protected:
  // The part of setup after the interpreter is loaded.
  [[nodiscard]] bool prepare_tensors();

  std::vector<std::shared_ptr<TensorBuffer>> inputs_;
  int transform_index_ = -1;
  int confidence_index_ = -1;
  int temp_index_ = -1;
  std::vector<std::shared_ptr<TensorBuffer>> transform_outputs_;
  std::vector<std::shared_ptr<TensorBuffer>> confidence_outputs_;
  std::vector<std::shared_ptr<TensorBuffer>> temp_outputs_;
  // The faces of every picture from the latest iteration, in picture order.
  std::vector<std::vector<Detection>> predictions_;
  float score_threshold_ = 0.85f;
  float iou_threshold_ = 0.4f;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_FACE_DETECTION_WORKLOAD_H_
