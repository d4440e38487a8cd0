/*
 * Runs a face-detection model over pictures loaded at setup and scores its boxes against the
 * reference file. setup runs the base setup, then prepare_tensors locates the three outputs by
 * shape, loads the inputs, and allocates one buffer per picture for each output plus one
 * prediction slot per picture. run_iteration runs each picture and converts offsets and scores to
 * float, dequantizing int8 outputs. It then decodes them against a fixed anchor grid, applies the
 * score threshold, clamps the boxes and runs non-maximum suppression into predictions_. validate
 * pairs those lists with picture names, optionally writes JSON and drawings, and returns the mean
 * F1 against load_references.
 */
#include "tarvo/workload/face_detection_workload.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <fmt/core.h>

#include "base/json_value.h"
#include "base/logging.h"
#include "tarvo/error.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/parallel_for.h"
#include "tarvo/workload/picture_inputs.h"
#include "tarvo/workload/prediction_drawing.h"
#include "tarvo/workload/reference_file.h"
#include "tarvo/workload/workload_factories.h"

namespace tarvo {
namespace {

const char kDirectory[] = "workload/face-detection/";
// Equals the anchor count of anchor_levels: 80*80*2 + 40*40*2 + 20*20*2 = 12800 + 3200 + 800.
constexpr int kAnchors = 16800;
// Input pixels v become v * 2/255 - 1.
constexpr float kInputOffset = -1.0f;
// A pixel of 0 becomes -1 and one of 255 becomes 1.
constexpr float kInputScale = 2.0f / 255.0f;
// The fixed dequantization of an int8 model's outputs.
constexpr float kOffsetScale = 0.2506265640f;
constexpr float kOffsetZero = -23.69f;
constexpr float kScoreScale = 1.0f / 255.0f;
constexpr Rgba kFaceBoxColour{0, 255, 0, 255};

// One grid of square anchors: cells per side, the step between centres in pixels, and two anchor
// sizes in pixels.
struct AnchorLevel {
  int cells;
  int step;
  std::array<int, 2> sizes;
};

const std::vector<AnchorLevel>& anchor_levels() {
  // On every level, cells * step is 640 pixels; face_anchors divides these pixel positions by the
  // actual input width and height.
  static const std::vector<AnchorLevel> levels = {
      {80, 8, {16, 32}}, {40, 16, {64, 128}}, {20, 32, {256, 512}}};
  return levels;
}

}  // namespace

// Anchors come out by level, then row k, then column j, then size. Anchor i pairs with output row
// i in decode_face_detections, so this order fixes which row each anchor reads. Example for a
// width of 640: the first anchor has cx = 4/640 and a half-width of 8/640, so x1 is negative.
// Anchors are not clamped.
std::vector<BoundingBox> face_anchors(int width, int height) {
  std::vector<BoundingBox> anchors;
  anchors.reserve(kAnchors);
  for (const AnchorLevel& level : anchor_levels()) {
    for (int k = 0; k < level.cells; ++k) {
      for (int j = 0; j < level.cells; ++j) {
        const float cx = static_cast<float>((j + 0.5) * level.step / width);
        const float cy = static_cast<float>((k + 0.5) * level.step / height);
        for (int s : level.sizes) {
          const float hw = static_cast<float>(s) * 0.5f / static_cast<float>(width);
          const float hh = static_cast<float>(s) * 0.5f / static_cast<float>(height);
          anchors.push_back({cx - hw, cy - hh, cx + hw, cy + hh});
        }
      }
    }
  }
  return anchors;
}

std::vector<Detection> decode_face_detections(const std::vector<std::array<float, 4>>& transforms,
                                              const std::vector<BoundingBox>& anchors,
                                              const std::vector<float>& confs, float threshold) {
  BASE_ASSERT(transforms.size() == anchors.size());
  BASE_ASSERT(transforms.size() == confs.size());
  // The loop runs only up to the shortest of the three lists.
  const size_t count = std::min({transforms.size(), anchors.size(), confs.size()});
  std::vector<Detection> detections;
  for (size_t i = 0; i < count; ++i) {
    // A score equal to the threshold is kept.
    if (threshold > confs[i]) continue;
    const BoundingBox& a = anchors[i];
    const std::array<float, 4>& t = transforms[i];
    const float aw = a.x2 - a.x1;
    const float ah = a.y2 - a.y1;
    const float acx = (a.x1 + a.x2) * 0.5f;
    const float acy = (a.y1 + a.y2) * 0.5f;
    // The centre moves by 0.1 * offset * anchor size, and the size scales by exp(0.2 * offset). An
    // anchor 0.05 wide with t[0] = 1 and t[2] = 0 keeps width 0.05 and shifts its centre by 0.005.
    const float cx = static_cast<float>(acx + 0.1 * (t[0] * aw));
    const float cy = static_cast<float>(acy + 0.1 * (t[1] * ah));
    const float w = static_cast<float>(aw * std::exp(0.2 * t[2]));
    const float h = static_cast<float>(ah * std::exp(0.2 * t[3]));
    Detection d;
    d.box = {static_cast<float>(cx - 0.5 * w), static_cast<float>(cy - 0.5 * h),
             static_cast<float>(cx + 0.5 * w), static_cast<float>(cy + 0.5 * h)};
    // Decoded boxes can extend past the picture, so they are held to [0, 1].
    d.box.clamp(0.0f, 0.0f, 1.0f, 1.0f);
    d.score = confs[i];
    // A single class, the same one load_references gives each reference, so class matching in the
    // F1 score always passes.
    d.class_id = 1;
    detections.push_back(d);
  }
  return detections;
}

FaceDetectionWorkload::FaceDetectionWorkload(int section_id, int workload_id,
                                             const WorkloadSettings* settings)
    : InferenceWorkload(section_id, workload_id, settings, kDirectory) {}

FaceDetectionWorkload::~FaceDetectionWorkload() {
  predictions_.clear();
  temp_outputs_.clear();
  confidence_outputs_.clear();
  transform_outputs_.clear();
  inputs_.clear();
}

const ModelTable& FaceDetectionWorkload::models() const {
  static const ModelTable table = make_model_table(kDirectory, "retinaface", 1151);
  return table;
}

bool FaceDetectionWorkload::setup() {
  // The base setup must run first; prepare_tensors reads interpreter_ and assets_.
  if (!InferenceWorkload::setup()) return false;
  return prepare_tensors();
}

bool FaceDetectionWorkload::prepare_tensors() {
  const std::vector<TensorDescription> input_descriptions = interpreter_->input_descriptions();
  const std::vector<TensorDescription> output_descriptions = interpreter_->output_descriptions();
  TARVO_CHECK(input_descriptions.size() == 1);
  TARVO_CHECK(output_descriptions.size() == 3);
  // Outputs are found by shape, not by position. If two outputs share a shape the later one wins,
  // and a shape that is never found fails the checks below. The 10-wide output only receives
  // buffers for run; nothing here reads it.
  for (int i = 0; i < 3; ++i) {
    const std::vector<int>& shape = output_descriptions[static_cast<size_t>(i)].shape();
    if (shape == std::vector<int>{1, kAnchors, 4}) {
      transform_index_ = i;
    } else if (shape == std::vector<int>{1, kAnchors, 2}) {
      confidence_index_ = i;
    } else if (shape == std::vector<int>{1, kAnchors, 10}) {
      temp_index_ = i;
    }
  }
  TARVO_CHECK(transform_index_ != -1);
  TARVO_CHECK(confidence_index_ != -1);
  TARVO_CHECK(temp_index_ != -1);

  const TensorDescription& input = input_descriptions[0];
  // Fills inputs_ with one tensor per loaded picture; a load failure fails setup.
  if (!load_pictures(assets_, images(), input, interpreter_.get(), kInputOffset, kInputScale, workload_id_,
                     &inputs_))
    return false;
  // The loader took only pictures of the input's rows and columns.
  height_ = input.shape()[1];
  width_ = input.shape()[2];
  // One output buffer per loaded picture, so index d lines up with inputs_[d].
  const auto outputs_of = [&](int index) {
    return tensor_buffers(output_descriptions[static_cast<size_t>(index)], interpreter_.get(),
                          inputs_.size());
  };
  transform_outputs_ = outputs_of(transform_index_);
  confidence_outputs_ = outputs_of(confidence_index_);
  temp_outputs_ = outputs_of(temp_index_);
  // One empty prediction list per picture; run_iteration overwrites slot d.
  predictions_.assign(inputs_.size(), {});
  return true;
}

bool FaceDetectionWorkload::run_iteration(int64_t& items) {
  BASE_ASSERT(interpreter_->input_descriptions().size() == 1);
  BASE_ASSERT(interpreter_->output_descriptions().size() == 3);
  // The type of output 0 decides how both the offset and the score outputs are read.
  const int data_type = interpreter_->output_descriptions().at(0).data_type();
  std::vector<TensorBuffer*> input(1);
  std::vector<TensorBuffer*> output(3);
  // Reports one item per picture run.
  items = static_cast<int64_t>(inputs_.size());
  for (size_t d = 0; d < inputs_.size(); ++d) {
    input[0] = inputs_[d].get();
    // Slots follow the interpreter's output order, which setup recorded in the three indices.
    output[static_cast<size_t>(transform_index_)] = transform_outputs_[d].get();
    output[static_cast<size_t>(confidence_index_)] = confidence_outputs_[d].get();
    output[static_cast<size_t>(temp_index_)] = temp_outputs_[d].get();
    if (!interpreter_->run(input, output)) return false;

    TensorBuffer& transform = *transform_outputs_[d];
    TensorBuffer& confidence = *confidence_outputs_[d];
    // Setup matched both shapes: n rows of offsets and of scores.
    const size_t n = static_cast<size_t>(transform.count() / 4);
    std::vector<std::array<float, 4>> transforms;
    std::vector<float> confs;
    if (data_type == kDataTypeInt8) {
      const uint8_t* t = static_cast<const uint8_t*>(transform.data());
      const uint8_t* c = static_cast<const uint8_t*>(confidence.data());
      transforms.resize(n);
      confs.resize(n);
      for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < 4; ++k)
          transforms[i][k] = static_cast<float>(t[4 * i + k]) * kOffsetScale + kOffsetZero;
        // Only the second score of each pair is kept as the face score.
        confs[i] = static_cast<float>(c[2 * i + 1]) * kScoreScale;
      }
    } else if (data_type == kDataTypeFloat32) {
      const float* t = static_cast<const float*>(transform.data());
      const float* c = static_cast<const float*>(confidence.data());
      transforms.resize(n);
      confs.resize(n);
      for (size_t i = 0; i < n; ++i) {
        std::copy(t + 4 * i, t + 4 * i + 4, transforms[i].begin());
        confs[i] = c[2 * i + 1];
      }
    }
    // The anchors depend only on width_ and height_, yet they are rebuilt for each picture.
    const std::vector<BoundingBox> anchors = face_anchors(width_, height_);
    // Thresholding and clamping happen inside decode; suppression then uses the member IoU
    // threshold.
    predictions_[d] = non_max_suppression(
        decode_face_detections(transforms, anchors, confs, score_threshold_), iou_threshold_);
  }
  return true;
}

double FaceDetectionWorkload::validate() {
  const std::vector<std::string> pictures = images();
  std::unordered_map<std::string, std::vector<Detection>> predictions;
  // Pairs picture i with predictions_[i], stopping at the shorter list; this relies on images()
  // keeping the order used at setup.
  for (size_t i = 0; i < pictures.size() && i < predictions_.size(); ++i)
    predictions[pictures[i]] = predictions_[i];
  if (settings_->save_validation) write_validation(predictions);
  if (settings_->save_visualization) write_predictions(predictions);
  const std::unordered_map<std::string, std::vector<Detection>> references = load_references();

  // Pictures missing from either map count as empty lists in the mean.
  return mean_detection_f1_score(pictures, references, predictions);
}

std::unordered_map<std::string, std::vector<Detection>> FaceDetectionWorkload::load_references() {
  base::JSONValue reference = read_reference_file(assets_, directory_);
  std::unordered_map<std::string, std::vector<Detection>> references;
  // Each key is a picture name whose array entries hold a box and a "confidence".
  for (const std::string& picture : reference.keys()) {
    base::JSONValue entries = reference.object_get(picture);
    std::vector<Detection> predictions;
    for (size_t i = 0; i < entries.size(); ++i) {
      base::JSONValue entry = entries.array_get(i);
      Detection d;
      d.box = read_box(entry);
      d.score = entry.object_get("confidence").get_float();
      d.class_id = 1;
      predictions.push_back(d);
    }
    BASE_ASSERT(!predictions.empty());
    references[picture] = std::move(predictions);
  }
  BASE_ASSERT(!references.empty());
  return references;
}

void FaceDetectionWorkload::write_validation(
    std::unordered_map<std::string, std::vector<Detection>> predictions) {
  base::JSONValue reference = base::JSONValue::make_object();
  for (const std::string& picture : images()) {
    base::JSONValue entries = base::JSONValue::make_array();
    // operator[] inserts an empty list for a missing picture. The map is a by-value copy, so
    // validate's own map is unchanged.
    for (const Detection& d : predictions[picture]) {
      base::JSONValue entry = base::JSONValue::make_object();
      set_box(entry, d.box);
      entry.object_set("confidence", base::JSONValue::make_real(static_cast<double>(d.score)));
      entries.array_append(entry);
    }
    reference.object_set(picture, entries);
  }
  // The file name carries the workload id.
  write_reference_file(reference, fmt::format("face_detection_{}.json", workload_id_));
}

void FaceDetectionWorkload::write_predictions(
    std::unordered_map<std::string, std::vector<Detection>> predictions) {
  // The callback runs once per picture with its canvas; a picture without predictions is left
  // undrawn.
  write_prediction_pictures(assets_, images(), [&](const std::string& name, PredictionCanvas& canvas) {
    const auto found = predictions.find(name);
    if (found == predictions.end()) return;
    for (const Detection& d : found->second) {
      // box_outline turns the fractional box into canvas pixels using the canvas size.
      canvas.stroke_polyline(box_outline(d.box, canvas.width(), canvas.height()), kBoxOutlineStyle,
                             kFaceBoxColour);
    }
  });
}

std::unique_ptr<Workload> face_detection_factory(int section_id, int workload_id,
                                                 const WorkloadSettings* settings) {
  return std::make_unique<FaceDetectionWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
