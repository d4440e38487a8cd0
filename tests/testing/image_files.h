// Small image files for tests. PNG and JPEG files are made by the project's
// own encoders: png_bytes and jpeg_bytes of any image, image_file of
// test_image, a w x h image of the given format whose samples are 0, 20, 40,
// ... (mod 256) in buffer order, rows unpadded.

#ifndef TESTING_IMAGE_FILES_H_
#define TESTING_IMAGE_FILES_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/image.h"
#include "base/jpeg_codec.h"
#include "base/png_codec.h"
#include "testing/dng_writer.h"

namespace test_support {

inline base::Image<unsigned char> test_image(int width, int height, base::ImageFormat format) {
  base::Image<unsigned char> image(width, height, format, 1);
  for (uint64_t i = 0; i < image.sample_count(); ++i) image.data()[i] = static_cast<unsigned char>(i * 20);
  return image;
}

using Bytes = std::vector<unsigned char>;

// The encoders' output as bytes.
inline Bytes png_bytes(const base::Image<unsigned char>& image) {
  unsigned char* buffer = nullptr;
  size_t size = 0;
  base::PNGCodec::encode(image, &buffer, &size);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

inline Bytes jpeg_bytes(const base::Image<unsigned char>& image, int quality) {
  unsigned char* buffer = nullptr;
  size_t size = 0;
  base::JPEGCodec::encode(image, &buffer, &size, quality);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// The PNG file of test_image, or its JPEG file at quality 90.
inline std::string image_file(int width, int height, base::ImageFormat format, bool png) {
  base::Image<unsigned char> image = test_image(width, height, format);
  Bytes bytes = png ? png_bytes(image) : jpeg_bytes(image, 90);
  return std::string(bytes.begin(), bytes.end());
}

// Gives every whole chunk of a PNG file its right CRC again, so that a test
// that edits a chunk reaches the decoder instead of failing the CRC check.
inline Bytes with_png_crcs(Bytes b) {
  auto crc_of = [](const unsigned char* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
      crc ^= data[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
  };
  size_t at = 8;  // after the signature: length, type, data, CRC
  while (at + 12 <= b.size()) {
    uint32_t length =
        uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
    if (length > b.size() - at - 12) break;
    uint32_t crc = crc_of(b.data() + at + 4, length + 4);
    for (int i = 0; i < 4; ++i) b[at + 8 + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return b;
}

// One chunk of a PNG file: its type and data.
struct PngChunk {
  char type[5];
  Bytes data;
};

// Ancillary chunks of sound form that libpng would parse, and allocate
// their claimed lengths for, if asked to: texts, a suggested palette, EXIF,
// calibration and scale.
inline const std::vector<PngChunk>& ancillary_png_chunks() {
  static const std::vector<PngChunk> chunks = [] {
    const struct {
      const char type[5];
      std::string data;
    } table[] = {
        {"tEXt", std::string("Title\0Hello", 11)},
        {"zTXt", std::string("Title\0\0x\x9c\x03\x00\x00\x00\x00\x01", 15)},
        {"iTXt", std::string("Title\0\0\0en\0Title\0Hello", 21)},
        {"sPLT", std::string("grays\0\x08\x10\x10\x10\xff\x00\x01", 13)},
        {"eXIf", std::string("MM\0*\0\0\0\x08\0\0", 10)},
        {"pCAL", std::string("cal\0\0\0\0\0\0\0\0\x01\0\x02mm\x00", 18)},
        {"sCAL", std::string("\x01"
                             "1.5\0"
                             "2.5",
                             8)},
    };
    std::vector<PngChunk> out;
    for (const auto& row : table) {
      PngChunk chunk{{}, Bytes(row.data.begin(), row.data.end())};
      std::memcpy(chunk.type, row.type, sizeof(chunk.type));
      out.push_back(std::move(chunk));
    }
    return out;
  }();
  return chunks;
}

// The PNG file with one more chunk of the given type and data right after
// its header chunk (at byte 33), its CRC right.
inline Bytes with_png_chunk(const Bytes& png, const char (&type)[5], const Bytes& data) {
  Bytes chunk;
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<unsigned char>(data.size() >> (24 - 8 * i)));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  chunk.resize(chunk.size() + 4);  // the CRC, filled in below
  Bytes out(png.begin(), png.begin() + 33);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return with_png_crcs(out);
}

// A flat image of one colour per channel (as many values as channels).
inline base::Image<unsigned char> flat_image(int width, int height, const std::vector<int>& colour) {
  const auto format = base::format_for_channels(static_cast<int>(colour.size()));
  base::Image<unsigned char> image(width, height, format, 1);
  for (uint64_t i = 0; i < image.sample_count(); ++i) {
    image.data()[i] = static_cast<unsigned char>(colour[i % colour.size()]);
  }
  return image;
}

// The picture of a PNG file that a program wrote, decoded as stored (rows
// unpadded); the empty image when the file is missing or does not start
// with the PNG signature.
inline base::Image<unsigned char> read_png_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
  return base::PNGCodec::decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()), static_cast<base::ImageFormat>(1), 1);
}

// The DNG file of testing_dng's default raw image.
inline std::string dng_file() {
  std::vector<uint8_t> bytes = testing_dng::make_dng(testing_dng::DngLayout());
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace test_support

#endif  // TESTING_IMAGE_FILES_H_
