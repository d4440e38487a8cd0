/*
 * Turns each review into a fixed input tensor of token ids, runs the model over all of them in
 * each iteration, and scores the two-class predictions against validation.json. The constructor
 * fills dictionary_, labels_ and reviews_. Setup loads the interpreter, then prepare_tensors
 * builds one input buffer and one output buffer per review, in reviews_ order, so index i of
 * inputs_, outputs_ and reviews_ names the same review. validate reads outputs_ after
 * run_iteration; with save_validation it first writes the predictions in the layout it reads.
 */
#include "tarvo/workload/text_classification_workload.h"
#include "tarvo/workload/reference_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>

#include "base/json_value.h"
#include "base/logging.h"
#include "base/string_util.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/parallel_for.h"
#include "tarvo/workload/picture_inputs.h"
#include "tarvo/workload/text_tokens.h"
#include "tarvo/workload/workload_factories.h"

namespace tarvo {
namespace {

const char kDirectory[] = "workload/text-classification/";

// Lines are trimmed but empty ones are kept, so a blank line in reviews.txt becomes an empty
// review.
std::vector<std::string> read_lines(base::AssetManager& assets, const std::string& name) {
  return trimmed_lines(assets.get(name)->to_string());
}

// The class the two scores give: 0 only when the first is the larger.
int predicted_class(const float* scores) { return scores[0] > scores[1] ? 0 : 1; }

}  // namespace

TextClassificationWorkload::TextClassificationWorkload(int section_id, int workload_id,
                                                       const WorkloadSettings* settings)
    : InferenceWorkload(section_id, workload_id, settings, kDirectory) {
  const std::vector<std::string> dictionary =
      read_lines(*asset_manager_, std::string(kDirectory) + "dictionary.txt");
  // The id is the line index. A word that stands on two lines keeps the later index, because the
  // assignment overwrites the earlier one.
  for (size_t line = 0; line < dictionary.size(); ++line)
    dictionary_[dictionary[line]] = static_cast<int>(line);
  labels_ = read_lines(*asset_manager_, std::string(kDirectory) + "labels.txt");
  reviews_ = read_lines(*asset_manager_, std::string(kDirectory) + "reviews.txt");
  // Two labels are needed because write_validation_file indexes labels_ with class 0 or 1.
  if (labels_.size() < 2) {
    throw std::runtime_error(std::string(kDirectory) + "labels.txt holds " + std::to_string(labels_.size()) +
                             " labels; the workload needs two");
  }
  if (reviews_.empty()) throw std::runtime_error(std::string(kDirectory) + "reviews.txt holds no review");
}

TextClassificationWorkload::~TextClassificationWorkload() = default;

const ModelTable& TextClassificationWorkload::models() const {
  static const ModelTable table = make_model_table(kDirectory, "bert_tiny", 1211);
  return table;
}

template <typename T>
void TextClassificationWorkload::write_ids(const std::string& review, T* ids, int64_t count) const {
  // With fewer than two elements there is no room for both markers, so the buffer is left as it
  // is.
  if (count < 2) return;
  const std::vector<std::string> words = split_text_tokens(review, Apostrophe::kToken);
  // Words beyond the room between the two markers are cut.
  const size_t kept = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(words.size()), count - 2));
  ids[0] = static_cast<T>(kClassifyToken);
  for (size_t j = 0; j < kept; ++j) {
    auto entry = dictionary_.find(base::to_lower(words[j]));
    // The lookup uses the lower-cased token, so "MOVIE" finds "movie". A word the dictionary lacks
    // gets id 0.
    ids[j + 1] = static_cast<T>(entry == dictionary_.end() ? 0 : entry->second);
  }
  // kept + 1 is at most count - 1, so the separator always lands inside the buffer.
  ids[kept + 1] = static_cast<T>(kSeparatorToken);
}

void TextClassificationWorkload::tokenize_review(const std::string& review, int32_t* ids,
                                                 int64_t count) const {
  write_ids(review, ids, count);
}

void TextClassificationWorkload::tokenize_review(const std::string& review, float* ids, int64_t count) const {
  write_ids(review, ids, count);
}

void TextClassificationWorkload::encode_review(const std::string& review,
                                               const std::shared_ptr<TensorBuffer>& tensor,
                                               int data_type) const {
  if (data_type == kDataTypeInt32) {
    tokenize_review(review, static_cast<int32_t*>(tensor->data()), tensor->count());
  } else if (data_type == kDataTypeFloat32) {
    tokenize_review(review, static_cast<float*>(tensor->data()), tensor->count());
  } else {
    // Any other element type leaves the tensor as prepare_tensors zeroed it.
    BASE_ASSERT(false);
  }
}

bool TextClassificationWorkload::setup() {
  if (!InferenceWorkload::setup()) return false;
  return prepare_tensors();
}

bool TextClassificationWorkload::prepare_tensors() {
  TensorDescription input, output;
  if (!one_input_and_output(*interpreter_, workload_id_, &input, &output)) return false;
  // The scores are read as two float32 values.
  if (output.data_type() != kDataTypeFloat32 || output.element_count() < 2) {
    LOG(ERROR) << "workload " << workload_id_ << ": the output (element type " << output.data_type()
               << ", shape " << shape_text(output.shape()) << ") does not hold two float32 scores";
    return false;
  }
  if (input.element_count() < 2) {
    LOG(ERROR) << "workload " << workload_id_ << ": the input " << shape_text(input.shape())
               << " has no room for the two marker tokens";
    return false;
  }

  inputs_.reserve(reviews_.size());
  outputs_.reserve(reviews_.size());
  for (const std::string& review : reviews_) {
    auto tensor = std::make_shared<TensorBuffer>(input, interpreter_.get());
    // Zeroing first makes every element after the separator 0, because write_ids touches only the
    // marker and word positions.
    std::memset(tensor->data(), 0, static_cast<size_t>(tensor->bytes()));
    encode_review(review, tensor, input.data_type());
    inputs_.push_back(std::move(tensor));
    outputs_.push_back(std::make_shared<TensorBuffer>(output, interpreter_.get()));
  }
  return true;
}

bool TextClassificationWorkload::run_iteration(int64_t& items) {
  return run_each(*interpreter_, inputs_, outputs_, items);
}

// Must follow run_iteration, since the predictions come from whatever outputs_ holds at that
// moment.
double TextClassificationWorkload::validate() {
  if (settings_->save_validation) write_validation_file();
  const std::map<std::string, int> reference = load_reference();
  BASE_ASSERT(reference.size() == outputs_.size());

  std::atomic<int64_t> correct{0};
  // Each chunk counts its matches locally and adds to the atomic once, so threads contend only at
  // the ends of chunks.
  parallel_for(static_cast<int>(outputs_.size()), [&](int begin, int end) {
    int64_t count = 0;
    for (int i = begin; i < end; ++i) {
      const int predicted =
          predicted_class(static_cast<const float*>(outputs_[static_cast<size_t>(i)]->data()));
      auto entry = reference.find(reviews_[static_cast<size_t>(i)]);
      // A review missing from the reference counts as class 0. Reviews with the same text share
      // one reference entry.
      const int expected = entry == reference.end() ? 0 : entry->second;
      if (predicted == expected) ++count;
    }
    correct += count;
  });
  // outputs_ is never empty after setup, because the constructor refuses an empty review list. For
  // example, 2 matches out of 4 give 0.5.
  return static_cast<double>(correct.load()) / static_cast<double>(outputs_.size());
}

std::map<std::string, int> TextClassificationWorkload::load_reference() {
  base::JSONValue entries = read_reference_file(assets_, directory_);
  std::map<std::string, int> reference;
  for (const std::string& review : entries.keys()) {
    // Only the "class" member is read. The "scores" and "label" members of a saved file are
    // ignored, which is why a saved file can serve as a reference.
    reference[review] = entries.object_get(review).object_get("class").get_int();
  }
  return reference;
}

void TextClassificationWorkload::write_validation_file() {
  base::JSONValue reference = base::JSONValue::make_object();
  for (size_t i = 0; i < outputs_.size(); ++i) {
    const float* scores = static_cast<const float*>(outputs_[i]->data());
    const int predicted = predicted_class(scores);
    base::JSONValue pair = base::JSONValue::make_array();
    pair.array_append(base::JSONValue::make_real(static_cast<double>(scores[0])));
    pair.array_append(base::JSONValue::make_real(static_cast<double>(scores[1])));
    base::JSONValue entry = base::JSONValue::make_object();
    entry.object_set("scores", pair);
    entry.object_set("class", base::JSONValue::make_integer(predicted));
    entry.object_set("label", base::JSONValue::make_string(labels_[static_cast<size_t>(predicted)]));
    // Keyed by review text, so a repeated review keeps one member, holding the values of its last
    // occurrence.
    reference.object_set(reviews_[i], entry);
  }
  // The file goes to the current directory and is named after the workload id, e.g.
  // text_classification_1213.json.
  write_reference_file(reference, fmt::format("text_classification_{}.json", workload_id_));
}

std::unique_ptr<Workload> text_classification_factory(int section_id, int workload_id,
                                                      const WorkloadSettings* settings) {
  return std::make_unique<TextClassificationWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
