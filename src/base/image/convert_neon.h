// The NEON luma kernel of the ARM64 build: the gray values of convert.h, for
// RGB and RGBA sources, eight pixels a step.

#ifndef BASE_IMAGE_CONVERT_NEON_H_
#define BASE_IMAGE_CONVERT_NEON_H_

#include "base/image.h"

namespace base {

// Fills `dst`, a grayscale image of the source's width and height, from an
// RGB or RGBA source, row by row: only the first width bytes of each target
// row are written. Any other source or target is left untouched. Reads no
// byte outside the source rows' width * channels bytes.
void convert_grayscale_neon(const Image<unsigned char>& src, Image<unsigned char>& dst);

}  // namespace base

#endif  // BASE_IMAGE_CONVERT_NEON_H_
