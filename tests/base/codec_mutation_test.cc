// Damaged files never crash a decoder: a few hundred deterministic mutations
// (truncations, bit flips, overwritten bytes) of valid PNG, JPEG and DNG files
// each decode to an image or end in an exception. Run under the sanitizers,
// this also shows that no decoder reads or writes outside its buffers. PNG
// chunks that claim far more bytes than the file holds are refused without
// a large allocation.

#include <algorithm>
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
#include "testing/allocation_watch.h"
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

// The PNG also carries the ancillary chunks whose lengths libpng would
// allocate before reading them (texts, a suggested palette, EXIF,
// calibration, scale), so that mutations reach their length fields too.
Bytes png_fixture() {
  Bytes png = test_support::png_bytes(picture(24, 16, kImageFormatRGB));
  for (const test_support::PngChunk& chunk : test_support::ancillary_png_chunks())
    png = test_support::with_png_chunk(png, chunk.type, chunk.data);
  return png;
}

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

// A PNG file once more for every chunk after the signature, with that
// chunk's length field set to each of a few hostile values: just below
// 2 GiB, 1 GiB, and one more byte than the file holds.
std::vector<Bytes> png_length_mutations(const Bytes& png) {
  std::vector<Bytes> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length =
        uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
    for (uint32_t claim : {0x7FFFFFF0u, 0x40000000u, static_cast<uint32_t>(png.size() - at - 11)}) {
      Bytes b = png;
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(claim >> (24 - 8 * i));
      out.push_back(std::move(b));
    }
    at += 12 + length;
  }
  return out;
}

struct Tally {
  int images = 0;
  int exceptions = 0;
  size_t largest_allocation = 0;  // 0 where allocations cannot be seen
};

// Decodes every mutation; a crash or a sanitizer report ends the test.
Tally decode_all(const std::vector<Bytes>& cases, const std::function<void(const Bytes&, int)>& decode) {
  Tally tally;
  ::testing::internal::CaptureStderr();  // the refusals' log records
  testing::AllocationWatch watch;
  for (size_t i = 0; i < cases.size(); ++i) {
    try {
      decode(cases[i], static_cast<int>(i % 4) + 1);
      ++tally.images;
    } catch (const std::exception&) {
      ++tally.exceptions;
    }
  }
  ::testing::internal::GetCapturedStderr();
  tally.largest_allocation = watch.largest();
  return tally;
}

// Each test also checks that both outcomes occur, so that the mutations reach
// past the decoders' first checks.
TEST(CodecMutationTest, PNG) {
  auto decode = [](const Bytes& b, int format) {
    PNGCodec::decode(b.data(), static_cast<int>(b.size()), static_cast<ImageFormat>(format), 256);
  };
  // As damaged, most mutations fail a CRC check.
  Tally tally = decode_all(mutations(png_fixture()), decode);
  EXPECT_GT(tally.exceptions, 150);
  // With their CRCs made right they reach the header checks, the
  // transformations and inflate; zlib's own checksum still refuses most.
  Tally fixed = decode_all(mutations(png_fixture()), [&decode](const Bytes& b, int format) {
    decode(test_support::with_png_crcs(b), format);
  });
  EXPECT_GT(fixed.images, 0);
  EXPECT_GT(fixed.exceptions, 100);
  // Every chunk claiming more than the file holds is refused, and no length
  // field, however damaged, turns into a large allocation: the largest a
  // header within libpng's limits can ask for is a few rows.
  std::vector<Bytes> lengths = png_length_mutations(png_fixture());
  Tally claims = decode_all(lengths, decode);
  EXPECT_EQ(claims.exceptions, static_cast<int>(lengths.size()));
  EXPECT_LT(std::max({tally.largest_allocation, fixed.largest_allocation, claims.largest_allocation}),
            size_t{64} << 20);
}

TEST(CodecMutationTest, JPEG) {
  Tally tally = decode_all(mutations(jpeg_fixture()), [](const Bytes& b, int format) {
    JPEGCodec::decode(b.data(), static_cast<int>(b.size()), static_cast<ImageFormat>(format), 256);
  });
  EXPECT_GT(tally.images, 50);
  EXPECT_GT(tally.exceptions, 10);
}

TEST(CodecMutationTest, DNG) {
  testing_dng::DngLayout layout;
  Bytes dng = testing_dng::make_dng(layout);
  Tally tally = decode_all(mutations(dng), [](const Bytes& b, int format) {
    DNGCodec::decode(b.data(), static_cast<int>(b.size()), format == 1 ? 1 : 256);
  });
  EXPECT_GT(tally.images, 50);
  EXPECT_GT(tally.exceptions, 10);
}

}  // namespace
}  // namespace base
