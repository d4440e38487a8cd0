/*
 * Measures and scores an anchor-based object detector with one picture input and two outputs: four
 * box offsets per anchor and one confidence per label per anchor. The constructor loads the
 * anchors. Setup checks that the model, anchors and labels agree in count, loads the pictures and
 * makes one buffer of each output per picture. run_iteration runs every picture into its own
 * buffers, and validate turns each picture's buffers into boxes with decode_detections, prunes
 * them with non_max_suppression and scores them against the reference file by mean F1. The offsets
 * output is picked by shape in setup and again in every pass, so the two outputs may come in
 * either order, and validation can also write its detections as JSON and draw them onto the
 * pictures.
 */
#include "tarvo/workload/object_detection_workload.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <mutex>
#include <sstream>
#include <utility>

#include <fmt/core.h>

#include "base/asset_manager.h"
#include "base/asset_path.h"
#include "base/json_value.h"
#include "base/logging.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/parallel_for.h"
#include "tarvo/workload/picture_inputs.h"
#include "tarvo/workload/reference_file.h"
#include "tarvo/workload/workload_factories.h"

namespace tarvo {
namespace {

const char kDirectory[] = "workload/object-detection/";
// Input pixels v become v * 2/255 - 1.
constexpr float kInputOffset = -1.0f;
constexpr float kInputScale = 2.0f / 255.0f;
// The offsets are scaled by these before use: centre offsets by 0.1 of the anchor's extent, size
// offsets by 0.2 inside an exponent.
constexpr float kCentreVariance = 0.1f;
constexpr float kSizeVariance = 0.2f;
constexpr float kScoreScale = 100.0f;

// The label tags of the prediction pictures (pixels).
constexpr double kTagTextHeight = 6.0;
// The tag is a band from the box's first outline corner to 12 pixels further along y, with text 6
// pixels high on a baseline 9 pixels from that corner.
constexpr double kTagHeight = 12.0;
constexpr double kTagPadding = 3.0;  // on either side of the text
constexpr double kTagBaseLine = 9.0;
// Both the tag fill and its text are partly transparent, at alpha 180 of 255.
constexpr uint8_t kTagAlpha = 180;
constexpr Rgba kTagTextColour{0, 0, 0, 180};

// Clamps to 0..1 and truncates, so 0.5 gives 127 and values outside the range give 0 or 255.
uint8_t channel_byte(float value) { return static_cast<uint8_t>(255.0f * std::clamp(value, 0.0f, 1.0f)); }

// Whether an output description holds four values per anchor.
bool holds_transforms(const TensorDescription& description) {
  // The offsets output has a third dimension of 4, as in [1, N, 4] beside confidences [1, N, L];
  // when L is also 4 both outputs qualify and output 0 is taken as the offsets.
  return description.shape().size() >= 3 && description.shape()[2] == 4;
}

}  // namespace

std::vector<Detection> decode_detections(const std::vector<std::array<float, 4>>& transforms,
                                         const std::vector<BoundingBox>& anchors,
                                         const std::vector<std::vector<float>>& confs, float threshold) {
  // Anchor d pairs the d-th offsets with the d-th confidence row; the loop below still stops at
  // the shortest of the three lists.
  BASE_ASSERT(transforms.size() == anchors.size());
  BASE_ASSERT(transforms.size() == confs.size());
  const size_t count = std::min({transforms.size(), anchors.size(), confs.size()});
  std::vector<Detection> detections;
  for (size_t d = 0; d < count; ++d) {
    const std::vector<float>& row = confs[d];
    // Column 0 never yields a detection; every other label whose confidence reaches the threshold
    // yields its own, so one anchor can give several.
    for (size_t c = 1; c < row.size(); ++c) {
      const float p = row[c];
      if (p < threshold) continue;
      const BoundingBox& a = anchors[d];
      const std::array<float, 4>& t = transforms[d];
      // Anchor (x1 0.2, y1 0.2, x2 0.4, y2 0.6) with offsets (1, 0, 0, 0) gives cx = 0.3 + 0.2 ×
      // 0.1 = 0.32, cy = 0.4, hw = e^0 × 0.1 = 0.1 and hh = 0.2, so the box is 0.22, 0.2, 0.42,
      // 0.6 before clamping.
      const float cx = (a.x1 + a.x2) * 0.5f + (a.x2 - a.x1) * (kCentreVariance * t[0]);
      const float cy = (a.y1 + a.y2) * 0.5f + (a.y2 - a.y1) * (kCentreVariance * t[1]);
      const float hw = std::exp(kSizeVariance * t[2]) * ((a.x2 - a.x1) * 0.5f);
      const float hh = std::exp(kSizeVariance * t[3]) * ((a.y2 - a.y1) * 0.5f);
      Detection detection;
      detection.box = {cx - hw, cy - hh, cx + hw, cy + hh};
      // Decoded edges beyond 0 or 1 are cut back to the unit square.
      detection.box.clamp(0.0f, 0.0f, 1.0f, 1.0f);
      detection.score = p * kScoreScale;
      detection.class_id = static_cast<int32_t>(c);
      detections.push_back(detection);
    }
  }
  return detections;
}

Rgba detection_class_colour(int32_t class_id, size_t label_count) {
  // Spreads the classes over hues 0..300 degrees so that the last class does not come back round
  // to red: with 10 labels, class 4 gets hue 120 and class 5 gets hue 150.
  const float hue =
      label_count == 0 ? 0.0f : static_cast<float>(class_id) * 300.0f / static_cast<float>(label_count);
  // x rises and falls within each 60-degree sector; hue 150 gives x = 1 − |0.5 − 1| = 0.5, so
  // class 5 becomes (0, 255, 127, 255).
  const float x = 1.0f - std::fabs(std::fmod(hue * (1.0f / 60.0f), 2.0f) - 1.0f);
  float r = 1.0f;
  float g = 0.0f;
  // A hue outside 0..300, from a negative class or a class of label_count or more, keeps this
  // default of r 1, g 0, b x.
  float b = x;
  if (hue >= 0.0f && hue < 60.0f) {
    r = 1.0f, g = x, b = 0.0f;
  } else if (hue >= 60.0f && hue < 120.0f) {
    r = x, g = 1.0f, b = 0.0f;
  } else if (hue >= 120.0f && hue < 180.0f) {
    r = 0.0f, g = 1.0f, b = x;
  } else if (hue >= 180.0f && hue < 240.0f) {
    r = 0.0f, g = x, b = 1.0f;
  } else if (hue >= 240.0f && hue < 300.0f) {
    r = x, g = 0.0f, b = 1.0f;
  }
  return {channel_byte(r), channel_byte(g), channel_byte(b), 255};
}

std::string detection_score_text(float score) {
  std::ostringstream text;
  // The classic locale keeps the decimal point as '.', and a precision of 2 means two significant
  // digits, so 87.6 prints as 88.
  text.imbue(std::locale::classic());
  text << std::setprecision(2) << score;
  return text.str();
}

ObjectDetectionWorkload::ObjectDetectionWorkload(int section_id, int workload_id,
                                                 const WorkloadSettings* settings)
    : InferenceWorkload(section_id, workload_id, settings, kDirectory) {
  // Without the archive there are no anchors; setup then refuses the model.
  if (base::AssetManager::instance().has(base::AssetPath(directory_).join("anchors.json").value())) {
    anchors_ = load_anchors();
  }
}

ObjectDetectionWorkload::~ObjectDetectionWorkload() {
  anchors_.clear();
  detections_.clear();
  confidence_outputs_.clear();
  transform_outputs_.clear();
  inputs_.clear();
}

const ModelTable& ObjectDetectionWorkload::models() const {
  // Built on the first call and shared by every instance after that; as a function-local static,
  // its first construction is thread-safe.
  static const ModelTable table = make_model_table(kDirectory, "mobilenetv1_ssd", 1141);
  return table;
}

std::vector<BoundingBox> ObjectDetectionWorkload::load_anchors() {
  const std::string name = base::AssetPath(directory_).join("anchors.json").value();
  base::JSONValue items = base::JSONValue::parse_asset(base::AssetManager::instance().get(name));
  std::vector<BoundingBox> anchors;
  anchors.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    base::JSONValue item = items.array_get(i);
    // Each anchor entry is an array of four numbers, taken in BoundingBox's member order.
    anchors.push_back({item.array_get(0).get_float(), item.array_get(1).get_float(),
                       item.array_get(2).get_float(), item.array_get(3).get_float()});
  }
  return anchors;
}

bool ObjectDetectionWorkload::setup() {
  // prepare_tensors reads interpreter_, so the base setup has to succeed first.
  if (!InferenceWorkload::setup()) return false;
  return prepare_tensors();
}

bool ObjectDetectionWorkload::transforms_first() const {
  // Recomputed from the interpreter on every call, with the same rule prepare_tensors used to pick
  // the offsets output.
  return holds_transforms(interpreter_->output_descriptions().at(0));
}

bool ObjectDetectionWorkload::prepare_tensors() {
  const std::vector<TensorDescription> input_descriptions = interpreter_->input_descriptions();
  const std::vector<TensorDescription> output_descriptions = interpreter_->output_descriptions();
  // The if below refuses a model that has no input, fewer than two outputs, or an input with fewer
  // than three dimensions.
  BASE_ASSERT(input_descriptions.size() == 1);
  BASE_ASSERT(output_descriptions.size() == 2);
  if (input_descriptions.empty() || output_descriptions.size() < 2 ||
      input_descriptions[0].shape().size() < 3) {
    LOG(ERROR) << "workload " << workload_id_ << ": the model needs one picture input and two outputs";
    return false;
  }
  const TensorDescription& input = input_descriptions[0];
  const bool first = holds_transforms(output_descriptions[0]);
  const TensorDescription& transforms = output_descriptions[first ? 0 : 1];
  const TensorDescription& confidences = output_descriptions[first ? 1 : 0];

  // Validation reads four offsets and one confidence per label for every
  // anchor: the model, anchors.json and labels.json must agree.
  const int64_t boxes = transforms.element_count() / 4;
  const size_t labels = this->labels().size();
  // For example, offsets [1, 100, 4] give 100 boxes, so anchors.json must hold 100 anchors and,
  // with 21 labels, the confidences must hold 2100 values, as [1, 100, 21] does.
  if (!holds_transforms(transforms) || transforms.element_count() % 4 != 0 || boxes <= 0) {
    LOG(ERROR) << "workload " << workload_id_ << ": no output of four box offsets per anchor among "
               << shape_text(output_descriptions[0].shape()) << " and "
               << shape_text(output_descriptions[1].shape());
    return false;
  }
  if (static_cast<uint64_t>(boxes) != anchors_.size()) {
    LOG(ERROR) << "workload " << workload_id_ << ": " << anchors_.size() << " anchors for a model of "
               << boxes << " boxes";
    return false;
  }
  if (static_cast<uint64_t>(confidences.element_count()) != static_cast<uint64_t>(boxes) * labels) {
    LOG(ERROR) << "workload " << workload_id_ << ": confidences " << shape_text(confidences.shape())
               << " do not hold one row of " << labels << " labels per anchor";
    return false;
  }

  // A failed picture load refuses setup; inputs_ gets one buffer per picture, and that count fixes
  // how many output buffers follow.
  if (!load_pictures(assets_, images(), input, interpreter_.get(), kInputOffset, kInputScale, workload_id_,
                     &inputs_))
    return false;
  // The loader took only pictures of the input's rows and columns.
  height_ = input.shape()[1];
  width_ = input.shape()[2];
  // One offsets buffer and one confidence buffer per picture, so validate can decode every picture
  // of the last pass.
  transform_outputs_ = tensor_buffers(transforms, interpreter_.get(), inputs_.size());
  confidence_outputs_ = tensor_buffers(confidences, interpreter_.get(), inputs_.size());
  return true;
}

bool ObjectDetectionWorkload::run_iteration(int64_t& items) {
  BASE_ASSERT(interpreter_->input_descriptions().size() == 1);
  BASE_ASSERT(interpreter_->output_descriptions().size() == 2);
  // The outputs stand in the interpreter's order.
  const bool first = transforms_first();
  std::vector<TensorBuffer*> input(1);
  std::vector<TensorBuffer*> output(2);
  bool ok = true;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    input[0] = inputs_[i].get();
    // Each picture writes into its own pair of output buffers, at the positions the interpreter's
    // output order expects.
    output[first ? 0 : 1] = transform_outputs_[i].get();
    output[first ? 1 : 0] = confidence_outputs_[i].get();
    if (!interpreter_->run(input, output)) {
      ok = false;
      // The first failed run ends the pass, yet items still counts every picture.
      break;
    }
  }
  items = static_cast<int64_t>(inputs_.size());
  return ok;
}

double ObjectDetectionWorkload::validate() {
  const std::vector<std::string> labels = this->labels();
  const std::vector<std::string> pictures = images();
  const std::map<std::string, std::vector<Detection>> references = load_references();
  const size_t label_count = labels.size();
  // Only the element type of output 0 is checked; when it is not float32, or a confidence buffer
  // is short, that picture decodes to no detections.
  const int data_type = interpreter_->output_descriptions().at(0).data_type();

  detections_.resize(inputs_.size());
  std::mutex decode_mutex;
  // Pictures are split into ranges across workers; each worker writes only its own slots of
  // detections_, which was sized beforehand, and the mutex serialises those writes.
  parallel_for(static_cast<int>(inputs_.size()), [&](int begin, int end) {
    for (int b = begin; b < end; ++b) {
      TensorBuffer& transform = *transform_outputs_[static_cast<size_t>(b)];
      TensorBuffer& confidence = *confidence_outputs_[static_cast<size_t>(b)];
      const size_t n = static_cast<size_t>(transform.count() / 4);
      std::vector<std::array<float, 4>> transforms;
      std::vector<std::vector<float>> confs;
      // Setup made sure the confidences hold one row of labels per anchor.
      if (data_type == kDataTypeFloat32 && static_cast<size_t>(confidence.count()) >= n * label_count) {
        const float* t = static_cast<const float*>(transform.data());
        const float* c = static_cast<const float*>(confidence.data());
        transforms.resize(n);
        confs.resize(n);
        for (size_t i = 0; i < n; ++i) {
          std::copy(t + 4 * i, t + 4 * i + 4, transforms[i].begin());
          // Row i of the confidences is the label_count floats starting at label_count × i,
          // matching anchor i.
          confs[i].assign(c + label_count * i, c + label_count * (i + 1));
        }
      }
      std::vector<Detection> kept = non_max_suppression(
          decode_detections(transforms, anchors_, confs, score_threshold_), iou_threshold_);
      std::lock_guard<std::mutex> lock(decode_mutex);
      detections_[static_cast<size_t>(b)] = std::move(kept);
    }
  });

  std::map<std::string, std::vector<Detection>> predictions;
  // Picture names pair with detections by position; the loop stops at the shorter list, and a
  // repeated name keeps its last detections.
  for (size_t j = 0; j < pictures.size() && j < detections_.size(); ++j)
    predictions[pictures[j]] = detections_[j];
  if (settings_->save_validation) write_validation(predictions, labels);
  if (settings_->save_visualization) write_predictions(predictions);

  return mean_detection_f1_score(pictures, references, predictions);
}

std::map<std::string, std::vector<Detection>> ObjectDetectionWorkload::load_references() {
  base::JSONValue reference = read_reference_file(assets_, directory_);
  std::map<std::string, std::vector<Detection>> references;
  for (const std::string& picture : reference.keys()) {
    base::JSONValue entries = reference.object_get(picture);
    std::vector<Detection> list;
    list.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      base::JSONValue entry = entries.array_get(i);
      Detection d;
      d.box = read_box(entry);
      d.class_id = static_cast<int32_t>(entry.object_get("class").get_int64());
      d.score = entry.object_get("score").get_float();
      list.push_back(d);
    }
    // Each picture's references are ordered by class and, within a class, by falling score.
    std::sort(list.begin(), list.end(), [](const Detection& a, const Detection& b) {
      return a.class_id != b.class_id ? a.class_id < b.class_id : a.score > b.score;
    });
    references[picture] = std::move(list);
  }
  // The reference file must name at least one picture.
  BASE_ASSERT(!references.empty());
  return references;
}

void ObjectDetectionWorkload::write_validation(
    const std::map<std::string, std::vector<Detection>>& predictions,
    const std::vector<std::string>& labels) const {
  const base::JSONValue reference = reference_lists(predictions, [&](const Detection& d) {
    base::JSONValue entry = base::JSONValue::make_object();
    set_box(entry, d.box);
    entry.object_set("class", base::JSONValue::make_integer(d.class_id));
    // labels.at throws std::out_of_range for a class id that has no label.
    entry.object_set("label", base::JSONValue::make_string(labels.at(static_cast<size_t>(d.class_id))));
    entry.object_set("score", base::JSONValue::make_real(static_cast<double>(d.score)));
    return entry;
  });
  // The file name carries the workload id: workload 7 writes object-detection-7-validation.json.
  write_reference_file(reference, fmt::format("object-detection-{}-validation.json", workload_id_));
}

void ObjectDetectionWorkload::write_predictions(std::map<std::string, std::vector<Detection>> predictions) {
  const std::vector<std::string> labels = this->labels();
  write_prediction_pictures(assets_, images(), [&](const std::string& name, PredictionCanvas& canvas) {
    const auto found = predictions.find(name);
    // A picture without an entry in predictions gets nothing drawn.
    if (found == predictions.end()) return;
    for (const Detection& d : found->second) {
      const std::vector<Point> outline = box_outline(d.box, canvas.width(), canvas.height());
      // The first outline point anchors the label tag.
      const Point corner = outline[0];
      Rgba colour = detection_class_colour(d.class_id, labels.size());
      canvas.stroke_polyline(outline, kBoxOutlineStyle, colour);

      const size_t c = static_cast<size_t>(d.class_id);
      // A class outside the labels is shown by its number, so its tag reads, for instance, "5:
      // 88".
      const std::string label = d.class_id >= 0 && c < labels.size() ? labels[c] : std::to_string(d.class_id);
      const std::string text = label + ": " + detection_score_text(d.score);
      const double text_width = PredictionCanvas::text_width(kTagTextHeight, text);
      // The tag reuses the box colour at alpha 180, and its width is the text width plus 3 pixels
      // on each side.
      colour.a = kTagAlpha;
      canvas.fill_rectangle(corner.x, corner.y, corner.x + text_width + 2 * kTagPadding,
                            corner.y + kTagHeight, colour);
      canvas.stroke_text({corner.x + kTagPadding, corner.y + kTagBaseLine}, kTagTextHeight, text,
                         StrokeStyle{}, kTagTextColour);
    }
  });
}

std::unique_ptr<Workload> object_detection_factory(int section_id, int workload_id,
                                                   const WorkloadSettings* settings) {
  // Each call makes a new workload, so anchors.json is read again for every instance.
  return std::make_unique<ObjectDetectionWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
