// PoseEstimationWorkload: workloads 1131 (SP), 1132 (HP) and 1133 (Q).
//
// A body-pose network ("openposev2_vgg19") runs over ten built-in pictures
// (pe-001.jpeg to pe-010.jpeg in "workload/pose-estimation/"), each filled
// once by setup into its own input tensor (v / 255 for float inputs). The
// model has two outputs told apart by shape, in either order: part affinity
// fields [1, 46, 46, 38], bound to every run and never read, and part
// confidence maps [1, 46, 46, 19], one channel a keypoint, the last the
// background. Validation assumes one person a picture: each channel's
// keypoint is the first cell, in row-major order, of its largest value,
// mapped to the top-left pixel of that cell. Keypoints are compared with the
// references of validation.json by an object keypoint similarity (every
// keypoint but "Neck" and "Bkg" whose reference confidence reaches 0.1);
// the accuracy is the mean over the ten pictures. With save_validation the
// keypoints go to "pose_estimation_<id>.json" in the current directory, in
// the layout of validation.json; with save_visualization each picture with
// its keypoints and limbs drawn goes to "pe-001_prediction.png" and so on.
//
// Setup throws tarvo::CheckException for outputs of other shapes, and
// refuses (false, with an ERROR record) a picture whose size or channels
// differ from the model's input.

#ifndef TARVO_WORKLOAD_POSE_ESTIMATION_WORKLOAD_H_
#define TARVO_WORKLOAD_POSE_ESTIMATION_WORKLOAD_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/inference_workload.h"
#include "tarvo/workload/prediction_drawing.h"

namespace tarvo {

// The keypoints of one picture, one entry a confidence-map channel.
struct PoseKeypoints {
  std::vector<std::pair<int32_t, int32_t>> coordinates;  // (x, y) in picture pixels
  std::vector<float> confidences;
};

using PoseKeypointMap = std::unordered_map<std::string, PoseKeypoints>;

extern const std::array<const char*, 10> kPoseImages;
extern const std::array<float, 10> kPoseImageScales;
extern const std::array<const char*, 19> kKeypointNames;
extern const std::array<float, 19> kKeypointSigmas;

// Decodes one confidence map of rows x columns x channels elements, stored
// row by row with the channels innermost, as `data_type` (int8 models give
// bytes scaled by 1/255; float32 as is; any other type reads as 0), for a
// picture of width x height pixels.
PoseKeypoints decode_pose_keypoints(const void* data, int data_type, int rows, int columns, int channels,
                                    int width, int height);

// Draws the keypoints above `threshold` (every channel but "Bkg") as discs
// of radius 5 in the channel's colour, then the limbs between two of them
// as round-capped strokes 3 pixels wide in the limb's colour, each blended
// over what is drawn before it.
void draw_pose_keypoints(PredictionCanvas& canvas, const PoseKeypoints& keypoints, float threshold);

class PoseEstimationWorkload : public InferenceWorkload {
 public:
  PoseEstimationWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~PoseEstimationWorkload() override;

  [[nodiscard]] bool setup() override;
  [[nodiscard]] bool run_iteration(int64_t& items) override;
  double validate() override;
  const ModelTable& models() const override;

  // validation.json: picture name to its reference keypoints, read anew.
  PoseKeypointMap load_references();
  // One similarity a built-in picture, in picture order; variances[k] is
  // (2 x sigma)^2 of channel k.
  std::vector<float> image_similarities(const PoseKeypointMap& decoded, const PoseKeypointMap& references,
                                        const std::vector<float>& variances) const;
  // Writes pose_estimation_<id>.json from the keypoints of every picture.
  void write_validation(PoseKeypointMap decoded);
  // Draws the keypoints and limbs over each picture into
  // <picture>_prediction.png in the current directory.
  void write_predictions(PoseKeypointMap decoded);

 protected:
  // The part of setup after the interpreter is loaded.
  [[nodiscard]] bool prepare_tensors();

  std::vector<std::shared_ptr<TensorBuffer>> inputs_;
  int paf_index_ = -1;
  int pcm_index_ = -1;
  std::vector<std::shared_ptr<TensorBuffer>> paf_outputs_;
  std::vector<std::shared_ptr<TensorBuffer>> pcm_outputs_;
  float confidence_threshold_ = 0.1f;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_POSE_ESTIMATION_WORKLOAD_H_
