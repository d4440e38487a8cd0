/*
 * Tests rmse() on grayscale images built by gray(), whose 0xEE padding would change any sum that
 * strayed into it. It covers fixed distances, empty images and the order of the size and format
 * checks.
 */
#include "base/image/rmse.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "testing/error_text.h"

namespace base {
namespace {

Image<unsigned char> gray(int width, int height, int alignment, unsigned char (*value)(int x, int y)) {
  Image<unsigned char> image(width, height, kImageFormatGrayscale, alignment);
  std::memset(image.data(), 0xEE, image.sample_count());  // padding that must not count
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.data()[y * image.stride() + x] = value(x, y);
  return image;
}

unsigned char ramp(int x, int y) { return static_cast<unsigned char>(x * 9 + y * 5); }
unsigned char zero(int, int) { return 0; }
unsigned char ten(int, int) { return 10; }
// The ramp with one pixel 4 higher.
unsigned char bumped(int x, int y) {
  return static_cast<unsigned char>(ramp(x, y) + (x == 1 && y == 0 ? 4 : 0));
}

// Worked values: 0 against 10 gives 100 per pixel, a mean of 100 and a root of 10. One of four
// pixels off by 4 gives 16 / 4 = 4 and a root of 2.
TEST(RmseTest, KnownDistances) {
  struct Case {
    const char* name;
    Image<unsigned char> u, v;
    double expected;
  } cases[] = {
      {"itself", gray(7, 5, 1, ramp), gray(7, 5, 1, ramp), 0.0},
      {"only the alignment differs", gray(7, 5, 1, ramp), gray(7, 5, 256, ramp), 0.0},
      {"all 0 against all 10", gray(6, 4, 1, zero), gray(6, 4, 4, ten), 10.0},
      {"one pixel of four off by 4", gray(2, 2, 1, ramp), gray(2, 2, 1, bumped), 2.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(rmse(c.u, c.v), c.expected) << c.name;
}

TEST(RmseTest, TwoEmptyImagesGiveNaN) {
  Image<unsigned char> empty(0, 0, kImageFormatGrayscale, 1);
  EXPECT_TRUE(std::isnan(rmse(empty, empty)));
}

// Each pair passes every earlier check and fails exactly the named one. For example, rgb against
// rgb has equal sizes and fails on u's format.
TEST(RmseTest, MismatchesThrowInCheckOrder) {
  Image<unsigned char> wide(64, 48, kImageFormatGrayscale, 1);
  Image<unsigned char> tall(48, 64, kImageFormatGrayscale, 1);
  Image<unsigned char> short_one(64, 40, kImageFormatGrayscale, 1);
  Image<unsigned char> rgb(64, 48, kImageFormatRGB, 1);
  struct Case {
    const Image<unsigned char>& u;
    const Image<unsigned char>& v;
    std::string check;
  } cases[] = {
      {wide, tall, "u.width() == v.width()"},
      {wide, short_one, "u.height() == v.height()"},
      {rgb, rgb, "u.format() == kImageFormatGrayscale"},
      {wide, rgb, "v.format() == kImageFormatGrayscale"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    // check_text yields the text of the failed check, while stderr is captured and discarded
    // around it.
    EXPECT_EQ(test_support::check_text([&] { rmse(c.u, c.v); }), c.check);
    ::testing::internal::GetCapturedStderr();
  }
}

}  // namespace
}  // namespace base
