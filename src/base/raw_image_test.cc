/*
 * Tests RawImage<unsigned short>. It covers which format and filter-array pairs the constructor
 * accepts, that the raw fields are kept, that reset and default construction give the same empty
 * state, and what copy, move and assignment through the Image base do to the raw fields. One test
 * watches allocations to show that move assignment allocates nothing.
 */
#include "base/raw_image.h"

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "testing/allocation_watch.h"

namespace base {
namespace {

using Raw16 = RawImage<unsigned short>;

// Three different gains, so any mix-up or loss of one of them fails the comparison.
const std::vector<float> kGains = {2.0f, 1.0f, 1.5f};

Raw16 mosaic(int width, int height) {
  // Black level 64, white level 4095 and alignment 1, so the stride equals the width (3 for a
  // width of 3).
  return Raw16(width, height, kImageFormatGrayscale, kColorFilterArrayMosaic, kGains, 64, 4095, 1);
}

// The state that reset() and the default constructor must both give: three zero gains, levels 0,
// no filter array, width 0 and no pixel buffer.
void expect_reset(const Raw16& raw) {
  EXPECT_EQ(raw.gains(), std::vector<float>(3, 0.0f));
  EXPECT_EQ(raw.black_level(), 0);
  EXPECT_EQ(raw.white_level(), 0);
  EXPECT_EQ(raw.color_filter_array(), kColorFilterArrayNone);
  EXPECT_EQ(raw.width(), 0);
  EXPECT_EQ(raw.data(), nullptr);
}

TEST(RawImageTest, OnlyGrayscaleMayBeAMosaic) {
  struct Case {
    ImageFormat format;
    ColorFilterArray cfa;
    bool accepted;
  } cases[] = {
      {kImageFormatGrayscale, kColorFilterArrayMosaic, true},
      {kImageFormatRGB, kColorFilterArrayNone, true},
      {kImageFormatGrayscale, kColorFilterArrayNone, true},
      {kImageFormatRGB, kColorFilterArrayMosaic, false},
      {kImageFormatRGBA, kColorFilterArrayMosaic, false},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    try {
      Raw16 raw(4, 2, c.format, c.cfa, kGains, 1, 2, 1);
      EXPECT_TRUE(c.accepted) << c.format;
      // With alignment 1 the stride is the width times the channel count of the format.
      EXPECT_EQ(raw.stride(), 4 * channels_for_format(c.format));
    } catch (const CheckException& e) {
      EXPECT_FALSE(c.accepted) << c.format;
      // The message must hold the file, a line number, the checked expression and "check failed".
      EXPECT_TRUE(std::regex_match(e.what(), std::regex(R"(src/base/raw_image\.cc:\d+ )"
                                                        R"(\(format == kImageFormatGrayscale\) \|\| )"
                                                        R"(\(color_filter_array == kColorFilterArrayNone\) )"
                                                        R"(check failed)")))
          << e.what();
    }
    ::testing::internal::GetCapturedStderr();
  }
}

TEST(RawImageTest, KeepsLevelsGainsAndSamples) {
  Raw16 raw = mosaic(3, 2);
  EXPECT_EQ(raw.gains(), kGains);
  EXPECT_EQ(raw.black_level(), 64);
  EXPECT_EQ(raw.white_level(), 4095);
  EXPECT_EQ(raw.color_filter_array(), kColorFilterArrayMosaic);
  EXPECT_EQ(raw.stride(), 3);
  // Index 5 is the last sample of a 3 by 2 mosaic, one sample per pixel.
  raw.data()[5] = 4095;
  EXPECT_EQ(raw.data()[5], 4095);
}

TEST(RawImageTest, ResetLeavesThreeZeroGains) {
  Raw16 raw = mosaic(3, 2);
  raw.reset();
  expect_reset(raw);
  expect_reset(Raw16());
}

TEST(RawImageTest, AssignmentCarriesTheRawFields) {
  Raw16 source = mosaic(3, 2);
  source.data()[0] = 17;

  Raw16 copied;
  copied = source;
  EXPECT_EQ(copied.gains(), kGains);
  EXPECT_EQ(copied.black_level(), 64);
  EXPECT_EQ(copied.white_level(), 4095);
  EXPECT_EQ(copied.color_filter_array(), kColorFilterArrayMosaic);
  EXPECT_EQ(copied.data()[0], 17);
  // The copy owns its own buffer, not the source's.
  EXPECT_NE(copied.data(), source.data());

  Raw16 moved;
  moved = std::move(copied);
  EXPECT_EQ(moved.gains(), kGains);
  EXPECT_EQ(moved.black_level(), 64);
  EXPECT_EQ(moved.color_filter_array(), kColorFilterArrayMosaic);
  EXPECT_EQ(moved.data()[0], 17);
  // The moved-from image has no pixels and width 0.
  EXPECT_EQ(copied.data(), nullptr);
  EXPECT_EQ(copied.width(), 0);

  Raw16 constructed(std::move(moved));
  EXPECT_EQ(constructed.gains(), kGains);
  EXPECT_EQ(constructed.white_level(), 4095);
  EXPECT_EQ(moved.data(), nullptr);
}

// The move assignment is noexcept: it takes the other's gains and never
// refills its own first, not even when a move left it without any.
TEST(RawImageTest, MoveAssignmentAllocatesNothing) {
  // Allocations can only be watched when the sanitizers' allocator hooks are present.
  if (!testing::AllocationWatch::available()) GTEST_SKIP() << "needs the sanitizers' allocator hooks";
  Raw16 source = mosaic(3, 2);
  Raw16 target = mosaic(2, 2);
  // Moving target out leaves its gains with no capacity, so refilling them before the move would
  // show as an allocation.
  Raw16 taken(std::move(target));
  ASSERT_EQ(target.gains().capacity(), 0u);
  {
    testing::AllocationWatch watch;
    target = std::move(source);
    // No allocation of any size may happen during the move assignment.
    EXPECT_EQ(watch.largest(), 0u);
  }
  EXPECT_EQ(target.gains(), kGains);
  EXPECT_EQ(target.width(), 3);
}

TEST(RawImageTest, AssigningAPlainImageThroughTheBaseResetsTheRawFields) {
  Raw16 raw = mosaic(3, 2);
  Image<unsigned short> plain(2, 2, kImageFormatRGB, 1);
  Image<unsigned short>& base = raw;
  // Only Image's assignment runs here; the test expects the raw fields back at their empty values
  // while the format and width come from plain.
  base = plain;
  EXPECT_EQ(raw.gains(), std::vector<float>(3, 0.0f));
  EXPECT_EQ(raw.color_filter_array(), kColorFilterArrayNone);
  EXPECT_EQ(raw.format(), kImageFormatRGB);
  EXPECT_EQ(raw.width(), 2);
}

}  // namespace
}  // namespace base
