// Image<T>: the pixel buffer of the whole system, a class template over the
// sample type. Image<unsigned char> holds every 8-bit image; Image<unsigned
// short> is the base of the 16-bit RawImage (raw_image.h).
//
// Channel c of the pixel at column x of row y is data()[y * stride() +
// x * channels() + c]; rows run top to bottom. A row holds width * channels
// samples and is padded up to a multiple of `alignment` samples; the padding
// has no defined value. The buffer starts on a page boundary. An empty image
// has every field 0 and no buffer.

#ifndef BASE_IMAGE_H_
#define BASE_IMAGE_H_

#include <cstdint>
#include <string>

namespace base {

// Pixel layouts, and kImageFormatStored, which is only a request to a
// decoder: the layout the file stores (PNG), or the decoder's default
// (RGB for JPEG). No image has it.
enum ImageFormat : int32_t {
  kImageFormatNone = 0,
  kImageFormatStored = 1,
  kImageFormatGrayscale = 2,
  kImageFormatRGB = 3,
  kImageFormatRGBA = 4,
};

// 1, 3 and 4 for the three layouts; 0 for any other value (kImageFormatStored
// included).
int channels_for_format(ImageFormat format);
// The layout with that many channels; kImageFormatNone for any other count
// (2 included: there is no gray-with-alpha layout).
ImageFormat format_for_channels(int channels);

// The largest sample value of a sample type.
template <typename T>
constexpr T pixel_max();
template <>
constexpr unsigned char pixel_max<unsigned char>() {
  return 255;
}
template <>
constexpr unsigned short pixel_max<unsigned short>() {
  return 65535;
}
template <>
constexpr float pixel_max<float>() {
  return 1.0f;
}

// Samples from one row to the next: width * channels rounded up to a multiple
// of `alignment`. Throws base::CheckException when an argument is negative,
// the alignment is below 1 or the stride does not fit an int.
int32_t image_stride(int32_t width, int32_t channels, int32_t alignment);

template <typename T>
class Image {
 public:
  using SampleType = T;

  // The empty image.
  Image() = default;
  // An image of the given geometry whose samples are not initialised. Throws
  // base::CheckException for a negative size, an alignment below 1 or a
  // buffer too large to address, and std::bad_alloc when the buffer cannot be
  // allocated.
  Image(int32_t width, int32_t height, ImageFormat format, int32_t alignment);
  // The same geometry with a buffer of its own holding the same samples (the
  // padding included). A copy of an empty image is empty.
  Image(const Image& other);
  // Takes the other image's buffer; the other image is left empty.
  Image(Image&& other) noexcept;
  virtual ~Image();

  // Both reset through the virtual reset(), so that assigning a plain image
  // to a derived one through this class clears the derived fields too.
  //
  // Takes the other image's buffer after resetting this one; the other image
  // is left empty.
  Image& operator=(Image&& other) noexcept;
  // Copies the samples into this buffer when the geometry matches; otherwise
  // resets this image and makes a buffer of the other's geometry first.
  // Assigning an empty image empties this one. On std::bad_alloc this image
  // is left empty.
  Image& operator=(const Image& other);

  // Back to the empty image; frees the buffer.
  virtual void reset();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t channels() const { return channels_; }
  ImageFormat format() const { return format_; }
  int32_t alignment() const { return alignment_; }
  int32_t stride() const { return stride_; }
  T* data() { return data_; }
  const T* data() const { return data_; }

  // height * stride: the number of samples in the buffer.
  uint64_t sample_count() const { return static_cast<uint64_t>(height_) * static_cast<uint64_t>(stride_); }

  // Saves the image as a PNG file (png_codec.h), replacing a file of that
  // name. False when the file cannot be opened or written; an image the PNG
  // encoder refuses throws as PNGCodec::encode does. Only for 8-bit images.
  [[nodiscard]] bool write_png(const std::string& path) const;

 protected:
  // The pixel part of the assignments above, without the virtual reset():
  // a derived class's own assignment operators call these and set their own
  // fields themselves. copy_pixels leaves the pixels empty on std::bad_alloc.
  void copy_pixels(const Image& other);
  void move_pixels(Image& other) noexcept;

 private:
  bool same_geometry(const Image& other) const;
  void take_geometry(const Image& other);
  // Allocates a page-aligned buffer of sample_count() samples.
  void allocate();
  // Copies sample_count() samples of `other`, whose geometry equals ours.
  void copy_samples(const Image& other);
  void free_buffer();
  // Every field 0 and no buffer, without freeing: the buffer has a new owner
  // or was freed already.
  void clear_fields();

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t channels_ = 0;
  ImageFormat format_ = kImageFormatNone;
  int32_t alignment_ = 0;
  int32_t stride_ = 0;
  T* data_ = nullptr;
};

// Defined with the PNG codec.
template <>
bool Image<unsigned char>::write_png(const std::string& path) const;

extern template class Image<unsigned char>;
extern template class Image<unsigned short>;

}  // namespace base

#endif  // BASE_IMAGE_H_
