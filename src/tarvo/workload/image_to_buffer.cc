/*
 * Converts decoded 8-bit pictures into tensor memory, and float maps back into gray pictures.
 * image_to_buffer first requires the image's packed size to equal the tensor's bytes exactly. It
 * then walks the rows through convert_rows, which skips each row's stride padding and writes the
 * elements back to back. Bytes are copied unchanged for int8, scaled for float32, or scaled and
 * rounded through float_to_half for float16. gray_image_from_floats stretches the range of the
 * non-NaN values in a float map across the output levels.
 */
#include "tarvo/workload/image_to_buffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "base/logging.h"
#include "tarvo/inference/data_type.h"

namespace tarvo {
namespace {

// Applies `convert` to each row's width × channels bytes, writing the
// elements one after the other from `destination`.
template <typename Element, typename Convert>
void convert_rows(const base::Image<unsigned char>& image, Element* destination, Convert convert) {
  const int64_t row_length = static_cast<int64_t>(image.width()) * image.channels();
  for (int32_t y = 0; y < image.height(); ++y) {
    const unsigned char* row = image.data() + static_cast<int64_t>(y) * image.stride();
    // The destination is packed: row y starts at y * width * channels elements, whatever the
    // source stride is.
    Element* out = destination + y * row_length;
    for (int64_t i = 0; i < row_length; ++i) out[i] = convert(row[i]);
  }
}

}  // namespace

uint16_t float_to_half(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const uint32_t magnitude = bits & 0x7fffffffu;

  if (magnitude > 0x7f800000u) return sign | 0x7e00u;   // NaN, quiet
  if (magnitude >= 0x477ff000u) return sign | 0x7c00u;  // 65520 and above round to infinity
  if (magnitude >= 0x38800000u) {
    // Normal: rebias the exponent (127 to 15) and round away the low 13 bits.
    uint32_t half = (magnitude >> 13) - (112u << 10);
    uint32_t rest = magnitude & 0x1fffu;
    // Ties go to the even result; values below 65520 round at most to 65504, because the limit
    // above has already sent larger values to infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0)) ++half;  // a carry moves into the exponent
    return static_cast<uint16_t>(sign | half);
  }
  if (magnitude <= 0x33000000u) return sign;  // 2^-25 and below round to zero
  // Subnormal: the value in units of 2^-24, rounded to nearest even.
  const uint32_t exponent = magnitude >> 23;
  const uint32_t mantissa = (magnitude & 0x7fffffu) | 0x800000u;
  // The mantissa with its implicit bit, times 2^(exponent - 150), counted in units of 2^-24, needs
  // a right shift of 126 - exponent: 14 at exponent 112 and 24 at exponent 102.
  const uint32_t shift = 126u - exponent;  // 14 to 24
  uint32_t half = mantissa >> shift;
  const uint32_t rest = mantissa & ((1u << shift) - 1u);
  const uint32_t halfway = 1u << (shift - 1u);
  // If rounding gives 0x400, that bit pattern already encodes the smallest normal half.
  if (rest > halfway || (rest == halfway && (half & 1u) != 0)) ++half;
  return static_cast<uint16_t>(sign | half);
}

bool image_to_buffer(const base::Image<unsigned char>& image, void* destination, int64_t destination_bytes,
                     int data_type, float offset, float scale) {
  // Unsupported types throw before any size check, whereas a size mismatch only logs and returns
  // false.
  if (data_type != kDataTypeInt8 && data_type != kDataTypeFloat32 && data_type != kDataTypeFloat16) {
    throw std::invalid_argument(
        fmt::format("image_to_buffer: no conversion of pixels to data type {}", data_type));
  }
  const int element_size = data_type_size(data_type);
  const bool empty = image.width() <= 0 || image.height() <= 0 || image.channels() <= 0;
  const int64_t elements =
      empty ? 0 : static_cast<int64_t>(image.width()) * image.height() * image.channels();
  // The tensor must hold exactly the packed image: a 3 x 2 RGB picture as float32 needs 18 * 4 =
  // 72 bytes, and an empty image matches only 0 bytes.
  if (elements * element_size != destination_bytes) {
    LOG(ERROR) << fmt::format(
        "image of {}x{} with {} channels needs {} bytes of data type {}, but the tensor holds {} bytes",
        image.width(), image.height(), image.channels(), elements * element_size, data_type,
        destination_bytes);
    return false;
  }
  if (empty) return true;

  switch (data_type) {
    case kDataTypeInt8:
      // int8 tensors receive the raw bytes; offset and scale are not applied on this path.
      convert_rows(image, static_cast<unsigned char*>(destination), [](unsigned char b) { return b; });
      break;
    case kDataTypeFloat32:
      convert_rows(image, static_cast<float*>(destination),
                   [=](unsigned char b) { return static_cast<float>(b) * scale + offset; });
      break;
    case kDataTypeFloat16:
      convert_rows(image, static_cast<uint16_t*>(destination),
                   [=](unsigned char b) { return float_to_half(static_cast<float>(b) * scale + offset); });
      break;
    default:
      break;
  }
  return true;
}

base::Image<unsigned char> gray_image_from_floats(const float* values, int width, int height, float offset,
                                                  float scale) {
  // A grid with no pixels gives a default-constructed image.
  if (width <= 0 || height <= 0) return {};
  const int64_t count = static_cast<int64_t>(width) * height;
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  for (int64_t i = 0; i < count; ++i) {
    if (std::isnan(values[i])) continue;
    min = std::min(min, values[i]);
    max = std::max(max, values[i]);
  }

  base::Image<unsigned char> image(width, height, base::kImageFormatGrayscale, 256);
  const bool flat = !(max > min);  // one value, or none that is a number
  // Maps min to offset and max to scale + offset: values {2, 4, 6} with scale 255 and offset 0
  // give 0, 127.5 (stored as 127) and 255.
  const float factor = flat ? 0.0f : scale * (1.0f / (max - min));
  for (int32_t y = 0; y < height; ++y) {
    unsigned char* row = image.data() + static_cast<int64_t>(y) * image.stride();
    const float* in = values + static_cast<int64_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      // A flat map becomes all zero, whatever the offset.
      float pixel = flat ? 0.0f : (in[x] - min) * factor + offset;
      // NaN fails both comparisons and becomes 0.
      row[x] = pixel >= 255.0f ? 255 : pixel > 0.0f ? static_cast<unsigned char>(pixel) : 0;
    }
  }
  return image;
}

}  // namespace tarvo
