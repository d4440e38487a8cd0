// Damaged files never crash a decoder: a few hundred deterministic mutations
// (truncations, bit flips, overwritten bytes) of valid PNG, JPEG and DNG files
// each decode to an image or end in an exception. Run under the sanitizers,
// this also shows that no decoder reads or writes outside its buffers.

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/dng_codec.h"
#include "base/jpeg_codec.h"
#include "base/png_codec.h"
#include "testing/dng_writer.h"
#include "testing/image_files.h"

namespace base {
namespace {

using test_support::Bytes;

Image<unsigned char> picture(int width, int height, ImageFormat format) {
  Image<unsigned char> image(width, height, format, 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < image.channels(); ++c)
        image.data()[y * image.stride() + x * image.channels() + c] =
            static_cast<unsigned char>(x * 10 + y * 7 + c * 50 + (x * y) % 13);
  return image;
}

Bytes png_fixture() { return test_support::png_bytes(picture(24, 16, kImageFormatRGB)); }

Bytes jpeg_fixture() { return test_support::jpeg_bytes(picture(24, 16, kImageFormatRGB), 75); }

// The mutations of one file, the same on every run.
std::vector<Bytes> mutations(const Bytes& original) {
  std::vector<Bytes> out;
  uint32_t state = 0x9E3779B9u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const size_t n = original.size();
  // Cut short at 40 lengths spread over the file, the very short ones
  // included.
  for (size_t i = 0; i < 40; ++i) out.emplace_back(original.begin(), original.begin() + i * n / 40);
  // One bit flipped, 120 times; the header's bytes more often than their
  // share.
  for (int i = 0; i < 120; ++i) {
    Bytes b = original;
    size_t at = i % 3 == 0 ? next() % std::min<size_t>(n, 64) : next() % n;
    b[at] ^= static_cast<unsigned char>(1u << (next() % 8));
    out.push_back(std::move(b));
  }
  // One byte set to 0x00 or 0xFF, 30 times.
  for (int i = 0; i < 30; ++i) {
    Bytes b = original;
    b[next() % n] = i % 2 == 0 ? 0x00 : 0xFF;
    out.push_back(std::move(b));
  }
  // Four random bytes in a row, 20 times.
  for (int i = 0; i < 20; ++i) {
    Bytes b = original;
    size_t at = next() % (n - 4);
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(next());
    out.push_back(std::move(b));
  }
  return out;
}

struct Tally {
  int images = 0;
  int exceptions = 0;
};

// Decodes every mutation; a crash or a sanitizer report ends the test.
Tally decode_all(const Bytes& original, const std::function<void(const Bytes&, int)>& decode) {
  Tally tally;
  std::vector<Bytes> cases = mutations(original);
  ::testing::internal::CaptureStderr();  // the refusals' log records
  for (size_t i = 0; i < cases.size(); ++i) {
    try {
      decode(cases[i], static_cast<int>(i % 4) + 1);
      ++tally.images;
    } catch (const std::exception&) {
      ++tally.exceptions;
    }
  }
  ::testing::internal::GetCapturedStderr();
  return tally;
}

// Each test also checks that both outcomes occur, so that the mutations reach
// past the decoders' first checks.
TEST(CodecMutationTest, PNG) {
  auto decode = [](const Bytes& b, int format) {
    PNGCodec::decode(b.data(), static_cast<int>(b.size()), static_cast<ImageFormat>(format), 256);
  };
  // As damaged, most mutations fail a CRC check.
  Tally tally = decode_all(png_fixture(), decode);
  EXPECT_GT(tally.exceptions, 150);
  // With their CRCs made right they reach the header checks, the
  // transformations and inflate; zlib's own checksum still refuses most.
  Tally fixed = decode_all(png_fixture(), [&decode](const Bytes& b, int format) {
    decode(test_support::with_png_crcs(b), format);
  });
  EXPECT_GT(fixed.images, 0);
  EXPECT_GT(fixed.exceptions, 100);
}

TEST(CodecMutationTest, JPEG) {
  Tally tally = decode_all(jpeg_fixture(), [](const Bytes& b, int format) {
    JPEGCodec::decode(b.data(), static_cast<int>(b.size()), static_cast<ImageFormat>(format), 256);
  });
  EXPECT_GT(tally.images, 50);
  EXPECT_GT(tally.exceptions, 10);
}

TEST(CodecMutationTest, DNG) {
  testing_dng::DngLayout layout;
  Bytes dng = testing_dng::make_dng(layout);
  Tally tally = decode_all(dng, [](const Bytes& b, int format) {
    DNGCodec::decode(b.data(), static_cast<int>(b.size()), format == 1 ? 1 : 256);
  });
  EXPECT_GT(tally.images, 50);
  EXPECT_GT(tally.exceptions, 10);
}

}  // namespace
}  // namespace base
