/*
 * Checks that DNG bytes built by make_dng decode into a 16-bit RawImage with the expected size,
 * stride, levels, gains and samples. It also checks that unsupported variants are refused, each by
 * a check or read failure whose condition text names it. decode_outcome runs one decode with
 * standard error captured. It returns the condition of the thrown check, from
 * test_support::check_text, together with the log text, so that the refusal cases can match both.
 */
#include "base/dng_codec.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/dng_writer.h"
#include "testing/error_text.h"

namespace base {
namespace {

using testing_dng::dng_sample;
using testing_dng::DngLayout;
using testing_dng::make_dng;

// The result of one refused decode, compared with a Case's check text and, where one is given, its
// logged text.
struct Outcome {
  std::string what;  // the failed check's condition, "(no error)" for none
  std::string log;   // the standard error text
};

// The condition of the CheckException that decoding throws, and the log.
Outcome decode_outcome(const std::vector<uint8_t>& bytes) {
  ::testing::internal::CaptureStderr();
  Outcome outcome;
  // A fixed alignment of 1 is enough here, because every refusal case fails before the output row
  // layout could matter.
  outcome.what =
      test_support::check_text([&] { DNGCodec::decode(bytes.data(), static_cast<int>(bytes.size()), 1); });
  outcome.log = ::testing::internal::GetCapturedStderr();
  return outcome;
}

TEST(DNGCodecTest, SixteenBitMosaicDecodesWithLevelsAndGains) {
  std::vector<uint8_t> bytes = make_dng(DngLayout());
  // The same bytes are decoded twice, so only the alignment argument changes the result. At
  // alignment 1 the stride equals the width of 32, and at 256 the stride becomes 256.
  for (int alignment : {1, 256}) {
    RawImage<unsigned short> image =
        DNGCodec::decode(bytes.data(), static_cast<int>(bytes.size()), alignment);
    ASSERT_EQ(image.width(), 32);
    ASSERT_EQ(image.height(), 24);
    EXPECT_EQ(image.format(), kImageFormatGrayscale);
    EXPECT_EQ(image.color_filter_array(), kColorFilterArrayMosaic);
    EXPECT_EQ(image.stride(), alignment == 1 ? 32 : 256);
    EXPECT_EQ(image.black_level(), 64);
    EXPECT_EQ(image.white_level(), 4000);
    // Each expected gain is the reciprocal of one as-shot neutral value of the default layout: 0.5
    // gives 2, 1 gives 1, and 2/3 gives 1.5.
    EXPECT_EQ(image.gains(), (std::vector<float>{1.0f / 0.5f, 1.0f, 1.0f / (2.0f / 3.0f)}));
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(image.data()[y * image.stride() + x], dng_sample(x, y, 0)) << x << "," << y;
  }
}

TEST(DNGCodecTest, MissingAsShotNeutralGivesUnitGains) {
  DngLayout layout;
  // With no as-shot neutral tag the gains fall back to 1, and with no white level the white level
  // becomes 65535.
  layout.as_shot_neutral.clear();
  layout.white.clear();
  std::vector<uint8_t> bytes = make_dng(layout);
  RawImage<unsigned short> image = DNGCodec::decode(bytes.data(), static_cast<int>(bytes.size()), 1);
  EXPECT_EQ(image.gains(), (std::vector<float>{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(image.white_level(), 65535);
}

// Each layout breaks one rule, and the expected check is the first one that the decoder meets.
// Changing the order of the checks in the decoder changes which condition these cases report.
TEST(DNGCodecTest, FilesTheSystemCannotHoldAreRefusedInCheckOrder) {
  auto with = [](auto change) {
    DngLayout layout;
    change(layout);
    return make_dng(layout);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* check;
    const char* logged;  // part of an ERROR record, or null
  } cases[] = {
      {"no bytes", {}, "ret", "LibRaw: Input/output error"},
      {"not a raw file", std::vector<uint8_t>(4096, 'x'), "ret",
       "LibRaw: Unsupported file format or not RAW file"},
      {"TIFF without DNGVersion", with([](DngLayout& s) { s.dng = false; }), "ret", "Not a DNG file"},
      {"width beyond the data", with([](DngLayout& s) { s.declared_width = 64; }), "ret",
       "Image data extends past the end of the file"},
      {"preview and raw image", with([](DngLayout& s) { s.preview = true; }), "images.size() == 1", nullptr},
      {"signed samples", with([](DngLayout& s) { s.sample_format = 2; }),
       "dng_image.sample_format == tinydng::SampleFormat::SAMPLEFORMAT_UINT", nullptr},
      {"12-bit samples", with([](DngLayout& s) { s.bits = 12; }),
       "dng_image.bits_per_sample_original == 8 * sizeof(dtype)", nullptr},
      {"four white levels", with([](DngLayout& s) {
         s.white = {4000, 4000, 4000, 4000};
       }),
       "(dng_image.white_level[1] == -1) && (dng_image.white_level[2] == -1) && (dng_image.white_level[3] == "
       "-1)",
       nullptr},
      {"four black levels", with([](DngLayout& s) {
         s.black = {64, 64, 64, 64};
       }),
       "(dng_image.black_level[1] == 0) && (dng_image.black_level[2] == 0) && (dng_image.black_level[3] == "
       "0)",
       nullptr},
      {"zero as-shot neutral", with([](DngLayout& s) {
         // A numerator of 0 makes the second value 0/1, so it is not above 0 and its reciprocal
         // would be infinite.
         s.as_shot_neutral = {{1, 2}, {0, 1}, {1, 1}};
       }),
       "(as_shot_neutral[c] > 0) && std::isfinite(1.0f / as_shot_neutral[c])", nullptr},
      {"as-shot neutral 0/0", with([](DngLayout& s) {
         // The 0/0 value is not above 0, so the same condition fails on the first channel.
         s.as_shot_neutral = {{0, 0}, {1, 1}, {1, 1}};
       }),
       "(as_shot_neutral[c] > 0) && std::isfinite(1.0f / as_shot_neutral[c])", nullptr},
      {"negative as-shot neutral", with([](DngLayout& s) {
         // Read as signed, the all-ones numerator is -1, giving -1/2, which fails the positivity
         // part of the check.
         s.as_shot_neutral = {{1, 2}, {0xFFFFFFFFu, 2}, {1, 1}};
         s.signed_as_shot_neutral = true;
       }),
       "(as_shot_neutral[c] > 0) && std::isfinite(1.0f / as_shot_neutral[c])", nullptr},
      {"as-shot neutral with two of its three values", with([](DngLayout& s) {
         // Only two of three values are present. The decode still fails on the same per-channel
         // condition, not on a separate count check.
         s.as_shot_neutral = {{1, 2}, {1, 1}};
       }),
       "(as_shot_neutral[c] > 0) && std::isfinite(1.0f / as_shot_neutral[c])", nullptr},
      {"three-sample linear image", with([](DngLayout& s) { s.samples = 3; }),
       "(format == kImageFormatGrayscale) || (color_filter_array == kColorFilterArrayNone)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = decode_outcome(c.bytes);
    EXPECT_EQ(outcome.what, c.check);
    // Only the read failures, for bad bytes, a non-DNG TIFF or a short file, leave an ERROR
    // record. The check failures are matched by their condition alone.
    if (c.logged != nullptr) {
      EXPECT_NE(outcome.log.find(":ERROR:dng_codec.cc("), std::string::npos) << outcome.log;
      EXPECT_NE(outcome.log.find(c.logged), std::string::npos) << outcome.log;
    }
  }
}

TEST(DNGCodecTest, BlackLevelsAfterTheFirstMayBeGivenAsZero) {
  DngLayout layout;
  // Zero in entries 1 to 3 satisfies the all-zero condition that the four-black-levels case
  // breaks. The reported level is taken from entry 0.
  layout.black = {100, 0, 0, 0};
  std::vector<uint8_t> bytes = make_dng(layout);
  RawImage<unsigned short> image = DNGCodec::decode(bytes.data(), static_cast<int>(bytes.size()), 1);
  EXPECT_EQ(image.black_level(), 100);
}

}  // namespace
}  // namespace base
