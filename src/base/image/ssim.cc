/*
 * Computes SSIM between two RGB images on their luma. Both metrics first run check_pair, then turn
 * each image into a float luma plane through fill_luma. ssim uses padded_luma_plane, whose zero
 * border lets an 11 x 11 Gaussian window sit on every pixel, and averages ssim_formula over the
 * pixels. global_ssim uses the unpadded luma_plane and applies ssim_formula once to whole-image
 * means, variances and covariance.
 */
#include "base/image/ssim.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/error.h"

namespace base {
namespace {

// (0.01 * 255)^2 and (0.03 * 255)^2.
constexpr float kC1 = 6.5025f;
constexpr float kC2 = 58.5225f;

// The window reaches this many pixels to each side of its centre.
constexpr int kRadius = 5;
constexpr int kWindow = 2 * kRadius + 1;

float luma_at(const unsigned char* pixel, int channels) {
  float r = static_cast<float>(pixel[0]);
  float g = channels >= 3 ? static_cast<float>(pixel[1]) : r;
  float b = channels >= 3 ? static_cast<float>(pixel[2]) : r;
  // The parentheses fix the float summation order, adding R and G first. A one-channel pixel uses
  // its sample for all three, and RGBA ignores the fourth byte.
  return (0.299f * r + 0.587f * g) + 0.114f * b;
}

// Writes the luma of every pixel into `out`, row y starting at
// out[(y + offset) * out_stride + offset].
void fill_luma(const Image<unsigned char>& image, float* out, size_t out_stride, size_t offset) {
  for (int32_t y = 0; y < image.height(); ++y) {
    const unsigned char* pixel = image.data() + static_cast<size_t>(y) * image.stride();
    // offset shifts both row and column. With offset 5 and a width-2 image, out_stride is 12 and
    // pixel (0, 0) lands at index 5 * 12 + 5 = 65.
    float* row = out + (y + offset) * out_stride + offset;
    for (int32_t x = 0; x < image.width(); ++x, pixel += image.channels())
      row[x] = luma_at(pixel, image.channels());
  }
}

void check_pair(const Image<unsigned char>& u, const Image<unsigned char>& v) {
  BASE_CHECK(u.height() == v.height());
  BASE_CHECK(u.width() == v.width());
  BASE_CHECK(u.format() == kImageFormatRGB);
  BASE_CHECK(v.format() == kImageFormatRGB);
}

// C1 and C2 keep the quotient finite when means or variances are zero. For example, two flat
// images reduce to (2ab + C1) / (a^2 + b^2 + C1).
float ssim_formula(float mu_u, float mu_v, float var_u, float var_v, float cov) {
  return ((2.0f * mu_u * mu_v + kC1) * (2.0f * cov + kC2)) /
         ((mu_u * mu_u + mu_v * mu_v + kC1) * (var_u + var_v + kC2));
}

}  // namespace

std::vector<float> luma_plane(const Image<unsigned char>& image) {
  std::vector<float> plane(static_cast<size_t>(image.width()) * image.height());
  fill_luma(image, plane.data(), image.width(), 0);
  return plane;
}

std::vector<float> padded_luma_plane(const Image<unsigned char>& image) {
  size_t stride = static_cast<size_t>(image.width()) + 2 * kRadius;
  std::vector<float> plane(stride * (static_cast<size_t>(image.height()) + 2 * kRadius), 0.0f);
  fill_luma(image, plane.data(), stride, kRadius);
  return plane;
}

float ssim(const Image<unsigned char>& u, const Image<unsigned char>& v) {
  check_pair(u, v);

  // The Gaussian window, sigma 1.5, normalised to a sum of 1.
  float g[kWindow];
  float total = 0.0f;
  for (int i = -kRadius; i <= kRadius; ++i) {
    float square = static_cast<float>(static_cast<double>(i * i));
    float twice_variance = static_cast<float>(2.0 * 1.5 * 1.5);
    // twice_variance is 2 * 1.5^2 = 4.5. Before normalising, the centre tap is exp(0) = 1 and its
    // neighbours exp(-1 / 4.5), about 0.80.
    g[i + kRadius] = std::exp(-square / twice_variance);
    total += g[i + kRadius];
  }
  float r = 1.0f / total;
  for (float& weight : g) weight *= r;
  float window[kWindow][kWindow];
  for (int row = 0; row < kWindow; ++row)
    for (int col = 0; col < kWindow; ++col) window[row][col] = g[col] * g[row];

  std::vector<float> pu = padded_luma_plane(u);
  std::vector<float> pv = padded_luma_plane(v);
  // Must match the stride padded_luma_plane used: the width plus 5 on each side.
  size_t stride = static_cast<size_t>(u.width()) + 2 * kRadius;
  float sum = 0.0f;
  for (int32_t y = 0; y < u.height(); ++y) {
    for (int32_t x = 0; x < u.width(); ++x) {
      // Padded position (y, x) is image pixel (x - 5, y - 5), so the window starting here is
      // centred on pixel (x, y).
      const float* top_u = pu.data() + y * stride + x;
      const float* top_v = pv.data() + y * stride + x;
      float mu_u = 0.0f, mu_v = 0.0f;
      for (int row = 0; row < kWindow; ++row)
        for (int col = 0; col < kWindow; ++col) {
          mu_u += window[row][col] * top_u[row * stride + col];
          mu_v += window[row][col] * top_v[row * stride + col];
        }
      // A second pass takes weighted squares about the means, so the means must be complete before
      // this loop.
      float var_u = 0.0f, var_v = 0.0f, cov = 0.0f;
      for (int row = 0; row < kWindow; ++row)
        for (int col = 0; col < kWindow; ++col) {
          float du = top_u[row * stride + col] - mu_u;
          float dv = top_v[row * stride + col] - mu_v;
          var_u += window[row][col] * du * du;
          var_v += window[row][col] * dv * dv;
          cov += window[row][col] * du * dv;
        }
      sum += ssim_formula(mu_u, mu_v, var_u, var_v, cov);
    }
  }
  // Zero pixels give 0 / 0, which is NaN.
  return sum / static_cast<float>(static_cast<int64_t>(u.width()) * u.height());
}

float global_ssim(const Image<unsigned char>& u, const Image<unsigned char>& v) {
  check_pair(u, v);
  std::vector<float> lu = luma_plane(u);
  std::vector<float> lv = luma_plane(v);
  // The variances below divide by n, not n - 1.
  float n = static_cast<float>(lu.size());
  float sum_u = 0.0f, sum_v = 0.0f;
  for (size_t i = 0; i < lu.size(); ++i) {
    sum_u += lu[i];
    sum_v += lv[i];
  }
  float mu_u = sum_u / n, mu_v = sum_v / n;
  float var_u = 0.0f, var_v = 0.0f, cov = 0.0f;
  for (size_t i = 0; i < lu.size(); ++i) {
    float du = lu[i] - mu_u;
    float dv = lv[i] - mu_v;
    var_u += du * du;
    var_v += dv * dv;
    cov += du * dv;
  }
  return ssim_formula(mu_u, mu_v, var_u / n, var_v / n, cov / n);
}

}  // namespace base
