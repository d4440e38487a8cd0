/*
 * Computes the root-mean-square difference of two equal-sized grayscale images, reading rows
 * through each image's stride so padding never counts.
 */
#include "base/image/rmse.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/error.h"

namespace base {

double rmse(const Image<unsigned char>& u, const Image<unsigned char>& v) {
  BASE_CHECK(u.width() == v.width());
  BASE_CHECK(u.height() == v.height());
  BASE_CHECK(u.format() == kImageFormatGrayscale);
  BASE_CHECK(v.format() == kImageFormatGrayscale);
  double sum = 0.0;
  for (int32_t y = 0; y < u.height(); ++y) {
    const unsigned char* a = u.data() + static_cast<size_t>(y) * u.stride();
    const unsigned char* b = v.data() + static_cast<size_t>(y) * v.stride();
    for (int32_t x = 0; x < u.width(); ++x) {
      double d = static_cast<double>(a[x]) - static_cast<double>(b[x]);
      sum += d * d;
    }
  }
  // The pixel count is formed in 64 bits so large images do not overflow int. Zero pixels give 0 /
  // 0, which is NaN.
  double pixels = static_cast<double>(static_cast<int64_t>(u.width()) * u.height());
  return std::sqrt(sum / pixels);
}

}  // namespace base
