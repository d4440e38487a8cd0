/*
 * Checks image_to_buffer, float_to_half and gray_image_from_floats against tables of cases, each
 * test walking its table in one loop and streaming the case into the failure message so a failing
 * row can be told apart. The tests cover image_to_buffer's plain byte copy, its scaled single- and
 * half-precision output, its refusal of a size mismatch and its throw on an unknown type. They
 * also cover float_to_half's rounding at the edges of the half range and gray_image_from_floats'
 * min-max mapping with clamping and NaN.
 */
#include "tarvo/workload/image_to_buffer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "tarvo/inference/data_type.h"
#include "testing/scoped_log_level.h"

namespace tarvo {
namespace {

using base::Image;
using base::kImageFormatGrayscale;
using base::kImageFormatRGB;

// An RGB image whose samples are 10, 20, 30, ... in row order, with its row
// padding filled with 0xEE so that a copied pad byte shows.
Image<unsigned char> rgb_image(int width, int height, int alignment) {
  Image<unsigned char> image(width, height, kImageFormatRGB, alignment);
  // Fills the whole buffer first, so any byte the loop below does not set, such as row padding,
  // keeps 0xEE.
  std::memset(image.data(), 0xEE, image.sample_count());
  // The value wraps past 250 as an unsigned char; the largest image used here has 3 x 2 x 3 = 18
  // samples, so the values stop at 180 and stay distinct.
  unsigned char value = 10;
  for (int y = 0; y < height; ++y) {
    // Indexes by stride rather than width * 3, so the samples land in each row's data and the
    // padding after them is left alone.
    for (int i = 0; i < width * 3; ++i, value += 10) image.data()[y * image.stride() + i] = value;
  }
  return image;
}

// Int8 copies bytes unchanged, so the offset and scale passed here play no part; output byte i
// must be 10 * (i + 1), and for the 3 x 2 case a pad byte copied at the row seam would show as
// 0xEE at index 9.
TEST(ImageToBufferTest, BytesInRowOrderWithoutPadding) {
  struct Case {
    int width, height, alignment;
  } cases[] = {{2, 1, 1}, {1, 2, 256}, {3, 2, 256}};
  for (const Case& c : cases) {
    Image<unsigned char> image = rgb_image(c.width, c.height, c.alignment);
    size_t n = static_cast<size_t>(c.width) * c.height * 3;
    std::vector<unsigned char> out(n, 0);
    ASSERT_TRUE(
        image_to_buffer(image, out.data(), static_cast<int64_t>(n), kDataTypeInt8, -1.0f, 2.0f / 255.0f));
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(out[i], 10 * (i + 1)) << c.width << "x" << c.height << " at " << i;
  }
}

TEST(ImageToBufferTest, ScaledFloatsInSingleAndHalfPrecision) {
  Image<unsigned char> image(3, 1, kImageFormatGrayscale, 1);
  image.data()[0] = 0;
  image.data()[1] = 255;
  image.data()[2] = 128;
  struct Case {
    float offset, scale;
    float values[3];
    uint16_t halves[3];
  } cases[] = {
      {-1.0f, 2.0f / 255.0f, {-1.0f, 1.0f, 0.0039216f}, {0xbc00, 0x3c00, 0x1c04}},
      {0.0f, 1.0f / 255.0f, {0.0f, 1.0f, 0.5019608f}, {0x0000, 0x3c00, 0x3804}},
  };
  for (const Case& c : cases) {
    float floats[3];
    // sizeof floats is 12 bytes, which is three 4-byte elements, and sizeof halves is 6 bytes,
    // which is three 2-byte elements, so each call's size check passes.
    ASSERT_TRUE(image_to_buffer(image, floats, sizeof floats, kDataTypeFloat32, c.offset, c.scale));
    uint16_t halves[3];
    ASSERT_TRUE(image_to_buffer(image, halves, sizeof halves, kDataTypeFloat16, c.offset, c.scale));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(floats[i], c.values[i], 1e-6) << i;
      // Exact equality holds only if the conversion multiplies by scale and then adds offset in
      // single precision, matching this expression step for step.
      EXPECT_EQ(floats[i], static_cast<float>(image.data()[i]) * c.scale + c.offset)
          << i;  // multiply, then add
      EXPECT_EQ(halves[i], c.halves[i]) << i;
    }
  }
}

TEST(ImageToBufferTest, SizeMismatchIsRefusedAndUnknownTypesThrow) {
  test_support::ScopedLogLevel errors(base::LOG_ERROR);
  // With 3 samples per pixel this needs 12 bytes as int8, 48 as float32 and 24 as float16; every
  // case below is off from that.
  Image<unsigned char> image = rgb_image(2, 2, 4);  // 12 elements
  struct Case {
    int data_type;
    int64_t bytes;
  } cases[] = {{kDataTypeInt8, 11},
               {kDataTypeInt8, 13},
               {kDataTypeFloat32, 12},
               {kDataTypeFloat16, 48},
               {kDataTypeFloat32, 0}};
  for (const Case& c : cases) {
    // Pre-filled with 0x55 so that any byte written before the refusal would show in the
    // comparison below.
    std::vector<unsigned char> out(64, 0x55);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(image_to_buffer(image, out.data(), c.bytes, c.data_type, 0.0f, 1.0f)) << c.bytes;
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, std::vector<unsigned char>(64, 0x55)) << "nothing written";
    EXPECT_NE(log.find(":ERROR:"), std::string::npos) << log;
    // The record names the destination's byte count as passed in, so each case finds its own
    // number.
    EXPECT_NE(log.find("the tensor holds " + std::to_string(c.bytes) + " bytes"), std::string::npos) << log;
  }
  // An empty image fills an empty tensor and nothing else.
  EXPECT_TRUE(image_to_buffer(Image<unsigned char>(), nullptr, 0, kDataTypeFloat32, 0.0f, 1.0f));
  ::testing::internal::CaptureStderr();
  // Zero elements against 4 bytes is a mismatch like any other; stderr is captured only to keep
  // the record out of the test output.
  EXPECT_FALSE(image_to_buffer(Image<unsigned char>(), nullptr, 4, kDataTypeFloat32, 0.0f, 1.0f));
  ::testing::internal::GetCapturedStderr();

  unsigned char out[48];
  // 48 bytes is what 12 four-byte elements fill, so for Int32 the size agrees and only the type is
  // left to be refused.
  for (int data_type : {static_cast<int>(kDataTypeInt32), 0, 5}) {
    EXPECT_THROW((void)image_to_buffer(image, out, 48, data_type, 0.0f, 1.0f), std::invalid_argument)
        << data_type;
  }
}

TEST(FloatToHalfTest, KnownBitPatterns) {
  struct Case {
    float value;
    uint16_t bits;
  } cases[] = {
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {1.0f, 0x3c00},
      {-2.0f, 0xc000},
      {0.5f, 0x3800},
      {0.1f, 0x2e66},
      {65504.0f, 0x7bff},  // largest half
      {65519.0f, 0x7bff},  // rounds down to it
      {65520.0f, 0x7c00},  // rounds to infinity
      {1e10f, 0x7c00},
      {-std::numeric_limits<float>::infinity(), 0xfc00},
      {std::ldexp(1.0f, -14), 0x0400},  // smallest normal
      {std::ldexp(1.0f, -24), 0x0001},  // smallest subnormal
      {std::ldexp(1.0f, -25), 0x0000},  // halfway to it: even, zero
      {std::ldexp(1.5f, -25), 0x0001},
      {std::ldexp(3.0f, -25), 0x0002},         // 1.5 units: to even
      {std::ldexp(1023.5f, -24), 0x0400},      // carries into the normals
      {1.0f + std::ldexp(1.0f, -11), 0x3c00},  // tie: stays even
      {1.0f + std::ldexp(3.0f, -11), 0x3c02},  // tie: up to even
      {1.0f + std::ldexp(1.0f, -11) + std::ldexp(1.0f, -20), 0x3c01},
      {1e-10f, 0x0000},
  };
  for (const Case& c : cases) EXPECT_EQ(float_to_half(c.value), c.bits) << c.value;
  uint16_t nan = float_to_half(std::numeric_limits<float>::quiet_NaN());
  // Only the exponent field being all ones and a nonzero mantissa are checked, since the NaN's
  // payload bits are not pinned down.
  EXPECT_EQ(nan & 0x7c00, 0x7c00);
  EXPECT_NE(nan & 0x03ff, 0);
}

// First case traced: min 0, max 4, so pixel = v * (-255 / 4) + 255, giving 191.25 → 191 for 1 and
// 127.5 → 127 for 2; second case: range 3, and -2 maps to 2 * -85 + 255 = 85.
TEST(GrayImageFromFloatsTest, MinMaxNormalisation) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> values;
    int width, height;
    float offset, scale;
    std::vector<int> pixels;
  } cases[] = {
      {{0, 1, 2, 4}, 2, 2, 255.0f, -255.0f, {255, 191, 127, 0}},
      {{-4, -2, -1}, 3, 1, 255.0f, -255.0f, {255, 85, 0}},
      {{7, 7, 7, 7}, 4, 1, 255.0f, -255.0f, {0, 0, 0, 0}},
      {{0, 1}, 2, 1, 100.0f, 400.0f, {100, 255}},      // above 255: clamped
      {{0, 1}, 1, 2, -100.0f, 150.0f, {0, 50}},        // below 0: clamped
      {{0, nan, 2}, 3, 1, 0.0f, 255.0f, {0, 0, 255}},  // NaN: 0, and left out of min and max
  };
  for (const Case& c : cases) {
    Image<unsigned char> image =
        gray_image_from_floats(c.values.data(), c.width, c.height, c.offset, c.scale);
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    EXPECT_EQ(image.format(), kImageFormatGrayscale);
    // The stride is 256 whatever the width, as the row alignment is fixed.
    EXPECT_EQ(image.stride(), 256);
    for (int i = 0; i < c.width * c.height; ++i) {
      EXPECT_EQ(image.data()[(i / c.width) * image.stride() + i % c.width], c.pixels[i]) << i;
    }
  }
  // A zero width yields the empty image, so the null values pointer is never read.
  EXPECT_EQ(gray_image_from_floats(nullptr, 0, 5, 0.0f, 1.0f).width(), 0);
}

}  // namespace
}  // namespace tarvo
