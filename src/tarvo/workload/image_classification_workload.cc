/*
 * Classifies the listed pictures with one input and one output tensor per entry of images(), in
 * list order. Setup checks that the labels cover the output and decodes each picture into its
 * input. An iteration runs them all, and validate reads whatever the latest iteration left in
 * outputs_. Validation ranks each output's classes with top_five_classes across threads and
 * compares the best class with the first reference class. When saving is asked for, the
 * predictions file is written before the references are read.
 */
#include "tarvo/workload/image_classification_workload.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>

#include "base/json_value.h"
#include "base/logging.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/parallel_for.h"
#include "tarvo/workload/picture_inputs.h"
#include "tarvo/workload/reference_file.h"
#include "tarvo/workload/workload_factories.h"

namespace tarvo {
namespace {

const char kDirectory[] = "workload/image-classification/";
constexpr size_t kTopClasses = 5;
// Input pixels v become v * 2/255 - 1.
constexpr float kInputOffset = -1.0f;
// For example, a sample of 0 becomes -1 and 255 becomes 1.
constexpr float kInputScale = 2.0f / 255.0f;
// An int8 output's byte b scores b / 255.
constexpr float kByteScale = 1.0f / 255.0f;

}  // namespace

// Pairs each element with its position, moves the best `keep` to the front in descending order,
// and then pads. With count 3, the three classes are sorted and two (0, 0.0) entries follow; a
// negative count gives only pads.
std::vector<ClassScore> top_five_classes(const void* data, int64_t count, int data_type) {
  std::vector<ClassScore> classes;
  if (data_type == kDataTypeFloat32 || data_type == kDataTypeInt8) {
    classes.resize(static_cast<size_t>(std::max<int64_t>(count, 0)));
    for (size_t k = 0; k < classes.size(); ++k) {
      float score = data_type == kDataTypeFloat32
                        ? static_cast<const float*>(data)[k]
                        : static_cast<float>(static_cast<const uint8_t*>(data)[k]) * kByteScale;
      classes[k] = {static_cast<int32_t>(k), score};
    }
  }
  const size_t keep = std::min(kTopClasses, classes.size());
  std::partial_sort(classes.begin(), classes.begin() + static_cast<std::ptrdiff_t>(keep), classes.end(),
                    [](const ClassScore& a, const ClassScore& b) { return a.score > b.score; });
  // Shrinking first drops the unsorted tail; growing then appends default ClassScore values up to
  // five.
  classes.resize(keep);
  classes.resize(kTopClasses, ClassScore{});
  return classes;
}

ImageClassificationWorkload::ImageClassificationWorkload(int section_id, int workload_id,
                                                         const WorkloadSettings* settings)
    : InferenceWorkload(section_id, workload_id, settings, kDirectory) {}

ImageClassificationWorkload::~ImageClassificationWorkload() = default;

const ModelTable& ImageClassificationWorkload::models() const {
  // Built once, on the first call, and shared by every instance.
  static const ModelTable table = make_model_table(kDirectory, "mobilenet_v1", 1111);
  return table;
}

bool ImageClassificationWorkload::setup() {
  // The interpreter that prepare_tensors reads exists only when the base setup succeeded.
  if (!InferenceWorkload::setup()) return false;
  return prepare_tensors();
}

bool ImageClassificationWorkload::prepare_tensors() {
  TensorDescription input, output;
  if (!one_input_and_output(*interpreter_, workload_id_, &input, &output)) return false;

  // Every class the model can name needs a label.
  const int64_t classes = output.element_count();
  const size_t label_count = labels().size();
  // For example, 4 labels with an output of [1, 5] (5 elements) are refused, while fewer classes
  // than labels pass.
  if (classes < 0 || static_cast<uint64_t>(classes) > label_count) {
    LOG(ERROR) << "workload " << workload_id_ << ": " << label_count << " labels for an output of "
               << shape_text(output.shape());
    return false;
  }

  // Each picture gets its own input tensor scaled by these constants, with a matching output
  // buffer.
  return load_pictures(assets_, images(), input, output, interpreter_.get(), kInputOffset, kInputScale,
                       workload_id_, &inputs_, &outputs_);
}

bool ImageClassificationWorkload::run_iteration(int64_t& items) {
  return run_each(*interpreter_, inputs_, outputs_, items);
}

double ImageClassificationWorkload::validate() {
  const std::vector<std::string> labels = this->labels();
  const std::vector<std::string> pictures = images();
  // A picture listed twice has two output buffers, so positions line up with the list.
  TARVO_CHECK(pictures.size() == outputs_.size());
  // The first output's element count is used for every buffer.
  const TensorDescription output = interpreter_->output_descriptions().at(0);
  const int64_t count = output.element_count();

  // One entry per distinct name; each position of a repeated name is later scored from that single
  // entry.
  std::map<std::string, std::vector<ClassScore>> predictions;
  std::mutex mutex;
  // The ranking runs outside the lock, and only the map insertion is serialised.
  parallel_for(static_cast<int>(pictures.size()), [&](int begin, int end) {
    for (int a = begin; a < end; ++a) {
      TensorBuffer& buffer = *outputs_[static_cast<size_t>(a)];
      std::vector<ClassScore> best = top_five_classes(buffer.data(), count, buffer.data_type());
      std::lock_guard<std::mutex> lock(mutex);
      predictions[pictures[static_cast<size_t>(a)]] = std::move(best);
    }
  });

  // Writing before the references are read means the file appears even when they turn out to be
  // faulty.
  if (settings_->save_validation) write_validation_file(predictions, labels);

  const std::map<std::string, std::vector<ClassScore>> references = read_references();
  size_t correct = 0;
  for (const std::string& name : pictures) {
    auto reference = references.find(name);
    if (reference == references.end()) {
      // The message names the picture without the directory of validation.json.
      throw std::out_of_range("validation.json has no reference for \"" + name + "\"");
    }
    // front() is always there: top_five_classes returns five entries, and read_references rejects
    // empty lists.
    const int predicted = predictions.at(name).front().index;
    const int expected = reference->second.front().index;
    LOG(INFO) << predicted << " " << expected;
    if (predicted == expected) ++correct;
  }
  // Duplicates count once for each of their positions in both numerator and denominator.
  return static_cast<double>(correct) / static_cast<double>(pictures.size());
}

std::map<std::string, std::vector<ClassScore>> ImageClassificationWorkload::read_references() {
  base::JSONValue reference = read_reference_file(assets_, directory_);
  std::map<std::string, std::vector<ClassScore>> references;
  for (const std::string& picture : reference.keys()) {
    base::JSONValue entries = reference.object_get(picture);
    std::vector<ClassScore>& classes = references[picture];
    for (size_t i = 0; i < entries.size(); ++i) {
      base::JSONValue entry = entries.array_get(i);
      // get_int throws when "class" is not an integer, for example when it is a string.
      classes.push_back({entry.object_get("class").get_int(), entry.object_get("score").get_float()});
    }
    // Only the first class is compared; a picture needs one.
    if (classes.empty())
      throw std::runtime_error(reference_file_name(directory_) + " has no reference class for \"" + picture +
                               "\"");
  }
  return references;
}

void ImageClassificationWorkload::write_validation_file(
    const std::map<std::string, std::vector<ClassScore>>& predictions,
    const std::vector<std::string>& labels) const {
  // reference_lists turns each picture's five classes into a JSON array through this callback.
  const base::JSONValue reference = reference_lists(predictions, [&](const ClassScore& c) {
    base::JSONValue entry = base::JSONValue::make_object();
    entry.object_set("class", base::JSONValue::make_integer(c.index));
    entry.object_set("score", base::JSONValue::make_real(static_cast<double>(c.score)));
    // Setup made sure every class the model can name has a label.
    entry.object_set("label", base::JSONValue::make_string(labels.at(static_cast<size_t>(c.index))));
    return entry;
  });
  // The file goes to the current directory under a name that carries the workload id.
  write_reference_file(reference, fmt::format("image_classification_{}.json", workload_id_));
}

std::unique_ptr<Workload> image_classification_factory(int section_id, int workload_id,
                                                       const WorkloadSettings* settings) {
  return std::make_unique<ImageClassificationWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
