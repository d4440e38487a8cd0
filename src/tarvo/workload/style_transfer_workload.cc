/*
 * Sets up the image-to-image pipeline for style transfer. kStyleTransfer holds the asset
 * directory, model name, first workload id, input scaling, channel count, output file patterns and
 * level function. The class adds only the model table and the fixed picture list on top of
 * ImageToImageWorkload.
 */
#include "tarvo/workload/style_transfer_workload.h"

#include <memory>

#include "tarvo/workload/workload_factories.h"

namespace tarvo {
namespace {

const ImageToImageKind kStyleTransfer = {
    "workload/style-transfer/",
    "imagetransformnet",
    1171,
    0.0f,
    0.003921568859368563f,  // 1 / 255: pixels from 0 to 1
    3,
    "st-reference-{:03}.png",
    "st-visualization-{:03}-{}.png",
    style_level,
};

constexpr int kPictures = 10;

}  // namespace

// For example, v = -1 gives 0, v = 0 gives 127.5 and v = 1 gives 255. The sum is taken in float
// before it is widened.
double style_level(float v) { return static_cast<double>(v + 1.0f) * 127.5; }

StyleTransferWorkload::StyleTransferWorkload(int section_id, int workload_id,
                                             const WorkloadSettings* settings)
    : ImageToImageWorkload(section_id, workload_id, settings, kStyleTransfer) {}

StyleTransferWorkload::~StyleTransferWorkload() = default;

const ModelTable& StyleTransferWorkload::models() const {
  // Built once, on the first call, and shared by every instance.
  static const ModelTable table = make_model_table(kStyleTransfer.directory, kStyleTransfer.model_base,
                                                   kStyleTransfer.single_precision_id);
  return table;
}

std::vector<std::string> StyleTransferWorkload::images() {
  static const std::vector<std::string> pictures =
      numbered_names("workload/style-transfer/st-{:03}.jpeg", kPictures);
  return pictures;
}

std::unique_ptr<Workload> style_transfer_factory(int section_id, int workload_id,
                                                 const WorkloadSettings* settings) {
  return std::make_unique<StyleTransferWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
