// PNGCodec: PNG files in memory to and from Image<unsigned char>, through
// libpng with memory callbacks; no file is touched.
//
// Decoding turns every PNG into 8-bit samples: palettes become RGB (RGBA when
// the palette has transparency), gray of 1, 2 or 4 bits becomes 8-bit gray,
// 16-bit samples are cut to their high byte and interlaced files are
// de-interlaced. The layout that results is the file's stored format:
//
//   stored      | requested 1 | grayscale | RGB       | RGBA
//   ------------+-------------+-----------+-----------+--------------
//   gray        | gray        | as stored | (v, v, v) | (v, v, v, 255)
//   RGB         | RGB         | luma      | as stored | (R, G, B, 255)
//   RGBA        | RGBA        | luma      | (R, G, B) | as stored
//   gray+alpha  | refused     | refused   | refused   | refused
//
// The other cells are the conversions of image/convert.h from the stored
// layout; luma is their (9798 R + 19235 G + 3735 B) >> 15. Any other
// request, and every request for a gray-with-alpha file (which has no
// ImageFormat), throws std::runtime_error "PNGCodec: Unhandled format {}"
// with the requested value, or 0 for gray with alpha.
//
// A file libpng cannot read (corrupt, truncated, too large) throws
// std::runtime_error whose text begins "PNGCodec: "; libpng's own text is
// logged at ERROR first, its warnings at INFO. No error ends the process.

#ifndef BASE_PNG_CODEC_H_
#define BASE_PNG_CODEC_H_

#include <cstddef>

#include "base/image.h"

namespace base {

class PNGCodec {
 public:
  // The image of the PNG file held in data[0, size), in the requested format
  // (1: as stored) with rows padded to `alignment` bytes.
  static Image<unsigned char> decode(const unsigned char* data, int size, ImageFormat format, int alignment);

  // Writes the PNG file of a gray, RGB or RGBA image (8 bits, not interlaced,
  // libpng's default compression) into a new buffer from malloc; *buffer and
  // *size receive it. The caller frees the buffer with free. An image of any
  // other format, or an empty one, throws std::runtime_error and leaves
  // *buffer and *size unchanged.
  static void encode(const Image<unsigned char>& image, unsigned char** buffer, size_t* size);
};

}  // namespace base

#endif  // BASE_PNG_CODEC_H_
