/*
 * Converts 8-bit RGB or RGBA images to grayscale with NEON on ARM64. convert_grayscale_neon
 * rejects unsuitable formats, sizes or target buffers, then walks the rows by each image's own
 * stride and hands each row to luma_row_neon. luma_row_neon deinterleaves eight pixels at a time
 * and widens them to 16 bits. luma4 and luma8 then apply doubled fixed-point weights, and the
 * scalar luma() finishes a row's leftover pixels. grayscale_kernel forwards straight to it.
 */
#include <arm_neon.h>

#include <cstddef>

#include "base/image/convert.h"
#include "base/image/convert_neon.h"
#include "base/image/luma.h"

namespace base {
namespace {

// Twice the weights of luma() (image/luma.h): they add up to 65536, so the
// high half of each 32-bit sum is the luma and never exceeds 255.
constexpr uint16_t kWeightR = 19596;
constexpr uint16_t kWeightG = 38470;
constexpr uint16_t kWeightB = 7470;

// The lumas of four pixels from their 16-bit channels.
inline uint16x4_t luma4(uint16x4_t r, uint16x4_t g, uint16x4_t b) {
  uint32x4_t y = vmull_n_u16(r, kWeightR);
  y = vmlal_n_u16(y, g, kWeightG);
  y = vmlal_n_u16(y, b, kWeightB);
  // The 32-bit sums cannot overflow, since they reach at most 255 * 65536. Pure red gives 255 *
  // 19596 = 4996980, whose high half is 76. That equals luma(255, 0, 0), because doubling both the
  // weights and the shift leaves the quotient unchanged.
  return vshrn_n_u32(y, 16);
}

// Eight pixels' lumas from their 8-bit channels.
inline uint8x8_t luma8(uint8x8_t r8, uint8x8_t g8, uint8x8_t b8) {
  const uint16x8_t r = vmovl_u8(r8);
  const uint16x8_t g = vmovl_u8(g8);
  const uint16x8_t b = vmovl_u8(b8);
  const uint16x8_t y = vcombine_u16(luma4(vget_low_u16(r), vget_low_u16(g), vget_low_u16(b)),
                                    luma4(vget_high_u16(r), vget_high_u16(g), vget_high_u16(b)));
  // Every lane is already at most 255, so the saturating narrow never clips.
  return vqmovn_u16(y);
}

template <int kChannels>
void luma_row_neon(const unsigned char* src, unsigned char* dst, int width) {
  int x = 0;
  // Blocks of eight run while a whole block fits. Width 37 gives four blocks (pixels 0 to 31), and
  // the scalar loop below takes pixels 32 to 36. Each block loads exactly 8 * kChannels bytes, so
  // nothing past the row's width is read.
  for (; x + 8 <= width; x += 8) {
    const unsigned char* p = src + static_cast<ptrdiff_t>(x) * kChannels;
    if constexpr (kChannels == 3) {
      const uint8x8x3_t rgb = vld3_u8(p);
      vst1_u8(dst + x, luma8(rgb.val[0], rgb.val[1], rgb.val[2]));
    } else {
      const uint8x8x4_t rgba = vld4_u8(p);
      // The four-way load splits the bytes into R, G, B and alpha planes, and the alpha plane is
      // dropped.
      vst1_u8(dst + x, luma8(rgba.val[0], rgba.val[1], rgba.val[2]));
    }
  }
  for (const unsigned char* p = src + static_cast<ptrdiff_t>(x) * kChannels; x < width; ++x, p += kChannels)
    dst[x] = luma(p[0], p[1], p[2]);
}

}  // namespace

void convert_grayscale_neon(const Image<unsigned char>& src, Image<unsigned char>& dst) {
  const bool rgb = src.format() == kImageFormatRGB;
  if (!rgb && src.format() != kImageFormatRGBA) return;
  if (dst.format() != kImageFormatGrayscale || dst.width() != src.width() || dst.height() != src.height() ||
      dst.data() == nullptr)
    return;
  // Each row is addressed through its own image's stride, so source and target padding may differ
  // and are never touched.
  for (int y = 0; y < src.height(); ++y) {
    const unsigned char* s = src.data() + static_cast<ptrdiff_t>(y) * src.stride();
    unsigned char* d = dst.data() + static_cast<ptrdiff_t>(y) * dst.stride();
    if (rgb)
      luma_row_neon<3>(s, d, src.width());
    else
      luma_row_neon<4>(s, d, src.width());
  }
}

void grayscale_kernel(const Image<unsigned char>& src, Image<unsigned char>& dst) {
  convert_grayscale_neon(src, dst);
}

}  // namespace base
