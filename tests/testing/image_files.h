// Small image files for tests. PNG and JPEG files are made by the project's
// own encoders from test_image: a w x h image of the given format whose
// samples are 0, 20, 40, ... (mod 256) in buffer order, rows unpadded.

#ifndef TESTING_IMAGE_FILES_H_
#define TESTING_IMAGE_FILES_H_

#include <cstdlib>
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

// The PNG file of test_image, or its JPEG file at quality 90.
inline std::string image_file(int width, int height, base::ImageFormat format, bool png) {
  base::Image<unsigned char> image = test_image(width, height, format);
  unsigned char* buffer = nullptr;
  size_t size = 0;
  if (png) {
    base::PNGCodec::encode(image, &buffer, &size);
  } else {
    base::JPEGCodec::encode(image, &buffer, &size, 90);
  }
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// The DNG file of testing_dng's default raw image.
inline std::string dng_file() {
  std::vector<uint8_t> bytes = testing_dng::make_dng(testing_dng::DngSpec());
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace test_support

#endif  // TESTING_IMAGE_FILES_H_
