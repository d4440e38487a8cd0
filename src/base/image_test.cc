/*
 * Checks the Image<T> container against fixed numbers: the mapping between formats and channel
 * counts, how rows are padded up to the alignment, which geometries are refused with
 * CheckException, and what copy, copy-assign, move and reset do to the buffer. Each test builds
 * images directly and compares accessors and raw sample bytes. The helpers here check page
 * alignment, fill a buffer with a known pattern, and assert the empty state.
 */
#include "base/image.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/gadget/bootstrap.h"

namespace base {
namespace {

using Image8 = Image<unsigned char>;

// True when the address is a multiple of page_size(); every non-empty buffer below is expected to
// pass.
bool page_aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % page_size() == 0; }

void fill(Image8& image) {
  // Sample i gets (i * 7 + 3) truncated to a byte, so sample 40 holds 283 - 256 = 27; neighbouring
  // samples differ, and a byte-wise memcmp catches a shifted or partial copy.
  for (uint64_t i = 0; i < image.sample_count(); ++i) image.data()[i] = static_cast<unsigned char>(i * 7 + 3);
}

// The state that default construction, moving from an image and reset() all leave behind: zero
// geometry, no format and a null buffer.
void expect_empty(const Image8& image) {
  EXPECT_EQ(image.width(), 0);
  EXPECT_EQ(image.height(), 0);
  EXPECT_EQ(image.channels(), 0);
  EXPECT_EQ(image.format(), kImageFormatNone);
  EXPECT_EQ(image.alignment(), 0);
  EXPECT_EQ(image.stride(), 0);
  EXPECT_EQ(image.data(), nullptr);
}

TEST(ImageTest, FormatsAndChannels) {
  struct Case {
    int format;
    int channels;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 0}, {-1, 0}};
  // Only format values 2, 3 and 4 have channels (1, 3 and 4); 0, 1, 5 and -1 all report 0.
  for (const Case& c : cases)
    EXPECT_EQ(channels_for_format(static_cast<ImageFormat>(c.format)), c.channels) << c.format;

  struct Back {
    int channels;
    ImageFormat format;
  } backs[] = {{0, kImageFormatNone}, {1, kImageFormatGrayscale}, {2, kImageFormatNone}, {3, kImageFormatRGB},
               {4, kImageFormatRGBA}, {5, kImageFormatNone},      {-3, kImageFormatNone}};
  // The reverse map accepts only 1, 3 and 4 channels; 0, 2, 5 and a negative count give
  // kImageFormatNone.
  for (const Back& b : backs) EXPECT_EQ(format_for_channels(b.channels), b.format) << b.channels;

  // Integer samples reach the top of their type, while float samples are normalized to 1.0.
  EXPECT_EQ(pixel_max<unsigned char>(), 255);
  EXPECT_EQ(pixel_max<unsigned short>(), 65535);
  EXPECT_EQ(pixel_max<float>(), 1.0f);
}

TEST(ImageTest, StrideRoundsRowsUpToTheAlignment) {
  struct Case {
    int width;
    ImageFormat format;
    int alignment;
    int stride;
  } cases[] = {
      {3, kImageFormatRGB, 1, 9},        {3, kImageFormatRGB, 4, 12},
      {3, kImageFormatRGB, 256, 256},    {0, kImageFormatRGB, 256, 0},
      {100, kImageFormatRGBA, 256, 512}, {257, kImageFormatGrayscale, 256, 512},
      {5, kImageFormatGrayscale, 3, 6},  {7, static_cast<ImageFormat>(1), 1, 0},
  };
  // Stride is width * channels rounded up to a multiple of the alignment: 3 RGB pixels are 9
  // samples, 12 at alignment 4 and 256 at 256; 100 RGBA pixels are 400, so 512; 257 grayscale
  // samples become 512; 5 at alignment 3 become 6. Width 0, or format 1 with no channels, gives
  // stride 0.
  for (const Case& c : cases) {
    Image8 image(c.width, 2, c.format, c.alignment);
    EXPECT_EQ(image.stride(), c.stride) << c.width << " " << c.alignment;
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), 2);
    EXPECT_EQ(image.channels(), channels_for_format(c.format));
    EXPECT_EQ(image.format(), c.format);
    EXPECT_EQ(image.alignment(), c.alignment);
    // Even a zero-stride image has a non-null buffer here; only the default-constructed image
    // holds null.
    ASSERT_NE(image.data(), nullptr);
    EXPECT_TRUE(page_aligned(image.data()));
    std::memset(image.data(), 0, image.sample_count());  // the whole buffer is there
  }
  // Three RGB pixels are 9 samples, padded to 12 samples, which is 24 bytes for unsigned short.
  Image<unsigned short> wide(3, 2, kImageFormatRGB, 4);
  EXPECT_EQ(wide.stride(), 12);  // the alignment counts samples
  EXPECT_TRUE(page_aligned(wide.data()));
}

// Negative width or height and a zero alignment are refused before anything is allocated.
TEST(ImageTest, BadGeometryThrowsInsteadOfWrapping) {
  EXPECT_THROW(Image8(-1, 1, kImageFormatRGB, 1), CheckException);
  EXPECT_THROW(Image8(1, -1, kImageFormatRGB, 1), CheckException);
  EXPECT_THROW(Image8(1, 1, kImageFormatRGB, 0), CheckException);
  // 800 million RGB pixels a row do not fit a 32-bit stride.
  EXPECT_THROW(Image8(800000000, 1, kImageFormatRGB, 1), CheckException);
  // INT32_MAX grayscale samples rounded up to a multiple of 256 would pass INT32_MAX, so this
  // throws; at alignment 1 (next line) the same width fits exactly and the stride is INT32_MAX.
  EXPECT_THROW(Image8(INT32_MAX, 1, kImageFormatGrayscale, 256), CheckException);
  EXPECT_EQ(image_stride(INT32_MAX, 1, 1), INT32_MAX);
}

TEST(ImageTest, CopiesHaveTheirOwnBufferAndEqualSamples) {
  Image8 source(5, 3, kImageFormatRGB, 8);
  fill(source);
  // A copy gets its own page-aligned buffer with the same stride, and its samples compare equal.
  Image8 copy(source);
  EXPECT_NE(copy.data(), source.data());
  EXPECT_TRUE(page_aligned(copy.data()));
  EXPECT_EQ(copy.stride(), source.stride());
  EXPECT_EQ(std::memcmp(copy.data(), source.data(), source.sample_count()), 0);

  Image8 empty;
  // Copying an empty image stays empty instead of allocating.
  Image8 copy_of_empty(empty);
  expect_empty(copy_of_empty);
}

TEST(ImageTest, CopyAssignKeepsTheBufferOnlyForTheSameGeometry) {
  Image8 source(5, 3, kImageFormatRGB, 8);
  fill(source);

  Image8 same(5, 3, kImageFormatRGB, 8);
  unsigned char* kept = same.data();
  // The same width, height, format and alignment let assignment copy into the buffer that is
  // already there.
  same = source;
  EXPECT_EQ(same.data(), kept);
  EXPECT_EQ(std::memcmp(same.data(), source.data(), source.sample_count()), 0);

  // 15 samples round to 16 at both 8 and 16, so only the alignment differs; the assignment still
  // takes the source's alignment.
  Image8 other(5, 3, kImageFormatRGB, 16);
  other = source;
  EXPECT_EQ(other.alignment(), 8);
  EXPECT_EQ(other.stride(), 16);
  EXPECT_NE(other.data(), source.data());
  EXPECT_EQ(std::memcmp(other.data(), source.data(), source.sample_count()), 0);

  Image8 empty;
  // Assigning an empty image leaves the target fully empty.
  other = empty;
  expect_empty(other);

  const Image8& alias = same;
  // Self-assignment through a reference must not drop or swap the buffer.
  same = alias;
  EXPECT_EQ(same.data(), kept);
}

TEST(ImageTest, MoveTakesTheBufferAndEmptiesTheSource) {
  Image8 source(4, 4, kImageFormatRGBA, 1);
  unsigned char* buffer = source.data();
  Image8 target(1, 1, kImageFormatGrayscale, 1);
  // The buffer pointer moves as is; nothing is copied, and the source is left in the empty state.
  target = std::move(source);
  EXPECT_EQ(target.data(), buffer);
  EXPECT_EQ(target.width(), 4);
  EXPECT_EQ(target.format(), kImageFormatRGBA);
  expect_empty(source);

  Image8 constructed(std::move(target));
  EXPECT_EQ(constructed.data(), buffer);
  // 4 RGBA pixels at alignment 1 make 16 samples a row.
  EXPECT_EQ(constructed.stride(), 16);
  expect_empty(target);
}

TEST(ImageTest, ResetFreesAndClearsEveryField) {
  Image8 image(10, 10, kImageFormatRGB, 256);
  image.reset();
  expect_empty(image);
  // A second reset on an already empty image is harmless.
  image.reset();
  expect_empty(image);
}

}  // namespace
}  // namespace base
