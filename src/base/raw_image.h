// RawImage<T>: a sensor image as a DNG file holds it, an Image<T> with the
// black and white levels, per-channel white-balance gains and the sample
// arrangement. Used as RawImage<unsigned short>.

#ifndef BASE_RAW_IMAGE_H_
#define BASE_RAW_IMAGE_H_

#include <cstdint>
#include <vector>

#include "base/image.h"

namespace base {

// How the samples of a raw image are arranged.
enum ColorFilterArray : int32_t {
  // Every pixel holds all its channels.
  kColorFilterArrayNone = 0,
  // One sample per pixel behind a colour filter mosaic (the pattern is not
  // recorded).
  kColorFilterArrayMosaic = 1,
};

template <typename T>
class RawImage : public Image<T> {
 public:
  // The empty raw image: three zero gains, levels 0, no filter array.
  RawImage();
  // Builds the Image<T> part like Image's constructor and stores the rest.
  // A mosaic is one sample per pixel: any format but grayscale together with
  // kColorFilterArrayMosaic throws base::CheckException, and so does
  // everything Image's constructor refuses.
  RawImage(int32_t width, int32_t height, ImageFormat format, ColorFilterArray color_filter_array,
           std::vector<float> gains, uint16_t black_level, uint16_t white_level, int32_t alignment);
  RawImage(const RawImage& other) = default;
  // Takes the other image's pixels and gains; the other is left with no
  // pixels, no gains, levels 0 and no filter array.
  RawImage(RawImage&& other) noexcept;
  ~RawImage() override = default;

  // Both carry the levels, gains and filter array along with the pixels.
  RawImage& operator=(const RawImage& other);
  RawImage& operator=(RawImage&& other) noexcept;

  // Back to the empty raw image: three zero gains, levels 0, no filter array,
  // no pixels.
  void reset() override;

  const std::vector<float>& gains() const { return gains_; }
  uint16_t black_level() const { return black_level_; }
  uint16_t white_level() const { return white_level_; }
  ColorFilterArray color_filter_array() const { return color_filter_array_; }

 private:
  std::vector<float> gains_;
  uint16_t black_level_ = 0;
  uint16_t white_level_ = 0;
  ColorFilterArray color_filter_array_ = kColorFilterArrayNone;
};

extern template class RawImage<unsigned short>;

}  // namespace base

#endif  // BASE_RAW_IMAGE_H_
