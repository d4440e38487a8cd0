// JPEGCodec: JPEG files in memory to and from Image<unsigned char>, through
// libjpeg-turbo with a source and a destination manager of our own.
//
// Decoding by requested format:
//
//   requested  | result    | how
//   -----------+-----------+------------------------------------------------
//   1, RGB     | RGB       | libjpeg's RGB output, straight into the rows
//   RGBA       | RGBA      | libjpeg's RGBA output (alpha 255), straight in
//   grayscale  | grayscale | convert_grayscale (image/convert.h) of the RGB
//              |           | output, (9798 R + 19235 G + 3735 B) >> 15, never
//              |           | the file's own luma
//
// So a gray JPEG asked for with 1 gives RGB with R = G = B. A file cut short
// still decodes to a full-size image: its end is taken as an end-of-image
// marker after libjpeg's warning "Premature end of JPEG file", which goes to
// the standard error stream like libjpeg's other warnings.
//
// Any other request throws std::runtime_error "JPEGCodec: Unhandled format
// {}" before anything is decoded. A file libjpeg cannot decode (not a JPEG, a
// corrupt stream, a colour space with no RGB conversion), whose image would
// exceed 1 GiB or whose decoding needs more than 1 GiB of libjpeg's working
// memory (the coefficients of a large progressive file: "JPEGCodec: Backing
// store not supported") throws std::runtime_error whose text begins
// "JPEGCodec: "; libjpeg's message is logged at ERROR first. No error ends
// the process.

#ifndef BASE_JPEG_CODEC_H_
#define BASE_JPEG_CODEC_H_

#include <cstddef>

#include "base/image.h"

namespace base {

class JPEGCodec {
 public:
  // The image of the JPEG file held in data[0, size), in the requested format
  // with rows padded to `alignment` bytes.
  static Image<unsigned char> decode(const unsigned char* data, int size, ImageFormat format, int alignment);

  // Writes the baseline JPEG file of an RGB or RGBA image at the given
  // quality (0-100, libjpeg's scale) into a new buffer from malloc; *buffer
  // and *size receive it. The caller frees the buffer with free. Any other
  // format throws std::runtime_error "JPEGCodec: Unhandled format {}", a
  // size libjpeg refuses throws too; both leave *buffer and *size unchanged.
  static void encode(const Image<unsigned char>& image, unsigned char** buffer, size_t* size, int quality);
};

}  // namespace base

#endif  // BASE_JPEG_CODEC_H_
