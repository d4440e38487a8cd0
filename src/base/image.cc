/*
 * Image<T> keeps six geometry fields plus one page-aligned sample buffer. Its constructors and
 * assignments are built from private helpers that adopt geometry, allocate, copy samples, free the
 * buffer or zero the fields. Copy assignment reuses the existing buffer when the geometry matches;
 * otherwise it frees the buffer, adopts the other geometry and allocates. Moves hand the pointer
 * over and zero the source without freeing it. Only the 8-bit and 16-bit sample types are
 * instantiated.
 */
#include "base/image.h"

#include <cstring>
#include <limits>
#include <new>

#include "base/alloc.h"
#include "base/error.h"
#include "base/gadget/bootstrap.h"

namespace base {

int channels_for_format(ImageFormat format) {
  switch (format) {
    case kImageFormatGrayscale:
      return 1;
    case kImageFormatRGB:
      return 3;
    case kImageFormatRGBA:
      return 4;
    default:
      return 0;
  }
}

ImageFormat format_for_channels(int channels) {
  switch (channels) {
    case 1:
      return kImageFormatGrayscale;
    case 3:
      return kImageFormatRGB;
    case 4:
      return kImageFormatRGBA;
    default:
      return kImageFormatNone;
  }
}

// For example, width 10, 3 channels and alignment 16 give row 45 and a stride of 45 - 13 = 32.
// Alignment 1 gives exactly width * channels.
int32_t image_stride(int32_t width, int32_t channels, int32_t alignment) {
  BASE_CHECK(width >= 0 && channels >= 0);
  BASE_CHECK(alignment >= 1);
  // The sum is computed in 64 bits so it cannot wrap before it is checked against the int32_t
  // limit.
  int64_t row = static_cast<int64_t>(width) * channels + alignment - 1;
  int64_t stride = row - row % alignment;
  BASE_CHECK(stride <= std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(stride);
}

template <typename T>
Image<T>::Image(int32_t width, int32_t height, ImageFormat format, int32_t alignment)
    : width_(width),
      height_(height),
      channels_(channels_for_format(format)),
      format_(format),
      alignment_(alignment),
      stride_(image_stride(width, channels_for_format(format), alignment)) {
  // image_stride has already checked the width; the height is checked here, before allocating.
  BASE_CHECK(height >= 0);
  allocate();
}

template <typename T>
Image<T>::Image(const Image& other) {
  // When the source is empty, the fields keep their zero defaults and no buffer is made.
  if (other.data_ == nullptr) return;  // a copy of an empty image is empty
  take_geometry(other);
  allocate();
  copy_samples(other);
}

template <typename T>
Image<T>::Image(Image&& other) noexcept {
  take_geometry(other);
  data_ = other.data_;
  // The source's fields are cleared without freeing, so the buffer has exactly one owner.
  other.clear_fields();
}

template <typename T>
Image<T>::~Image() {
  free_buffer();
}

template <typename T>
Image<T>& Image<T>::operator=(Image&& other) noexcept {
  if (this == &other) return *this;
  reset();
  move_pixels(other);
  return *this;
}

template <typename T>
Image<T>& Image<T>::operator=(const Image& other) {
  if (this == &other) return *this;
  // copy_pixels allocates only after this reset, so on std::bad_alloc the
  // image is the empty one.
  if (other.data_ == nullptr || !same_geometry(other) || data_ == nullptr) reset();
  copy_pixels(other);
  return *this;
}

template <typename T>
void Image<T>::move_pixels(Image& other) noexcept {
  // Derived assignment operators call this directly, so it needs its own self-check.
  if (this == &other) return;
  free_buffer();
  take_geometry(other);
  data_ = other.data_;
  other.clear_fields();
}

template <typename T>
void Image<T>::copy_pixels(const Image& other) {
  if (this == &other) return;
  if (other.data_ == nullptr) {
    free_buffer();
    clear_fields();
    return;
  }
  // The buffer is reused only when the geometry matches and a buffer exists.
  if (!same_geometry(other) || data_ == nullptr) {
    free_buffer();
    take_geometry(other);
    try {
      allocate();
    } catch (...) {
      // free_buffer has already nulled data_, but the fields hold the other's geometry; clearing
      // them keeps the image fully empty instead of sized without a buffer.
      clear_fields();
      throw;
    }
  }
  copy_samples(other);
}

template <typename T>
void Image<T>::reset() {
  free_buffer();
  clear_fields();
}

template <typename T>
void Image<T>::clear_fields() {
  width_ = 0;
  height_ = 0;
  channels_ = 0;
  format_ = kImageFormatNone;
  alignment_ = 0;
  stride_ = 0;
  data_ = nullptr;
}

template <typename T>
bool Image<T>::same_geometry(const Image& other) const {
  return width_ == other.width_ && height_ == other.height_ && channels_ == other.channels_ &&
         format_ == other.format_ && alignment_ == other.alignment_ && stride_ == other.stride_;
}

template <typename T>
void Image<T>::take_geometry(const Image& other) {
  width_ = other.width_;
  height_ = other.height_;
  channels_ = other.channels_;
  format_ = other.format_;
  alignment_ = other.alignment_;
  stride_ = other.stride_;
}

template <typename T>
void Image<T>::allocate() {
  // Both factors fit 31 bits, so the product cannot wrap.
  uint64_t bytes = sample_count() * sizeof(T);
  // A null result from the allocator is turned into std::bad_alloc.
  data_ = static_cast<T*>(aligned_malloc(bytes, page_size()));
  if (data_ == nullptr) throw std::bad_alloc();
}

template <typename T>
void Image<T>::copy_samples(const Image& other) {
  // sample_count() includes the row padding, so the padding bytes are copied too.
  std::memcpy(data_, other.data_, sample_count() * sizeof(T));
}

template <typename T>
void Image<T>::free_buffer() {
  // Nulling the pointer keeps a later reset or destructor from freeing it again.
  aligned_free(data_);
  data_ = nullptr;
}

// These definitions match the extern declarations in the header, so only these two sample types
// link.
template class Image<unsigned char>;
template class Image<unsigned short>;

}  // namespace base
