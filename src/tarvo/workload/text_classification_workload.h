// TextClassificationWorkload: workloads 1211 (SP), 1212 (HP) and 1213 (Q).
//
// A small language model ("bert_tiny") sorts the reviews of reviews.txt in
// "workload/text-classification/" into two classes. The constructor reads
// the dictionary (token text to id: its line number), the class names and
// the reviews; setup turns every review into its own input tensor of token
// ids ([CLS] 101, the ids of its words in lower case, 0 for a word the
// dictionary lacks, [SEP] 102, zeros) and one timed iteration runs the model
// once per review. Validation predicts class 0 when the first of the two
// output scores is the larger and class 1 otherwise, and returns the share
// of reviews whose class is the one validation.json gives (a review it
// lacks counts as class 0). With save_validation it writes its scores,
// classes and labels to "text_classification_<id>.json" in the current
// directory, in the layout of validation.json.
//
// A review with more words than the input has room for is cut so that both
// markers fit. Setup refuses (false, with an ERROR record) a model without
// inputs or outputs, an input too short for the two markers, and an output
// that is not float32 with at least two elements.

#ifndef TARVO_WORKLOAD_TEXT_CLASSIFICATION_WORKLOAD_H_
#define TARVO_WORKLOAD_TEXT_CLASSIFICATION_WORKLOAD_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/inference_workload.h"

namespace tarvo {

class TextClassificationWorkload : public InferenceWorkload {
 public:
  static constexpr int32_t kClassifyToken = 101;
  static constexpr int32_t kSeparatorToken = 102;

  // Reads dictionary.txt, labels.txt and reviews.txt of the directory. The
  // asset layer's std::runtime_error passes on for a missing file; fewer
  // than two labels or no review at all throw std::runtime_error.
  TextClassificationWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~TextClassificationWorkload() override;

  [[nodiscard]] bool setup() override;
  [[nodiscard]] bool run_iteration(int64_t& items) override;
  double validate() override;
  const ModelTable& models() const override;

  // Writes the review's ids into `count` elements at `ids`: 101, the word
  // ids (at most count - 2 of them), 102. Nothing else is touched; nothing
  // is written when count is below 2.
  void tokenize_review(const std::string& review, int32_t* ids, int64_t count) const;
  void tokenize_review(const std::string& review, float* ids, int64_t count) const;
  // tokenize_review into the tensor in the form of `data_type` (int32 or
  // float32); any other type writes the FATAL record "Assert failed: false. "
  // and nothing else.
  void encode_review(const std::string& review, const std::shared_ptr<TensorBuffer>& tensor,
                     int data_type) const;

 protected:
  // The part of setup after the interpreter is loaded.
  [[nodiscard]] bool prepare_tensors();

  std::map<std::string, int> dictionary_;
  std::vector<std::string> labels_;
  std::vector<std::string> reviews_;
  std::vector<std::shared_ptr<TensorBuffer>> inputs_;
  std::vector<std::shared_ptr<TensorBuffer>> outputs_;

 private:
  template <typename T>
  void write_ids(const std::string& review, T* ids, int64_t count) const;
  // validation.json: review text to class.
  std::map<std::string, int> load_reference();
  void write_validation_file();
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_TEXT_CLASSIFICATION_WORKLOAD_H_
