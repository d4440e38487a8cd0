// The integer luma of an 8-bit RGB pixel, shared by the gray conversion and
// the decoders that produce gray images.

#ifndef BASE_IMAGE_LUMA_H_
#define BASE_IMAGE_LUMA_H_

#include <cstdint>

namespace base {

// (9798 R + 19235 G + 3735 B) >> 15 in 32-bit unsigned arithmetic: the
// weights add up to 32768, so gray pixels keep their value and the result
// never exceeds 255. The shift truncates.
inline unsigned char luma(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<unsigned char>((9798u * r + 19235u * g + 3735u * b) >> 15);
}

}  // namespace base

#endif  // BASE_IMAGE_LUMA_H_
