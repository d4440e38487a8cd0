/*
 * Supplies the depth-estimation specifics of ImageToImageWorkload: a kind table with the
 * directory, model base, workload id, input scaling and file-name patterns, plus overrides that
 * list the pictures and the models. Further overrides turn a float32 output into a gray picture,
 * score that picture against its reference with a capped RMSE term, and turn the terms into an
 * accuracy. The model table and the picture list are function-local statics, built on first use
 * and then shared by every instance.
 */
#include "tarvo/workload/depth_estimation_workload.h"

#include <algorithm>
#include <memory>

#include "base/image/rmse.h"
#include "tarvo/error.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/workload/image_to_buffer.h"
#include "tarvo/workload/workload_factories.h"

namespace tarvo {
namespace {

// The offset -1 and scale 2/255 map a pixel p to p * 2/255 - 1, so 0 gives -1 and 255 gives 1. The
// file patterns zero-pad the picture number to three digits.
const ImageToImageKind kDepthEstimation = {
    "workload/depth-estimation/",
    "de_efficientnetlitev3",
    1161,
    -1.0f,
    0.007843137718737125f,  // 2 / 255: pixels from -1 to 1
    1,
    "de-reference-{:03}.png",
    "de-visualization-{:03}-{}.png",
    nullptr,
};

// The count handed to numbered_names for the input picture list.
constexpr int kPictures = 17;

}  // namespace

base::Image<unsigned char> depth_picture(const float* values, int height, int width) {
  // gray_image_from_floats takes the width before the height, so the two are passed in swapped
  // order. With scale 255 and offset -255 the smallest value comes out as 255 and the largest as
  // 0.
  return gray_image_from_floats(values, width, height, 255.0f, -255.0f);
}

// 0.015625 is 1/64: an RMSE of 32 gives 0.5, and one of 100 gives 1.5625, which is capped to 1.
double depth_term(double rmse) { return std::min(rmse * 0.015625, 1.0); }

DepthEstimationWorkload::DepthEstimationWorkload(int section_id, int workload_id,
                                                 const WorkloadSettings* settings)
    : ImageToImageWorkload(section_id, workload_id, settings, kDepthEstimation) {}

DepthEstimationWorkload::~DepthEstimationWorkload() = default;

const ModelTable& DepthEstimationWorkload::models() const {
  // Built once, on the first call; C++ makes this initialization thread-safe.
  static const ModelTable table = make_model_table(kDepthEstimation.directory, kDepthEstimation.model_base,
                                                   kDepthEstimation.single_precision_id);
  return table;
}

std::vector<std::string> DepthEstimationWorkload::images() {
  static const std::vector<std::string> pictures =
      numbered_names("workload/depth-estimation/de-{:03}.jpeg", kPictures);
  return pictures;
}

// Only float32 outputs are accepted, because result_picture reads the buffer as floats without
// checking its type.
bool DepthEstimationWorkload::reads_output_type(int data_type) const { return data_type == kDataTypeFloat32; }

base::Image<unsigned char> DepthEstimationWorkload::result_picture(TensorBuffer& output, int height,
                                                                   int width) const {
  // The buffer must hold height * width floats.
  return depth_picture(static_cast<const float*>(output.data()), height, width);
}

double DepthEstimationWorkload::term(const base::Image<unsigned char>& result,
                                     const base::Image<unsigned char>& reference) const {
  const base::Image<unsigned char>& validation_image = reference;
  const int height = result.height();
  const int width = result.width();
  using base::kImageFormatGrayscale;
  // A size or format mismatch fails a check here instead of feeding rmse two images that do not
  // line up.
  TARVO_CHECK(validation_image.height() == height);
  TARVO_CHECK(validation_image.width() == width);
  TARVO_CHECK(validation_image.format() == kImageFormatGrayscale);
  return depth_term(base::rmse(result, validation_image));
}

double DepthEstimationWorkload::accuracy(const std::vector<double>& terms, size_t /*references*/) const {
  double sum = 0.0;
  for (double t : terms) sum += t;
  // Accuracy is 1 minus the mean term: terms 0.2 and 0.4 give 0.7.
  return 1.0 - sum / static_cast<double>(terms.size());
}

std::unique_ptr<Workload> depth_estimation_factory(int section_id, int workload_id,
                                                   const WorkloadSettings* settings) {
  return std::make_unique<DepthEstimationWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
