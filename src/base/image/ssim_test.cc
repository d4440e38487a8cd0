/*
 * Tests the SSIM metrics against hand-built images and an independent double-precision reference.
 * picture() makes seeded, channel-dependent gradients with noise, and flat() makes uniform RGB
 * images. reference_ssim recomputes windowed SSIM from the definition with E[a^2] - mu^2
 * variances, unlike ssim.cc's two-pass sums, so agreement tests both. Other tests cover
 * self-similarity, symmetry, flat and empty images, check order and the layout of the luma planes.
 */
#include "base/image/ssim.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/error_text.h"

namespace base {
namespace {

Image<unsigned char> picture(int width, int height, ImageFormat format, uint32_t seed, int alignment = 1) {
  Image<unsigned char> image(width, height, format, alignment);
  uint32_t state = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < image.channels(); ++c) {
        state = state * 1664525u + 1013904223u;
        image.data()[y * image.stride() + x * image.channels() + c] =
            static_cast<unsigned char>((x * 16 + y * 8 + c * 40) % 256 / 2 + (state >> 26));
      }
  return image;
}

// Every sample, padding included, gets value.
Image<unsigned char> flat(int width, int height, unsigned char value) {
  Image<unsigned char> image(width, height, kImageFormatRGB, 1);
  for (uint64_t i = 0; i < image.sample_count(); ++i) image.data()[i] = value;
  return image;
}

// SSIM straight from its definition, in double precision: the Gaussian
// window over the zero-bordered luma, centred on each pixel.
double reference_ssim(const Image<unsigned char>& u, const Image<unsigned char>& v) {
  auto luma = [](const Image<unsigned char>& image, int x, int y) {
    // Positions outside the image read as 0, the same zero border that ssim() sees.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0.0;
    const unsigned char* p = image.data() + y * image.stride() + x * 3;
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  };
  double g[11], total = 0;
  // Unnormalised taps exp(-i^2 / 4.5); dividing each 2-D weight by total squared below normalises
  // them.
  for (int i = -5; i <= 5; ++i) total += g[i + 5] = std::exp(-i * i / 4.5);
  double sum = 0;
  for (int y = 0; y < u.height(); ++y)
    for (int x = 0; x < u.width(); ++x) {
      double mu_u = 0, mu_v = 0, uu = 0, vv = 0, uv = 0;
      for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
          double w = g[dx + 5] * g[dy + 5] / (total * total);
          double a = luma(u, x + dx, y + dy), b = luma(v, x + dx, y + dy);
          mu_u += w * a;
          mu_v += w * b;
          uu += w * a * a;
          vv += w * b * b;
          uv += w * a * b;
        }
      // Variance and covariance taken as E[a^2] - mu^2 and E[ab] - mu_u mu_v.
      double var_u = uu - mu_u * mu_u, var_v = vv - mu_v * mu_v, cov = uv - mu_u * mu_v;
      sum += ((2 * mu_u * mu_v + 6.5025) * (2 * cov + 58.5225)) /
             ((mu_u * mu_u + mu_v * mu_v + 6.5025) * (var_u + var_v + 58.5225));
    }
  return sum / (u.width() * u.height());
}

TEST(SsimTest, AnImageIsFullySimilarToItself) {
  // At size 1, every window tap except the centre falls in the zero border.
  for (int size : {1, 2, 13}) {
    Image<unsigned char> image = picture(size, size + 3, kImageFormatRGB, 7);
    Image<unsigned char> aligned = picture(size, size + 3, kImageFormatRGB, 7, 256);
    EXPECT_NEAR(ssim(image, image), 1.0f, 1e-5f) << size;
    // The same pixels at alignment 256 must give the same value, so padding never leaks in.
    EXPECT_NEAR(ssim(image, aligned), 1.0f, 1e-5f) << size;
    EXPECT_NEAR(global_ssim(image, aligned), 1.0f, 1e-5f) << size;
  }
}

TEST(SsimTest, MatchesTheDefinitionOnDifferentPictures) {
  for (int seed : {1, 2, 3}) {
    Image<unsigned char> u = picture(19, 11, kImageFormatRGB, 100);
    Image<unsigned char> v = picture(19, 11, kImageFormatRGB, 100 + seed);
    float value = ssim(u, v);
    // Different seeds change only the noise term, so the pictures are alike but not identical.
    EXPECT_LT(value, 0.999f);
    EXPECT_NEAR(value, reference_ssim(u, v), 1e-4) << seed;
    // The formula is symmetric in u and v, so swapping them must agree within EXPECT_FLOAT_EQ's
    // few-ULP tolerance.
    EXPECT_FLOAT_EQ(value, ssim(v, u));
  }
}

TEST(SsimTest, GlobalSsimOfFlatImages) {
  // Flat gray images have no variance: (2ab + C1) / (a^2 + b^2 + C1), with
  // the luma a and b equal to the sample values up to float rounding.
  float value = global_ssim(flat(8, 6, 100), flat(8, 6, 60));
  // With luma 100 and 60 this is 12006.5025 / 13606.5025, about 0.8824.
  EXPECT_NEAR(value, (2.0 * 100 * 60 + 6.5025) / (100.0 * 100 + 60 * 60 + 6.5025), 1e-5);
}

TEST(SsimTest, TwoEmptyImagesGiveNaN) {
  Image<unsigned char> empty(0, 0, kImageFormatRGB, 1);
  // ssim divides a zero sum by zero pixels.
  EXPECT_TRUE(std::isnan(ssim(empty, empty)));
}

TEST(SsimTest, MismatchesThrowInCheckOrder) {
  Image<unsigned char> wide(64, 48, kImageFormatRGB, 1);
  Image<unsigned char> tall(48, 64, kImageFormatRGB, 1);
  Image<unsigned char> narrow(60, 48, kImageFormatRGB, 1);
  Image<unsigned char> rgba(64, 48, kImageFormatRGBA, 1);
  struct Case {
    const Image<unsigned char>& u;
    const Image<unsigned char>& v;
    std::string check;
  } cases[] = {
      {wide, tall, "u.height() == v.height()"},
      {wide, narrow, "u.width() == v.width()"},
      {rgba, wide, "u.format() == kImageFormatRGB"},
      {wide, rgba, "v.format() == kImageFormatRGB"},
  };
  // Both metrics share check_pair, so each case must fail at the same check for both.
  for (const Case& c : cases)
    for (auto metric : {ssim, global_ssim}) {
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(test_support::check_text([&] { metric(c.u, c.v); }), c.check);
      ::testing::internal::GetCapturedStderr();
    }
}

TEST(SsimTest, LumaPlanes) {
  // RGBA at alignment 256; the alpha bytes of 9 must not affect the luma.
  Image<unsigned char> image(2, 1, kImageFormatRGBA, 256);
  const unsigned char samples[] = {255, 0, 0, 9, 10, 20, 30, 9};
  std::copy(std::begin(samples), std::end(samples), image.data());
  std::vector<float> plane = luma_plane(image);
  ASSERT_EQ(plane.size(), 2u);
  EXPECT_FLOAT_EQ(plane[0], 0.299f * 255);
  EXPECT_FLOAT_EQ(plane[1], (0.299f * 10 + 0.587f * 20) + 0.114f * 30);

  std::vector<float> padded = padded_luma_plane(image);
  // 2 + 10 columns by 1 + 10 rows.
  ASSERT_EQ(padded.size(), 12u * 11u);
  for (size_t i = 0; i < padded.size(); ++i) {
    size_t row = i / 12, col = i % 12;
    // Only row 5, columns 5 and 6 hold luma; everything else is the zero border.
    float expected = row == 5 && (col == 5 || col == 6) ? plane[col - 5] : 0.0f;
    EXPECT_EQ(padded[i], expected) << row << "," << col;
  }

  // A grayscale sample stands for all three colours.
  Image<unsigned char> gray(1, 1, kImageFormatGrayscale, 1);
  gray.data()[0] = 200;
  // The tolerance covers float rounding when the three weights are applied to 200.
  EXPECT_NEAR(luma_plane(gray)[0], 200.0f, 1e-3f);
}

}  // namespace
}  // namespace base
