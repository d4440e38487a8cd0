// ImageSegmentationWorkload: workloads 1121 (SP), 1122 (HP) and 1123 (Q).
//
// A DeepLab model ("deeplabv3_mobilenetv2") gives every pixel of five
// built-in pictures ("workload/image-segmentation/is-001.jpeg" to
// "is-005.jpeg") a score per class: an output of shape [1, H, W, K], K
// scores per pixel in row order. Setup decodes every picture into its own
// input tensor (v / 255 for float inputs); one timed iteration runs the
// model once per picture. Validation colours each pixel with the colour of
// its best class (class_colour) and compares the picture with the
// reference picture that validations.json pairs with it (validation_table.h):
// the accuracy is the share of pixels of the same colour, all three
// channels compared. With save_validation the class pictures are written as
// "is-reference-001.png" and on; with save_visualization, each blended half
// and half with its input, as "is-visualization-000.png" and on, into the
// current directory.
//
// Setup refuses (false, with an ERROR record) a model without inputs or
// outputs, an output that is not [1, H, W, K] with K > 0 of float32 or int8
// scores, and a picture whose size or channels differ from the model's input
// or whose size differs from the output's H x W. Validation throws
// tarvo::CheckException when the references are fewer than the pictures or
// a reference is not an RGB picture of H x W.

#ifndef TARVO_WORKLOAD_IMAGE_SEGMENTATION_WORKLOAD_H_
#define TARVO_WORKLOAD_IMAGE_SEGMENTATION_WORKLOAD_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/image.h"
#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/inference_workload.h"

namespace tarvo {

// The colour (R, G, B) of class `c` of `classes`: class 0 is (204, 204,
// 204); class c > 0 has the hue (c - 1) * (300 / (classes - 1)) degrees
// (integer division) at saturation 0.7 and value 0.8, computed in single
// precision, so with 21 classes class 1 is (204, 61, 61) and class 13
// (61, 203, 204).
std::array<uint8_t, 3> class_colour(int c, int classes);

// The RGB picture (rows aligned to 256) of an output of `height` x `width`
// pixels with `classes` scores each, every pixel the colour of its best
// class: float32 scores, or int8 scores read as unsigned bytes. Among equal
// best scores any may win.
base::Image<unsigned char> class_picture(const void* scores, int data_type, int height, int width,
                                         int classes);

class ImageSegmentationWorkload : public InferenceWorkload {
 public:
  ImageSegmentationWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~ImageSegmentationWorkload() override;

  [[nodiscard]] bool setup() override;
  [[nodiscard]] bool run_iteration(int64_t& items) override;
  double validate() override;
  const ModelTable& models() const override;
  // The five built-in pictures; images.json is not read.
  std::vector<std::string> images() override;

  // The reference pictures: the values of validations() in byte order of
  // their keys.
  virtual std::vector<std::string> references();
  // validations.json's table; an empty one writes the FATAL record "Assert
  // failed: m.empty() == false. " and is returned as it is.
  virtual std::map<std::string, std::string> validations();

 protected:
  // The part of setup after the interpreter is loaded.
  [[nodiscard]] bool prepare_tensors();

  std::vector<std::shared_ptr<TensorBuffer>> inputs_;
  std::vector<std::shared_ptr<TensorBuffer>> outputs_;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_IMAGE_SEGMENTATION_WORKLOAD_H_
