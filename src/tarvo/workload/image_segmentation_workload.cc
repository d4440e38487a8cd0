/*
 * Turns a segmentation model's per-pixel class scores into a coloured class picture and measures
 * how many of its pixels match stored reference pictures. setup runs the base class setup and then
 * prepare_tensors. prepare_tensors rejects outputs that are not [1, H, W, K] of float32 or int8,
 * and inputs whose rows and columns differ from the output's, before load_pictures fills inputs_
 * and outputs_. run_iteration hands those buffers to run_each. validate walks outputs_ in
 * parallel, builds each class picture through class_picture and class_colour, and can save it and
 * its blend with the input. It then counts the pixels whose three channels differ from the
 * reference at the same index.
 */
#include "tarvo/workload/image_segmentation_workload.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/core.h>

#include "base/image/convert.h"
#include "base/logging.h"
#include "tarvo/error.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/parallel_for.h"
#include "tarvo/workload/picture_inputs.h"
#include "tarvo/workload/validation_table.h"
#include "tarvo/workload/workload_factories.h"

namespace tarvo {
namespace {

// The constructor passes this to the base class and models() passes it to make_model_table, so the
// model files and the validation table are looked up under one directory.
const char kDirectory[] = "workload/image-segmentation/";
// Input pixels v become v / 255.
constexpr float kInputOffset = 0.0f;
constexpr float kInputScale = 1.0f / 255.0f;
// The class picture, the reloaded input and the blend all start their rows at this alignment, so
// every pixel walk below steps from data() by stride() rather than by width times channels.
constexpr int kRowAlignment = 256;

// The class of one pixel: the first of the best scores.
template <typename T>
int best_class(const T* scores, int classes) {
  int best = 0;
  // With classes == 1 the loop is skipped and class 0 is returned; scores {0.2, 0.7, 0.7} give
  // class 1.
  for (int k = 1; k < classes; ++k) {
    if (scores[k] > scores[best]) best = k;
  }
  return best;
}

}  // namespace

std::array<uint8_t, 3> class_colour(int c, int classes) {
  // Class 0, and any call with fewer than two classes, gets the gray, which also keeps the
  // division by classes - 1 below away from zero.
  if (c == 0 || classes < 2) return {204, 204, 204};
  // Integer division spaces the hues: 21 classes give steps of 15 degrees, so class 20 sits at
  // 285; two classes give a step of 300, but class 1 always lands on hue 0.
  const int h = (c - 1) * (300 / (classes - 1));
  const float t = static_cast<float>(h) * (1.0f / 60.0f);
  const float q = std::fmod(t, 2.0f);
  // x falls from 0.56 to 0 and back within each pair of 60-degree sectors; for class 2 of 21, h =
  // 15, t = 0.25, q = 0.25 and x = 0.56 - 0.75 * 0.56 = 0.14.
  const float x = 0.56f - std::fabs(q - 1.0f) * 0.56f;
  float rgb[3];
  if (h < 60) {
    rgb[0] = 0.56f, rgb[1] = x, rgb[2] = 0.0f;
  } else if (h < 120) {
    rgb[0] = x, rgb[1] = 0.56f, rgb[2] = 0.0f;
  } else if (h < 180) {
    rgb[0] = 0.0f, rgb[1] = 0.56f, rgb[2] = x;
  } else if (h < 240) {
    rgb[0] = 0.0f, rgb[1] = x, rgb[2] = 0.56f;
  } else if (h < 300) {
    rgb[0] = x, rgb[1] = 0.0f, rgb[2] = 0.56f;
  } else {
    rgb[0] = 0.56f, rgb[1] = 0.0f, rgb[2] = x;
  }
  std::array<uint8_t, 3> colour;
  // Adding 61.2 lifts every channel to at least 61 and the cast truncates: 0.56 gives 142.8 + 61.2
  // = 204, and 0.14 gives 96.9, which becomes 96; for class 13 of 21 single precision leaves one
  // channel at 203, as the tests expect.
  for (int i = 0; i < 3; ++i) colour[static_cast<size_t>(i)] = static_cast<uint8_t>(rgb[i] * 255.0f + 61.2f);
  return colour;
}

base::Image<unsigned char> class_picture(const void* scores, int data_type, int height, int width,
                                         int classes) {
  // Colours are computed once per class rather than per pixel, and the pixel loop indexes this
  // table with each best class.
  std::vector<std::array<uint8_t, 3>> colours(static_cast<size_t>(classes));
  for (int c = 0; c < classes; ++c) colours[static_cast<size_t>(c)] = class_colour(c, classes);
  base::Image<unsigned char> picture(width, height, base::kImageFormatRGB, kRowAlignment);
  for (int i = 0; i < height; ++i) {
    // Picture rows start at multiples of stride(), which with the 256 alignment can exceed 3 *
    // width, while the scores are packed without padding.
    unsigned char* row = picture.data() + static_cast<size_t>(i) * static_cast<size_t>(picture.stride());
    for (int j = 0; j < width; ++j) {
      // Scores are packed pixel by pixel in row order: with width 3 and 4 classes, pixel (1, 2)
      // starts at (1 * 3 + 2) * 4 = 20.
      const size_t first = (static_cast<size_t>(i) * static_cast<size_t>(width) + static_cast<size_t>(j)) *
                           static_cast<size_t>(classes);
      // Any type other than float32 is read as unsigned bytes, and prepare_tensors lets only
      // float32 and int8 through, so int8 scores compare as 0..255 and a byte of 130 beats 0.
      const int c = data_type == kDataTypeFloat32
                        ? best_class(static_cast<const float*>(scores) + first, classes)
                        : best_class(static_cast<const uint8_t*>(scores) + first, classes);
      std::memcpy(row + 3 * static_cast<size_t>(j), colours[static_cast<size_t>(c)].data(), 3);
    }
  }
  return picture;
}

ImageSegmentationWorkload::ImageSegmentationWorkload(int section_id, int workload_id,
                                                     const WorkloadSettings* settings)
    : InferenceWorkload(section_id, workload_id, settings, kDirectory) {}

ImageSegmentationWorkload::~ImageSegmentationWorkload() = default;

const ModelTable& ImageSegmentationWorkload::models() const {
  // The function-local static is built on the first call and shared by every instance afterwards.
  static const ModelTable table = make_model_table(kDirectory, "deeplabv3_mobilenetv2", 1121);
  return table;
}

std::vector<std::string> ImageSegmentationWorkload::images() {
  // Each call returns a copy of this fixed list; in validate, index h of it matches outputs_[h]
  // and references()[h].
  static const std::vector<std::string> pictures = {
      "workload/image-segmentation/is-001.jpeg", "workload/image-segmentation/is-002.jpeg",
      "workload/image-segmentation/is-003.jpeg", "workload/image-segmentation/is-004.jpeg",
      "workload/image-segmentation/is-005.jpeg"};
  return pictures;
}

std::map<std::string, std::string> ImageSegmentationWorkload::validations() {
  std::map<std::string, std::string> m = read_validation_table(assets_, directory_);
  BASE_ASSERT(m.empty() == false);
  return m;
}

// Pairing is by position, because validate gives output h the h-th name, so the table's key order
// must follow the order of images(); names like is-001.jpeg to is-005.jpeg keep that.
std::vector<std::string> ImageSegmentationWorkload::references() { return reference_names(validations()); }

bool ImageSegmentationWorkload::setup() {
  // The base setup must come first: prepare_tensors dereferences interpreter_, which the base
  // setup is expected to have loaded.
  if (!InferenceWorkload::setup()) return false;
  return prepare_tensors();
}

bool ImageSegmentationWorkload::prepare_tensors() {
  TensorDescription input, output;
  if (!one_input_and_output(*interpreter_, workload_id_, &input, &output)) return false;
  // Validation reads the output as H x W pixels of K class scores.
  const std::vector<int>& shape = output.shape();
  // Checks batch 1, positive H, W and K, and a score type that class_picture can read; validate
  // relies on these checks when it takes H, W and K from shape[1..3] without checking again.
  if (shape.size() != 4 || shape[0] != 1 || shape[1] <= 0 || shape[2] <= 0 || shape[3] <= 0 ||
      (output.data_type() != kDataTypeFloat32 && output.data_type() != kDataTypeInt8)) {
    LOG(ERROR) << "workload " << workload_id_ << ": an output of " << shape_text(shape) << " and type "
               << output.data_type() << " holds no class scores per pixel";
    return false;
  }

  // The visualization blends each picture with its class picture pixel by
  // pixel: the input's pictures and the output must both be H x W.
  const std::vector<int>& pixels = input.shape();
  // Only the input's rank, rows and columns are compared here; its batch and channel entries are
  // not looked at.
  if (pixels.size() != 4 || pixels[1] != shape[1] || pixels[2] != shape[2]) {
    LOG(ERROR) << "workload " << workload_id_ << ": an input of " << shape_text(pixels)
               << " has not the rows and columns of the output " << shape_text(shape);
    return false;
  }

  // images() is passed here, so the buffers follow that list; inputs_ and outputs_ filled here are
  // what run_iteration and validate use afterwards.
  return load_pictures(assets_, images(), input, output, interpreter_.get(), kInputOffset, kInputScale,
                       workload_id_, &inputs_, &outputs_);
}

bool ImageSegmentationWorkload::run_iteration(int64_t& items) {
  // items is handed to run_each; the tests expect 5 after one iteration over the five pictures.
  return run_each(*interpreter_, inputs_, outputs_, items);
}

double ImageSegmentationWorkload::validate() {
  const std::vector<std::string> pictures = images();
  const std::vector<std::string> reference_pictures = references();
  // Every output needs its reference; fewer would leave outputs unjudged.
  TARVO_CHECK(reference_pictures.size() >= outputs_.size());
  // prepare_tensors has checked that output 0 is [1, H, W, K], so entries 1 to 3 exist and are
  // positive.
  const std::vector<int>& shape = interpreter_->output_descriptions().at(0).shape();
  const int height = shape[1];
  const int width = shape[2];
  const int classes = shape[3];

  std::atomic<uint64_t> wrong{0};
  // Each worker counts mismatches in a local variable and adds them to the atomic once per range;
  // only that counter is written by more than one thread.
  parallel_for(static_cast<int>(outputs_.size()), [&](int begin, int end) {
    uint64_t range_wrong = 0;
    for (int h = begin; h < end; ++h) {
      TensorBuffer& scores = *outputs_[static_cast<size_t>(h)];
      const base::Image<unsigned char> picture =
          class_picture(scores.data(), scores.data_type(), height, width, classes);
      if (settings_->save_validation) picture.write_png(fmt::format("is-reference-{:03}.png", h + 1));
      if (settings_->save_visualization) {
        // The input is loaded again from the assets and widened to four channels so that its alpha
        // can be carried into the blend.
        const base::Image<unsigned char> input = base::convert_rgba(
            assets_.load_image(pictures[static_cast<size_t>(h)], base::kImageFormatStored, kRowAlignment));
        base::Image<unsigned char> blend(width, height, base::kImageFormatRGBA, kRowAlignment);
        for (int i = 0; i < height; ++i) {
          const unsigned char* a =
              input.data() + static_cast<size_t>(i) * static_cast<size_t>(input.stride());
          const unsigned char* c =
              picture.data() + static_cast<size_t>(i) * static_cast<size_t>(picture.stride());
          unsigned char* v = blend.data() + static_cast<size_t>(i) * static_cast<size_t>(blend.stride());
          for (int j = 0; j < width; ++j, a += 4, c += 3, v += 4) {
            // Integer average of the two channels, truncated: 100 and 204 give 152.
            for (int k = 0; k < 3; ++k) v[k] = static_cast<unsigned char>((a[k] + c[k]) / 2);
            // Alpha comes from the input alone, because the class picture has no alpha channel.
            v[3] = a[3];
          }
        }
        blend.write_png(fmt::format("is-visualization-{:03}.png", h));
      }

      const base::Image<unsigned char> reference = assets_.load_image(
          reference_pictures[static_cast<size_t>(h)], base::kImageFormatStored, kRowAlignment);
      // Each reference must match the output grid and be RGB; otherwise the check throws from
      // inside the parallel loop.
      TARVO_CHECK(reference.height() == height);
      TARVO_CHECK(reference.width() == width);
      TARVO_CHECK(reference.format() == base::kImageFormatRGB);
      for (int i = 0; i < height; ++i) {
        const unsigned char* p =
            picture.data() + static_cast<size_t>(i) * static_cast<size_t>(picture.stride());
        const unsigned char* r =
            reference.data() + static_cast<size_t>(i) * static_cast<size_t>(reference.stride());
        for (int j = 0; j < width; ++j, p += 3, r += 3) {
          // A pixel counts once, however many of its channels differ.
          if (p[0] != r[0] || p[1] != r[1] || p[2] != r[2]) ++range_wrong;
        }
      }
    }
    wrong.fetch_add(range_wrong);
  });

  // Every output adds H * W pixels: five outputs of 2 x 3 give 30, and one wrong pixel gives an
  // accuracy of 29 / 30.
  const uint64_t total =
      static_cast<uint64_t>(outputs_.size()) * static_cast<uint64_t>(height) * static_cast<uint64_t>(width);
  // With no outputs, this check throws instead of letting the division below run with a zero
  // total.
  TARVO_CHECK(total > 0);
  return static_cast<double>(total - wrong.load()) / static_cast<double>(total);
}

std::unique_ptr<Workload> image_segmentation_factory(int section_id, int workload_id,
                                                     const WorkloadSettings* settings) {
  // Ownership of the new workload passes to the caller.
  return std::make_unique<ImageSegmentationWorkload>(section_id, workload_id, settings);
}

}  // namespace tarvo
