/*
 * Exercises PNGCodec through round trips and through files built by hand. Images come from
 * make_image's formula samples. They are encoded through test_support::png_bytes, or by
 * write_png_file calling libpng directly for layouts the encoder never writes. They are then
 * decoded and compared with same_pixels, which ignores row padding. The failure cases capture
 * stderr so that libpng's logged text can be checked or swallowed, and they read the thrown
 * runtime_error's text.
 */
#include "base/png_codec.h"

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/image/convert.h"
#include "base/image/luma.h"
#include "base/logging.h"
#include "testing/allocation_watch.h"
#include "testing/error_text.h"
#include "testing/image_files.h"

namespace base {
namespace {

using test_support::Bytes;

unsigned char sample_at(int x, int y, int c) {
  // The cast wraps the value modulo 256: (x, y, c) = (1, 2, 0) gives 7 + 26 + 0 + 3 = 36.
  return static_cast<unsigned char>(x * 7 + y * 13 + c * 29 + 3);
}

Image<unsigned char> make_image(int width, int height, ImageFormat format, int alignment = 1) {
  Image<unsigned char> image(width, height, format, alignment);
  // Only the samples are written; the padding bytes past width * channels in each stride are left
  // as allocated.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < image.channels(); ++c)
        image.data()[y * image.stride() + x * image.channels() + c] = sample_at(x, y, c);
  return image;
}

unsigned char pixel(const Image<unsigned char>& image, int x, int y, int c) {
  // Row y starts at y * stride, so padding never enters the index.
  return image.data()[y * image.stride() + x * image.channels() + c];
}

// True when both images have the same size, format and samples (padding
// aside).
::testing::AssertionResult same_pixels(const Image<unsigned char>& a, const Image<unsigned char>& b) {
  // Formats are compared first, so both images have the same channel count in the loops below.
  if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format())
    return ::testing::AssertionFailure()
           << a.width() << "x" << a.height() << " format " << a.format() << " vs " << b.width() << "x"
           << b.height() << " format " << b.format();
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      for (int c = 0; c < a.channels(); ++c)
        if (pixel(a, x, y, c) != pixel(b, x, y, c))
          return ::testing::AssertionFailure() << "differs at (" << x << ", " << y << ") channel " << c;
  return ::testing::AssertionSuccess();
}

Bytes encode(const Image<unsigned char>& image) { return test_support::png_bytes(image); }

Image<unsigned char> decode(const Bytes& bytes, int format, int alignment = 1) {
  return PNGCodec::decode(bytes.data(), static_cast<int>(bytes.size()), static_cast<ImageFormat>(format),
                          alignment);
}

// The text of the std::runtime_error that decoding throws ("" for none);
// the log records it writes are swallowed.
std::string decode_error(const Bytes& bytes, int format) {
  ::testing::internal::CaptureStderr();
  std::string what = test_support::error_text([&] { decode(bytes, format); });
  ::testing::internal::GetCapturedStderr();
  return what;
}

// A PNG file written by libpng directly, for the layouts our encoder never
// writes: `samples` holds the rows packed at the given bit depth, as libpng
// takes them (16-bit samples big-endian).
struct PngLayout {
  PngLayout(int width, int height, int color_type, int bit_depth, bool interlaced = false,
            std::vector<png_color> palette = {}, Bytes transparency = {})
      : width(width),
        height(height),
        color_type(color_type),
        bit_depth(bit_depth),
        interlaced(interlaced),
        palette(std::move(palette)),
        transparency(std::move(transparency)) {}

  int width;
  int height;
  int color_type;
  int bit_depth;
  bool interlaced;
  std::vector<png_color> palette;
  Bytes transparency;  // tRNS entries of a palette
};

Bytes write_png_file(const PngLayout& layout, const Bytes& samples) {
  // The error callback throws, so any layout that libpng rejects ends the call with an exception.
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp, png_const_charp m) { throw std::runtime_error(m); },
      nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.color_type,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty())
    png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  if (!layout.transparency.empty())
    png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()),
                 nullptr);
  png_write_info(png, info);
  // After png_write_info, libpng works out the packed row length from the width, bit depth and
  // color type: 11 samples of 2 bits make 3 bytes.
  size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(layout.height);
  // Rows follow one another in samples, with no padding between them.
  for (int y = 0; y < layout.height; ++y) rows[y] = const_cast<png_bytep>(samples.data() + y * row_bytes);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(PNGCodecTest, EncodeThenDecodeGivesThePixelsBack) {
  struct Case {
    int width, height;
    ImageFormat format;
    int alignment;
  } cases[] = {
      {1, 1, kImageFormatGrayscale, 1}, {1, 1, kImageFormatRGB, 1},    {1, 1, kImageFormatRGBA, 1},
      {5, 3, kImageFormatGrayscale, 4}, {17, 9, kImageFormatRGB, 256}, {17, 9, kImageFormatRGBA, 256},
      {64, 48, kImageFormatRGB, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " format " << c.format);
    Image<unsigned char> image = make_image(c.width, c.height, c.format, c.alignment);
    Bytes bytes = encode(image);
    // The reported size is the file's true length: it ends with IEND.
    static const unsigned char kIend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    // The last 12 bytes of a PNG are the empty end chunk: length 0, type IEND, then its CRC, which
    // is fixed because the chunk has no data.
    ASSERT_GT(bytes.size(), sizeof kIend);
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - sizeof kIend, kIend, sizeof kIend), 0);
    // Format 1 asks for the stored layout, which for these files is the format they were made in.
    Image<unsigned char> back = decode(bytes, 1);
    EXPECT_TRUE(same_pixels(back, image));
    // The source may have any alignment, but this decode asks for 1.
    EXPECT_EQ(back.alignment(), 1);
  }
}

TEST(PNGCodecTest, RequestedFormatsFromEachStoredLayout) {
  const int w = 9, h = 4;
  for (ImageFormat stored : {kImageFormatGrayscale, kImageFormatRGB, kImageFormatRGBA}) {
    Image<unsigned char> source = make_image(w, h, stored);
    Bytes bytes = encode(source);
    // 1 is the stored layout; the other three values are cast straight to ImageFormat, as
    // expected_format shows.
    for (int requested : {1, 2, 3, 4}) {
      SCOPED_TRACE(::testing::Message() << "stored " << stored << " requested " << requested);
      Image<unsigned char> image = decode(bytes, requested);
      ImageFormat expected_format = requested == 1 ? stored : static_cast<ImageFormat>(requested);
      ASSERT_EQ(image.format(), expected_format);
      ASSERT_EQ(image.channels(), channels_for_format(expected_format));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          bool gray = stored == kImageFormatGrayscale;
          unsigned char r = sample_at(x, y, 0);
          unsigned char g = gray ? r : sample_at(x, y, 1);
          unsigned char b = gray ? r : sample_at(x, y, 2);
          // Stored gray and RGB carry no alpha, so RGBA output must be opaque 255.
          unsigned char a = stored == kImageFormatRGBA ? sample_at(x, y, 3) : 255;
          switch (expected_format) {
            case kImageFormatGrayscale:
              // From gray storage the sample passes unchanged; from color it is the luma of the
              // three channels.
              ASSERT_EQ(pixel(image, x, y, 0), gray ? r : luma(r, g, b));
              break;
            case kImageFormatRGBA:
              ASSERT_EQ(pixel(image, x, y, 3), a);
              [[fallthrough]];
            default:
              ASSERT_EQ(pixel(image, x, y, 0), r);
              ASSERT_EQ(pixel(image, x, y, 1), g);
              ASSERT_EQ(pixel(image, x, y, 2), b);
          }
        }
      // Gray produced from color is also checked byte for byte against convert_grayscale applied
      // to the as-stored decode.
      if (expected_format == kImageFormatGrayscale && !(stored == kImageFormatGrayscale)) {
        // The same bytes as the gray conversion of the decode as stored.
        Image<unsigned char> converted = convert_grayscale(decode(bytes, 1));
        EXPECT_TRUE(same_pixels(image, converted));
      }
    }
  }
}

TEST(PNGCodecTest, AlignedRowsHoldTheSamePixels) {
  Bytes bytes = encode(make_image(13, 7, kImageFormatRGB));
  for (int format : {1, 2, 4}) {
    Image<unsigned char> packed = decode(bytes, format, 1);
    Image<unsigned char> aligned = decode(bytes, format, 256);
    // 13 RGB pixels need 39 bytes, so every tested format fits in one 256-byte stride.
    EXPECT_EQ(aligned.stride(), 256);
    for (int y = 0; y < aligned.height(); ++y)
      EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.data() + y * aligned.stride()) % 256, 0u);
    EXPECT_TRUE(same_pixels(packed, aligned));
  }
}

TEST(PNGCodecTest, FormatsThatCannotBeProducedAreRefused) {
  Bytes rgb = encode(make_image(4, 4, kImageFormatRGB));
  // 0, 7 and -1 are not formats the decoder produces; the message repeats the requested value.
  EXPECT_EQ(decode_error(rgb, 0), "PNGCodec: Unhandled format 0");
  EXPECT_EQ(decode_error(rgb, 7), "PNGCodec: Unhandled format 7");
  EXPECT_EQ(decode_error(rgb, -1), "PNGCodec: Unhandled format -1");

  // Gray with alpha has no ImageFormat, whatever is asked for.
  Bytes gray_alpha = write_png_file({3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, Bytes(3 * 2 * 2, 100));
  // The stored layout is checked before the request, so the message gives the stored value, 0,
  // whatever is asked for.
  for (int format : {0, 1, 2, 3, 4})
    EXPECT_EQ(decode_error(gray_alpha, format), "PNGCodec: Unhandled format 0");
}

// Layouts that are not 8-bit samples in rows arrive as 8-bit samples in the
// stored layout they stand for, whichever road the decoder takes.
TEST(PNGCodecTest, SixteenBitPaletteLowBitAndInterlacedFilesBecomeEightBit) {
  const int w = 11, h = 9;
  Bytes rgb16(w * h * 6);
  for (size_t i = 0; i < rgb16.size(); i += 2) {
    // The 16-bit samples are big-endian, so byte 2k is the high byte of sample k: (2k / 2) × 5 =
    // 5k, which matches rgb16_expected's k × 5. Every low byte must be dropped.
    rgb16[i] = static_cast<unsigned char>(i / 2 * 5);  // the high byte survives
    rgb16[i + 1] = static_cast<unsigned char>(0xFF - i);
  }
  Image<unsigned char> rgb16_expected(w, h, kImageFormatRGB, 1);
  for (int i = 0; i < w * h * 3; ++i) rgb16_expected.data()[i] = static_cast<unsigned char>(i * 5);

  std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
  Bytes indices(w * h);
  for (int i = 0; i < w * h; ++i) indices[i] = static_cast<unsigned char>(i % 4);
  Image<unsigned char> palette_expected(w, h, kImageFormatRGB, 1);
  Image<unsigned char> palette_alpha_expected(w, h, kImageFormatRGBA, 1);
  for (int i = 0; i < w * h; ++i) {
    const png_color& p = palette[i % 4];
    // The two tRNS entries {255, 0} give index 1 alpha 0; indices 2 and 3 have no entry and come
    // out opaque.
    unsigned char rgba[4] = {p.red, p.green, p.blue, static_cast<unsigned char>(i % 4 == 1 ? 0 : 255)};
    std::memcpy(palette_expected.data() + i * 3, rgba, 3);
    std::memcpy(palette_alpha_expected.data() + i * 4, rgba, 4);
  }

  // Gray and palette indices of 2 bits: four pixels a byte, most significant
  // first; rows padded to whole bytes.
  int row2 = (w * 2 + 7) / 8;
  // 11 pixels of 2 bits are 22 bits, rounded up to 3 bytes a row.
  Bytes gray2(row2 * h, 0);
  Bytes indices2(row2 * h, 0);
  Image<unsigned char> gray2_expected(w, h, kImageFormatGrayscale, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = (x + y) % 4;
      // x % 4 == 0 lands in bits 7–6 and x % 4 == 3 in bits 1–0. Palette indices 0–3 fit in 2
      // bits, so indices2 packs the same picture as indices.
      int shift = 6 - 2 * (x % 4);
      gray2[y * row2 + x / 4] |= static_cast<unsigned char>(v << shift);
      indices2[y * row2 + x / 4] |= static_cast<unsigned char>(indices[y * w + x] << shift);
      // 2-bit gray scales to 8 bits by 85: 0, 85, 170, 255.
      gray2_expected.data()[y * w + x] = static_cast<unsigned char>(v * 85);
    }

  Image<unsigned char> rgb8 = make_image(w, h, kImageFormatRGB);
  // make_image with alignment 1 has no padding, so its buffer is exactly the packed rows libpng
  // takes.
  Bytes rgb8_rows(rgb8.data(), rgb8.data() + w * h * 3);
  Image<unsigned char> gray8 = make_image(w, h, kImageFormatGrayscale);
  Bytes gray8_rows(gray8.data(), gray8.data() + w * h);

  struct Case {
    const char* name;
    PngLayout layout;
    // samples and expected refer to the locals above, which outlive cases.
    const Bytes& samples;
    const Image<unsigned char>& expected;
  } cases[] = {
      {"16-bit RGB", {w, h, PNG_COLOR_TYPE_RGB, 16}, rgb16, rgb16_expected},
      {"interlaced 16-bit RGB", {w, h, PNG_COLOR_TYPE_RGB, 16, true}, rgb16, rgb16_expected},
      {"palette", {w, h, PNG_COLOR_TYPE_PALETTE, 8, false, palette}, indices, palette_expected},
      {"palette with transparency",
       {w, h, PNG_COLOR_TYPE_PALETTE, 8, false, palette, {255, 0}},
       indices,
       palette_alpha_expected},
      {"2-bit palette", {w, h, PNG_COLOR_TYPE_PALETTE, 2, false, palette}, indices2, palette_expected},
      {"2-bit gray", {w, h, PNG_COLOR_TYPE_GRAY, 2}, gray2, gray2_expected},
      {"interlaced 2-bit gray", {w, h, PNG_COLOR_TYPE_GRAY, 2, true}, gray2, gray2_expected},
      {"interlaced RGB", {w, h, PNG_COLOR_TYPE_RGB, 8, true}, rgb8_rows, rgb8},
      {"interlaced gray", {w, h, PNG_COLOR_TYPE_GRAY, 8, true}, gray8_rows, gray8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = write_png_file(c.layout, c.samples);
    EXPECT_TRUE(same_pixels(decode(file, 1), c.expected));
    // Asking for the stored format by its value, with 256-byte rows, must give the same pixels as
    // format 1.
    EXPECT_TRUE(same_pixels(decode(file, c.expected.format(), 256), c.expected));
    // The converting road gives what converting the stored layout gives.
    for (int format : {2, 3, 4}) {
      if (format == c.expected.format()) continue;
      Image<unsigned char> converted = decode(file, format);
      // The reference re-encodes the expected image as a plain 8-bit file, so any difference can
      // only come from how the decoder reached the stored layout.
      Image<unsigned char> reference = decode(encode(c.expected), format);
      EXPECT_TRUE(same_pixels(converted, reference)) << "requested " << format;
    }
  }
}

TEST(PNGCodecTest, BrokenFilesThrowAndLogLibpngsText) {
  Bytes good = encode(make_image(6, 5, kImageFormatRGB));
  Bytes flipped_data = good;
  // The last 12 bytes are IEND and the 4 before them are the CRC of the final data chunk, so size
  // - 20 lands inside that chunk's data.
  flipped_data[good.size() - 20] ^= 0x55;  // inside the compressed rows: a CRC error
  // "cut inside the header" keeps 20 bytes: the 8-byte signature, IHDR's length and type, and the
  // width only. "no end chunk" drops exactly the 12-byte IEND.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"not a PNG", Bytes(100, 'x')},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 20)},
      {"cut inside the rows", Bytes(good.begin(), good.end() - 20)},
      {"no end chunk", Bytes(good.begin(), good.end() - 12)},
      {"damaged rows", flipped_data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    std::string what;
    try {
      decode(c.bytes, 1);
    } catch (const std::runtime_error& e) {
      what = e.what();
    }
    std::string log = ::testing::internal::GetCapturedStderr();
    // rfind at position 0 is a prefix test: the text must begin with "PNGCodec: ".
    ASSERT_EQ(what.rfind("PNGCodec: ", 0), 0u) << what;
    // The ERROR record must name png_codec.cc, whose on_png_error writes it.
    EXPECT_NE(log.find(":ERROR:png_codec.cc("), std::string::npos) << log;
    // substr(10) drops the 10-character prefix, leaving libpng's own message, which on_png_error
    // logs before it throws.
    EXPECT_NE(log.find(what.substr(10)), std::string::npos) << log;
  }
}

// A header that claims far more pixels than the file could inflate to is
// refused before the image is allocated.
TEST(PNGCodecTest, HeaderLargerThanTheDataIsRefused) {
  Bytes bytes = encode(make_image(2, 2, kImageFormatRGBA));
  // IHDR's data follows the signature, length and type: width at 16, height
  // at 20.
  auto put32 = [&bytes](size_t at, uint32_t v) {
    // Big-endian, as PNG stores integers: the byte at `at` gets bits 31–24.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
  };
  // IHDR's data starts after the 8-byte signature, the 4-byte length and the 4-byte type, so the
  // width sits at 16.
  put32(16, 1000000);
  // 1000000 × 1000000 RGBA needs 4,000,000 × 1,000,000 bytes of rows, far more than 1032 times
  // this file's length. The expected text shows that the ratio check refuses it, before any image
  // is allocated.
  put32(20, 1000000);
  EXPECT_EQ(decode_error(test_support::with_png_crcs(bytes), 1),
            "PNGCodec: Image larger than its data can hold");
}

// Ancillary chunks (texts, suggested palettes, EXIF, calibration, scale)
// are skipped unread: with sound lengths the pixels come through as
// without them, and a length that claims close to 2 GiB is refused before
// anything of that size is allocated.
TEST(PNGCodecTest, AncillaryChunksAreSkippedAndHugeLengthsRefusedUnallocated) {
  Image<unsigned char> image = make_image(6, 5, kImageFormatRGB);
  Bytes good = encode(image);
  for (const test_support::PngChunk& chunk : test_support::ancillary_png_chunks()) {
    SCOPED_TRACE(chunk.type);
    Bytes file = test_support::with_png_chunk(good, chunk.type, chunk.data);
    // The skipped chunk leaves the decoded pixels exactly as they were without it.
    EXPECT_TRUE(same_pixels(decode(file, 1), image));

    // The inserted chunk's length field sits right after the header chunk.
    for (int i = 0; i < 4; ++i) file[33 + i] = static_cast<unsigned char>(0x7FFFFFF0u >> (24 - 8 * i));
    // 1 MiB is far under the claimed length, so allocating the chunk's body would fail the check
    // below.
    testing::AllocationWatch watch;
    EXPECT_NE(decode_error(file, 1), "");
    EXPECT_LT(watch.largest(), size_t{1} << 20);  // 0 where allocations cannot be seen
  }
}

TEST(PNGCodecTest, EncodingAnImageWithoutLayoutIsRefused) {
  // Sentinel values that the throw must leave untouched.
  unsigned char* buffer = reinterpret_cast<unsigned char*>(1);
  size_t size = 7;
  ::testing::internal::CaptureStderr();
  // A default Image has a channel count outside 1, 3 and 4, so encode reaches its default case.
  EXPECT_THROW(PNGCodec::encode(Image<unsigned char>(), &buffer, &size), std::runtime_error);
  std::string log = ::testing::internal::GetCapturedStderr();
  // The log shows that BASE_ASSERT(false) reports the failure and then lets the throw after it
  // run.
  EXPECT_NE(log.find("Assert failed: false. "), std::string::npos) << log;
  EXPECT_EQ(buffer, reinterpret_cast<unsigned char*>(1));
  EXPECT_EQ(size, 7u);
}

TEST(PNGCodecTest, WritePngSavesTheFileOrSaysFalse) {
  char dir[] = "/tmp/png_codec_test.XXXXXX";
  // mkdtemp replaces XXXXXX with a fresh name and creates the directory.
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/out.png";
  {
    std::ofstream stale(path, std::ios::binary);
    stale << std::string(200000, 'z');  // longer than the PNG: must be truncated
  }
  Image<unsigned char> image = make_image(10, 6, kImageFormatRGBA, 256);
  // The 256-byte stride differs from the packed rows, yet the file must match encode's output byte
  // for byte.
  ASSERT_TRUE(image.write_png(path));
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, encode(image));
  // Padding is not written to the file, so the decode matches a packed image of the same samples.
  EXPECT_TRUE(same_pixels(decode(bytes, 1), make_image(10, 6, kImageFormatRGBA)));

  // A directory that does not exist makes the write fail, and write_png reports this as false.
  EXPECT_FALSE(image.write_png(std::string(dir) + "/missing/out.png"));
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace base
