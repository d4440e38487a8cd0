/*
 * Implements the image-to-image workload shared by depth estimation, style transfer and
 * super-resolution. Setup first lets the base class load the interpreter, then checks that the
 * single output is a picture with the kind's channel count and loads every picture into its own
 * input and output tensor pair. run_iteration runs those pairs in order. validate turns each
 * output into an 8-bit picture through the virtual result_picture, saves it if asked, scores it
 * against the reference paired by position through term, and combines the scores through accuracy.
 * The free functions hold the default RGB path and are declared in the header, so the tests call
 * them directly.
 */
#include "tarvo/workload/image_to_image_workload.h"

#include <algorithm>
#include <utility>

#include <fmt/core.h>
#include <fmt/format.h>

#include "base/image/ssim.h"
#include "base/logging.h"
#include "tarvo/error.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/parallel_for.h"
#include "tarvo/workload/picture_inputs.h"
#include "tarvo/workload/validation_table.h"

namespace tarvo {
namespace {

// Used both for the result pictures built here and for the references loaded in validate.
constexpr int kRowAlignment = 256;

}  // namespace

// Examples: 256.275 gives 255, 127.5 truncates to 127, -25.5 gives 0 and NaN gives 0.
unsigned char clamp_level(double level) {
  // Compared before the conversion: a value outside int's range must not
  // reach it, and NaN fails both tests.
  if (level >= 255.0) return 255;
  // The conversion through int truncates toward zero, and the tests above keep the value inside 0
  // to 255.
  if (level > 0.0) return static_cast<unsigned char>(static_cast<int>(level));
  return 0;
}

// The tensor holds width * 3 values per row with no padding, while the picture's rows are spaced
// by its stride; with width 2, row 1 reads values 6 to 11 into the start of the second
// stride-spaced row.
base::Image<unsigned char> rgb_result_picture(TensorBuffer& output, int height, int width,
                                              double (*to_level)(float)) {
  base::Image<unsigned char> picture(width, height, base::kImageFormatRGB, kRowAlignment);
  const size_t row_values = static_cast<size_t>(width) * 3;
  for (int r = 0; r < height; ++r) {
    // Computed in size_t so the row offset cannot overflow int for large strides.
    unsigned char* row = picture.data() + static_cast<size_t>(r) * static_cast<size_t>(picture.stride());
    const size_t first = static_cast<size_t>(r) * row_values;
    if (output.data_type() == kDataTypeFloat32) {
      const float* values = static_cast<const float*>(output.data()) + first;
      for (size_t k = 0; k < row_values; ++k) row[k] = clamp_level(to_level(values[k]));
    } else {
      // Any type other than float32 is copied one byte per value, with no call to to_level.
      const unsigned char* bytes = static_cast<const unsigned char*>(output.data()) + first;
      std::copy(bytes, bytes + row_values, row);
    }
  }
  return picture;
}

std::vector<std::string> numbered_names(const char* pattern, int count) {
  std::vector<std::string> names;
  // The pattern is only known at run time, hence fmt::runtime; for "de-reference-{:03}.png" and a
  // count of 2 this gives "de-reference-001.png" and "de-reference-002.png".
  for (int i = 1; i <= count; ++i) names.push_back(fmt::format(fmt::runtime(pattern), i));
  return names;
}

// Sums in float and divides by the number of references, not of terms: five terms of 0.9 and five
// of 0.7 give 8 / 10 = 0.8, or 8 / 16 = 0.5 with 16 references; negative terms are not clamped.
double mean_ssim(const std::vector<double>& terms, size_t references) {
  float sum = 0.0f;
  for (double t : terms) sum += static_cast<float>(t);
  return static_cast<double>(sum / static_cast<float>(references));
}

ImageToImageWorkload::ImageToImageWorkload(int section_id, int workload_id, const WorkloadSettings* settings,
                                           const ImageToImageKind& kind)
    : InferenceWorkload(section_id, workload_id, settings, kind.directory), kind_(kind) {}

// Drops the output tensors, then the inputs, before the base-class destructor runs.
ImageToImageWorkload::~ImageToImageWorkload() {
  outputs_.clear();
  inputs_.clear();
}

std::map<std::string, std::string> ImageToImageWorkload::validations() {
  std::map<std::string, std::string> m = read_validation_table(assets_, directory_);
  BASE_ASSERT(m.empty() == false);
  return m;
}

std::vector<std::string> ImageToImageWorkload::references() { return reference_names(validations()); }

// The default accepts every type; a workload that cannot read some type overrides this so setup
// refuses it.
bool ImageToImageWorkload::reads_output_type(int /*data_type*/) const { return true; }

base::Image<unsigned char> ImageToImageWorkload::result_picture(TensorBuffer& output, int height,
                                                                int width) const {
  return rgb_result_picture(output, height, width, kind_.to_level);
}

double ImageToImageWorkload::term(const base::Image<unsigned char>& result,
                                  const base::Image<unsigned char>& reference) const {
  return base::ssim(result, reference);
}

double ImageToImageWorkload::accuracy(const std::vector<double>& terms, size_t references) const {
  return mean_ssim(terms, references);
}

// Example with single_precision_id 1161: 1161 gives "f32", 1162 gives "f16", and any other id,
// 1163 included, gives "i8".
std::string ImageToImageWorkload::precision_suffix() const {
  if (workload_id_ == kind_.single_precision_id) return "f32";
  if (workload_id_ == kind_.single_precision_id + 1) return "f16";
  return "i8";
}

// prepare_tensors needs the interpreter that the base setup loads, so the order cannot be swapped.
bool ImageToImageWorkload::setup() {
  if (!InferenceWorkload::setup()) return false;
  return prepare_tensors();
}

bool ImageToImageWorkload::prepare_tensors() {
  TensorDescription input, output;
  if (!one_input_and_output(*interpreter_, workload_id_, &input, &output)) return false;
  // Validation reads the output as H x W pixels of `channels` values.
  const std::vector<int>& shape = output.shape();
  // One channel needs rank 3 exactly, so [1, H, W, 1] is refused; three channels need [1, H, W,
  // 3]. A zero H or W fails as well, for example [1, 0, 3].
  const bool pixels = shape.size() == (kind_.channels == 1 ? 3u : 4u) && shape[0] == 1 && shape[1] > 0 &&
                      shape[2] > 0 && (kind_.channels == 1 || shape[3] == kind_.channels);
  if (!pixels) {
    LOG(ERROR) << "workload " << workload_id_ << ": an output of " << shape_text(shape)
               << " is not a picture of " << kind_.channels << (kind_.channels == 1 ? " value" : " values")
               << " per pixel";
    return false;
  }
  // Checked after the shape, so the shape is reported first when both are wrong.
  if (!reads_output_type(output.data_type())) {
    LOG(ERROR) << "workload " << workload_id_ << ": outputs of type " << output.data_type()
               << " cannot be read";
    return false;
  }

  // Decoding, the check that each picture fills the input, and tensor allocation all happen here,
  // once per picture of images().
  return load_pictures(assets_, images(), input, output, interpreter_.get(), kind_.input_offset,
                       kind_.input_scale, workload_id_, &inputs_, &outputs_);
}

// As the tests show, a failed run ends the iteration with false while items still grows by the
// number of pictures.
bool ImageToImageWorkload::run_iteration(int64_t& items) {
  return run_each(*interpreter_, inputs_, outputs_, items);
}

double ImageToImageWorkload::validate() {
  const std::vector<std::string> reference_pictures = references();
  // Every output needs its reference; fewer would leave outputs unjudged.
  TARVO_CHECK(reference_pictures.size() >= outputs_.size());
  // prepare_tensors guaranteed rank 3 or 4 with H and W above zero, so indices 1 and 2 exist and
  // are the height and width.
  const std::vector<int>& shape = interpreter_->output_descriptions().at(0).shape();
  const int height = shape[1];
  const int width = shape[2];
  // Computed once, outside the parallel bodies that use it.
  const std::string suffix = precision_suffix();

  // Each body writes the terms of its own indices: no lock, and the
  // accuracy sums them in picture order whatever the threads did.
  std::vector<double> terms(outputs_.size());
  // Each body gets a half-open range [begin, end) of picture indices.
  parallel_for(static_cast<int>(outputs_.size()), [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const size_t index = static_cast<size_t>(i);
      const base::Image<unsigned char> result = result_picture(*outputs_[index], height, width);
      if (settings_->save_validation) {
        // Numbered from i + 1 so the first picture gets 001; the file goes into the current
        // directory.
        result.write_png(fmt::format(fmt::runtime(kind_.reference_pattern), i + 1));
      }
      if (settings_->save_visualization) {
        result.write_png(fmt::format(fmt::runtime(kind_.visualization_pattern), i + 1, suffix));
      }
      const base::Image<unsigned char> reference =
          assets_.load_image(reference_pictures[index], base::kImageFormatStored, kRowAlignment);
      terms[index] = term(result, reference);
    }
  });
  // Divides by the number of references, so references beyond the outputs lower the accuracy.
  return accuracy(terms, reference_pictures.size());
}

}  // namespace tarvo
