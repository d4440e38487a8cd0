// ImageSuperResolutionWorkload: workloads 1181 (SP), 1182 (HP) and 1183 (Q).
//
// A super-resolution model ("rfdn") enlarges every picture that images.json
// names (input pixels p / 255): an output of shape [1, H, W, 3], RGB values
// in [0, 1], whose size belongs to the model alone. Validation makes each
// result an RGB picture (v * 255, truncated, held to 0..255) and scores it
// by its SSIM with the reference picture: the accuracy is the sum of the
// SSIM values over the number of references. The pictures are written as
// "isr-001-reference.png" and on with save_validation, as
// "isr-visualization-001-f32.png" (f16, i8 by precision) and on with
// save_visualization.

#ifndef TARVO_WORKLOAD_IMAGE_SUPER_RESOLUTION_WORKLOAD_H_
#define TARVO_WORKLOAD_IMAGE_SUPER_RESOLUTION_WORKLOAD_H_

#include "tarvo/workload/image_to_image_workload.h"

namespace tarvo {

// The level of one float32 output value: v * 255 in single precision.
double super_resolution_level(float v);

class ImageSuperResolutionWorkload : public ImageToImageWorkload {
 public:
  ImageSuperResolutionWorkload(int section_id, int workload_id, const WorkloadSettings* settings);
  ~ImageSuperResolutionWorkload() override;

  const ModelTable& models() const override;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_IMAGE_SUPER_RESOLUTION_WORKLOAD_H_
