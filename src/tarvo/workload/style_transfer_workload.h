// StyleTransferWorkload: workloads 1171 (SP), 1172 (HP) and 1173 (Q).
//
// An image transformation network ("imagetransformnet") repaints each of 10
// built-in photographs ("workload/style-transfer/st-001.jpeg" to
// "st-010.jpeg", input pixels p / 255) in one fixed style: an output of
// shape [1, H, W, 3], RGB values in [-1, 1]. Validation makes each result an
// RGB picture ((v + 1) * 127.5, truncated, held to 0..255) and scores it by
// its SSIM with the reference picture: the accuracy is the sum of the SSIM
// values over the number of references. The pictures are written as
// "st-reference-001.png" and on with save_validation, as
// "st-visualization-001-f32.png" (f16, i8 by precision) and on with
// save_visualization.

#ifndef TARVO_WORKLOAD_STYLE_TRANSFER_WORKLOAD_H_
#define TARVO_WORKLOAD_STYLE_TRANSFER_WORKLOAD_H_

#include <string>
#include <vector>

#include "tarvo/workload/image_to_image_workload.h"

namespace tarvo {

// The level of one float32 output value: (v + 1) * 127.5, the sum in single
// precision, the product in double.
double style_level(float v);

class StyleTransferWorkload : public ImageToImageWorkload {
 public:
  StyleTransferWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~StyleTransferWorkload() override;

  const ModelTable& models() const override;
  // The 10 built-in photographs; images.json is not read.
  std::vector<std::string> images() override;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_STYLE_TRANSFER_WORKLOAD_H_
