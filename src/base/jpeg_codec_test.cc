/*
 * Tests JPEGCodec on files from the test encoder and from libjpeg directly, checking sizes,
 * formats, pixels, row alignment and the exact error texts and log lines. The decode helper casts
 * a plain int to ImageFormat, so unsupported codes can be requested. Error cases go through
 * decode_outcome, which captures both the exception text and standard error. Some cases edit
 * encoded bytes in place, finding a marker with marker_at and rewriting the frame size with
 * set_frame_size, to reach the size limits without building huge files.
 */
#include "base/jpeg_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "base/image/convert.h"
#include "testing/error_text.h"
#include "testing/image_files.h"

namespace base {
namespace {

using test_support::Bytes;

// Rows are stride bytes apart and pixels channels bytes apart, so with stride 256 and 4 channels,
// sample (2, 1, 3) is byte 256 + 8 + 3 = 267.
unsigned char pixel(const Image<unsigned char>& image, int x, int y, int c) {
  return image.data()[y * image.stride() + x * image.channels() + c];
}

// A smooth picture, which JPEG keeps close to the original.
Image<unsigned char> gradient(int width, int height, ImageFormat format) {
  Image<unsigned char> image(width, height, format, 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = image.data() + y * image.stride() + x * image.channels();
      // Red rises with x and green with y; for width 40, x = 39 gives 39 * 255 / 40 = 248.
      p[0] = static_cast<unsigned char>(x * 255 / width);
      p[1] = static_cast<unsigned char>(y * 255 / height);
      // For the 40x24 image x - y runs from -23 to 39, so blue stays between 123 and 137 and never
      // wraps.
      p[2] = static_cast<unsigned char>(128 + (x - y) / 4);
      // An alpha of 7 rather than 255 lets the round trip show that decoding sets alpha to 255
      // whatever was written.
      if (image.channels() == 4) p[3] = 7;
    }
  return image;
}

Bytes encode(const Image<unsigned char>& image, int quality = 90) {
  return test_support::jpeg_bytes(image, quality);
}

// The int is cast unchecked, so codes outside the named formats, such as 0, 5 or -1, reach the
// codec.
Image<unsigned char> decode(const Bytes& bytes, int format, int alignment = 1) {
  return JPEGCodec::decode(bytes.data(), static_cast<int>(bytes.size()), static_cast<ImageFormat>(format),
                           alignment);
}

// A JPEG written with libjpeg directly, for what our encoder never writes:
// one gray component (RGB and RGBA only there), or a progressive file with
// every component at full resolution.
Bytes libjpeg_file(int width, int height, bool gray, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  // jpeg_mem_dest allocates the output itself and sets out and out_size when compression finishes;
  // the bytes are copied and the buffer freed below.
  jpeg_mem_dest(&cinfo, &out, &out_size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = gray ? 1 : 3;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so that must be set first; it also picks the sampling
  // the loop below overrides.
  jpeg_set_defaults(&cinfo);
  if (progressive) {
    // libjpeg's defaults subsample the chroma components; a factor of 1 on every component keeps
    // each at full resolution, which the coefficient-size test relies on.
    for (int c = 0; c < cinfo.num_components; ++c)
      cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&cinfo);
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * cinfo.input_components);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Each row gets a byte pattern that shifts with the row number; the cast wraps values modulo
    // 256.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 3 + cinfo.next_scanline);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + out_size);
  std::free(out);
  return bytes;
}

Bytes gray_jpeg(int width, int height) {
  return libjpeg_file(width, height, /*gray=*/true, /*progressive=*/false);
}

// The offset of the first marker `code` (the 0xFF before it); the size when
// there is none.
size_t marker_at(const Bytes& bytes, unsigned char code) {
  // A plain byte search from the start: the first 0xFF followed by code wins, with no parsing of
  // segments.
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == code) return i;
  return bytes.size();
}

// Writes width and height into the frame header whose marker is at `at`:
// they follow the marker, the segment length and the sample precision.
void set_frame_size(Bytes& bytes, size_t at, int width, int height) {
  // After the marker come the length (2 bytes) and precision (1), then height and width as
  // big-endian 16-bit values; 65000 is written as 0xFD, 0xE8.
  bytes[at + 5] = static_cast<unsigned char>(height >> 8);
  bytes[at + 6] = static_cast<unsigned char>(height);
  bytes[at + 7] = static_cast<unsigned char>(width >> 8);
  bytes[at + 8] = static_cast<unsigned char>(width);
}

struct Outcome {
  std::string what;  // the exception's text, "(no error)" for none
  std::string log;   // the standard error text
};

// Capture spans the whole decode, so libjpeg's warnings and the codec's ERROR log both land in
// log.
Outcome decode_outcome(const Bytes& bytes, int format) {
  ::testing::internal::CaptureStderr();
  Outcome outcome;
  outcome.what = test_support::error_text([&] { decode(bytes, format); });
  outcome.log = ::testing::internal::GetCapturedStderr();
  return outcome;
}

// One file decoded four ways: format 1 must match explicit RGB byte for byte, RGBA must only add
// an alpha of 255, and grayscale must equal convert_grayscale of the RGB result.
TEST(JPEGCodecTest, RequestedFormatsShareOneRGBDecode) {
  Bytes bytes = encode(gradient(21, 13, kImageFormatRGB));
  Image<unsigned char> as_default = decode(bytes, 1);
  Image<unsigned char> rgb = decode(bytes, kImageFormatRGB);
  Image<unsigned char> rgba = decode(bytes, kImageFormatRGBA);
  Image<unsigned char> gray = decode(bytes, kImageFormatGrayscale);
  EXPECT_EQ(as_default.format(), kImageFormatRGB);
  EXPECT_EQ(as_default.channels(), 3);
  EXPECT_EQ(rgb.channels(), 3);
  EXPECT_EQ(rgba.channels(), 4);
  EXPECT_EQ(gray.channels(), 1);
  for (const Image<unsigned char>* image : {&as_default, &rgb, &rgba, &gray}) {
    EXPECT_EQ(image->width(), 21);
    EXPECT_EQ(image->height(), 13);
  }
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 21; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(pixel(as_default, x, y, c), pixel(rgb, x, y, c));
        ASSERT_EQ(pixel(rgba, x, y, c), pixel(rgb, x, y, c));
      }
      ASSERT_EQ(pixel(rgba, x, y, 3), 255);
    }
  // The gray result is the gray conversion of the RGB result, never the
  // file's own luma.
  Image<unsigned char> converted = convert_grayscale(rgb);
  // Only the 21 pixel bytes of each row are compared, not any padding after them.
  for (int y = 0; y < 13; ++y)
    EXPECT_EQ(std::memcmp(gray.data() + y * gray.stride(), converted.data() + y * converted.stride(), 21), 0)
        << y;
}

TEST(JPEGCodecTest, GrayFileAskedForAsDefaultGivesRGBWithEqualSamples) {
  // gray_jpeg has one component, yet asking with 1 still yields three channels holding the same
  // value.
  Image<unsigned char> image = decode(gray_jpeg(16, 8), 1);
  ASSERT_EQ(image.format(), kImageFormatRGB);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(pixel(image, x, y, 0), pixel(image, x, y, 1));
      EXPECT_EQ(pixel(image, x, y, 0), pixel(image, x, y, 2));
    }
}

TEST(JPEGCodecTest, AlignedRowsHoldTheSamePixels) {
  Bytes bytes = encode(gradient(30, 10, kImageFormatRGB));
  // Rows of 30 pixels, at most 120 bytes, become exactly 256 bytes, and each row start must fall
  // on a 256-byte boundary in memory, not just at a multiple of 256 from the first row.
  for (int format : {2, 3, 4}) {
    Image<unsigned char> packed = decode(bytes, format, 1);
    Image<unsigned char> aligned = decode(bytes, format, 256);
    ASSERT_EQ(aligned.stride(), 256);
    for (int y = 0; y < 10; ++y) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.data() + y * aligned.stride()) % 256, 0u);
      EXPECT_EQ(std::memcmp(aligned.data() + y * aligned.stride(), packed.data() + y * packed.stride(),
                            30 * packed.channels()),
                0);
    }
  }
}

TEST(JPEGCodecTest, EncodeThenDecodeKeepsSizeFormatAndPicture) {
  for (ImageFormat format : {kImageFormatRGB, kImageFormatRGBA}) {
    Image<unsigned char> image = gradient(40, 24, format);
    Image<unsigned char> back = decode(encode(image, 90), format);
    ASSERT_EQ(back.width(), 40);
    ASSERT_EQ(back.height(), 24);
    ASSERT_EQ(back.format(), format);
    // Largest error over the three colour channels; the smooth gradient at quality 90 keeps it
    // within 12.
    int worst = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x)
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(pixel(back, x, y, c) - pixel(image, x, y, c)));
    EXPECT_LE(worst, 12) << "format " << format;
    if (format == kImageFormatRGBA) {
      EXPECT_EQ(pixel(back, 5, 5, 3), 255);  // JPEG keeps no alpha
    }
  }
}

// Noise at the top quality outgrows the first 64 KiB buffer.
TEST(JPEGCodecTest, EncoderBufferGrows) {
  Image<unsigned char> noise(200, 200, kImageFormatRGB, 1);
  uint32_t state = 12345;
  for (int i = 0; i < 200 * 200 * 3; ++i) {
    // A linear congruential step; its top byte is taken as the sample because the low bits repeat
    // quickly.
    state = state * 1103515245u + 12345u;
    noise.data()[i] = static_cast<unsigned char>(state >> 24);
  }
  Bytes bytes = encode(noise, 100);
  // Over 65536 bytes means the buffer grew at least once; the closing 0xFF, JPEG_EOI shows the
  // whole file survived the growth.
  EXPECT_GT(bytes.size(), 65536u);
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], JPEG_EOI);
  Image<unsigned char> back = decode(bytes, 1);
  EXPECT_EQ(back.width(), 200);
  EXPECT_EQ(back.height(), 200);
}

TEST(JPEGCodecTest, FileCutShortDecodesToFullSizeWithOneWarning) {
  Bytes bytes = encode(gradient(64, 64, kImageFormatRGB));
  // Cutting to two thirds drops the end marker and part of the entropy-coded data.
  Bytes cut(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3);
  ::testing::internal::CaptureStderr();
  Image<unsigned char> image = decode(cut, kImageFormatRGB);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(image.width(), 64);
  EXPECT_EQ(image.height(), 64);
  // The warning must appear, and a second search past the first hit must find nothing, so it is
  // logged once.
  size_t first = log.find("Premature end of JPEG file");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("Premature end of JPEG file", first + 1), std::string::npos) << log;
}

TEST(JPEGCodecTest, UnsupportedRequestsAreRefusedBeforeDecoding) {
  Bytes bytes = encode(gradient(8, 8, kImageFormatRGB));
  // An empty log shows each refusal comes before anything is decoded or logged.
  for (int format : {0, 5, 7, -1}) {
    Outcome outcome = decode_outcome(bytes, format);
    EXPECT_EQ(outcome.what, "JPEGCodec: Unhandled format " + std::to_string(format));
    EXPECT_EQ(outcome.log, "");
  }
}

TEST(JPEGCodecTest, UndecodableFilesThrowWithLibjpegsMessage) {
  Bytes good = encode(gradient(16, 16, kImageFormatRGB));
  // Width and height of the frame header follow its marker, length and
  // precision.
  Bytes huge = good;
  // 65000x65000 written into the baseline frame header (marker 0xC0): three channels make about
  // 12.7 GB, far past the 1 GiB cap.
  set_frame_size(huge, marker_at(huge, 0xC0), 65000, 65000);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* what;
  } cases[] = {
      {"empty", {}, "JPEGCodec: Not a JPEG file: starts with 0xff 0xd9"},
      {"not a JPEG", Bytes(64, 'x'), "JPEGCodec: Not a JPEG file: starts with 0x78 0x78"},
      {"header only", Bytes(good.begin(), good.begin() + 2), nullptr},
      {"too large", huge, "JPEGCodec: Image of 65000x65000 is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = decode_outcome(c.bytes, 1);
    // rfind at position 0 returns 0 only when the text starts with the prefix.
    ASSERT_EQ(outcome.what.rfind("JPEGCodec: ", 0), 0u) << outcome.what;
    if (c.what != nullptr) {
      EXPECT_EQ(outcome.what, c.what);
    }
    EXPECT_NE(outcome.log.find(":ERROR:jpeg_codec.cc("), std::string::npos) << outcome.log;
  }
}

// A progressive file keeps every coefficient of the image while it decodes:
// two bytes a sample, more than the image itself. A header claiming
// 18000x18000 at full resolution (an image under the 1 GiB cap, coefficients
// of about 1.9 GB) followed by nothing but a scan header is refused, while a
// real progressive file still decodes.
TEST(JPEGCodecTest, ProgressiveFileWhoseCoefficientsExceedTheCapIsRefused) {
  Bytes small = libjpeg_file(24, 16, /*gray=*/false, /*progressive=*/true);
  size_t frame = marker_at(small, 0xC2);
  ASSERT_LT(frame, small.size());
  Image<unsigned char> image = decode(small, kImageFormatRGB);
  EXPECT_EQ(image.width(), 24);
  EXPECT_EQ(image.height(), 16);

  Bytes huge = small;
  // 18000 x 18000 x 3 is 972,000,000 bytes, under 1 GiB, but at two bytes a coefficient the decode
  // needs about 1.94 GB.
  set_frame_size(huge, frame, 18000, 18000);
  size_t scan = marker_at(huge, 0xDA);
  ASSERT_LT(scan + 3, huge.size());
  // The length at scan + 2 counts its own two bytes, so scan + 2 + length is the end of the scan
  // header and nothing follows it.
  huge.resize(scan + 2 + (size_t{huge[scan + 2]} << 8 | huge[scan + 3]));
  Outcome outcome = decode_outcome(huge, kImageFormatRGB);
  EXPECT_EQ(outcome.what, "JPEGCodec: Backing store not supported");
  EXPECT_NE(outcome.log.find(":ERROR:jpeg_codec.cc("), std::string::npos) << outcome.log;
}

TEST(JPEGCodecTest, EncoderRefusesLayoutsItCannotWrite) {
  struct Case {
    Image<unsigned char> image;
    const char* what;
  } cases[] = {
      {Image<unsigned char>(4, 4, kImageFormatGrayscale, 1), "JPEGCodec: Unhandled format 2"},
      {Image<unsigned char>(), "JPEGCodec: Unhandled format 0"},
      {Image<unsigned char>(0, 4, kImageFormatRGB, 1), "JPEGCodec: Empty JPEG image (DNL not supported)"},
  };
  for (const Case& c : cases) {
    unsigned char* buffer = nullptr;
    size_t size = 0;
    ::testing::internal::CaptureStderr();
    std::string what;
    try {
      JPEGCodec::encode(c.image, &buffer, &size, 90);
    } catch (const std::runtime_error& e) {
      what = e.what();
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(what, c.what);
    // Every refusal leaves the outputs as they were, still null and zero.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
  }
}

}  // namespace
}  // namespace base
