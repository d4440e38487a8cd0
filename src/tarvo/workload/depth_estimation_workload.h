// DepthEstimationWorkload: workloads 1161 (SP), 1162 (HP) and 1163 (Q).
//
// A relative-depth model ("de_efficientnetlitev3") gives every pixel of 17
// built-in photographs ("workload/depth-estimation/de-001.jpeg" to
// "de-017.jpeg", input pixels p * 2/255 - 1) one float32 value: an output of
// shape [1, H, W]. Validation turns each map into a gray picture, the
// nearest point (the smallest value) white and the farthest black
// (depth_picture), and scores it by its root-mean-square difference e from
// the reference picture in gray levels: the accuracy is 1 minus the mean of
// min(e / 64, 1). The pictures are written as "de-reference-001.png" and on
// with save_validation, as "de-visualization-001-f32.png" (f16, i8 by
// precision) and on with save_visualization.
//
// Setup refuses an output that is not float32. A reference of another size
// or not grayscale throws tarvo::CheckException from validate.

#ifndef TARVO_WORKLOAD_DEPTH_ESTIMATION_WORKLOAD_H_
#define TARVO_WORKLOAD_DEPTH_ESTIMATION_WORKLOAD_H_

#include <string>
#include <vector>

#include "base/image.h"
#include "tarvo/workload/image_to_image_workload.h"

namespace tarvo {

// The gray picture of a map of `height` x `width` float values: each pixel
// 255 - 255 * (v - min) / (max - min) (gray_image_from_floats); a map of one
// value is all 0.
base::Image<unsigned char> depth_picture(const float* values, int height, int width);

// The error term of one picture: min(rmse / 64, 1).
double depth_term(double rmse);

class DepthEstimationWorkload : public ImageToImageWorkload {
 public:
  DepthEstimationWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~DepthEstimationWorkload() override;

  const ModelTable& models() const override;
  // The 17 built-in photographs; images.json is not read.
  std::vector<std::string> images() override;

 protected:
  bool reads_output_type(int data_type) const override;
  base::Image<unsigned char> result_picture(TensorBuffer& output, int height, int width) const override;
  double term(const base::Image<unsigned char>& result,
              const base::Image<unsigned char>& reference) const override;
  double accuracy(const std::vector<double>& terms, size_t references) const override;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_DEPTH_ESTIMATION_WORKLOAD_H_
