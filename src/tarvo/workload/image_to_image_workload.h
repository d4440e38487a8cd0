// ImageToImageWorkload: what depth estimation, style transfer and image
// super-resolution share. Each runs a model that turns one stored picture
// into one picture-shaped result and judges that result against a stored
// reference picture.
//
// Setup decodes every picture of images() into its own input tensor (pixel
// p becomes p * scale + offset for float inputs) and gives each its own
// output tensor; one timed iteration runs the model once per picture, in
// order. Validation turns every output into an 8-bit picture
// (result_picture), writes it with save_validation to the workload's
// reference name and with save_visualization to its visualization name
// (numbered from 1, into the current directory), loads the reference
// picture paired with it by position (the values of validations.json in
// byte order of their keys) and scores the pair (term); accuracy() makes
// the workload's accuracy from the terms in picture order.
//
// Setup refuses (false, with an ERROR record) a model without inputs or
// outputs, an output that is not [1, H, W] or [1, H, W, C] with the
// workload's channel count and H, W > 0, an output type the workload cannot
// read, and a picture whose pixels do not fill the input tensor. Validation
// throws tarvo::CheckException when the references are fewer than the
// outputs; what the workload's own checks and the asset layer throw in a
// validation body reaches the caller of validate.

#ifndef TARVO_WORKLOAD_IMAGE_TO_IMAGE_WORKLOAD_H_
#define TARVO_WORKLOAD_IMAGE_TO_IMAGE_WORKLOAD_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/image.h"
#include "tarvo/inference/tensor_buffer.h"
#include "tarvo/workload/inference_workload.h"

namespace tarvo {

// The constants that make one image-to-image workload.
struct ImageToImageKind {
  const char* directory;    // "workload/depth-estimation/"
  const char* model_base;   // "de_efficientnetlitev3"
  int single_precision_id;  // 1161; HP is the next id, Q the one after
  float input_offset;       // a pixel p becomes p * input_scale + input_offset
  float input_scale;
  int channels;                       // values per output pixel: 1 (a map) or 3 (RGB)
  const char* reference_pattern;      // "de-reference-{:03}.png"
  const char* visualization_pattern;  // "de-visualization-{:03}-{}.png", {} the precision
  double (*to_level)(float);          // an RGB result's level of a float32 value
};

// The RGB picture (rows aligned to 256) of `height` x `width` pixels of
// three values each: float32 values through `to_level` (truncated toward
// zero, held to 0..255), any other type's bytes as they are.
base::Image<unsigned char> rgb_result_picture(TensorBuffer& output, int height, int width,
                                              double (*to_level)(float));

// A level truncated toward zero and held to 0..255; NaN gives 0.
unsigned char clamp_level(double level);

// `count` names from `pattern`, numbered from 1 into its "{:03}".
std::vector<std::string> numbered_names(const char* pattern, int count);

// The mean of SSIM values: their single-precision sum over `references`.
double mean_ssim(const std::vector<double>& terms, size_t references);

class ImageToImageWorkload : public InferenceWorkload {
 public:
  ImageToImageWorkload(int section_id, int workload_id, const WorkloadSettings* settings,
                       const ImageToImageKind& kind);
  ~ImageToImageWorkload() override;

  [[nodiscard]] bool setup() override;
  [[nodiscard]] bool run_iteration(int64_t& items) override;
  double validate() override;

  // The reference pictures: the values of validations() in byte order of
  // their keys.
  virtual std::vector<std::string> references();
  // validations.json's table; an empty one writes the FATAL record "Assert
  // failed: m.empty() == false. " and is returned as it is.
  virtual std::map<std::string, std::string> validations();

 protected:
  // The part of setup after the interpreter is loaded.
  [[nodiscard]] bool prepare_tensors();
  // What a workload with a result of its own overrides; by default the
  // RGB result: outputs of any type, read as rgb_result_picture with the
  // kind's to_level, scored by SSIM, the accuracy mean_ssim.
  //
  // Whether validation can read outputs of this type.
  virtual bool reads_output_type(int data_type) const;
  // The 8-bit picture of one output of `height` x `width` pixels.
  virtual base::Image<unsigned char> result_picture(TensorBuffer& output, int height, int width) const;
  // The score of one result against its reference.
  virtual double term(const base::Image<unsigned char>& result,
                      const base::Image<unsigned char>& reference) const;
  // The accuracy from every picture's term, in picture order, and the
  // number of reference names.
  virtual double accuracy(const std::vector<double>& terms, size_t references) const;

  // "f32", "f16" or "i8" for this workload's id.
  std::string precision_suffix() const;

  const ImageToImageKind& kind_;
  std::vector<std::shared_ptr<TensorBuffer>> inputs_;
  std::vector<std::shared_ptr<TensorBuffer>> outputs_;
};

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_IMAGE_TO_IMAGE_WORKLOAD_H_
