// DNGCodec: the raw sensor image of a DNG file in memory, as a
// RawImage<unsigned short> with the file's black and white level and the
// white-balance gains of its as-shot neutral colour.
//
// LibRaw parses and decompresses the file; its TIFF tag callback tells us
// what the file itself declares (the images it holds, the stored sample
// width and format, the levels, the as-shot neutral). The decoder then
// checks, in this order, each failure a base::CheckException with the
// condition text:
//
//   "ret"                    the bytes are a DNG file that LibRaw decoded
//                            without error (its message is logged at ERROR)
//   "images.size() == 1"     exactly one image, previews included
//   "image_format != ImageFormat::kImageFormatNone"
//                            1, 3 or 4 samples per pixel
//   "dng_image.sample_format == tinydng::SampleFormat::SAMPLEFORMAT_UINT"
//                            unsigned integer samples
//   "dng_image.bits_per_sample == 8 * sizeof(dtype)"
//                            16-bit decoded samples
//   "dng_image.bits_per_sample_original == 8 * sizeof(dtype)"
//                            16 bits per sample as stored
//   "(dng_image.white_level[1] == -1) && (dng_image.white_level[2] == -1) &&
//    (dng_image.white_level[3] == -1)"
//                            one white level only
//   "(dng_image.black_level[1] == 0) && (dng_image.black_level[2] == 0) &&
//    (dng_image.black_level[3] == 0)"
//                            black levels after the first all 0
//
// then that every gain (1 / as-shot neutral) is a finite positive number, and
// builds the image with kColorFilterArrayMosaic, which RawImage accepts for
// one sample per pixel only: three-sample linear files end in its check.
// Pixels are copied row by row, so the alignment is honoured.

#ifndef BASE_DNG_CODEC_H_
#define BASE_DNG_CODEC_H_

#include "base/raw_image.h"

namespace base {

class DNGCodec {
 public:
  // The raw image of the DNG file held in data[0, size) with rows padded to
  // `alignment` samples, or a base::CheckException as above.
  static RawImage<unsigned short> decode(const unsigned char* data, int size, int alignment);
};

}  // namespace base

#endif  // BASE_DNG_CODEC_H_
