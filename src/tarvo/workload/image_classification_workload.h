// ImageClassificationWorkload: workloads 1111 (SP), 1112 (HP) and 1113 (Q).
//
// A MobileNet ("mobilenet_v1") classifies the pictures that images.json in
// "workload/image-classification/" lists. Setup decodes every picture once
// and writes it into its own input tensor (v * 2/255 - 1 for float inputs);
// one timed iteration runs the model once per picture. Validation takes the
// five best classes of every picture and counts a picture as right when its
// best class is the first class of its entry in validation.json; the
// accuracy is the share of right pictures. With save_validation it writes
// its own five best classes, scores and labels to
// "image_classification_<id>.json" in the current directory, in the layout
// of validation.json.
//
// Setup refuses (false, with an ERROR record) a model without inputs or
// outputs, a picture of another size or channel count than the model's
// input, and a label list shorter than the model's output.

#ifndef TARVO_WORKLOAD_IMAGE_CLASSIFICATION_WORKLOAD_H_
#define TARVO_WORKLOAD_IMAGE_CLASSIFICATION_WORKLOAD_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/inference_workload.h"

namespace tarvo {

// One entry of a prediction or a reference: a position in the model's
// output and its score.
struct ClassScore {
  int32_t index = 0;
  float score = 0.0f;
};

// The five best classes of one output, best first; an output of fewer
// classes is padded with (0, 0.0). Scores are the floats of a float32
// output, or the bytes of an int8 output read unsigned and scaled by 1/255;
// any other element type gives no classes (five pads). Equal scores come in
// no defined order.
std::vector<ClassScore> top_five_classes(const void* data, int64_t count, int data_type);

class ImageClassificationWorkload : public InferenceWorkload {
 public:
  ImageClassificationWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~ImageClassificationWorkload() override;

  [[nodiscard]] bool setup() override;
  [[nodiscard]] bool run_iteration(int64_t& items) override;
  double validate() override;
  const ModelTable& models() const override;

 protected:
  // The part of setup after the interpreter is loaded: checks the model's
  // descriptions and the labels, and fills one input tensor per picture.
  [[nodiscard]] bool prepare_tensors();

  std::vector<std::shared_ptr<TensorBuffer>> inputs_;
  std::vector<std::shared_ptr<TensorBuffer>> outputs_;

 private:
  // validation.json: picture name to reference classes.
  std::map<std::string, std::vector<ClassScore>> read_references();
  void write_validation_file(const std::map<std::string, std::vector<ClassScore>>& predictions,
                             const std::vector<std::string>& labels) const;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_IMAGE_CLASSIFICATION_WORKLOAD_H_
