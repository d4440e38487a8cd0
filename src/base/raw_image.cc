/*
 * Defines the RawImage members and instantiates them for unsigned short only. The pixel part goes
 * through Image<T>'s constructor, copy_pixels, move_pixels and reset. The gains, levels and filter
 * array are handled here. Both moves leave the source with levels 0 and no filter array.
 */
#include "base/raw_image.h"

#include <utility>

#include "base/error.h"

namespace base {

// Three zero gains, like reset(), so an empty raw image and a reset one compare equal field by
// field.
template <typename T>
RawImage<T>::RawImage() : gains_(3, 0.0f) {}

template <typename T>
RawImage<T>::RawImage(int32_t width, int32_t height, ImageFormat format, ColorFilterArray color_filter_array,
                      std::vector<float> gains, uint16_t black_level, uint16_t white_level, int32_t alignment)
    : Image<T>(width, height, format, alignment),
      gains_(std::move(gains)),
      black_level_(black_level),
      white_level_(white_level),
      color_filter_array_(color_filter_array) {
  // For example, RGB with kColorFilterArrayMosaic fails here and throws after the Image<T> part is
  // built.
  BASE_CHECK((format == kImageFormatGrayscale) || (color_filter_array == kColorFilterArrayNone));
}

template <typename T>
RawImage<T>::RawImage(RawImage&& other) noexcept
    : Image<T>(std::move(other)),
      gains_(std::move(other.gains_)),
      black_level_(other.black_level_),
      white_level_(other.white_level_),
      color_filter_array_(other.color_filter_array_) {
  // The gains were moved away above; the levels and filter array of the source are put back to the
  // empty values.
  other.black_level_ = 0;
  other.white_level_ = 0;
  other.color_filter_array_ = kColorFilterArrayNone;
}

template <typename T>
RawImage<T>& RawImage<T>::operator=(const RawImage& other) {
  if (this == &other) return *this;
  try {
    this->copy_pixels(other);
  } catch (...) {
    // Fields are left as before this call and only the pixels are reset; the exception then goes
    // on to the caller.
    reset();  // an image that could not be copied is the empty raw image
    throw;
  }
  gains_ = other.gains_;
  black_level_ = other.black_level_;
  white_level_ = other.white_level_;
  color_filter_array_ = other.color_filter_array_;
  return *this;
}

template <typename T>
RawImage<T>& RawImage<T>::operator=(RawImage&& other) noexcept {
  // Without this guard a self-move would zero this image's own levels and filter array at the end.
  if (this == &other) return *this;
  this->move_pixels(other);
  gains_ = std::move(other.gains_);
  black_level_ = other.black_level_;
  white_level_ = other.white_level_;
  color_filter_array_ = other.color_filter_array_;
  other.black_level_ = 0;
  other.white_level_ = 0;
  other.color_filter_array_ = kColorFilterArrayNone;
  return *this;
}

template <typename T>
void RawImage<T>::reset() {
  gains_.assign(3, 0.0f);
  black_level_ = 0;
  white_level_ = 0;
  color_filter_array_ = kColorFilterArrayNone;
  Image<T>::reset();
}

// Every member is defined only in this file, and the header declares this instantiation extern, so
// other files link against this one.
template class RawImage<unsigned short>;

}  // namespace base
