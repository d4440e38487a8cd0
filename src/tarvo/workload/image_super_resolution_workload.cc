/*
 * Describes the super-resolution workload as one constant ImageToImageKind and hands it to
 * ImageToImageWorkload. Only the model table and the function that turns an output value into a
 * level are defined here.
 */
#include "tarvo/workload/image_super_resolution_workload.h"

#include <memory>

#include "tarvo/workload/workload_factories.h"

namespace tarvo {
namespace {

// Fields are positional: models() reads directory, model_base and single_precision_id, and the
// last field is super_resolution_level, which the header declares so it can be named here before
// its definition.
const ImageToImageKind kImageSuperResolution = {
    "workload/image-super-resolution/",
    "rfdn",
    1181,
    0.0f,
    0.003921568859368563f,  // 1 / 255: pixels from 0 to 1
    3,
    "isr-{:03}-reference.png",
    "isr-visualization-{:03}-{}.png",
    super_resolution_level,
};

}  // namespace

// The product is taken in single precision and only then widened: 0.5f gives 127.5.
double super_resolution_level(float v) { return static_cast<double>(v * 255.0f); }

ImageSuperResolutionWorkload::ImageSuperResolutionWorkload(int section_id, int workload_id,
                                                           const WorkloadSettings* settings)
    : ImageToImageWorkload(section_id, workload_id, settings, kImageSuperResolution) {}

ImageSuperResolutionWorkload::~ImageSuperResolutionWorkload() = default;

const ModelTable& ImageSuperResolutionWorkload::models() const {
  static const ModelTable table =
      make_model_table(kImageSuperResolution.directory, kImageSuperResolution.model_base,
                       kImageSuperResolution.single_precision_id);
  return table;
}

std::unique_ptr<Workload> image_super_resolution_factory(int section_id, int workload_id,
                                                         const WorkloadSettings* settings) {
  return std::make_unique<ImageSuperResolutionWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
