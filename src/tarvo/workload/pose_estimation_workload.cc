/*
 * Runs a body-pose model over ten stored pictures and scores the keypoints it finds against stored
 * references. setup first lets the base class load the interpreter. prepare_tensors then tells the
 * two outputs apart by shape, fills one input per picture and makes one affinity buffer and one
 * confidence buffer per input. run_iteration runs each input with its own pair of outputs, placed
 * in the slots that paf_index_ and pcm_index_ record. validate reads the confidence buffers left
 * by the last run and decodes one keypoint per channel in parallel; it can write those keypoints
 * as JSON and as drawn pictures, then returns the mean per-picture keypoint similarity.
 */
#include "tarvo/workload/pose_estimation_workload.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include <fmt/core.h>

#include "base/image.h"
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

using base::kImageFormatRGB;

// Index i means the same picture everywhere: inputs_[i], paf_outputs_[i], pcm_outputs_[i] and
// kPoseImageScales[i] all belong to kPoseImages[i].
const std::array<const char*, 10> kPoseImages = {
    "workload/pose-estimation/pe-001.jpeg", "workload/pose-estimation/pe-002.jpeg",
    "workload/pose-estimation/pe-003.jpeg", "workload/pose-estimation/pe-004.jpeg",
    "workload/pose-estimation/pe-005.jpeg", "workload/pose-estimation/pe-006.jpeg",
    "workload/pose-estimation/pe-007.jpeg", "workload/pose-estimation/pe-008.jpeg",
    "workload/pose-estimation/pe-009.jpeg", "workload/pose-estimation/pe-010.jpeg"};

// The size of each picture's person, in the similarity's units.
const std::array<float, 10> kPoseImageScales = {0.30381617f, 0.260397f,  0.3194707f, 0.4009629f,  0.69522387f,
                                                0.4716594f,  0.2212311f, 0.6981333f, 0.56176156f, 0.261224f};

// Channel k of the confidence map is keypoint kKeypointNames[k]. These names are also the keys
// inside each picture's object in validation.json and in the written file.
const std::array<const char*, 19> kKeypointNames = {
    "Nose",   "Neck", "RShoulder", "RElbow", "RWrist", "LShoulder", "LElbow", "LWrist", "RHip", "RKnee",
    "RAnkle", "LHip", "LKnee",     "LAnkle", "REye",   "LEye",      "REar",   "LEar",   "Bkg"};

// How far a keypoint of each channel may stray, relative to the person.
const std::array<float, 19> kKeypointSigmas = {0.026f, 0.079f, 0.079f, 0.072f, 0.062f, 0.079f, 0.072f,
                                               0.062f, 0.107f, 0.087f, 0.089f, 0.107f, 0.087f, 0.089f,
                                               0.025f, 0.025f, 0.035f, 0.035f, 0.0f};

namespace {

const char kDirectory[] = "workload/pose-estimation/";
// Used only when validate reloads a picture to learn its width and height.
constexpr int kRowAlignment = 256;
// Input pixels v become v / 255.
constexpr float kInputOffset = 0.0f;
constexpr float kInputScale = 0.003921569f;
// An int8 model's confidence bytes scale to 0 .. 1.
constexpr float kByteScale = 0.003921569f;

// The limbs drawn between keypoints, as channel pairs, in drawing order.
constexpr std::array<std::array<int, 2>, 17> kLimbs = {{{0, 1},
                                                        {1, 2},
                                                        {2, 3},
                                                        {3, 4},
                                                        {1, 5},
                                                        {5, 6},
                                                        {6, 7},
                                                        {1, 8},
                                                        {8, 9},
                                                        {9, 10},
                                                        {1, 11},
                                                        {11, 12},
                                                        {12, 13},
                                                        {0, 14},
                                                        {0, 15},
                                                        {14, 16},
                                                        {15, 17}}};

// Keypoint channel k is drawn in colour k, limb l in colour l + 1.
constexpr std::array<std::array<uint8_t, 3>, 18> kPoseColors = {{{255, 0, 102},
                                                                 {255, 0, 0},
                                                                 {255, 102, 0},
                                                                 {255, 153, 0},
                                                                 {255, 255, 0},
                                                                 {204, 255, 51},
                                                                 {153, 255, 51},
                                                                 {102, 255, 102},
                                                                 {0, 255, 153},
                                                                 {0, 255, 204},
                                                                 {51, 204, 204},
                                                                 {0, 204, 255},
                                                                 {0, 102, 204},
                                                                 {51, 51, 204},
                                                                 {102, 102, 255},
                                                                 {153, 51, 255},
                                                                 {255, 0, 255},
                                                                 {204, 51, 153}}};
// The alphas, radius, steps and stroke style below are passed as they stand to the canvas calls in
// draw_pose_keypoints.
constexpr uint8_t kKeypointAlpha = 200;
constexpr uint8_t kLimbAlpha = 150;
constexpr double kKeypointRadius = 5.0;
constexpr unsigned kKeypointSteps = 14;
constexpr StrokeStyle kLimbStyle{3.0, LineCap::kRound, LineJoin::kMiter, 3.0};

// `entry` indexes an 18-entry table. Keypoints 0 to 17 and limbs l + 1 = 1 to 17 stay in range,
// and channel 18 ("Bkg") is never drawn.
Rgba pose_colour(size_t entry, uint8_t alpha) {
  const std::array<uint8_t, 3>& c = kPoseColors[entry];
  return {c[0], c[1], c[2], alpha};
}

// Both maps share the 46 x 46 grid and differ in channel count, 38 against 19. prepare_tensors
// compares whole shapes, so any other grid fails its checks.
const std::vector<int> paf_shape = {1, 46, 46, 38};
const std::vector<int> pcm_shape = {1, 46, 46, 19};

// Channels that never enter the similarity.
bool unscored(size_t channel) {
  const std::string name = kKeypointNames[channel];
  return name == "Neck" || name == "Bkg";
}

}  // namespace

// Keeps, for each channel, the cell with the largest value. Because the comparison is strict, the
// first such cell in row order wins. A channel with no value above 0 keeps (0, 0) with confidence
// 0.
PoseKeypoints decode_pose_keypoints(const void* data, int data_type, int rows, int columns, int channels,
                                    int width, int height) {
  PoseKeypoints keypoints;
  keypoints.coordinates.assign(static_cast<size_t>(channels), {0, 0});
  keypoints.confidences.assign(static_cast<size_t>(channels), 0.0f);
  const auto* bytes = static_cast<const uint8_t*>(data);
  const auto* floats = static_cast<const float*>(data);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      for (int k = 0; k < channels; ++k) {
        // Row-major with channels innermost. For example, r = 1, c = 2, k = 3 on a 46-column,
        // 19-channel map gives (1 x 46 + 2) x 19 + 3 = 915.
        const size_t index =
            (static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)) *
                static_cast<size_t>(channels) +
            static_cast<size_t>(k);
        float v = 0.0f;
        if (data_type == kDataTypeInt8) {
          v = static_cast<float>(bytes[index]) * kByteScale;
        } else if (data_type == kDataTypeFloat32) {
          v = floats[index];
        }
        if (v > keypoints.confidences[static_cast<size_t>(k)]) {
          keypoints.confidences[static_cast<size_t>(k)] = v;
          // Integer division maps a cell to its top-left pixel. Column 23 of 46 on a
          // 640-pixel-wide picture gives 23 x 640 / 46 = 320.
          keypoints.coordinates[static_cast<size_t>(k)] = {c * width / columns, r * height / rows};
        }
      }
    }
  }
  return keypoints;
}

PoseEstimationWorkload::PoseEstimationWorkload(int section_id, int workload_id,
                                               const WorkloadSettings* settings)
    : InferenceWorkload(section_id, workload_id, settings, kDirectory) {}

// Releases the buffers in the reverse of the order prepare_tensors made them.
PoseEstimationWorkload::~PoseEstimationWorkload() {
  pcm_outputs_.clear();
  paf_outputs_.clear();
  inputs_.clear();
}

// Built once, on the first call, and shared by every instance.
const ModelTable& PoseEstimationWorkload::models() const {
  static const ModelTable table = make_model_table(kDirectory, "openposev2_vgg19", 1131);
  return table;
}

// prepare_tensors reads interpreter_, which exists only after the base setup succeeds.
bool PoseEstimationWorkload::setup() {
  if (!InferenceWorkload::setup()) return false;
  return prepare_tensors();
}

bool PoseEstimationWorkload::prepare_tensors() {
  const std::vector<TensorDescription> input_descriptions = interpreter_->input_descriptions();
  const std::vector<TensorDescription> output_descriptions = interpreter_->output_descriptions();
  BASE_ASSERT(input_descriptions.size() == 1);
  BASE_ASSERT(output_descriptions.size() == 2);
  // The assertions above only log, so this check refuses just the counts that would index out of
  // range. A model with two inputs or three outputs goes on with the first ones.
  if (input_descriptions.empty() || output_descriptions.size() < 2) {
    LOG(ERROR) << "workload " << workload_id_ << ": the model has " << input_descriptions.size()
               << " inputs and " << output_descriptions.size() << " outputs, not one and two";
    return false;
  }
  // Either order is accepted, but each output must then have the other's shape; a failed
  // TARVO_CHECK throws.
  if (output_descriptions[0].shape() == paf_shape) {
    TARVO_CHECK(output_descriptions[1].shape() == pcm_shape);
    paf_index_ = 0;
    pcm_index_ = 1;
  } else {
    TARVO_CHECK(output_descriptions[1].shape() == paf_shape);
    TARVO_CHECK(output_descriptions[0].shape() == pcm_shape);
    paf_index_ = 1;
    pcm_index_ = 0;
  }

  // On failure, inputs_ keeps the buffers loaded before the refused picture, and no output buffers
  // are made.
  if (!load_pictures(assets_, std::vector<std::string>(kPoseImages.begin(), kPoseImages.end()),
                     input_descriptions[0], interpreter_.get(), kInputOffset, kInputScale, workload_id_,
                     &inputs_))
    return false;
  // One pair of outputs per input, so each run writes its own buffers. validate later reads
  // pcm_outputs_[i] for picture i.
  paf_outputs_ = tensor_buffers(output_descriptions[static_cast<size_t>(paf_index_)], interpreter_.get(),
                                inputs_.size());
  pcm_outputs_ = tensor_buffers(output_descriptions[static_cast<size_t>(pcm_index_)], interpreter_.get(),
                                inputs_.size());
  return true;
}

bool PoseEstimationWorkload::run_iteration(int64_t& items) {
  const std::vector<TensorDescription> input_descriptions = interpreter_->input_descriptions();
  const std::vector<TensorDescription> output_descriptions = interpreter_->output_descriptions();
  BASE_ASSERT(input_descriptions.size() == 1);
  BASE_ASSERT(output_descriptions.size() == 2);
  // Set before any run, so it stays ten even when a run fails.
  items = static_cast<int64_t>(kPoseImages.size());
  // These pointer vectors are reused for every run. The output slots follow the model's output
  // order, which is why paf_index_ and pcm_index_ choose the slot.
  std::vector<TensorBuffer*> input(1);
  std::vector<TensorBuffer*> output(2);
  for (size_t i = 0; i < inputs_.size(); ++i) {
    input[0] = inputs_[i].get();
    output[static_cast<size_t>(paf_index_)] = paf_outputs_[i].get();
    output[static_cast<size_t>(pcm_index_)] = pcm_outputs_[i].get();
    // A failed run ends the pass, and the later pictures are not run this iteration.
    if (!interpreter_->run(input, output)) return false;
  }
  return true;
}

// The confidence shape is [1, rows, columns, channels]. Decoding reads whatever the last run left
// in each buffer.
double PoseEstimationWorkload::validate() {
  const TensorDescription pcm = interpreter_->output_descriptions().at(static_cast<size_t>(pcm_index_));
  const int rows = pcm.shape()[1];
  const int columns = pcm.shape()[2];
  const int channels = pcm.shape()[3];

  PoseKeypointMap decoded;
  std::mutex mutex;
  // The decoding happens outside the lock; only the insert into the shared map is serialized,
  // since concurrent writes to an unordered_map are not allowed.
  parallel_for(static_cast<int>(pcm_outputs_.size()), [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const std::string name = kPoseImages[static_cast<size_t>(i)];
      // The picture is loaded only for its width and height, which scale cells to pixels. The
      // format assertion only logs.
      base::Image<unsigned char> image = assets_.load_image(name, base::kImageFormatStored, kRowAlignment);
      BASE_ASSERT(image.format() == kImageFormatRGB);
      PoseKeypoints keypoints =
          decode_pose_keypoints(pcm_outputs_[static_cast<size_t>(i)]->data(), pcm.data_type(), rows, columns,
                                channels, image.width(), image.height());
      std::lock_guard<std::mutex> lock(mutex);
      decoded[name] = std::move(keypoints);
    }
  });

  // Both writers take the map by value, so each works on its own copy before scoring.
  if (settings_->save_validation) write_validation(decoded);
  if (settings_->save_visualization) write_predictions(decoded);

  const PoseKeypointMap references = load_references();
  std::vector<float> variances;
  // For example, the Nose σ = 0.026 gives (0.052)² = 0.002704. Bkg's σ of 0 gives 0, but Bkg is
  // never scored, so that variance is never divided by.
  for (float sigma : kKeypointSigmas) variances.push_back(static_cast<float>(std::pow(2.0 * sigma, 2)));
  float sum = 0.0f;
  for (float similarity : image_similarities(decoded, references, variances)) sum += similarity;
  // The sum is divided by ten whatever number of similarities came back.
  return static_cast<double>(sum / static_cast<float>(kPoseImages.size()));
}

// Reads the entries in kKeypointNames order, so coordinates[k] lines up with decoded channel k.
PoseKeypointMap PoseEstimationWorkload::load_references() {
  base::JSONValue reference = read_reference_file(assets_, directory_);
  PoseKeypointMap references;
  for (const char* name : kPoseImages) {
    base::JSONValue picture = reference.object_get(name);
    std::vector<std::pair<int32_t, int32_t>> coordinates;
    std::vector<float> confidences;
    for (const char* keypoint : kKeypointNames) {
      base::JSONValue entry = picture.object_get(keypoint);
      coordinates.emplace_back(entry.object_get("x").get_int(), entry.object_get("y").get_int());
      confidences.push_back(entry.object_get("confidence").get_float());
    }
    BASE_ASSERT(!coordinates.empty());
    references[name] = PoseKeypoints{std::move(coordinates), std::move(confidences)};
  }
  BASE_ASSERT(!references.empty());
  return references;
}

// For each picture, averages exp(-d² / (2 x variance x scale²)) over its scored keypoints. A
// keypoint exactly at its reference contributes 1, and the term falls toward 0 as d² grows.
std::vector<float> PoseEstimationWorkload::image_similarities(const PoseKeypointMap& decoded,
                                                              const PoseKeypointMap& references,
                                                              const std::vector<float>& variances) const {
  std::vector<float> similarities;
  // Covers at most min(decoded.size(), 10) pictures, taken by index into kPoseImages.
  for (size_t i = 0; i < decoded.size() && i < kPoseImages.size(); ++i) {
    const auto predicted = decoded.find(kPoseImages[i]);
    const auto reference = references.find(kPoseImages[i]);
    // A picture absent from either map still takes its place in the result, with similarity 0.
    if (predicted == decoded.end() || reference == references.end()) {
      LOG(ERROR) << "workload " << workload_id_ << ": no keypoints for \"" << kPoseImages[i] << "\"";
      similarities.push_back(0.0f);
      continue;
    }
    const PoseKeypoints& p = predicted->second;
    const PoseKeypoints& r = reference->second;
    const double scale = static_cast<double>(kPoseImageScales[i]);
    float sum = 0.0f;
    int count = 0;
    for (size_t k = 0; k < kKeypointNames.size(); ++k) {
      // Skips Neck and Bkg, and any channel that one of the vectors is too short to hold.
      if (unscored(k) || k >= p.coordinates.size() || k >= r.coordinates.size() ||
          k >= r.confidences.size() || k >= variances.size()) {
        continue;
      }
      if (r.confidences[k] < confidence_threshold_) continue;
      const double dx = static_cast<double>(p.coordinates[k].first) - r.coordinates[k].first;
      const double dy = static_cast<double>(p.coordinates[k].second) - r.coordinates[k].second;
      // Both points are whole pixels, so the sum of squares is whole. For example, dx 3 and dy 4
      // give 25.
      const auto d2 = static_cast<int32_t>(dx * dx + dy * dy);
      const double term = std::exp(-d2 / (2.0 * static_cast<double>(variances[k]) * scale * scale));
      sum += static_cast<float>(term);
      ++count;
    }
    similarities.push_back(count > 0 ? sum / static_cast<float>(count) : 0.0f);
  }
  return similarities;
}

void PoseEstimationWorkload::write_validation(PoseKeypointMap decoded) {
  // Pictures in their fixed order, so the file is the same at every run.
  base::JSONValue reference = base::JSONValue::make_object();
  // Pictures with no decoded keypoints are left out of the file.
  for (const char* name : kPoseImages) {
    const auto found = decoded.find(name);
    if (found == decoded.end()) continue;
    const PoseKeypoints& keypoints = found->second;
    base::JSONValue picture = base::JSONValue::make_object();
    // Writes the x, y, confidence layout that load_references reads, keyed by keypoint name.
    for (size_t k = 0; k < keypoints.coordinates.size() && k < kKeypointNames.size(); ++k) {
      base::JSONValue entry = base::JSONValue::make_object();
      entry.object_set("x", base::JSONValue::make_integer(keypoints.coordinates[k].first));
      entry.object_set("y", base::JSONValue::make_integer(keypoints.coordinates[k].second));
      entry.object_set("confidence",
                       base::JSONValue::make_real(static_cast<double>(keypoints.confidences[k])));
      picture.object_set(kKeypointNames[k], entry);
    }
    reference.object_set(name, picture);
  }
  write_reference_file(reference, fmt::format("pose_estimation_{}.json", workload_id_));
}

// A keypoint is shown only when its index exists in both vectors and its confidence is strictly
// above `threshold`.
void draw_pose_keypoints(PredictionCanvas& canvas, const PoseKeypoints& keypoints, float threshold) {
  const size_t channels = std::min(keypoints.coordinates.size(), keypoints.confidences.size());
  auto shown = [&](size_t k) { return k < channels && keypoints.confidences[k] > threshold; };
  auto at = [&](size_t k) {
    return Point{static_cast<double>(keypoints.coordinates[k].first),
                 static_cast<double>(keypoints.coordinates[k].second)};
  };
  // Every channel but the background.
  for (size_t k = 0; k + 1 < kKeypointNames.size(); ++k) {
    if (shown(k))
      canvas.fill_ellipse(at(k), kKeypointRadius, kKeypointRadius, kKeypointSteps,
                          pose_colour(k, kKeypointAlpha));
  }
  // Limbs come after every disc, so they are blended over them. A limb is drawn only when both of
  // its ends are shown.
  for (size_t l = 0; l < kLimbs.size(); ++l) {
    const auto a = static_cast<size_t>(kLimbs[l][0]);
    const auto b = static_cast<size_t>(kLimbs[l][1]);
    if (shown(a) && shown(b))
      canvas.stroke_polyline({at(a), at(b)}, kLimbStyle, pose_colour(l + 1, kLimbAlpha));
  }
}

// Every built-in picture is written, including those without keypoints.
void PoseEstimationWorkload::write_predictions(PoseKeypointMap decoded) {
  const std::vector<std::string> pictures(kPoseImages.begin(), kPoseImages.end());
  write_prediction_pictures(assets_, pictures, [&](const std::string& name, PredictionCanvas& canvas) {
    const auto found = decoded.find(name);
    // A picture without keypoints is written plain.
    if (found != decoded.end()) draw_pose_keypoints(canvas, found->second, confidence_threshold_);
  });
}

std::unique_ptr<Workload> pose_estimation_factory(int section_id, int workload_id,
                                                  const WorkloadSettings* settings) {
  return std::make_unique<PoseEstimationWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
