// The two conversions between 8-bit images and tensor memory.
//
// image_to_buffer writes an image into a model input of shape
// [1, height, width, channels]: rows top to bottom, channels interleaved,
// row padding skipped. Bytes go in unchanged for 8-bit inputs; for float
// inputs each byte b becomes b * scale + offset, computed in single
// precision and stored as a 32-bit or a 16-bit float (IEEE half, rounded to
// nearest even). The callers' constants:
//
//   workloads                                            offset  scale
//   classification, detection (object, face), depth      -1      2/255   (-1 to 1)
//   segmentation, pose, style transfer, super-resolution  0      1/255   ( 0 to 1)
//
// gray_image_from_floats turns a single-channel float map (a depth map) into
// a grayscale image by min-max normalisation.

#ifndef TARVO_WORKLOAD_IMAGE_TO_BUFFER_H_
#define TARVO_WORKLOAD_IMAGE_TO_BUFFER_H_

#include <cstdint>

#include "base/image.h"

namespace tarvo {

// Writes `image` into the `destination_bytes` bytes at `destination` as
// elements of `data_type` (kDataTypeInt8, kDataTypeFloat32 or
// kDataTypeFloat16). When the image's height × width × channels elements do
// not fill exactly that many bytes (a picture or a model of another size),
// writes the ERROR record saying so, writes nothing and returns false.
// Throws std::invalid_argument for a data type with no conversion.
[[nodiscard]] bool image_to_buffer(const base::Image<unsigned char>& image, void* destination,
                                   int64_t destination_bytes, int data_type, float offset, float scale);

// The grayscale image (row alignment 256) of width × height floats in row
// order: pixel = (v - min) * (scale * (1 / (max - min))) + offset in single
// precision, clamped to 0..255 and truncated toward zero. min and max are
// those of the values that are numbers; a NaN value gives 0, and so does
// every pixel when max equals min. A width or height of 0 or less gives the
// empty image.
base::Image<unsigned char> gray_image_from_floats(const float* values, int width, int height, float offset,
                                                  float scale);

// The IEEE half-precision bits of `value`, rounded to nearest even;
// magnitudes of 65520 and above become infinity, NaN stays NaN.
uint16_t float_to_half(float value);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_IMAGE_TO_BUFFER_H_
